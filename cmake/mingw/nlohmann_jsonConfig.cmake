# The host's header-only nlohmann_json for the Windows cross build. Its own package file would
# put all of /usr/include on the path, ahead of mingw's headers; this one exposes a copy of the
# nlohmann headers alone.
if(NOT TARGET nlohmann_json::nlohmann_json)
    set(_vantrel_json_headers "${CMAKE_BINARY_DIR}/cross-include")
    file(COPY /usr/include/nlohmann DESTINATION "${_vantrel_json_headers}")
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_vantrel_json_headers}")
endif()
