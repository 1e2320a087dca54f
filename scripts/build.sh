#!/usr/bin/env bash
# Configures BUILD_DIR once (RelWithDebInfo) and builds the given targets on every core, showing a
# line per step on standard error: configure checks, compiled files and links. A build with nothing
# to do prints nothing. Used by run.sh and package.sh.
#   scripts/build.sh BUILD_DIR TARGET...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    echo "build: configuring $build" >&2
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
# Make's bookkeeping lines come on every build; everything else (a step, a warning, an error) is
# worth seeing.
set +e
cmake --build "$build" --parallel "$(nproc)" --target "$@" 2>&1 |
    grep --line-buffered -v -E '^\[ *[0-9]+%\] (Built target|Automatic MOC|Automatic RCC)|^g?make(\[[0-9]+\])?: (Entering|Leaving|Nothing)' >&2
status=${PIPESTATUS[0]}
set -e
exit "$status"
