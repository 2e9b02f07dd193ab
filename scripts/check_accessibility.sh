#!/usr/bin/env bash
# Reads the sign-in screen over the AT-SPI bus as a screen reader would (names, focus, disabled
# states, no password on the bus, the sign-in button's press action): builds what it needs and
# runs the ctest entry ui_sign_in_accessibility, which runs on a private X display with private
# buses, keyring and folders; nothing of the user's desktop is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
export CCACHE_BASEDIR="$PWD"
[ -f "$build/build.ninja" ] || cmake --preset default
cmake --build "$build" --target vantrel-ui-launcher -j2
exec ctest --test-dir "$build" -R '^ui_sign_in_accessibility$' --output-on-failure
