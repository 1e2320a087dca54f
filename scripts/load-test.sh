#!/usr/bin/env bash
# The load test that CI leaves out: the built program over a tree of a million empty files (or
# FILES), ten channels of ten days, and over a tree ten times smaller. It checks that the run
# completes and logs every file, and that its peak memory does not grow with the tree, and prints
# the peak memory and run time of both runs. Needs about 2.2 million free inodes under $TMPDIR.
#   scripts/load-test.sh [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON -DQUENBY_TESTS=ON >/dev/null
cmake --build build --parallel "$(nproc)" --target quenby quenby_load_tests
QUENBY_LOAD_FILES="${1:-1000000}" ctest --test-dir build -L load --output-on-failure --verbose
