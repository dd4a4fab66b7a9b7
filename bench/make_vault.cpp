// Writes a generated vault file: make_vault ENTRIES FILE. For the start-up benchmark, which
// runs the real program on a million-entry vault.
#include <cstdlib>
#include <iostream>

#include "bench/vault_generator.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: make_vault ENTRIES FILE\n";
        return 2;
    }
    const auto vault = sorvane::bench::write_vault(argv[2], std::strtoull(argv[1], nullptr, 10));
    std::cout << vault.entries << " entries, " << vault.bytes << " bytes\n";
    return 0;
}
