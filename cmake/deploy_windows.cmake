# What sorvane.exe needs beside it on a Windows machine that has neither Qt nor OpenSSL:
# Qt's DLLs and plugins (windeployqt, through Qt's deployment script, or a fixed list in a
# cross build), OpenSSL's libcrypto, and the compiler's runtime; and at the top of the folder
# the licence, the third-party notices and a README. Included from main/ after the sorvane
# target exists.

if(CMAKE_CROSSCOMPILING)
    # windeployqt is a Windows program (and not built for a cross build), so the few files
    # Sorvane needs are named here: the three Qt modules and the plugins for the Windows
    # platform, the native style and the .ico reader (without it the window icon fails with
    # "Unsupported image format"). Plugins go in the folders Qt looks for beside the program.
    foreach(module Core Gui Widgets)
        install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    foreach(plugin_and_folder
            QWindowsIntegrationPlugin:platforms
            QWindowsVistaStylePlugin:styles
            QICOPlugin:imageformats)
        string(REPLACE ":" ";" plugin_and_folder ${plugin_and_folder})
        list(GET plugin_and_folder 0 plugin)
        list(GET plugin_and_folder 1 folder)
        if(NOT TARGET Qt6::${plugin})
            message(FATAL_ERROR "Qt has no ${plugin}: the package would not start")
        endif()
        install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
    endforeach()
    # Qt's DLLs use the compiler's shared runtime (sorvane.exe itself is linked statically).
    foreach(runtime_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
            OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know ${runtime_dll}")
        endif()
        install(FILES ${runtime_path} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
else()
    # Qt 6.3 and 6.4 name the script through FILENAME_VARIABLE; 6.5 renamed it OUTPUT_SCRIPT.
    if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
        qt_generate_deploy_app_script(TARGET sorvane
            OUTPUT_SCRIPT sorvane_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
    elseif(Qt6_VERSION VERSION_GREATER_EQUAL 6.3)
        qt_generate_deploy_app_script(TARGET sorvane
            FILENAME_VARIABLE sorvane_deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
    else()
        message(WARNING "Qt ${Qt6_VERSION} has no deployment script: "
                        "run windeployqt on the installed sorvane.exe yourself")
    endif()
    if(sorvane_deploy_script)
        install(SCRIPT ${sorvane_deploy_script})
    endif()
endif()

# windeployqt knows nothing of OpenSSL. The DLL lies next to the import library or in the
# installation's bin folder (the OpenSSL installer, MSYS2 and vcpkg all keep one of the two).
set(openssl_hints ${OPENSSL_ROOT_DIR})
foreach(library IN LISTS OPENSSL_CRYPTO_LIBRARY)
    if(IS_ABSOLUTE "${library}")
        get_filename_component(library_dir "${library}" DIRECTORY)
        list(APPEND openssl_hints ${library_dir} ${library_dir}/.. ${library_dir}/../../..
             ${library_dir}/../../../..)
    endif()
endforeach()
if(OPENSSL_INCLUDE_DIR)
    list(APPEND openssl_hints ${OPENSSL_INCLUDE_DIR}/..)
endif()
find_file(SORVANE_OPENSSL_CRYPTO_DLL
    NAMES libcrypto-3-x64.dll libcrypto-3.dll
    HINTS ${openssl_hints}
    PATH_SUFFIXES bin
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "OpenSSL's libcrypto DLL, installed next to sorvane.exe")
if(SORVANE_OPENSSL_CRYPTO_DLL)
    install(FILES ${SORVANE_OPENSSL_CRYPTO_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
    message(WARNING "libcrypto-3-x64.dll not found near ${OPENSSL_CRYPTO_LIBRARY}: set "
                    "SORVANE_OPENSSL_CRYPTO_DLL, or the package will not start (a static "
                    "OpenSSL needs none)")
endif()

# The Visual C++ runtime (vcruntime140.dll and friends); windeployqt brings MinGW's itself.
if(MSVC)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
endif()

# Beside bin\: the licence, the notices (cmake/third_party_notices.cmake), the README and the
# release notes, with Windows line ends.
function(sorvane_install_windows_text source name)
    file(READ ${source} content)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" content "${content}")
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/windows_texts/${name} "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/windows_texts/${name} DESTINATION .)
endfunction()
include(${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake)
sorvane_install_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
sorvane_install_windows_text(${PROJECT_BINARY_DIR}/notices/THIRD-PARTY-NOTICES.txt
                             THIRD-PARTY-NOTICES.txt)
sorvane_install_windows_text(${PROJECT_SOURCE_DIR}/resources/windows/README.txt README.txt)
sorvane_install_windows_text(${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.md)

# The copied DLLs carry their symbol tables (libstdc++-6.dll is 23.7 MB, 2.0 MB without):
# every shipped binary is stripped once installed.
if(MINGW AND CMAKE_STRIP)
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(GLOB_RECURSE shipped_dlls \"\${bin}/*.dll\" \"\${bin}/*.exe\")
        foreach(dll IN LISTS shipped_dlls)
            execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${dll}\"
                RESULT_VARIABLE stripped)
            if(NOT stripped EQUAL 0)
                message(FATAL_ERROR \"${CMAKE_STRIP} failed on \${dll}\")
            endif()
        endforeach()")
endif()
