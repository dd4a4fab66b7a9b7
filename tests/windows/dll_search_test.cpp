// Start-up keeps LoadLibrary from taking a DLL out of the current folder or a folder on PATH.
// The DLL is real (planted_library.dll, built beside this test) and is copied under new names
// into a temporary current folder and a temporary folder put first on PATH.
#include "main/dll_search.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

fs::path own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path).parent_path();
}

// Loads NAME by name alone, and frees it again; true when some folder held it.
bool loads(const wchar_t* name) {
    HMODULE module = ::LoadLibraryW(name);
    if (module == nullptr) {
        return false;
    }
    ::FreeLibrary(module);
    return true;
}

TEST(DllSearch, NeitherTheCurrentFolderNorPathIsSearchedOnceStartUpHasRun) {
    const fs::path planted = own_folder() / L"planted_library.dll";
    ASSERT_TRUE(fs::exists(planted)) << planted;
    const fs::path root = fs::temp_directory_path() /
                          (L"sorvane-dll-search-" + std::to_wstring(::GetCurrentProcessId()));
    const fs::path current = root / L"current", on_path = root / L"on-path";
    fs::create_directories(current);
    fs::create_directories(on_path);
    for (const wchar_t* name :
         {L"sorvane_planted_current_before.dll", L"sorvane_planted_current.dll"}) {
        fs::copy_file(planted, current / name);
    }
    for (const wchar_t* name : {L"sorvane_planted_path_before.dll", L"sorvane_planted_path.dll"}) {
        fs::copy_file(planted, on_path / name);
    }
    std::wstring path(32767, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (on_path.wstring() + L";" + path).c_str()));
    ASSERT_TRUE(::SetCurrentDirectoryW(current.c_str()));

    // Before: the standard search finds both copies, so the planting works.
    EXPECT_TRUE(loads(L"sorvane_planted_current_before.dll"));
    EXPECT_TRUE(loads(L"sorvane_planted_path_before.dll"));

    load_dlls_only_from_trusted_folders();
    EXPECT_FALSE(loads(L"sorvane_planted_current.dll")) << "taken from the current folder";
    EXPECT_FALSE(loads(L"sorvane_planted_path.dll")) << "taken from a folder on PATH";
    // The program's own folder and System32 still serve what Qt and OpenSSL load.
    EXPECT_TRUE(loads(L"planted_library.dll"));
    EXPECT_TRUE(loads(L"kernel32.dll"));

    ::SetCurrentDirectoryW(own_folder().c_str());
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace sorvane::testing
