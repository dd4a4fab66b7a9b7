# Packages of what install() puts in place: on Windows a portable ZIP and an NSIS installer
# (the program with Qt, OpenSSL and the runtime beside it, the licence, the third-party notices
# and a README), on Linux a .deb and a .tar.gz (the program, its launcher entry, icons, manual
# page and documents; Qt and OpenSSL come from the system). `cpack` in the build folder makes
# them.
set(CPACK_PACKAGE_NAME sorvane)
set(CPACK_PACKAGE_VENDOR Sorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SORVANE_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Short private notes, encrypted under a master key")
# Lines for the .deb's long description, which wants short lines.
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvane keeps short notes sealed as Fernet tokens in one plain-text vault\n"
    "file in the user's documents folder. Each note is saved under a title and\n"
    "opened again with the master key it was saved under.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
    set(CPACK_GENERATOR ZIP NSIS)
    set(CPACK_PACKAGE_FILE_NAME sorvane-${PROJECT_VERSION}-win64)
    # The installer is named apart from the program it installs: sorvane-...-win64-setup.exe.
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/packaging_per_generator.cmake)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY Sorvane)
    # The installer is Sorvane's own NSIS script, cmake/nsis/NSIS.template.in, which CPack
    # finds on the module path in place of CMake's: per-user or all-users installs, upgrades
    # in place, the uninstall entry. CPack fills in its file lists and these values.
    list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
    set(CPACK_NSIS_PACKAGE_NAME Sorvane)
    set(CPACK_NSIS_DISPLAY_NAME Sorvane)
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/favicon.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/favicon.ico)
    # The four numbers of the installer's version information.
    set(CPACK_SORVANE_COPYRIGHT "${SORVANE_COPYRIGHT}")
    # The installer's file lists in sorted order, for the same bytes from every checkout
    # (cmake/nsis/file_lists.py); a makensis on Windows packs the folder as it lists it.
    if(CMAKE_HOST_UNIX)
        find_program(SORVANE_PYTHON3 python3 REQUIRED)
        set(CPACK_SORVANE_FILE_LISTS
            "${SORVANE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/nsis/file_lists.py")
    endif()
    # Set by scripts/release.sh (cpack -D) to sign the uninstaller and the installer.
    set(CPACK_SORVANE_SIGN_PE "")
    set(CPACK_SORVANE_VERSION_QUAD
        ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_PACKAGE_FILE_NAME sorvane-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # The Qt and OpenSSL libraries the program links, read from the binary by dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The note area wipes its document's store through Qt's private text-document interface,
    # which holds only for the Qt it was built against: Debian's Qt names that as an ABI.
    if(Qt6_VERSION)
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-base-abi (= ${Qt6_VERSION})")
    endif()
    # The moon on the theme button is drawn in colour only with an emoji font.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
endif()

include(CPack)
