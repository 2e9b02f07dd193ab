#!/usr/bin/env bash
# Drives the sign-in screen over the AT-SPI bus as a screen reader would (names of controls,
# the password kept off the bus, the sign-in button's press action), on a private X display
# with private buses and folders; nothing of the user's desktop is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
export CCACHE_BASEDIR="$PWD"
[ -f "$build/build.ninja" ] || cmake --preset default
cmake --build "$build" --target vantrel-ui-launcher -j2
exec tests/ui/with_accessibility_bus.sh /usr/bin/python3 tests/ui/sign_in_accessibility_test.py \
    "$build/tools/vantrel-ui-launcher/vantrel-ui-launcher"
