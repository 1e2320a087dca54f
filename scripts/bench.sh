#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmarks (arguments go to bench/run.py).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --bench
cmake -S . -B build >/dev/null
cmake --build build --parallel "$(nproc)" --target quenby >/dev/null
exec python3 bench/run.py --quenby build/quenby "$@"
