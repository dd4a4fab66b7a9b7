# GoogleTest for the tests. A native build uses the installed package; a cross build compiles
# it from source for the target, since the installed libraries are for the build machine.
# Included before the project's warning flags, which are not GoogleTest's.
if(CMAKE_CROSSCOMPILING)
    set(SORVANE_GTEST_SOURCE_DIR /usr/src/googletest
        CACHE PATH "GoogleTest sources to build for the target")
    if(NOT EXISTS ${SORVANE_GTEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "No GoogleTest sources in ${SORVANE_GTEST_SOURCE_DIR}")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${SORVANE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Newer GoogleTest names its targets GTest::*, as find_package(GTest) does; older does not.
    foreach(library gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${library})
            add_library(GTest::${library} ALIAS ${library})
        endif()
    endforeach()
    # Listing the tests means running the .exe; do it when ctest runs (under the emulator and
    # the environment the caller prepared), not while building.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)
