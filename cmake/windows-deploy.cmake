# `cmake --install` of the Windows app gives a self-contained folder: Vantrel.exe beside the Qt and
# toolchain DLLs it loads, Qt's plugins under plugins/, the QML modules the app imports under qml/,
# a qt.conf that points Qt there, Qt's catalogues under translations/ and the license texts under
# licenses/.
#
# Qt's own deployment (qt_generate_deploy_qml_app_script) needs windeployqt, which a Linux host
# lacks, so the lists are derived here, in one place:
# - QML modules: qmlimportscanner over the app's QML (what it imports, and what those import);
# - plugins: the few plugin targets below (by Qt's plugin type);
# - DLLs: the PE imports of the executable, the plugins and the QML plugins (and theirs), found in
#   the Qt prefix and the toolchain's runtime folders (cmake/windows/deploy-runtime.cmake); what is
#   not there is Windows' own.

# Qt's imported targets belong to the folders that found them: find them here too.
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Widgets Network)
get_filename_component(vantrel_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)

# Plugins the app loads at run time, besides QML's: the Windows platform, the native widget style
# of the tray menu, the TLS backend (Schannel), the icon format and the network-information
# backend (a network that comes back or changes has the connection checked, or tried again, at
# once). PNG, the app's own images, is built into QtGui.
set(vantrel_qt_plugins
    Qt6::QWindowsIntegrationPlugin
    Qt6::QWindowsVistaStylePlugin
    Qt6::QSchannelBackendPlugin
    Qt6::QICOPlugin
    Qt6::QNLMNIPlugin
)
foreach(plugin IN LISTS vantrel_qt_plugins)
    get_target_property(type ${plugin} QT_PLUGIN_TYPE)
    install(FILES $<TARGET_FILE:${plugin}> DESTINATION plugins/${type} COMPONENT Runtime)
endforeach()

# The C/C++ runtime DLLs of the compiler (libstdc++, libgcc_s) and of its thread library.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE vantrel_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
    OUTPUT_VARIABLE vantrel_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(vantrel_runtime_dir_compiler "${vantrel_libstdcxx}" DIRECTORY)
get_filename_component(vantrel_runtime_dir_threads "${vantrel_winpthread}" DIRECTORY)
if(NOT CMAKE_OBJDUMP)
    find_program(CMAKE_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
endif()
find_program(VANTREL_QMLIMPORTSCANNER qmlimportscanner
    PATHS ${QT_HOST_PATH}/lib/qt6/libexec ${QT_HOST_PATH}/libexec "${vantrel_qt_prefix}/bin"
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/qt.conf DESTINATION . COMPONENT Runtime)

# Qt's own catalogues for the toolkit's texts (the save dialog's buttons), which the program
# loads from translations/ beside it (app/ui/app_language.cpp). The Qt SDK has none; the .qm
# files are the same on every platform, so the build host's (Debian's qt6-translations-l10n, the
# same Qt version) are shipped.
foreach(catalogue IN ITEMS qtbase_zh_CN qtbase_en)
    find_file(VANTREL_QT_CATALOGUE_${catalogue} ${catalogue}.qm
        PATHS ${QT_HOST_PATH}/share/qt6/translations /usr/share/qt6/translations
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
        DOC "Qt's ${catalogue} catalogue (Debian: qt6-translations-l10n)" REQUIRED)
    install(FILES ${VANTREL_QT_CATALOGUE_${catalogue}} DESTINATION translations COMPONENT Runtime)
endforeach()
install(CODE "
set(VANTREL_QT_PREFIX [[${vantrel_qt_prefix}]])
set(VANTREL_QML_SOURCE_DIR [[${PROJECT_SOURCE_DIR}/app/ui/qml]])
set(VANTREL_QMLIMPORTSCANNER [[${VANTREL_QMLIMPORTSCANNER}]])
set(VANTREL_OBJDUMP [[${CMAKE_OBJDUMP}]])
set(VANTREL_STRIP [[${CMAKE_STRIP}]])
set(VANTREL_RUNTIME_DIRS [[${vantrel_runtime_dir_compiler};${vantrel_runtime_dir_threads}]])
set(VANTREL_EXECUTABLE [[$<TARGET_FILE_NAME:Vantrel>]])
include([[${CMAKE_CURRENT_LIST_DIR}/windows/deploy-runtime.cmake]])
" COMPONENT Runtime)

# Licenses: Qt's LGPL (with where its sources are), and the texts of the other libraries in the
# folder as Debian ships them for the same upstream code.
install(FILES
    ${CMAKE_CURRENT_LIST_DIR}/windows/THIRD-PARTY.txt
    DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/common-licenses/LGPL-3 RENAME Qt-LGPL-3.0.txt
    DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/common-licenses/GPL-3 RENAME GPL-3.0.txt
    DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/doc/qt6-translations-l10n/copyright RENAME Qt-translations.txt
    DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/doc/qtkeychain-qt6-dev/copyright RENAME QtKeychain.txt
    DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/doc/libqcoro6core0/copyright RENAME QCoro.txt
    DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    RENAME mingw-w64-gcc-runtime.txt DESTINATION licenses COMPONENT Runtime)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright
    RENAME mingw-w64-winpthreads.txt DESTINATION licenses COMPONENT Runtime)

# The installer (NSIS): `cmake --build . --target windows_installer` installs the folder into
# the build tree and packs it into VantrelConnect-<version>-setup.exe.
find_program(VANTREL_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
if(VANTREL_MAKENSIS)
    set(staging ${CMAKE_BINARY_DIR}/installer/app)
    set(uninstall_list ${CMAKE_BINARY_DIR}/installer/uninstall-list.nsh)
    set(installer ${CMAKE_BINARY_DIR}/VantrelConnect-${PROJECT_VERSION}-setup.exe)
    add_custom_target(windows_installer
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
        COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${staging} --component Runtime
        COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${staging} -DOUT=${uninstall_list}
            -P ${CMAKE_CURRENT_LIST_DIR}/windows/uninstall-list.cmake
        COMMAND ${VANTREL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DAPP_DIR=${staging}
            -DICON=${CMAKE_BINARY_DIR}/host/win/vantrel.ico -DUNINSTALL_LIST=${uninstall_list}
            -DOUT_FILE=${installer} ${CMAKE_CURRENT_LIST_DIR}/windows/installer.nsi
        DEPENDS Vantrel
        BYPRODUCTS ${installer}
        COMMENT "Packing the Windows installer"
        VERBATIM)
endif()
