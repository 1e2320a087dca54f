#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quenby with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)" --target quenby >/dev/null
exec build/quenby "$@"
