#!/usr/bin/env bash
# Installs the Debian packages Vantrel Connect needs to build and run; with --with-tests also
# what its tests, checks and other builds add. Idempotent: it asks apt only when something is
# missing, so a second run takes a moment.
# Usage: install-deps.sh [--with-tests]
set -euo pipefail

# Building and running the program, its tools and the demonstration (scripts/run.sh).
product_packages=(
    cmake ninja-build g++ pkg-config
    # JSON reader for the tools
    nlohmann-json3-dev
    # the icons of the menu entry, made from the app logo
    imagemagick
    # app services and the reference account service (served by libmicrohttpd)
    qt6-base-dev qcoro-qt6-dev libmicrohttpd-dev
    # user interface: Qt Quick with its controls and QML tools, the secret store, fonts
    qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel qtkeychain-qt6-dev
    fonts-noto-cjk fonts-material-design-icons-iconfont
    # the toolkit's own texts (the save dialog, its replace question) in Chinese
    qt6-translations-l10n
    # the catalogues are compiled by the build (lupdate, lrelease and their CMake package)
    qt6-l10n-tools qt6-tools-dev
    # scripts/run.sh: the demo relay and the core's capability check
    python3 libcap2-bin
)

# What the tests, the sanitizer, fuzzer and Windows builds and the package add.
test_packages=(
    # tests
    googletest
    libgtest-dev
    libgmock-dev
    # fuzzers
    clang
    libclang-rt-14-dev
    # Windows build and its tests, and the Windows executable's icon
    g++-mingw-w64-x86-64-posix
    wine64
    icoutils
    # the Windows app against the Qt SDK: Debian's own Qt host tools of the same version, and
    # the installer compiler
    qt6-base-dev-tools
    qt6-declarative-dev-tools
    qt6-shadertools-dev
    nsis
    # the Windows fonts of wine, for the Windows app under wine
    fonts-wine
    # UI tests and screenshots: private keyring, accessibility bus, X server, image tools
    gnome-keyring
    dbus
    at-spi2-core
    python3-pyatspi
    xvfb
    # end-to-end tests: Debian's Python drives the window (pyatspi) and closes it (Xlib); the
    # run gets private network and mount namespaces (unshare, mount) with a veth link (ip)
    libx11-6
    util-linux
    mount
    iproute2
    # end-to-end cases on a desktop: a window manager, a tray, real pointer input on both, and
    # the window manager's frame read back (xprop)
    openbox
    trayer
    xdotool
    x11-utils
    # the Debian package: its dependencies (dpkg-shlibdeps) and the check of its menu entry
    dpkg-dev
    desktop-file-utils
    # the autostart entry started by a real launcher (gio launch)
    libglib2.0-bin
)

packages=("${product_packages[@]}")
case "${1:-}" in
    --with-tests) packages+=("${test_packages[@]}") ;;
    "") ;;
    *)
        echo "usage: $0 [--with-tests]" >&2
        exit 2
        ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
