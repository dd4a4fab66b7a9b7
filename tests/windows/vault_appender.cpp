// A second Sorvane, as far as the vault file can tell, for the tests of instances that save at
// the same time:
//
//   vault_appender VAULT PREFIX COUNT       saves titles PREFIX0 .. PREFIX<COUNT-1>
//   vault_appender hold VAULT MILLISECONDS  holds the vault open without sharing it, as a
//                                           backup or virus-scanning program does, makes
//                                           VAULT.held to say so, then lets go
//
// Each token is token_for(title) from concurrent_appends.h. It prints nothing; exit code 0
// when every save went through or found its title taken (or the hold was had), 2 on a
// VaultError (or a vault that could not be held).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/windows/concurrent_appends.h"
#include "vault/vault_file.h"

int wmain(int argc, wchar_t* argv[]) {
    if (argc == 4 && std::wstring(argv[1]) == L"hold") {
        const std::filesystem::path vault = argv[2];
        HANDLE held = INVALID_HANDLE_VALUE;
        // Sorvane may have the vault open this moment, and an open without sharing waits.
        for (int tries = 0; tries < 1000 && held == INVALID_HANDLE_VALUE; ++tries) {
            held = ::CreateFileW(vault.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (held == INVALID_HANDLE_VALUE) {
                ::Sleep(10);
            }
        }
        if (held == INVALID_HANDLE_VALUE) {
            return 2;
        }
        std::filesystem::path marker = vault;
        marker += L".held";
        ::CloseHandle(::CreateFileW(marker.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ::Sleep(static_cast<DWORD>(::_wtoi(argv[3])));
        ::CloseHandle(held);
        return 0;
    }
    if (argc != 4) {
        return argc == 1 ? 0 : 1;
    }
    const std::filesystem::path vault = argv[1];
    const std::wstring wide_prefix = argv[2];
    const std::string prefix(wide_prefix.begin(), wide_prefix.end());
    const int count = ::_wtoi(argv[3]);
    try {
        for (int i = 0; i < count; ++i) {
            const std::string title = prefix + std::to_string(i);
            (void)sorvane::append_entry_if_new(vault, title,
                                               [&] { return sorvane::testing::token_for(title); });
        }
    } catch (const sorvane::VaultError& error) {
        std::fprintf(stderr, "vault_appender: %s\n", error.what());
        return 2;
    }
    return 0;
}
