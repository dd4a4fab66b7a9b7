// Reading a vault file's text: the fast byte-level rules must never crash on any bytes, and on
// valid UTF-8 they must give the same entries, titles, lines and tokens as the slow reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/reference_text_rules.h"
#include "tests/support/vault_entries.h"
#include "vault/joined_titles.h"
#include "vault/text_rules.h"
#include "vault/vault_error.h"
#include "vault/vault_file.h"
#include "vault/vault_reader.h"

namespace {

using sorvane::reference::CodePoints;
namespace ref = sorvane::reference;

CodePoints code_points(std::string_view utf8) {
    return ref::decode(utf8);
}

// Every trim and split result must lie inside the text it came from.
bool is_inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

// Bytes that are not UTF-8 are refused before reading goes on, but the rules must still not
// read outside the text.
void check_raw_bytes(std::string_view bytes) {
    const std::string_view trimmed = sorvane::trim(bytes);
    FUZZ_CHECK(is_inside(trimmed, bytes));
    for (const std::string_view line : sorvane::split_lines(bytes)) {
        FUZZ_CHECK(is_inside(line, bytes));
    }
    FUZZ_CHECK(is_inside(sorvane::first_line(bytes), bytes));
    (void)sorvane::contains_line_boundary(bytes);
}

// What reading every entry of `bytes` in reads of `read_size` ends with: the error, or "".
std::string reading_error(std::string_view bytes, std::size_t read_size) {
    try {
        sorvane::VaultReader reader(sorvane::read_from_memory(bytes), "text", read_size);
        const sorvane::VaultEntries entries(reader);
    } catch (const sorvane::VaultError& error) {
        return error.what();
    }
    return "";
}

void check_valid_text(std::string_view bytes) {
    const CodePoints text = code_points(bytes);

    FUZZ_CHECK(code_points(sorvane::trim(bytes)) == ref::trim(text));
    const auto lines = sorvane::split_lines(bytes);
    const auto expected_lines = ref::split_lines(text);
    FUZZ_CHECK(lines.size() == expected_lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FUZZ_CHECK(code_points(lines[i]) == expected_lines[i]);
    }
    FUZZ_CHECK(sorvane::contains_line_boundary(bytes) == ref::contains_line_boundary(text));

    const sorvane::VaultEntries entries{bytes};
    const auto expected = ref::entries(text);
    FUZZ_CHECK(entries.size() == expected.size());
    // The same text in reads of 1 MiB, where the scans take whole blocks, gives the same.
    sorvane::VaultReader in_one_read(sorvane::read_from_memory(bytes), "text", 1u << 20);
    const sorvane::VaultEntries read_at_once(in_one_read);
    FUZZ_CHECK(
        std::equal(entries.begin(), entries.end(), read_at_once.begin(), read_at_once.end()));
    // The Saved Titles list, read into an empty list and then read again into itself: every
    // entry's title, and no change the second time.
    sorvane::JoinedTitles titles;
    for (int reading = 0; reading < 2; ++reading) {
        sorvane::VaultReader reader(sorvane::read_from_memory(bytes), "text", 1u << 20);
        FUZZ_CHECK(sorvane::refresh_joined_titles(reader, titles) ==
                   (reading == 0 && !entries.empty()));
        FUZZ_CHECK(titles.size() == entries.size());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            FUZZ_CHECK(titles.title(i) == sorvane::entry_title(entries[i]));
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view entry = entries[i];
        FUZZ_CHECK(code_points(entry) == expected[i]);
        const std::string title = sorvane::entry_title(entry);
        FUZZ_CHECK(!title.empty());
        FUZZ_CHECK(code_points(title) == ref::entry_title(expected[i]));

        const auto entry_lines = sorvane::split_lines(entry);
        const auto expected_entry_lines = ref::split_lines(expected[i]);
        FUZZ_CHECK(entry_lines.size() == expected_entry_lines.size());
        for (std::size_t k = 0; k < entry_lines.size(); ++k) {
            FUZZ_CHECK(code_points(entry_lines[k]) == expected_entry_lines[k]);
        }
    }

    // Look up the first few titles, and one that is in no entry.
    for (std::size_t i = 0; i <= entries.size() && i < 4; ++i) {
        const std::string title =
            i < entries.size() ? sorvane::entry_title(entries[i]) : "\x01none";
        const auto token = sorvane::find_token(entries, title);
        const auto expected_token = ref::find_token(expected, code_points(title));
        FUZZ_CHECK(token.has_value() == expected_token.has_value());
        if (token) {
            FUZZ_CHECK(code_points(*token) == *expected_token);
        }
        // The lookup the file gets, in reads of 1 MiB, where entries are passed over by their
        // first bytes from the markers the sweep recorded.
        sorvane::VaultReader reader(sorvane::read_from_memory(bytes), "text", 1u << 20);
        std::optional<std::string> looked_up;
        std::string line;
        while (reader.next_entry_that_may_be(title)) {
            if (reader.title_is(title) && reader.read_token(line)) {
                looked_up = line;
                break;
            }
        }
        FUZZ_CHECK(looked_up == token);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto invalid = sorvane::find_invalid_utf8(bytes);
    FUZZ_CHECK(invalid == ref::find_invalid_utf8(bytes));
    check_raw_bytes(bytes);
    if (!invalid) {
        check_valid_text(bytes);
    } else {
        // Reads of a byte and of 1 MiB stop at the same byte, or both read a text whose only
        // fault is a character cut off at its very end.
        FUZZ_CHECK(reading_error(bytes, 1) == reading_error(bytes, 1u << 20));
    }
    return 0;
}
