#include "vault/vault_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/saved_entry.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utf8_samples.h"
#include "tests/support/vault_entries.h"

namespace sorvane::testing {
namespace {

using Texts = std::vector<std::string>;

// Range-for, the standard algorithms and the ranges library all walk the entries.
static_assert(std::ranges::forward_range<const VaultEntries>);

Texts all_entries(const VaultEntries& entries) {
    return Texts(entries.begin(), entries.end());
}

class VaultFileTest : public TempFolder {};

TEST_F(VaultFileTest, ReadsEntriesAndTitles) {
    const struct {
        const char* what;
        std::string content;
        Texts entries;
        Texts titles;
    } cases[] = {
        {"empty file", "", {}, {}},
        {"only blank lines", "\n\n  \n\t\r\n\xE3\x80\x80\n", {}, {}},
        {"only markers and blank lines", "\n---ENTRY---\n\n---ENTRY---\n \n", {}, {}},
        {"two entries as appended",
         "\n---ENTRY---\nBank\ntok1\n\n---ENTRY---\nMail\ntok2\n",
         {"Bank\ntok1", "Mail\ntok2"},
         {"Bank", "Mail"}},
        {"title-only entry", "\n---ENTRY---\nLonely\n", {"Lonely"}, {"Lonely"}},
        {"title with spaces around it",
         "\n---ENTRY---\n   Bank \t \ntok\n",
         {"Bank \t \ntok"},
         {"Bank"}},
        {"duplicate titles",
         "\n---ENTRY---\nBank\ntok1\n\n---ENTRY---\nBank\ntok2\n",
         {"Bank\ntok1", "Bank\ntok2"},
         {"Bank", "Bank"}},
        {"text before the first marker",
         "notes\nmore\n---ENTRY---\nBank\ntok\n",
         {"notes\nmore", "Bank\ntok"},
         {"notes", "Bank"}},
        {"marker inside a line",
         "\n---ENTRY---\nBank\ntok1 tail---ENTRY---Mail\ntok2\n",
         {"Bank\ntok1 tail", "Mail\ntok2"},
         {"Bank", "Mail"}},
        {"markers back to back", "x---ENTRY------ENTRY---y", {"x", "y"}, {"x", "y"}},
        {"near misses of the marker",
         "\n---entry---\nBank\n--ENTRY---\ntok\n",
         {"---entry---\nBank\n--ENTRY---\ntok"},
         {"---entry---"}},
        {"LF line ends", "\n---ENTRY---\nBank\ntok\nmore\n", {"Bank\ntok\nmore"}, {"Bank"}},
        {"CR LF line ends",
         "\r\n---ENTRY---\r\nBank\r\ntok\r\nmore\r\n",
         {"Bank\ntok\nmore"},
         {"Bank"}},
        {"lone CR line ends", "\r---ENTRY---\rBank\rtok\rmore\r", {"Bank\ntok\nmore"}, {"Bank"}},
        {"mixed line ends", "\r\n---ENTRY---\rBank\ntok\r\nmore", {"Bank\ntok\nmore"}, {"Bank"}},
        {"U+0085, U+2028, U+00A0 and U+3000 before, U+00A0 and U+3000 after a title",
         "\n---ENTRY---\n\xC2\x85\xE2\x80\xA8\xC2\xA0\xE3\x80\x80 Bank\xC2\xA0\xE3\x80\x80\ntok\n",
         {"Bank\xC2\xA0\xE3\x80\x80\ntok"},
         {"Bank"}},
        // U+0085 and U+2028 are line boundaries too: after a title they end its line.
        {"U+0085 after a title",
         "\n---ENTRY---\nBank\xC2\x85\ntok\n",
         {"Bank\xC2\x85\ntok"},
         {"Bank"}},
        {"U+2028 after a title",
         "\n---ENTRY---\nBank\xE2\x80\xA8\ntok\n",
         {"Bank\xE2\x80\xA8\ntok"},
         {"Bank"}},
        {"U+FEFF and U+200B are kept",
         "\xEF\xBB\xBF\n---ENTRY---\n\xE2\x80\x8B"
         "Bank\xEF\xBB\xBF\ntok\n",
         {"\xEF\xBB\xBF",
          "\xE2\x80\x8B"
          "Bank\xEF\xBB\xBF\ntok"},
         {"\xEF\xBB\xBF",
          "\xE2\x80\x8B"
          "Bank\xEF\xBB\xBF"}},
        {"no final line end", "\n---ENTRY---\nBank\ntok", {"Bank\ntok"}, {"Bank"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(vault(), c.content);
        const auto entries = read_entries(vault());
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(all_entries(*entries), c.entries);
        EXPECT_EQ(title_list(vault()), c.titles);
    }
}

TEST_F(VaultFileTest, TellsNoFileFromAnEmptyFile) {
    EXPECT_FALSE(read_entries(vault()).has_value());
    EXPECT_TRUE(title_list(vault()).empty());
    EXPECT_FALSE(title_exists(vault(), "Bank"));

    write_bytes(vault(), "");
    const auto entries = read_entries(vault());
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());
}

TEST_F(VaultFileTest, TitleExistsComparesTrimmedTitlesExactly) {
    write_bytes(vault(), "\n---ENTRY---\nLonely\n\n---ENTRY---\n  Bank \ntok\n");
    EXPECT_TRUE(title_exists(vault(), "Lonely"));  // a title-only entry still blocks its title
    EXPECT_TRUE(title_exists(vault(), "Bank"));
    for (const std::string_view other : {"bank", "BANK", "Ban", "Bank ", " Bank", "tok", ""}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(other)));
        EXPECT_FALSE(title_exists(vault(), other));
    }
}

TEST(FindToken, TakesTheFirstEntryWithATokenLine) {
    const VaultEntries entries(
        "\n---ENTRY---\nBank\n"
        "\n---ENTRY---\n Bank \n  first token  \nignored line\n"
        "\n---ENTRY---\nBank\nsecond token\n"
        "\n---ENTRY---\nSolo\n"
        "\n---ENTRY---\nMail\r\nmail token\r\n");
    // The token line is taken unchanged: its spaces are kept.
    EXPECT_EQ(find_token(entries, "Bank"), "  first token  ");
    EXPECT_EQ(find_token(entries, "Mail"), "mail token");
    EXPECT_EQ(find_token(entries, "Solo"), std::nullopt);
    EXPECT_EQ(find_token(entries, "bank"), std::nullopt);
    EXPECT_EQ(find_token(entries, "Nowhere"), std::nullopt);
}

TEST(EntryTitle, IsTheTrimmedFirstLine) {
    EXPECT_EQ(entry_title("  Bank \xE3\x80\x80\ntok"), "Bank");
    EXPECT_EQ(entry_title("Bank\xE2\x80\xA8tok"), "Bank");
}

TEST_F(VaultFileTest, RefusesTextThatIsNotUtf8) {
    for (const auto& sample : INVALID_UTF8) {
        for (const bool at_end : {false, true}) {
            SCOPED_TRACE(std::string(sample.what) + (at_end ? " at the end" : " in a title"));
            const std::string content =
                at_end ? "\n---ENTRY---\nSecretTitle\ntok\n" + std::string(sample.bytes)
                       : "\n---ENTRY---\nSecret" + std::string(sample.bytes) + "Title\ntok\n";
            write_bytes(vault(), content);
            // A character cut off at the very end is what an interrupted write leaves: it reads
            // as if it were not there.
            if (at_end && std::string_view(sample.what).starts_with("cut-off")) {
                EXPECT_EQ(title_list(vault()), Texts{"SecretTitle"});
                continue;
            }
            try {
                (void)read_entries(vault());
                ADD_FAILURE() << "read_entries accepted it";
            } catch (const VaultError& error) {
                // The message names the file, never what is in it.
                const std::string message = error.what();
                EXPECT_NE(message.find(path_text(vault())), std::string::npos) << message;
                EXPECT_EQ(message.find("Secret"), std::string::npos) << message;
            }
            EXPECT_THROW((void)title_list(vault()), VaultError);
            EXPECT_THROW((void)title_exists(vault(), "SecretTitle"), VaultError);
        }
    }
}

TEST_F(VaultFileTest, KeepsValidUtf8EdgeValuesInTitles) {
    for (const auto& sample : VALID_UTF8) {
        SCOPED_TRACE(sample.what);
        const std::string title = "a" + std::string(sample.bytes) + "z";
        write_bytes(vault(), "\n---ENTRY---\n" + title + "\ntok\n");
        EXPECT_EQ(title_list(vault()), Texts{title});
    }
}

TEST_F(VaultFileTest, AppendWritesExactlyTheEntryLines) {
    EXPECT_EQ(entry_text("Bank", "tok1"), saved_entry("Bank", "tok1"));
    append_entry(vault(), "Bank", "tok1");
    EXPECT_EQ(read_bytes(vault()), saved_entry("Bank", "tok1"));

    append_entry(vault(), "Mail", "tok2");
    EXPECT_EQ(read_bytes(vault()), saved_entry("Bank", "tok1") + saved_entry("Mail", "tok2"));
    EXPECT_EQ(title_list(vault()), (Texts{"Bank", "Mail"}));
}

TEST_F(VaultFileTest, AppendAfterAMissingFinalLineEndReadsBackBothEntries) {
    const std::string old = "\n---ENTRY---\nBank\ntok1";
    write_bytes(vault(), old);
    append_entry(vault(), "Mail", "tok2");

    EXPECT_EQ(read_bytes(vault()), old + saved_entry("Mail", "tok2"));
    const auto entries = read_entries(vault());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(all_entries(*entries), (Texts{"Bank\ntok1", "Mail\ntok2"}));
    EXPECT_EQ(find_token(*entries, "Bank"), "tok1");
    EXPECT_EQ(find_token(*entries, "Mail"), "tok2");
}

// A title that would not read back as the one saved is refused by every way of saving, before
// the file is touched: no file is made, and an existing one is left as it is.
TEST_F(VaultFileTest, RefusesTitlesThatWouldNotReadBack) {
    const char* const titles[] = {"two\nlines",    "cr\rinside",  "line\xE2\x80\xA8separator",
                                  "vertical\vtab", "---ENTRY---", "my ---ENTRY--- notes"};
    for (const char* title : titles) {
        SCOPED_TRACE(title);
        EXPECT_FALSE(is_storable_title(title));
        std::filesystem::remove(vault());
        bool sealed = false;
        EXPECT_EQ(append_entry_if_new(vault(), title,
                                      [&] {
                                          sealed = true;
                                          return std::string("tok");
                                      }),
                  SaveOutcome::title_not_storable);
        EXPECT_FALSE(sealed);
        EXPECT_FALSE(std::filesystem::exists(vault()));
        write_bytes(vault(), saved_entry("Bank", "tok1"));
        EXPECT_EQ(append_entry(vault(), title, "tok"), SaveOutcome::title_not_storable);
        EXPECT_EQ(read_bytes(vault()), saved_entry("Bank", "tok1"));
    }
    for (const char* title : {"Bank", "--ENTRY--", "tab\tinside", "\xE2\x98\x83"}) {
        EXPECT_TRUE(is_storable_title(title)) << title;
    }
}

TEST_F(VaultFileTest, SavesANewTitleAndReportsATakenOne) {
    EXPECT_EQ(append_entry_if_new(vault(), "Bank", [] { return std::string("tok1"); }),
              SaveOutcome::saved);
    bool sealed = false;
    EXPECT_EQ(append_entry_if_new(vault(), "Bank",
                                  [&] {
                                      sealed = true;
                                      return std::string("tok2");
                                  }),
              SaveOutcome::title_taken);
    EXPECT_FALSE(sealed);
    EXPECT_EQ(read_bytes(vault()), saved_entry("Bank", "tok1"));
}

TEST_F(VaultFileTest, JoinedTitlesAreTheTitleListEachEndedByALineEnd) {
    EXPECT_EQ(joined_titles(vault()), "");
    write_bytes(vault(),
                "Loose text\n---ENTRY---\n  Bank \ntok\n---ENTRY---\nBank\n\n"
                "---ENTRY---\nMail\xE2\x80\xA8second line\ntok\n");
    std::string expected;
    for (const std::string& title : title_list(vault())) {
        expected += title + "\n";
    }
    EXPECT_EQ(expected, "Loose text\nBank\nBank\nMail\n");
    EXPECT_EQ(joined_titles(vault()), expected);
}

TEST_F(VaultFileTest, ADirectoryAtThePathIsAnError) {
    std::filesystem::create_directory(vault());
    EXPECT_THROW((void)read_entries(vault()), VaultError);
    EXPECT_THROW((void)title_list(vault()), VaultError);
    EXPECT_THROW((void)title_exists(vault(), "Bank"), VaultError);
    EXPECT_THROW(append_entry(vault(), "Bank", "tok"), VaultError);
}

TEST_F(VaultFileTest, AppendIntoAMissingFolderIsAnError) {
    const auto file = folder() / "missing" / "secretfile.txt";
    EXPECT_THROW(append_entry(file, "Bank", "tok"), VaultError);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

}  // namespace
}  // namespace sorvane::testing
