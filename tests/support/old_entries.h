// A vault of many old entries, for the tests whose saves must each take a while.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/saved_entry.h"

namespace sorvane::testing {

// Fills `vault` with entries Old0, Old1, ... (each with a token of 180 letters) up to about
// `size` bytes, replacing what it held.
inline void write_old_entries(const std::filesystem::path& vault, std::size_t size) {
    std::ofstream out(vault, std::ios::binary | std::ios::trunc);
    const std::string token(180, 'A');
    for (int i = 0; static_cast<std::size_t>(out.tellp()) < size; ++i) {
        out << saved_entry("Old" + std::to_string(i), token);
    }
}

}  // namespace sorvane::testing
