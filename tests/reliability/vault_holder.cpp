// Another instance of Sorvane in the middle of its save, as far as the vault can tell: it takes
// the vault the way Save & Encrypt does, says "holding" on standard output, and keeps the vault
// until a line (or the end of input) comes on standard input; then it saves its entry and ends.
//
//   vault_holder VAULT TITLE
//
// Exit code 0 when its entry was saved, 3 when it was refused, 2 on a VaultError. With no
// arguments it does nothing and succeeds, so a tool that runs every test program can run it.
#include <cstdio>
#include <iostream>
#include <string>

#include "vault/vault_file.h"

int main(int argc, char* argv[]) {
    if (argc == 1) {
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "vault_holder: wrong arguments\n");
        return 1;
    }
    const std::string title = argv[2];
    try {
        const sorvane::SaveOutcome outcome = sorvane::append_entry_if_new(argv[1], title, [&] {
            // The title check is done and the vault is held: until told to go on.
            std::fputs("holding\n", stdout);
            std::fflush(stdout);
            std::string go;
            std::getline(std::cin, go);
            return "token-of-" + title;
        });
        return outcome == sorvane::SaveOutcome::saved ? 0 : 3;
    } catch (const sorvane::VaultError& error) {
        std::fprintf(stderr, "vault_holder: %s\n", error.what());
        return 2;
    }
}
