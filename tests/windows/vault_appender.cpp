// A second Sorvane, as far as the vault file can tell, for the tests of instances that save at
// the same time:
//
//   vault_appender VAULT PREFIX COUNT    saves titles PREFIX0 .. PREFIX<COUNT-1>
//
// Each token is token_for(title) from concurrent_appends.h. It prints nothing; exit code 0
// when every save went through or found its title taken, 2 on a VaultError.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/windows/concurrent_appends.h"
#include "vault/vault_file.h"

int wmain(int argc, wchar_t* argv[]) {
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
