#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace sorvane {

// A vault file that cannot be read or written, or whose text is not UTF-8. The message names
// the file and the cause, never its contents.
class VaultError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A path as UTF-8 text for messages; path::string() may throw on Windows for names outside
// the ANSI code page.
inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace sorvane
