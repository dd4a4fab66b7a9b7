# shellcheck shell=bash
# Sourced first, before any cd, by the scripts that start Wine programs: runs the calling
# script again with address randomization off, which every program it starts inherits.
#
# Debian's Wine starts without its preloader, so nothing keeps free the low addresses Wine
# maps at start-up. Its loader is a fixed-address program at 0x7d000000, and the kernel puts
# that program's heap a random distance above it: now and then the heap reaches 0x7ffe0000,
# where Wine maps the shared user data, and the program ends before its first line with
# "failed to map the shared user data". With a fixed layout the heap starts right above the
# loader, far below.
if (((0x$(cat /proc/self/personality) & 0x0040000) == 0)); then
    exec setarch "$(uname -m)" -R bash "$0" "$@"
fi
