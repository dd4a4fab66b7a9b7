#include <shlobj.h>
#include <windows.h>

#include "main/locations.h"

namespace sorvane {

std::filesystem::path get_documents_dir() {
    // The folder is often redirected (OneDrive) and non-ASCII, so the path is built from the
    // wide buffer, never from a narrow string. The status is not examined: a call that wrote
    // nothing leaves the buffer empty, which app_dir_in refuses.
    wchar_t buffer[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer);
    return std::filesystem::path(buffer);
}

}  // namespace sorvane
