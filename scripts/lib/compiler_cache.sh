# shellcheck shell=bash
# This file only sets variables for the scripts that source it, which read them; shellcheck sees
# no reader here.
# shellcheck disable=SC2034
# Sourced by the scripts that build Sorvane: COMPILER_CACHE is the CMake options that put
# ccache in front of the C and C++ compilers (COMPILER_CACHE_ON=1), or take it away when
# ccache is not installed (scripts/install-deps.sh installs it) or SORVANE_CCACHE=0.
#
# The cache lives outside the clone, under ~/.cache/sorvane/ccache. ccache keys each object on
# the compiler, its options and the preprocessed source, and writes an entry whole or not at
# all, so an interrupted build leaves nothing half-made to be taken later. Paths inside the
# clone are made relative before they are hashed, and the working folder is left out, so a
# clone in another folder finds the same objects; but the unity builds' batch files name their
# sources by absolute path, so those two builds are served only to a clone in the same folder.
# Given empty otherwise, so that a build folder configured with the cache stops using it.
COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
COMPILER_CACHE_ON=0
if [ "${SORVANE_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/sorvane/ccache}
    CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    # One whole test run (checked, sanitized, fuzzing, Windows and the Release build of the
    # program) leaves about 0.1 GB of compressed objects: room for many commits.
    CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-2G}
    export CCACHE_DIR CCACHE_BASEDIR CCACHE_MAXSIZE CCACHE_NOHASHDIR=1
    COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    COMPILER_CACHE_ON=1
fi
