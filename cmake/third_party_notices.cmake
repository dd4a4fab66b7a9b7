# The licence and the third-party notices that go into every package, made at configure time
# from what this build uses. Included from main/ after the program's install rules.
#
# Windows cross build (SORVANE_WINDOWS_DEPS): Qt and OpenSSL are in the package, so their
# versions, build options and licence texts come from the prefix scripts/windows-deps.sh built
# (share/sorvane-notices), and the MinGW-w64 runtime's from the Debian packages that hold its
# DLLs. Linux: Qt and OpenSSL come from the system's packages, named with the versions this
# build was linked against. Any other build names the versions CMake found.

set(notices_dir ${PROJECT_BINARY_DIR}/notices)
file(MAKE_DIRECTORY ${notices_dir})

# The Debian binary package holding FILE and its version, "package version", in OUT; empty
# where dpkg does not know the file.
function(sorvane_debian_package_of file out)
    set(${out} "" PARENT_SCOPE)
    find_program(SORVANE_DPKG_QUERY dpkg-query)
    if(NOT SORVANE_DPKG_QUERY OR NOT EXISTS "${file}")
        return()
    endif()
    file(REAL_PATH "${file}" real_file)
    foreach(candidate IN ITEMS "${file}" "${real_file}")
        execute_process(COMMAND ${SORVANE_DPKG_QUERY} -S "${candidate}"
            OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET
            OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0)
            break()
        endif()
    endforeach()
    if(NOT status EQUAL 0)
        return()
    endif()
    string(REGEX REPLACE ":.*" "" package "${owner}")
    execute_process(COMMAND ${SORVANE_DPKG_QUERY} -W "-f=\${Package} \${Version}" ${package}
        OUTPUT_VARIABLE described RESULT_VARIABLE status ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
        set(${out} "${described}" PARENT_SCOPE)
    endif()
endfunction()

# Appends the text of FILE to the variable TEXT under a heading.
macro(sorvane_append_text heading file)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "The third-party notices need ${file}, which is missing")
    endif()
    file(READ "${file}" appended)
    string(APPEND text "\n\n==== ${heading} ====\n\n${appended}")
endmacro()

set(qt_modules "Qt6Core, Qt6Gui and Qt6Widgets")
if(SORVANE_WINDOWS_DEPS)
    set(deps_notices ${SORVANE_WINDOWS_DEPS}/share/sorvane-notices)
    if(NOT EXISTS ${deps_notices}/versions.txt)
        message(FATAL_ERROR "${SORVANE_WINDOWS_DEPS} has no share/sorvane-notices/versions.txt: "
                            "build it again with scripts/windows-deps.sh")
    endif()
    file(STRINGS ${deps_notices}/versions.txt deps_lines)
    foreach(line IN LISTS deps_lines)
        string(REGEX MATCH "^([^ ]+) (.*)$" matched "${line}")
        string(REPLACE "-" "_" name "${CMAKE_MATCH_1}")
        set(deps_${name} "${CMAKE_MATCH_2}")
    endforeach()
    string(REGEX REPLACE "[-+~].*" "" qt_upstream "${deps_qt6_base}")
    string(REGEX REPLACE "[-+~].*" "" openssl_upstream "${deps_openssl}")
    string(REPLACE " " "\n      " qt_options_lines "${deps_qt_options}")
    string(REPLACE " " "\n      " openssl_options_lines "${deps_openssl_options}")
    set(runtime_lines "")
    foreach(runtime_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
            OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        sorvane_debian_package_of("${runtime_path}" runtime_package)
        if(NOT runtime_package)
            set(runtime_package "not a Debian package: ${runtime_path}")
        endif()
        string(APPEND runtime_lines "   ${runtime_dll}: ${runtime_package}\n")
        if(runtime_dll STREQUAL "libstdc++-6.dll")
            set(gcc_runtime_package "${runtime_package}")
        elseif(runtime_dll STREQUAL "libwinpthread-1.dll")
            set(winpthreads_package "${runtime_package}")
        endif()
    endforeach()
    string(REGEX REPLACE " .*" "" gcc_runtime_name "${gcc_runtime_package}")
    string(REGEX REPLACE " .*" "" winpthreads_name "${winpthreads_package}")
    set(compiler_package "")
    sorvane_debian_package_of("${CMAKE_CXX_COMPILER}" compiler_package)
    # The changes made to Qt's source, each a patch kept beside the notices.
    set(changes_sentence "Nothing of it was changed for Sorvane.")
    separate_arguments(qt_changes UNIX_COMMAND "${deps_qt_changes}")
    if(qt_changes)
        set(changes_sentence "Nothing of it was changed for Sorvane but Qt, by the
changes given whole at the end (applied to Debian's source before the build).")
    endif()

    set(text "Third-party software in Sorvane ${PROJECT_VERSION} for Windows
==================================================

Sorvane itself is under the Apache License 2.0 (LICENSE.txt). This package
also holds the following software, each under its own licence; the full texts
follow below. ${changes_sentence}

1. Qt ${qt_upstream}: ${qt_modules} (bin\\*.dll) and the plugins in
   bin\\platforms, bin\\styles and bin\\imageformats.
   Licence: GNU Lesser General Public License v3 (LGPL-3.0-only), which adds
   its permissions to the GNU General Public License v3; both texts below.
   Built from Debian's source package qt6-base ${deps_qt6_base}, its exact
   source: https://snapshot.debian.org/package/qt6-base/${deps_qt6_base}/
   (or: apt-get source qt6-base=${deps_qt6_base}), with the MinGW-w64 GCC
   (${compiler_package}) and the CMake options
      ${qt_options_lines}
   You may replace these DLLs with your own build of Qt ${qt_upstream} for
   MinGW-w64; Sorvane loads them from the folder bin.

2. OpenSSL ${openssl_upstream}: libcrypto-3-x64.dll.
   Licence: Apache License 2.0 (text below).
   Built from Debian's source package openssl ${deps_openssl}:
   https://snapshot.debian.org/package/openssl/${deps_openssl}/
   with the Configure options
      ${openssl_options_lines}

   The exact sources of 1 and 2, Debian's source packages (.dsc, original and
   Debian tarballs) with the script and options they were built with, come with
   every release of Sorvane, beside this package, as
   sorvane-${PROJECT_VERSION}-third-party-sources.tar (its SHA-256 is in the
   release's SHA256SUMS).

3. The MinGW-w64 runtime, which Qt's DLLs use:
${runtime_lines}   libstdc++ and libgcc are under the GNU General Public License v3 with the
   GCC Runtime Library Exception 3.1; winpthreads under the MIT (expat) and
   BSD-3-Clause licences. Texts in Debian's copyright files below.")
    sorvane_append_text("Qt: GNU Lesser General Public License v3"
        ${deps_notices}/qt6-base/LGPL-3.0-only.txt)
    sorvane_append_text("Qt: GNU General Public License v3" ${deps_notices}/qt6-base/GPL-3.0-only.txt)
    sorvane_append_text("Qt: Debian's copyright file of qt6-base ${deps_qt6_base}, with the libraries Qt bundles"
        ${deps_notices}/qt6-base/copyright)
    sorvane_append_text("OpenSSL: LICENSE.txt of OpenSSL ${openssl_upstream}" ${deps_notices}/openssl/LICENSE.txt)
    sorvane_append_text("OpenSSL: Debian's copyright file of openssl ${deps_openssl}"
        ${deps_notices}/openssl/copyright)
    sorvane_append_text("libstdc++ and libgcc: Debian's copyright file of ${gcc_runtime_package}, with the GCC Runtime Library Exception"
        /usr/share/doc/${gcc_runtime_name}/copyright)
    sorvane_append_text("winpthreads: Debian's copyright file of ${winpthreads_package}"
        /usr/share/doc/${winpthreads_name}/copyright)
    foreach(change IN LISTS qt_changes)
        sorvane_append_text("Qt: a change made for Sorvane (${change})"
            ${deps_notices}/qt6-base/changes/${change})
    endforeach()
elseif(WIN32)
    set(text "Third-party software in Sorvane ${PROJECT_VERSION} for Windows
==================================================

Sorvane itself is under the Apache License 2.0 (LICENSE.txt). This package
also holds Qt ${Qt6_VERSION} (LGPL-3.0-only) and OpenSSL ${OPENSSL_VERSION}
(Apache-2.0), as installed on the machine that built it, and that compiler's
runtime; their licence texts are those of the distributions they came from.")
else()
    get_target_property(qt_core_library Qt6::Core LOCATION)
    sorvane_debian_package_of("${qt_core_library}" qt_package)
    set(crypto_library "")
    foreach(library IN LISTS OPENSSL_CRYPTO_LIBRARY)
        if(IS_ABSOLUTE "${library}")
            set(crypto_library "${library}")
        endif()
    endforeach()
    # libssl-dev holds the link library; the shared library it names is in libssl3.
    file(REAL_PATH "${crypto_library}" crypto_library)
    sorvane_debian_package_of("${crypto_library}" openssl_package)
    if(NOT qt_package)
        set(qt_package "Qt ${Qt6_VERSION}")
    endif()
    if(NOT openssl_package)
        set(openssl_package "OpenSSL ${OPENSSL_VERSION}")
    endif()
    set(text "Third-party software used by Sorvane ${PROJECT_VERSION}
=============================================

Sorvane is under the Apache License 2.0 (/usr/share/common-licenses/Apache-2.0).
It links, at run time, these libraries of the system, which its package does not
contain; this build was made against the versions named:

- Qt ${Qt6_VERSION} (${qt_modules}), LGPL-3.0-only: ${qt_package}
  (licence texts in that package's /usr/share/doc/*/copyright)
- OpenSSL ${OPENSSL_VERSION} (libcrypto), Apache-2.0: ${openssl_package}
")
endif()
file(WRITE ${notices_dir}/THIRD-PARTY-NOTICES.txt "${text}\n")
