// The vault read as a stream gives what it gives in one read, whatever the size of each read:
// with reads of a byte or a few, every marker, character, CR LF and title line of these texts
// falls across two reads somewhere, and a long title outgrows the reader's buffer many times.
#include "vault/vault_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/utf8_samples.h"
#include "tests/support/vault_entries.h"
#include "vault/vault_error.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

// Everything one reading can tell of a text: its entries, its titles, and for each title (and
// one that is in no entry) what the token lookup finds. Or the error that ends the reading.
struct Reading {
    Texts entries;
    Texts titles;
    std::vector<std::optional<std::string>> tokens;
    std::string error;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& reading, std::ostream* out) {
    *out << (reading.error.empty() ? "entries " + ::testing::PrintToString(reading.entries) +
                                         ", titles " + ::testing::PrintToString(reading.titles) +
                                         ", tokens " + ::testing::PrintToString(reading.tokens)
                                   : "error " + reading.error);
}

VaultReader reader_of(std::string_view text, std::size_t read_size) {
    return VaultReader(read_from_memory(text), "vault", read_size);
}

// The lookup that Decrypt Selected makes: the first entry with the title and a token line.
std::optional<std::string> token_of(std::string_view text, std::size_t read_size,
                                    const std::string& title) {
    VaultReader reader = reader_of(text, read_size);
    std::optional<std::string> found;
    std::string token;
    while (reader.next_entry()) {
        if (reader.title_is(title) && reader.read_token(token)) {
            found = token;
            break;
        }
    }
    reader.check_rest();
    return found;
}

Reading read_all(std::string_view text, std::size_t read_size) {
    Reading reading;
    try {
        VaultReader entries = reader_of(text, read_size);
        const VaultEntries all(entries);
        for (const std::string_view entry : all) {
            reading.entries.emplace_back(entry);
        }
        VaultReader titles = reader_of(text, read_size);
        while (titles.next_entry()) {
            titles.append_title(reading.titles.emplace_back());
        }
        for (const std::string& title : reading.titles) {
            reading.tokens.push_back(token_of(text, read_size, title));
        }
        reading.tokens.push_back(token_of(text, read_size, "absent"));
    } catch (const VaultError& error) {
        reading = Reading();
        reading.error = error.what();
    }
    return reading;
}

// Texts with every rule of the reading in them: markers anywhere, blank pieces, CR LF and
// lone CR, the multi-byte white space and line boundaries, NUL bytes, a byte-order mark,
// tokens with white space, entries of one line, and text before the first marker.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = {
        "",
        "\n\n  \n\t\r\n\xE3\x80\x80\n",
        "\n---ENTRY---\n\n---ENTRY---\n \n",
        "\n---ENTRY---\nBank\ntok1\n\n---ENTRY---\nMail\ntok2\n",
        "\r\n---ENTRY---\r\nBank\r\ntok1\r\n\r\n---ENTRY---\r\nMail\r\ntok2\r\n",
        "\r---ENTRY---\rBank\rtok\rmore\r",
        "\r\n---ENTRY---\rBank\ntok\r\nmore",
        "notes\nmore\n---ENTRY---\nBank\ntok\n",
        "\n---ENTRY---\nBank\ntok1 tail---ENTRY---Mail\ntok2\n",
        "x---ENTRY------ENTRY---y",
        "\n---ENTRY---ENTRY---\na\nb\n",
        "\n---entry---\nBank\n--ENTRY---\ntok\n-----ENTRY--",
        "\n---ENTRY---\nLonely\n\n---ENTRY---\n  Bank \t \ntok\n",
        "\n---ENTRY---\nBank\n\n---ENTRY---\n Bank \n  first token  \nignored line\n"
        "\n---ENTRY---\nBank\nsecond token\n",
        // The token line as the last line keeps no white space at its end; a token line of
        // white space alone is no token line, unless more text follows it.
        "\n---ENTRY---\nA\n  tok  \n \t\n---ENTRY---\nB\n \xE3\x80\x80 \n---ENTRY---\nC\n \nx\n"
        "\n---ENTRY---\nD\n\nx\n---ENTRY---\nE\n\xC2\xA0tok\xC2\xA0",
        "\n---ENTRY---\n\xC2\x85\xE2\x80\xA8\xC2\xA0\xE3\x80\x80 Bank\xC2\xA0\xE3\x80\x80\ntok\n",
        "\n---ENTRY---\nBank\xC2\x85tok\xE2\x80\xA8more\n---ENTRY---\nMail\xE2\x80\xA9tok\v\n",
        "\xEF\xBB\xBF\n---ENTRY---\n\xE2\x80\x8B"
        "Bank\xEF\xBB\xBF\ntok\n",
        "\n---ENTRY---\nNul\0Title\nto\0ken\n\0"s,
        "\n---ENTRY---\nCaf\xC3\xA9 \xF0\x9F\x8C\x99\n\xE6\x97\xA5\xE8\xA8\x98\n",
        "\n---ENTRY---\nBank\ntok",
        "\n---ENTRY---\nBank\r",
        "---ENTRY---",
        "---ENTRY--",
    };
    return all;
}

class ReadSizeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadSizeTest, ReadsAsOneReadDoes) {
    for (const std::string& text : texts()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(read_all(text, GetParam()), read_all(text, text.size() + 1));
    }
}

// The lookup reads the token line itself, while find_token splits the entry that the reading
// kept whole: two ways to one answer.
TEST_P(ReadSizeTest, FindsTheTokenThatFindTokenFindsInTheEntries) {
    for (const std::string& text : texts()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const Reading reading = read_all(text, GetParam());
        ASSERT_EQ(reading.error, "");
        const VaultEntries entries(text);
        for (std::size_t i = 0; i < reading.titles.size(); ++i) {
            EXPECT_EQ(reading.tokens[i], find_token(entries, reading.titles[i]));
        }
        EXPECT_EQ(reading.tokens.back(), std::nullopt);
    }
}

TEST_P(ReadSizeTest, ReportsTheFirstBadByteOfTheFileAndDropsOnlyACutOffLastCharacter) {
    // CR LF before the sample: the byte reported is the file's, not the text's after its line
    // ends became LF.
    const std::string head = "\r\n---ENTRY---\r\nBank\r\ntok\r\n\r\n---ENTRY---\r\nT";
    for (const auto& sample : INVALID_UTF8) {
        SCOPED_TRACE(sample.what);
        for (const std::string_view tail : {"x\r\ntoken\r\n", ""}) {
            const std::string text = head + std::string(sample.bytes) + std::string(tail);
            const bool cut_off_at_end =
                tail.empty() && std::string_view(sample.what).starts_with("cut-off");
            if (cut_off_at_end) {
                EXPECT_EQ(read_all(text, GetParam()), read_all(head, head.size() + 1));
                continue;
            }
            const std::string expected = "vault is not valid UTF-8 (byte " +
                                         std::to_string(head.size() + sample.bad_offset) + ")";
            EXPECT_EQ(read_all(text, GetParam()).error, expected);
        }
    }
}

// A title line many times longer than the buffer: listed whole, matched whole, and one that
// only starts like it does not match.
TEST_P(ReadSizeTest, ReadsATitleLongerThanTheBuffer) {
    for (const char letter : {'T', '\0'}) {
        const std::string title(5000, letter);
        const std::string text = "\n---ENTRY---\nBank\ntok\n---ENTRY---\n" + title +
                                 " \xE3\x80\x80\ntoken\n---ENTRY---\n" + title + "x\nother\n";
        const Reading reading = read_all(text, GetParam());
        EXPECT_EQ(reading.titles, (Texts{"Bank", title, title + "x"}));
        EXPECT_EQ(reading.tokens[1], "token");
        EXPECT_EQ(reading.tokens[2], "other");
        EXPECT_EQ(token_of(text, GetParam(), title.substr(1)), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReadSizeTest,
                         ::testing::Values(1, 2, 3, 4, 5, 7, 11, 12, 13, 16, 64, VAULT_READ_SIZE),
                         [](const auto& size) { return std::to_string(size.param); });

}  // namespace
}  // namespace sorvane::testing
