# Cross build for 64-bit Windows with Debian's mingw-w64, run under Wine.
#
# The whole program, with Qt and OpenSSL built for Windows by scripts/windows-deps.sh:
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DSORVANE_WINDOWS_DEPS="$(scripts/windows-deps.sh)"
# Without SORVANE_WINDOWS_DEPS only the parts that need neither build:
#         -DSORVANE_WITH_SEALING=OFF -DSORVANE_WITH_GUI=OFF
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)

# The prefix holding Qt and OpenSSL for Windows; try_compile projects need it as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SORVANE_WINDOWS_DEPS)
if(SORVANE_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${SORVANE_WINDOWS_DEPS})
    list(APPEND CMAKE_PREFIX_PATH ${SORVANE_WINDOWS_DEPS})
    set(OPENSSL_ROOT_DIR ${SORVANE_WINDOWS_DEPS} CACHE PATH "OpenSSL built for Windows")
    # moc, rcc and uic are the build machine's own, of the same Qt release.
    set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine, for its tools")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "CMake files of the build machine's Qt")
endif()
# Static C and C++ runtime: the programs then need no MinGW DLLs of their own. Qt's DLLs still
# need them, so the package carries them (cmake/deploy_windows.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests start the .exe files through Wine (tests/windows/wine_test.sh).
find_program(SORVANE_WINE NAMES wine wine64)
if(SORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_test.sh
        ${SORVANE_WINE})
endif()
