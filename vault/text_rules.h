// The text rules every part of the vault shares: strict UTF-8, line ends, white space and
// line boundaries. Everything works on UTF-8 bytes in place, so a large vault is never
// converted into another string type.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// surrogates, values past U+10FFFF and cut-off sequences all count), or nullopt if all is well.
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) {
    return !find_invalid_utf8(bytes);
}

// How many bytes at the very end of `bytes` (0 to 3) are the start of a UTF-8 sequence that
// would be well formed had it not been cut off, as a write stopped part-way leaves it.
std::size_t torn_utf8_tail(std::string_view bytes);

// Turns CR LF and every lone CR into LF, in place.
void normalize_line_ends(std::string& text);

// The same for one piece of a longer text: returns the piece's new size. `after_cr` tells
// whether the text before the piece ended with a CR (so that an LF starting the piece is the
// rest of a CR LF and goes), and is set to whether this piece ends with one.
std::size_t normalize_line_ends(char* text, std::size_t size, bool& after_cr);

// Removes the vault's white space (U+0009..U+000D, U+001C..U+001F, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from both ends.
std::string_view trim(std::string_view text);

// The same white space removed from the end only.
std::string_view trim_end(std::string_view text);

// Length of the white-space character that starts at `i` (see trim), or 0 when there is none.
std::size_t white_space_length(std::string_view text, std::size_t i);

// Length of the line boundary that starts at `i` (see split_lines; CR LF counts as one), or 0.
std::size_t line_boundary_length(std::string_view text, std::size_t i);

// Where the first line boundary that starts in [from, limit) starts, or `limit` when none does.
// Bytes at and after `limit` are looked at only to finish a boundary that starts before it.
std::size_t find_line_boundary(std::string_view text, std::size_t from, std::size_t limit);

// Splits at LF, CR, CR LF, U+000B, U+000C, U+001C..U+001E, U+0085, U+2028 and U+2029. A
// boundary at the very end gives no empty last line. Stops after max_lines lines, so a caller
// that needs only the first lines of a long text does not scan the rest.
std::vector<std::string_view> split_lines(std::string_view text,
                                          std::size_t max_lines = static_cast<std::size_t>(-1));

// The text up to its first line boundary (all of it when there is none); what
// split_lines(text, 1) holds, without building a vector for it.
std::string_view first_line(std::string_view text);

bool contains_line_boundary(std::string_view text);

}  // namespace sorvane
