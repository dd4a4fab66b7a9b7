// The bytes a save must append to the vault, spelled out here rather than taken from the vault
// code, so that a test comparing against them pins the layout: a line end, the marker, the
// title and the token, each line ended with the platform's text line end.
#pragma once

#include <string>
#include <string_view>

namespace sorvane::testing {

#ifdef _WIN32
inline constexpr std::string_view SAVED_LINE_END = "\r\n";
#else
inline constexpr std::string_view SAVED_LINE_END = "\n";
#endif

// What every entry starts with: a line end, then the marker on a line of its own.
inline std::string saved_entry_start() {
    return std::string(SAVED_LINE_END).append("---ENTRY---").append(SAVED_LINE_END);
}

// The entry up to its token.
inline std::string saved_entry_head(std::string_view title) {
    return saved_entry_start().append(title).append(SAVED_LINE_END);
}

inline std::string saved_entry(std::string_view title, std::string_view token) {
    return saved_entry_head(title).append(token).append(SAVED_LINE_END);
}

}  // namespace sorvane::testing
