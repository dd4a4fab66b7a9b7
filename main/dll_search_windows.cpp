#include <windows.h>

#include "main/dll_search.h"

namespace sorvane {

void load_dlls_only_from_trusted_folders() {
    // Every LoadLibrary from now on that names no folder searches these two alone, and so do
    // the DLLs that a DLL loaded later imports.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The older switch, for calls that ask for the standard search order by their own flags.
    ::SetDllDirectoryW(L"");

    // What cannot break Qt: it loads its plugins from its own folders, and no image from a
    // share. A failure (an older Windows, or Wine) leaves the search above in place.
    PROCESS_MITIGATION_IMAGE_LOAD_POLICY image_loads{};
    image_loads.NoRemoteImages = 1;
    image_loads.PreferSystem32Images = 1;
    ::SetProcessMitigationPolicy(ProcessImageLoadPolicy, &image_loads, sizeof(image_loads));
}

}  // namespace sorvane
