# Install-time half of windows-deploy.cmake: copies the QML modules the app imports and every DLL
# the folder's executables and plugins load. Runs inside `cmake --install` with the VANTREL_*
# variables set by the caller.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(qml_source "${VANTREL_QT_PREFIX}/qml")

# The QML modules: qmlimportscanner lists each imported module with its folder, following the
# modules' own imports. The app's own module is compiled into the executable and has no folder
# in the Qt prefix.
execute_process(
    COMMAND "${VANTREL_QMLIMPORTSCANNER}" -rootPath "${VANTREL_QML_SOURCE_DIR}"
        -importPath "${qml_source}"
    OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "qmlimportscanner failed: ${failed}")
endif()
string(JSON count LENGTH "${imports}")
math(EXPR last "${count} - 1")
set(module_dirs "")
foreach(index RANGE ${last})
    string(JSON path ERROR_VARIABLE no_path GET "${imports}" ${index} path)
    if(no_path OR NOT path MATCHES "^${qml_source}/")
        continue()
    endif()
    list(APPEND module_dirs "${path}")
endforeach()
list(REMOVE_DUPLICATES module_dirs)
# QtQuick.Controls names every style as an optional import; the app sets Material at start
# (app_main.cpp), which builds on Basic, so the other styles are never loaded.
list(FILTER module_dirs EXCLUDE REGEX "/QtQuick/Controls/(Fusion|Imagine|Universal|Windows)(/|$)")
set(qml_plugins "")
foreach(dir IN LISTS module_dirs)
    file(RELATIVE_PATH relative "${qml_source}" "${dir}")
    # Only the module's own files: its sub-folders are modules of their own (or design-time
    # files), copied when something imports them.
    file(GLOB files LIST_DIRECTORIES false "${dir}/*")
    list(FILTER files EXCLUDE REGEX "\\.qmltypes$")
    file(INSTALL ${files} DESTINATION "${root}/qml/${relative}")
    file(GLOB plugins "${root}/qml/${relative}/*.dll")
    list(APPEND qml_plugins ${plugins})
endforeach()

# The DLLs: every import of the executable, the plugins and the QML plugins, and theirs in turn,
# that is in the Qt prefix or the toolchain's runtime folders; the rest (kernel32.dll and the like)
# is Windows' own. Windows matches DLL names without regard to case, so the lookup does too
# (file(GET_RUNTIME_DEPENDENCIES) would look for "qt6core.dll" on this case-sensitive disk).
foreach(dir "${VANTREL_QT_PREFIX}/bin" ${VANTREL_RUNTIME_DIRS})
    file(GLOB dlls "${dir}/*.dll")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED "dll_${key}")
            set("dll_${key}" "${dll}")
        endif()
    endforeach()
endforeach()

file(GLOB_RECURSE qt_plugins "${root}/plugins/*.dll")
set(pending "${root}/${VANTREL_EXECUTABLE}" ${qt_plugins} ${qml_plugins})
set(deployed "")
while(pending)
    list(POP_FRONT pending binary)
    execute_process(COMMAND "${VANTREL_OBJDUMP}" -p "${binary}"
        OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${VANTREL_OBJDUMP} could not read ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(TOLOWER "${name}" key)
        if(DEFINED "dll_${key}" AND NOT "${key}" IN_LIST deployed)
            list(APPEND deployed "${key}")
            list(APPEND pending "${dll_${key}}")
            file(INSTALL "${dll_${key}}" DESTINATION "${root}")
            # The toolchain's runtime DLLs come with their debug sections (most of their size).
            if(NOT "${dll_${key}}" MATCHES "^${VANTREL_QT_PREFIX}/")
                get_filename_component(name "${dll_${key}}" NAME)
                execute_process(COMMAND "${VANTREL_STRIP}" --strip-unneeded "${root}/${name}")
            endif()
        endif()
    endforeach()
endwhile()
cmake_policy(POP)
