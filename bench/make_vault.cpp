// Writes a generated vault file: make_vault ENTRIES FILE [NOTE_BYTES lines|one-line NOTE_FILE]
// For the benchmarks that run the real program. With NOTE_BYTES the vault ends with one long
// note of that many bytes, in short lines or as one line, whose text also goes to NOTE_FILE;
// the last lines printed are its title and the master key every entry opens with.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/vault_generator.h"

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 6) {
        std::cerr << "usage: make_vault ENTRIES FILE [NOTE_BYTES lines|one-line NOTE_FILE]\n";
        return 2;
    }
    using sorvane::bench::NoteShape;
    const std::size_t note_bytes = argc == 6 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const NoteShape shape =
        argc == 6 && std::string(argv[4]) == "one-line" ? NoteShape::one_line : NoteShape::lines;
    const auto vault = sorvane::bench::write_vault(argv[2], std::strtoull(argv[1], nullptr, 10),
                                                   note_bytes, shape);
    if (argc == 6) {
        const std::string note = shape == NoteShape::one_line
                                     ? sorvane::bench::one_line_text(note_bytes, 11)
                                     : sorvane::bench::note_text(note_bytes, 11);
        std::ofstream(argv[5], std::ios::binary) << note;
    }
    std::cout << vault.entries << " entries, " << vault.bytes << " bytes\n"
              << vault.last_title << '\n'
              << vault.master_key << '\n';
    return 0;
}
