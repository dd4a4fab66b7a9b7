# sorvane_add_windows_resources(TARGET): compiles resources/windows/sorvane.rc (the icon, the
# version information and the application manifest) into TARGET. The caller's top level has enabled the RC language.
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/sorvane_version.h.in
               ${PROJECT_BINARY_DIR}/resources/windows/sorvane_version.h @ONLY)

function(sorvane_add_windows_resources target)
    set(rc_file ${PROJECT_SOURCE_DIR}/resources/windows/sorvane.rc)
    target_sources(${target} PRIVATE ${rc_file})
    # rc.exe and windres look up the header, "favicon.ico" and "sorvane.manifest" on the include
    # path.
    set_source_files_properties(${rc_file} PROPERTIES
        INCLUDE_DIRECTORIES
            "${PROJECT_BINARY_DIR}/resources/windows;${PROJECT_SOURCE_DIR}/resources/windows;${PROJECT_SOURCE_DIR}/resources/icons"
        OBJECT_DEPENDS
            "${PROJECT_BINARY_DIR}/resources/windows/sorvane_version.h;${PROJECT_SOURCE_DIR}/resources/icons/favicon.ico;${PROJECT_SOURCE_DIR}/resources/windows/sorvane.manifest")
endfunction()
