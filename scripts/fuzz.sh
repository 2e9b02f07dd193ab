#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time from the committed seeds
# (fuzz/corpus/<target>) and the corpus that earlier local runs grew. After each run that
# corpus is minimised and kept under build/fuzz/corpus, outside git; a fresh clone (the CI)
# has none and starts from the seeds alone.
# Any crash, leak or failed property stops the script with the fuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

artifacts=build/fuzz/artifacts
kept_root=build/fuzz/corpus
mkdir -p "$artifacts" "$kept_root"

for target in fuzz_codec fuzz_vless_link fuzz_config_writer; do
    fuzzer="build/fuzz/fuzz/$target"
    seeds="fuzz/corpus/${target#fuzz_}"
    kept="$kept_root/${target#fuzz_}"
    mkdir -p "$kept"
    grown=$(mktemp -d build/fuzz/grown.XXXXXX)
    merged=$(mktemp -d build/fuzz/merged.XXXXXX)
    trap 'rm -rf "$grown" "$merged"' EXIT

    # New inputs go to the first folder; the kept corpus and the seeds are only read.
    echo "-- $target for ${seconds}s (kept corpus: $(find "$kept" -type f | wc -l) inputs)"
    log="$grown.log"
    if ! "$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$grown" "$kept" "$seeds" >"$log" 2>&1; then
        grep -vE '^#[0-9]+[[:space:]]' "$log"  # the report without the progress lines
        exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]' "$log" | tail -n 1  # coverage, features, corpus, length limit
    grep '^stat::' "$log"
    rm -f "$log"

    # Keep the smallest set of inputs that still reaches every feature found so far.
    if ! "$fuzzer" -merge=1 -max_len=4096 "$merged" "$kept" "$grown" >"$merged.log" 2>&1; then
        tail -n 20 "$merged.log"
        exit 1
    fi
    rm -f "$merged.log"
    rm -rf "$kept"
    mv "$merged" "$kept"
    rm -rf "$grown"
    trap - EXIT
    echo "   kept $(find "$kept" -type f | wc -l) inputs in $kept"
done
