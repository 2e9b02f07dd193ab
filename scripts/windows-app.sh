#!/usr/bin/env bash
# The Windows app: unpacks the Qt SDK for mingw-w64 into the build folder (again whenever the
# archive changed), builds
# Vantrel.exe, vantrel-cli.exe and the stand-in core, installs the self-contained folder, packs the
# installer, and runs both under wine (scripts/wine-app-test.sh). Skipped, not failed, without the
# SDK.
set -euo pipefail
cd "$(dirname "$0")/.."

sdk_archive=../shared/sdk/qt6.4.2-mingw64.tar.xz
build=build/mingw-qt
if [ ! -f "$sdk_archive" ]; then
    echo "skipped: no Qt SDK at $(realpath -m "$sdk_archive")"
    exit 0
fi
# A folder unpacked from an earlier archive keeps the earlier Qt: it is unpacked anew.
unpacked_from="$build/mingw64/.unpacked-from"
archive_sum=$(sha256sum "$sdk_archive" | cut -d' ' -f1)
if [ ! -f "$build/mingw64/lib/cmake/Qt6/Qt6Config.cmake" ] ||
    [ "$(cat "$unpacked_from" 2>/dev/null)" != "$archive_sum" ]; then
    rm -rf "$build/mingw64"
    mkdir -p "$build"
    tar -C "$build" -xJf "$sdk_archive"
    echo "$archive_sum" >"$unpacked_from"
fi

jobs=$(nproc)
cmake --preset mingw-qt
cmake --build --preset mingw-qt -j "$jobs" --target Vantrel vantrel-cli vantrel-standin-core
rm -rf "$build/install"
cmake --install "$build" --component Runtime
echo "installed folder: $(du -sh "$build/install" | cut -f1)"
cmake --build --preset mingw-qt --target windows_installer
installer=$(ls "$build"/VantrelConnect-*-setup.exe)
echo "installer: $(du -h "$installer" | cut -f1) $installer"
# The sign-in under wine talks to the reference account service of the default (Linux) build.
account_service=build/default/tools/vantrel-account-service/vantrel-account-service
if [ ! -x "$account_service" ]; then
    cmake --preset default
    cmake --build --preset default -j "$jobs" --target vantrel-account-service
fi
scripts/wine-app-test.sh "$installer" "$account_service" \
    "$build/tools/vantrel-standin-core/vantrel-standin-core.exe" "$build/screenshots"
