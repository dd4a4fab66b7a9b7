# Packages of what install() puts in place: a ZIP on Windows (the program with Qt, OpenSSL and
# the runtime beside it), a .deb and a .tar.gz on Linux (the program, its launcher entry and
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
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME sorvane-${PROJECT_VERSION}-win64)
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
