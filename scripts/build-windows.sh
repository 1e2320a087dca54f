#!/usr/bin/env bash
# Cross-builds the Windows program and its tests on Debian (mingw-w64, see cmake/mingw-w64.cmake),
# installing what that needs first, and leaves build-windows/quenby.exe.
#   scripts/build-windows.sh [TARGET...]    (default: everything, the tests included)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-windows
"$root/scripts/setup.sh" --windows

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    echo "build-windows: configuring $build" >&2
    cmake -S "$root" -B "$build" --toolchain "$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUENBY_WERROR=ON -DQUENBY_TESTS=ON ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} >&2
fi
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
set +e
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" 2>&1 |
    grep --line-buffered -v -E '^\[ *[0-9]+%\] Built target|^g?make(\[[0-9]+\])?: (Entering|Leaving|Nothing)' >&2
status=${PIPESTATUS[0]}
set -e
exit "$status"
