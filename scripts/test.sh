#!/usr/bin/env bash
# Installs what is missing, then checks the formatting, builds with warnings as errors, runs
# clang-tidy, runs every test, and runs the whole program's tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer and under ThreadSanitizer. Then it cross-builds the Windows program
# and runs its tests under wine (scripts/test-windows.sh). As root it also builds the Debian package,
# installs it into this machine, runs it and removes it again (skipped when a quenby package is
# installed already).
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

step "clang-tidy (checks in .clang-tidy; any finding fails)"
# GCC's own warning switches in the compile commands mean nothing to clang. The count of warnings
# it hid (in system headers, or of checks that are off) is left out; findings go to stdout.
# The Windows twins (*_win32.cpp) and the Windows window (app/win32/) are not in this build's
# compile commands: the cross-build with warnings as errors checks them.
git -c safe.directory="$PWD" ls-files 'engine/*.cpp' 'app/*.cpp' 'fuzz/*.cpp' | grep -v -e '_win32\.cpp$' -e '^app/win32/' |
    xargs -P "$jobs" -n 4 clang-tidy -p build --quiet --extra-arg=-Wno-unknown-warning-option \
        2> >(grep -v ' warnings\? generated\.$' >&2)

step "tests"
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

# The whole program's tests again under each sanitizer. Debian's Qt is built without them; what
# that makes them report, and only that, is suppressed in tests/sanitizers/, each with its reason.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/thread.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/leak.supp print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
for sanitizer in address thread; do
    step "every test under the $sanitizer sanitizer"
    cmake -S . -B "build-$sanitizer" -DCMAKE_BUILD_TYPE=Debug -DQUENBY_WERROR=ON -DQUENBY_TESTS=ON \
        -DQUENBY_SANITIZE="$sanitizer" >/dev/null
    cmake --build "build-$sanitizer" --parallel "$jobs"
    # ThreadSanitizer cannot map its shadow memory under a fully randomised address space. A
    # sanitized run takes several times as long: the soak makes a fifth of its runs here. The
    # package tests check installed files, which the first pass covers.
    QUENBY_SOAK_RUNS=60 setarch "$(uname -m)" -R ctest --test-dir "build-$sanitizer" --output-on-failure \
        --parallel "$jobs" --timeout 900 -LE "install|load"
done
step "the Windows program, cross-built and tested under wine"
scripts/test-windows.sh
step "all checks passed"
