// Whole files as bytes, for writing vault files as an editor would and comparing them before
// and after.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane::testing {

// Nullopt when the file cannot be read (as when there is none). Reads in one call, as some of
// these files are 100 MB.
inline std::optional<std::string> read_bytes_if_present(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Empty when the file cannot be read.
inline std::string read_bytes(const std::filesystem::path& file) {
    return read_bytes_if_present(file).value_or(std::string());
}

inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write the test file " + file.string());
    }
}

}  // namespace sorvane::testing
