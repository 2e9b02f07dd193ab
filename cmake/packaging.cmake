# The Debian package of the desktop program: `cpack -G DEB` in the build folder (after the
# build) writes vantrel-connect_<version>_<arch>.deb. The package carries only the Runtime
# component, so nothing a test or tool might install can slip into it. The Xray core is not
# part of it: the user installs a real one into the data folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel-connect)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vantrel Connect VPN client")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Desktop client of the Vantrel VPN: sign in with an account and press one"
    "button to send the machine's traffic through a WireGuard tunnel carried over"
    "VLESS/REALITY by the Xray core. The Xray core itself is not included:"
    "install it into the data folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
# The build keeps its debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "Vantrel Connect maintainers <maintainers@users.noreply.c-seed-9a14736a.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the executable links (Qt, QtKeychain, the C++ runtime) come from
# dpkg-shlibdeps. What it cannot see is loaded at run time: the QML modules the app imports,
# the platform plugins (only recommended by Qt's own packages), the font with the Chinese
# glyphs of the interface, and Qt's own catalogues (qtbase_zh_CN.qm, qtbase_en.qm), without
# which the toolkit's dialogs (the log's save dialog) stay in English whatever the language.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(vantrel_runtime_packages
    qml6-module-qtqml
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-layouts
    qml6-module-qtquick-templates
    qml6-module-qtquick-window
    qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel
    qt6-qpa-plugins
    fonts-noto-cjk
    qt6-translations-l10n
)
list(JOIN vantrel_runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The keyring that keeps the saved password, and Wayland without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-wayland")

include(CPack)
