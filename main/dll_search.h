// Sorvane loads DLLs only from its own folder and from System32, never from the current folder
// or a folder on PATH: another user, or a download saved beside a shortcut, could have put a
// DLL there under the name of one that Qt or Windows loads by name, and it would run inside
// Sorvane with the master key in memory.
#pragma once

namespace sorvane {

// Called first thing in main, before Qt loads anything (the DLLs of the program's import table
// Windows has loaded before main, from the program's own folder). Also asks Windows never to
// map an image from a remote share and to prefer System32's copy of a system DLL. Nothing on
// other systems, whose loaders search no such folders.
void load_dlls_only_from_trusted_folders();

}  // namespace sorvane
