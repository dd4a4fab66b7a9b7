// Byte sequences at the edges of well-formed UTF-8 (Unicode's table of well-formed byte
// sequences), shared by the text-rule tests and the vault-file tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace sorvane::testing {

using namespace std::string_view_literals;

// A sample that gives no bad_offset gets 0, meaning that its very first byte starts the ill-formed
// sequence. In VALID_UTF8 the field also stays 0 but carries no meaning, so only tests of invalid
// input can use it.
struct Utf8Sample {
    const char* what;
    std::string_view bytes;
    std::size_t bad_offset = 0;  // where the first ill-formed sequence starts
};

// Just one row sets an offset: C3 A9 is a whole two-byte character, so the fault starts at the
// second A9, offset 2. In C3 41 the lead itself lacks its continuation, so the offset stays 0.
inline constexpr Utf8Sample INVALID_UTF8[] = {
    {"overlong 2-byte U+0000", "\xC0\x80"sv},
    {"overlong 2-byte U+007F", "\xC1\xBF"sv},
    {"overlong 3-byte U+0000", "\xE0\x80\x80"sv},
    {"overlong 3-byte U+07FF", "\xE0\x9F\xBF"sv},
    {"overlong 4-byte U+0000", "\xF0\x80\x80\x80"sv},
    {"overlong 4-byte U+FFFF", "\xF0\x8F\xBF\xBF"sv},
    {"surrogate U+D800", "\xED\xA0\x80"sv},
    {"surrogate U+DFFF", "\xED\xBF\xBF"sv},
    {"past U+10FFFF", "\xF4\x90\x80\x80"sv},
    {"lead F5", "\xF5\x80\x80\x80"sv},
    {"old 5-byte form", "\xF8\x88\x80\x80\x80"sv},
    {"old 6-byte form", "\xFC\x84\x80\x80\x80\x80"sv},
    {"byte FE", "\xFE"sv},
    {"byte FF", "\xFF"sv},
    {"lone C0", "\xC0"sv},
    {"lone C1", "\xC1"sv},
    {"lone continuation 80", "\x80"sv},
    {"lone continuation BF", "\xBF"sv},
    {"continuation after a whole sequence", "\xC3\xA9\xA9"sv, 2},
    {"2-byte lead then ASCII", "\xC3\x41"sv},
    {"3-byte lead, one continuation, ASCII", "\xE2\x82\x41"sv},
    {"cut-off 2-byte", "\xC3"sv},
    {"cut-off 3-byte after 1", "\xE2"sv},
    {"cut-off 3-byte after 2", "\xE2\x82"sv},
    {"cut-off 4-byte after 1", "\xF0"sv},
    {"cut-off 4-byte after 2", "\xF0\x9F"sv},
    {"cut-off 4-byte after 3", "\xF0\x9F\x98"sv},
};

// These sit right beside the refused ranges: ED 9F BF is the last character before the surrogates,
// while ED A0 80 in the table above is the first surrogate. U+FFFD is well formed too, although
// decoders often put it in place of bad input.
inline constexpr Utf8Sample VALID_UTF8[] = {
    {"U+007F", "\x7F"sv},
    {"U+0080", "\xC2\x80"sv},
    {"U+07FF", "\xDF\xBF"sv},
    {"U+0800", "\xE0\xA0\x80"sv},
    {"U+D7FF", "\xED\x9F\xBF"sv},
    {"U+E000", "\xEE\x80\x80"sv},
    {"U+FFFD", "\xEF\xBF\xBD"sv},
    {"U+FFFF", "\xEF\xBF\xBF"sv},
    {"U+10000", "\xF0\x90\x80\x80"sv},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"sv},
};

}  // namespace sorvane::testing
