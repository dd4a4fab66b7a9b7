#include <shlobj.h>
#include <windows.h>

#include "main/locations.h"

namespace sorvane {

std::filesystem::path get_fault_log_file() {
    // Local, not roaming: the log says what happened on this machine.
    PWSTR local_app_data = nullptr;
    std::filesystem::path log;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local_app_data)) &&
        local_app_data != nullptr && *local_app_data != L'\0') {
        log = std::filesystem::path(local_app_data) / L"Sorvane" / L"sorvane.log";
    }
    ::CoTaskMemFree(local_app_data);
    return log;
}

}  // namespace sorvane
