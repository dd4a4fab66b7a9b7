// Slow, obviously-correct versions of the vault's text rules, written over code points, for
// the fuzz targets to compare the fast byte-level code against.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::reference {

using CodePoints = std::u32string;

// Offset of the first byte that does not begin a well-formed UTF-8 sequence, or nullopt.
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);

// Only for valid UTF-8.
CodePoints decode(std::string_view bytes);

CodePoints trim(const CodePoints& text);
std::vector<CodePoints> split_lines(const CodePoints& text);
bool contains_line_boundary(const CodePoints& text);

// The entries of a vault file's text, as reading defines them: line ends to LF, cut at every
// marker, each piece trimmed, blank pieces dropped.
std::vector<CodePoints> entries(const CodePoints& text);

CodePoints entry_title(const CodePoints& entry);

// The second line of the first entry with at least two lines whose trimmed first line is
// `title`.
std::optional<CodePoints> find_token(const std::vector<CodePoints>& entries,
                                     const CodePoints& title);

}  // namespace sorvane::reference
