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
#include "vault/joined_titles.h"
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
    while (reader.next_entry_that_may_be(title)) {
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
// lone CR, the white space and line boundaries of one byte and of several, NUL bytes, a
// byte-order mark, tokens with white space, entries of one line, and text before the first
// marker.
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
        // Titles that share their first bytes, or start with a dash, after LF and CR LF.
        "\n---ENTRY---\nBank 2\ntok0\n---ENTRY---\nBan\ntok1\n\n---ENTRY---\n-dash\ntokd\n"
        "---ENTRY---\nBank  \ntok2\n---ENTRY---\r\nBank\r\ntok3\n---ENTRY---\r\nBa\r\nt\r\n",
        // Titles after white space that is not ASCII.
        "\n---ENTRY---\nFirst\n---ENTRY---\n\xC2\xA0"
        "Bank\ntok\n---ENTRY---\n\xE3\x80\x80Mail\ntok2\n---ENTRY---\n\xE2\x80\xA8"
        "Caf\xC3\xA9\nt\n"
        "---ENTRY---\n\xC3\x9C"
        "ber\ntok3\n---ENTRY---\n\x7F\nt\n",
        "\n---ENTRY---\nBank\n\n---ENTRY---\n Bank \n  first token  \nignored line\n"
        "\n---ENTRY---\nBank\nsecond token\n",
        // The token line as the last line keeps no white space at its end; a token line of
        // white space alone is no token line, unless more text follows it.
        "\n---ENTRY---\nA\n  tok  \n \t\n---ENTRY---\nB\n \xE3\x80\x80 \n---ENTRY---\nC\n \nx\n"
        "\n---ENTRY---\nD\n\nx\n---ENTRY---\nE\n\xC2\xA0tok\xC2\xA0",
        "\n---ENTRY---\n\xC2\x85\xE2\x80\xA8\xC2\xA0\xE3\x80\x80 Bank\xC2\xA0\xE3\x80\x80\ntok\n",
        // Every white space of one byte, the separators U+001C..U+001F among them, before a
        // title and after it.
        "\n---ENTRY---\x1F\x1E\x1D\x1C\r\f\v\t\n Bank\x1F\ntok\n---ENTRY---\x1FMail\x1F\x1E\ntok\n",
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

// The texts above run together, with runs of token letters of every length up to 40 between
// them: markers, CR, line boundaries and multi-byte characters then fall at every offset of
// the blocks of sixteen that the reader sweeps at once, which texts that short never fill.
std::string texts_run_together(std::size_t seed) {
    std::string text;
    std::size_t filler = seed;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& piece : texts()) {
            text += piece;
            text.append(filler % 41, static_cast<char>('A' + filler % 26));
            filler = filler * 7 + 3;
        }
    }
    return text;
}

TEST_P(ReadSizeTest, ReadsLongTextsAsReadsOfOneByteDo) {
    for (std::size_t seed = 0; seed < 16; ++seed) {
        const std::string text = texts_run_together(seed);
        SCOPED_TRACE(seed);
        const Reading reading = read_all(text, GetParam());
        EXPECT_EQ(reading.error, "");
        EXPECT_EQ(reading, read_all(text, 1));
    }
}

TEST_P(ReadSizeTest, ReportsTheFirstBadByteOfALongText) {
    for (std::size_t seed = 0; seed < 16; ++seed) {
        const std::string head = texts_run_together(seed);
        for (const auto& sample : INVALID_UTF8) {
            if (std::string_view(sample.what).starts_with("cut-off")) {
                continue;  // at the very end these are read as not there
            }
            SCOPED_TRACE(sample.what);
            const std::string text = head + std::string(sample.bytes) + "\n";
            // The byte is the file's: the text's CR LF pairs count two bytes each.
            EXPECT_EQ(read_all(text, GetParam()).error,
                      "vault is not valid UTF-8 (byte " +
                          std::to_string(head.size() + sample.bad_offset) + ")");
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

JoinedTitles joined(const Texts& titles) {
    JoinedTitles list;
    for (const std::string& title : titles) {
        list.starts.push_back(list.text.size());
        list.text += title + "\n";
    }
    return list;
}

Texts titles_of(const JoinedTitles& list) {
    Texts titles;
    for (std::size_t row = 0; row < list.size(); ++row) {
        titles.emplace_back(list.title(row));
    }
    return titles;
}

// Lists a refresh may find before it: none, the same, shorter, longer, and each title
// changed at its start, its end, or by white space or a letter after it.
std::vector<Texts> lists_before(const Texts& titles) {
    std::vector<Texts> lists = {{}, titles, {"Other"}, {"Bank", "Mail", "x"}};
    if (!titles.empty()) {
        lists.emplace_back(titles.begin(), titles.end() - 1);
        lists.emplace_back(titles.begin() + 1, titles.end());
    }
    Texts longer = titles;
    longer.push_back("Bank");
    lists.push_back(longer);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        for (const std::string& changed :
             {titles[i] + "x", titles[i] + " x", titles[i] + "\xE3\x80\x80x", "x" + titles[i],
              titles[i].substr(0, titles[i].size() - 1), titles[i].substr(1)}) {
            Texts list = titles;
            list[i] = changed;
            lists.push_back(list);
        }
    }
    return lists;
}

// A refresh gives the list that a reading from nothing gives, whatever the list held before,
// and says whether it changed.
TEST_P(ReadSizeTest, RefreshesAnyListToWhatTheFileHolds) {
    for (const std::string& text : texts()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const Texts titles = read_all(text, GetParam()).titles;
        for (const Texts& before : lists_before(titles)) {
            SCOPED_TRACE(::testing::PrintToString(before));
            JoinedTitles list = joined(before);
            VaultReader reader = reader_of(text, GetParam());
            EXPECT_EQ(refresh_joined_titles(reader, list), before != titles);
            EXPECT_EQ(titles_of(list), titles);
            EXPECT_EQ(list.text, joined(titles).text);
        }
    }
}

// A title of thousands of bytes read again into a list: the same or not wherever the two
// part, with a letter in it that may start a line boundary, and cut where a marker or a line
// boundary starts in the file's line even if the list's title goes on alike.
TEST_P(ReadSizeTest, RefreshesALongTitleToWhatTheFileHolds) {
    const std::string title =
        std::string(6000, 'T') + "\xE2\x82\xAC\xC3\xA9" + std::string(3000, 'T');
    std::string changed = title;
    changed[5000] = 'X';
    const std::string cut = std::string(5000, 'A');
    const struct {
        std::string in_file;
        std::string in_list;
    } cases[] = {
        {title, title},
        {title, title + "x"},
        {title + "x", title},
        {title, title.substr(0, title.size() - 1)},
        {title, changed},
        {changed, title},
        {title + " \xE3\x80\x80", title},
        {cut + "---ENTRY---" + cut, cut + "---ENTRZ" + cut},
        // U+2028 ends the file's line; the list's title has U+202F, of the same first bytes.
        {cut + "\xE2\x80\xA8" + cut, cut + "\xE2\x80\xAF" + cut},
    };
    for (const auto& [in_file, in_list] : cases) {
        const std::string text = "\n---ENTRY---\nBank\ntok\n---ENTRY---\n" + in_file + "\ntoken\n";
        const Texts titles = read_all(text, GetParam()).titles;
        JoinedTitles list = joined({"Bank", in_list});
        VaultReader reader = reader_of(text, GetParam());
        EXPECT_EQ(refresh_joined_titles(reader, list), titles != Texts({"Bank", in_list}));
        EXPECT_EQ(titles_of(list), titles) << "file title of " << in_file.size() << " bytes";
    }
}

// A reading that fails part-way leaves the list as it was, whether the file had departed
// from it before the failure, at it, or not at all.
TEST_P(ReadSizeTest, ARefreshThatFailsLeavesTheList) {
    const std::string head = "\n---ENTRY---\nBank\ntok\n---ENTRY---\nMail\ntok\n---ENTRY---\nT";
    const Texts titles = {"Bank", "Mail"};
    for (const Texts& before : lists_before(titles)) {
        SCOPED_TRACE(::testing::PrintToString(before));
        JoinedTitles list = joined(before);
        const std::string text = head + "\xFF\n";
        VaultReader reader = reader_of(text, GetParam());
        EXPECT_THROW(refresh_joined_titles(reader, list), VaultError);
        EXPECT_EQ(titles_of(list), before);
        EXPECT_EQ(list.text, joined(before).text);
    }
}

// A list that departs from the one before is built in the storage that the refresh before let
// go, pages already in use, not in fresh memory; a refresh that fails on the way leaves the
// list as it was and the spare storage for the next one.
TEST_P(ReadSizeTest, AListBuiltApartReusesTheStorageOfTheListBeforeIt) {
    const std::string long_title(100000, 'T');
    const std::string with_long =
        "\n---ENTRY---\nBank\ntok\n---ENTRY---\n" + long_title + "\ntok\n";
    const std::string with_short = "\n---ENTRY---\nBank\ntok\n---ENTRY---\nHuge\ntok\n";
    const std::string failing = with_short + "---ENTRY---\nT\xFF\n";
    const auto refresh = [&](const std::string& text, JoinedTitles& list) {
        VaultReader reader = reader_of(text, GetParam());
        return refresh_joined_titles(reader, list);
    };
    JoinedTitles list;
    refresh(with_long, list);
    const char* const long_storage = list.text.data();
    EXPECT_TRUE(refresh(with_short, list));
    EXPECT_EQ(titles_of(list), (Texts{"Bank", "Huge"}));
    EXPECT_EQ(list.spare.text.data(), long_storage);
    EXPECT_TRUE(list.spare.text.empty());

    EXPECT_TRUE(refresh(with_long, list));
    EXPECT_EQ(titles_of(list), (Texts{"Bank", long_title}));
    EXPECT_EQ(list.text.data(), long_storage);

    EXPECT_THROW(refresh(failing, list), VaultError);
    EXPECT_EQ(titles_of(list), (Texts{"Bank", long_title}));
    EXPECT_EQ(list.text.data(), long_storage);
    EXPECT_TRUE(refresh(with_short, list));
    EXPECT_EQ(titles_of(list), (Texts{"Bank", "Huge"}));
    EXPECT_EQ(list.text, "Bank\nHuge\n");

    list.give_back_spare();
    EXPECT_LT(list.spare.text.capacity(), long_title.size());
    EXPECT_EQ(list.spare.starts.capacity(), 0U);
    EXPECT_TRUE(refresh(with_long, list));
    EXPECT_EQ(titles_of(list), (Texts{"Bank", long_title}));
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReadSizeTest,
                         ::testing::Values(1, 2, 3, 4, 5, 7, 11, 12, 13, 16, 64, VAULT_READ_SIZE),
                         [](const auto& size) { return std::to_string(size.param); });

}  // namespace
}  // namespace sorvane::testing
