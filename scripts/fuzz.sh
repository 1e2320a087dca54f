#!/usr/bin/env bash
# Fuzzes the pure parsers with libFuzzer (under AddressSanitizer and UndefinedBehaviorSanitizer),
# SECONDS each (default 60): the command line's switch lookup, the settings file's reader and the
# integer texts. Not part of the normal build or of CI. The corpus grows in build-fuzz/corpus; an
# input that breaks a fuzzer is kept in build-fuzz/crashes and belongs in a regression test.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --fuzz
seconds="${1:-60}"
fuzzers=(command_line registry_file str_to_int)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQUENBY_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${fuzzers[@]/#/quenby_fuzz_}"
mkdir -p build-fuzz/crashes
for fuzzer in "${fuzzers[@]}"; do
    printf '\n== %s, %s seconds\n' "$fuzzer" "$seconds"
    mkdir -p "build-fuzz/corpus/$fuzzer"
    "build-fuzz/fuzz/quenby_fuzz_$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$fuzzer-" "build-fuzz/corpus/$fuzzer" "fuzz/seeds/$fuzzer"
done
printf '\n== no fuzzer found a failing input\n'
