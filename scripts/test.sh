#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds, runs ctest, then the
# sanitizer builds of the engine tests, the Windows build under wine, the Windows app (when the
# Qt SDK is beside the repository) and a bounded run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --with-tests

jobs=$(nproc)

echo "== default build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
echo "== qmllint on the app's QML module (a warning fails the run)"
cmake --build --preset default --target all_qmllint
ctest --preset default -j "$jobs"

echo "== AddressSanitizer + UBSan"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer: the engine's threads"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target bridge_tests controller_tests channel_tests tunnel_tests
export TSAN_OPTIONS=halt_on_error=1
for test in tunnel/bridge_tests tunnel/controller_tests channel/channel_tests tunnel/tunnel_tests; do
    "build/tsan/tests/$test"
done
unset TSAN_OPTIONS

echo "== Windows build (mingw-w64), tests under wine64"
rm -rf build/mingw/wineprefix
cmake --preset mingw
cmake --build --preset mingw -j "$jobs"
ctest --preset mingw -j "$jobs"

echo "== Windows app against the Qt SDK: folder, installer, a run under wine"
scripts/windows-app.sh

echo "== fuzzers (bounded runs)"
scripts/fuzz.sh
