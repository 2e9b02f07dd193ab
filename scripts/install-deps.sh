#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: it asks apt only when
# something is missing, so a second run takes a moment.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    # tests and sanitizers
    googletest libgtest-dev libgmock-dev
    # fuzzers
    clang libclang-rt-14-dev
    # JSON reader for the tools, tests and fuzzers
    nlohmann-json3-dev
    # Windows build and its tests
    g++-mingw-w64-x86-64-posix wine64
    # the Windows executable's icon, made from the app logo
    imagemagick icoutils
    # app services and the reference account service (served by libmicrohttpd)
    qt6-base-dev qcoro-qt6-dev libmicrohttpd-dev
    # user interface: Qt Quick with its controls, qmllint, the secret store, fonts
    qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel qtkeychain-qt6-dev
    fonts-noto-cjk fonts-material-design-icons-iconfont
    # UI tests and screenshots: private keyring, accessibility bus, X server, image tools
    gnome-keyring dbus at-spi2-core python3-pyatspi xvfb imagemagick
    # end-to-end tests: Debian's Python drives the window (pyatspi) and closes it (Xlib); the
    # run gets private network and mount namespaces (unshare, mount) with a veth link (ip)
    python3 libx11-6 util-linux mount iproute2
    # scripts/run.sh: the demo relay and the core's capability check
    python3 libcap2-bin
    # the Debian package: its dependencies (dpkg-shlibdeps) and the check of its menu entry
    dpkg-dev desktop-file-utils
)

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
