// The floors for every operation on the vault: read the whole file into a fresh buffer and
// count the entry markers in one pass; append to a file and flush it.
#pragma once

#include <cstddef>
#include <filesystem>

namespace sorvane::bench {

// Number of entry markers in the file.
std::size_t plain_pass(const std::filesystem::path& file);

// The floor for a save's write: `bytes` bytes appended to `file` (created when missing) and
// flushed to disk with fsync, as a save flushes its entry.
void append_and_flush(const std::filesystem::path& file, std::size_t bytes);

}  // namespace sorvane::bench
