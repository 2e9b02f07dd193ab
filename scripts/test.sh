#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds, runs ctest, then the
# sanitizer build of the engine tests and a bounded run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

echo "== default build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== AddressSanitizer + UBSan"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== fuzzers (bounded runs)"
scripts/fuzz.sh
