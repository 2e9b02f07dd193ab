#!/usr/bin/env bash
# Makes the Debian package with CPack and checks it: the program, its core watchdog, its menu
# entry and icons are in it and nothing else is; every directory in it is 755 even when the
# builder's umask lets everyone write; the package declares the Qt libraries and the QML
# modules, platform plugins and fonts the program loads at run time.
# Usage: debian_package_test.sh CMAKE CPACK_CONFIG OUTPUT_DIR VERSION
set -euo pipefail
cmake_command=$1 config=$2 out=$3 version=$4
cpack_command="$(dirname "$cmake_command")/cpack"

rm -rf "$out"
mkdir -p "$out"
# The most permissive umask a builder could have: nothing of it may reach the package.
if ! (umask 000 && "$cpack_command" --config "$config" -B "$out" >"$out/cpack.log" 2>&1); then
    cat "$out/cpack.log"
    exit 1
fi
shopt -s nullglob
debs=("$out"/vantrel-connect_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "expected one package in $out, found ${#debs[@]}"
    cat "$out/cpack.log"
    exit 1
fi
deb=${debs[0]}
echo "package: $deb"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Control fields.
expect_field() {
    local actual
    actual=$(dpkg-deb --field "$deb" "$1")
    [ "$actual" = "$2" ] || fail "$1 is '$actual', expected '$2'"
}
expect_field Package vantrel-connect
expect_field Version "$version"
expect_field Section net
expect_field Architecture "$(dpkg --print-architecture)"
[ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb --field "$deb" Description)" ] || fail "no Description"

# Depends: each needed package must be named (alone or as an alternative).
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
needed=(
    # linked, found by dpkg-shlibdeps
    libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6qml6 libqt6quick6 libqt6dbus6
    libqt6quickcontrols2-6 libqt6keychain1 libstdc++6 libc6
    # loaded at run time
    qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
    qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
    qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
    qt6-qpa-plugins fonts-noto-cjk qt6-translations-l10n
)
declared=" $(echo "$depends" | sed -E 's/\([^)]*\)//g; s/[,|]/ /g') "
for package in "${needed[@]}"; do
    case "$declared" in
    *" $package "*) ;;
    *) fail "Depends does not name $package" ;;
    esac
done

# Contents: exactly the program, the watchdog it runs the core under, the menu entry and the
# icons.
sizes=(16 22 24 32 48 64 128 256)
expected=(./usr/bin/Vantrel ./usr/bin/vantrel-core-watchdog ./usr/share/applications/vantrel.desktop)
for size in "${sizes[@]}"; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png")
done
mapfile -t files < <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
mapfile -t wanted < <(printf '%s\n' "${expected[@]}" | sort)
if [ "${files[*]}" != "${wanted[*]}" ]; then
    fail "contents differ from the expected files"
    diff <(printf '%s\n' "${wanted[@]}") <(printf '%s\n' "${files[@]}") || true
fi

# Directory modes, whatever the umask above.
while read -r mode name; do
    [ "$mode" = drwxr-xr-x ] || fail "directory $name has mode $mode, expected drwxr-xr-x"
done < <(dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ { print $1, $6 }')

# The files themselves.
root="$out/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/Vantrel"
[ -x "$program" ] || fail "usr/bin/Vantrel is not executable"
[ -x "$root/usr/bin/vantrel-core-watchdog" ] || fail "usr/bin/vantrel-core-watchdog is not executable"
if readelf -S "$program" | grep -q '\.debug_info'; then
    fail "usr/bin/Vantrel still carries debug information"
fi
entry="$root/usr/share/applications/vantrel.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
for line in "Type=Application" "Name=Vantrel Connect" "Exec=Vantrel" "Icon=vantrel"; do
    grep -qx "$line" "$entry" || fail "the desktop entry lacks '$line'"
done
grep -Eq '^Categories=(.*;)?Network;' "$entry" || fail "the desktop entry is not in Network"
for size in "${sizes[@]}"; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png"
    [ -f "$icon" ] || continue
    actual=$(identify -format '%m %wx%h' "$icon")
    [ "$actual" = "PNG ${size}x${size}" ] || fail "icon ${size}x${size} is '$actual'"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "package checks passed"
