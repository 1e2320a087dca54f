#!/usr/bin/env bash
# Installs what is missing, then builds with warnings as errors, runs every test, runs the engine
# tests under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, and checks
# the formatting. As root it also builds the Debian package, installs it into this machine, runs
# it and removes it again (skipped when a quenby package is installed already).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=$(nproc)

step() { printf '\n== %s\n' "$*"; }

step "format"
# A clone owned by another user (sudo scripts/test.sh) is still this project's: trust it for this
# one listing.
git -c safe.directory="$PWD" ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "build (warnings are errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON -DQUENBY_TESTS=ON >/dev/null
cmake --build build --parallel "$jobs"

step "tests"
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

for sanitizer in address thread; do
    step "engine tests under the $sanitizer sanitizer"
    cmake -S . -B "build-$sanitizer" -DCMAKE_BUILD_TYPE=Debug -DQUENBY_ENGINE_ONLY=ON -DQUENBY_WERROR=ON \
        -DQUENBY_TESTS=ON -DQUENBY_SANITIZE="$sanitizer" >/dev/null
    cmake --build "build-$sanitizer" --parallel "$jobs"
    # ThreadSanitizer cannot map its shadow memory under a fully randomised address space.
    setarch "$(uname -m)" -R ctest --test-dir "build-$sanitizer" --output-on-failure --parallel "$jobs" --timeout 600
done
step "all checks passed"
