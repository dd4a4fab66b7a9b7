// The floor for every operation that reads the vault: read the whole file into a fresh buffer
// and count the entry markers in one pass. Nothing that reads the file afresh can beat it.
#pragma once

#include <cstddef>
#include <filesystem>

namespace sorvane::bench {

// Number of entry markers in the file.
std::size_t plain_pass(const std::filesystem::path& file);

}  // namespace sorvane::bench
