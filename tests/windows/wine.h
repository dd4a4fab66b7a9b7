// What a test can learn about the Wine it may be running under. Wine is where these tests run
// on Linux, with a throw-away prefix and HOME; some checks only make sense there.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::testing {

inline bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Unix HOME that Wine maps the profile's folders into, as a Windows path (Z:\...).
inline std::optional<std::filesystem::path> wine_unix_home() {
    const wchar_t* home = ::_wgetenv(L"WINEHOMEDIR");
    if (home == nullptr) {
        return std::nullopt;
    }
    std::wstring text(home);
    const std::wstring nt_prefix = L"\\??\\";
    if (text.starts_with(nt_prefix)) {
        text.erase(0, nt_prefix.size());
    }
    return std::filesystem::path(text);
}

inline std::wstring environment_text(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value == nullptr ? std::wstring() : std::wstring(value);
}

}  // namespace sorvane::testing
