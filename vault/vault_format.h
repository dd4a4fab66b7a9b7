// The vault file's format in constants, shared by the reader that cuts the file into entries
// and the operations that write it.
#pragma once

#include <string_view>

namespace sorvane {

// The line that starts every entry; the text is cut at each occurrence, wherever it stands.
inline constexpr std::string_view ENTRY_MARKER = "---ENTRY---";

}  // namespace sorvane
