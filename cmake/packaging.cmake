# Packages of what install() puts in place: on Windows a portable ZIP and an NSIS installer
# (the program with Qt, OpenSSL and the runtime beside it), on Linux a .deb and a .tar.gz on Linux (the program, its launcher entry and
# icons; Qt and OpenSSL come from the system). `cpack` in the build folder makes them.
set(SORVANE_PACKAGE_CONTACT "Sorvane maintainers <maintainers@sorvane.invalid>"
    CACHE STRING "Maintainer named in the packages")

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
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Sorvane)
    set(CPACK_NSIS_PACKAGE_NAME Sorvane)
    set(CPACK_NSIS_DISPLAY_NAME Sorvane)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    # A 64-bit installer for a 64-bit program: NSIS's default x86 stub needs 32-bit support,
    # which a 64-bit-only Wine (and Windows on ARM without x86 emulation) does not have.
    set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
    # One Start-menu entry, "Sorvane", for bin\sorvane.exe; nothing is added to PATH.
    set(CPACK_PACKAGE_EXECUTABLES sorvane Sorvane)
    set(CPACK_NSIS_MODIFY_PATH OFF)
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\sorvane.exe")
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/favicon.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/favicon.ico)
    # The uninstaller removes what the installer put in place and nothing else: the notes in
    # Documents\Sorvane belong to the user and stay.
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_PACKAGE_FILE_NAME sorvane-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # The Qt and OpenSSL libraries the program links, read from the binary by dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The moon on the theme button is drawn in colour only with an emoji font.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
endif()

include(CPack)
