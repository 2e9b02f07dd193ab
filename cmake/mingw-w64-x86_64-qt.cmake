# The Windows app against a mingw-w64 Qt prefix (CMAKE_PREFIX_PATH). Same compilers as the engine's
# Windows build, but linked against the shared C/C++ runtime: the Qt DLLs use it, and one process
# must have a single runtime (one heap, one exception machinery), so its DLLs ship with the app.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "")

# Packages are searched under the Qt prefix as well as under the toolchain's sysroot.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
