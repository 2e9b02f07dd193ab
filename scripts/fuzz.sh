#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time from its seed corpus.
# Any crash, leak or failed property stops the script with the fuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

for target in fuzz_codec fuzz_vless_link fuzz_config_writer; do
    corpus=$(mktemp -d)
    seeds="fuzz/corpus/${target#fuzz_}"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    echo "-- $target for ${seconds}s"
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" \
        "$corpus" 2>&1 | tail -n 12
    rm -rf "$corpus"
done
