// Realistic vault files for the benchmarks: short notes sealed into real Fernet tokens under
// unique titles, laid out exactly as Save & Encrypt appends them. Files go to a temporary
// folder that lives for the benchmark run and is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sorvane::bench {

struct GeneratedVault {
    std::filesystem::path path;
    std::size_t entries = 0;
    std::uintmax_t bytes = 0;
    std::string first_title;
    std::string last_title;
    std::string master_key;  // every token in the file opens with it
};

// A vault of `entries` short notes, made once per run and then reused.
const GeneratedVault& short_note_vault(std::size_t entries);

// A vault of a thousand short notes followed by one long note of `note_bytes` bytes of text,
// whose title is `last_title`; made once per size and run.
const GeneratedVault& long_note_vault(std::size_t note_bytes);

// Text shaped like a typed note: words, punctuation, a few non-ASCII letters, line ends.
std::string note_text(std::size_t bytes, std::uint32_t seed);

// One line of letters and digits with no place to wrap, as a pasted key or Base64 blob is.
std::string one_line_text(std::size_t bytes, std::uint32_t seed);

// How the long note of a generated vault is shaped.
enum class NoteShape { lines, one_line };

// Writes a vault of `entries` short notes to `file`, followed by one long note of
// `long_note_bytes` bytes when that is not zero.
GeneratedVault write_vault(const std::filesystem::path& file, std::size_t entries,
                           std::size_t long_note_bytes = 0, NoteShape shape = NoteShape::lines);

// The folder every generated file lives in, for the run.
const std::filesystem::path& bench_folder();

}  // namespace sorvane::bench
