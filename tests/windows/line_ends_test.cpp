// The vault on Windows: appends end their lines with CR LF, byte for byte, and a vault whose
// lines end in LF (written on Linux) or CR reads as the same entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;
using sorvane::testing::read_bytes;
using sorvane::testing::write_bytes;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class VaultOnWindows : public ::testing::Test {
  protected:
    TempDir temp;
    fs::path vault = temp / fs::path(u8"Zoë") / "secretfile.txt";
    void SetUp() override { fs::create_directories(vault.parent_path()); }
};

TEST_F(VaultOnWindows, AppendWritesCrLfAndReadsBack) {
    const std::string title = reinterpret_cast<const char*>(u8"Zoë Ωmega");
    append_entry(vault, title, "gAAAAAB-first");
    append_entry(vault, "Bank", "gAAAAAB-second");

    // No byte-order mark, no LF-only line end, no doubled CR from text-mode translation.
    EXPECT_EQ(read_bytes(vault), "\r\n---ENTRY---\r\n" + title + "\r\ngAAAAAB-first\r\n" +
                                     "\r\n---ENTRY---\r\nBank\r\ngAAAAAB-second\r\n");

    EXPECT_EQ(title_list(vault), (std::vector<std::string>{title, "Bank"}));
    const auto entries = read_entries(vault);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(find_token(*entries, title), "gAAAAAB-first");
    EXPECT_EQ(find_token(*entries, "Bank"), "gAAAAAB-second");
    EXPECT_TRUE(title_exists(vault, "Bank"));
}

TEST_F(VaultOnWindows, AppendToLfFileWithoutFinalLineEndStartsOnANewLine) {
    write_bytes(vault, "\n---ENTRY---\nMail\ngAAAAAB-mail");
    append_entry(vault, "Bank", "gAAAAAB-bank");

    EXPECT_EQ(read_bytes(vault),
              "\n---ENTRY---\nMail\ngAAAAAB-mail\r\n---ENTRY---\r\nBank\r\ngAAAAAB-bank\r\n");
    const auto entries = read_entries(vault);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(find_token(*entries, "Mail"), "gAAAAAB-mail");
    EXPECT_EQ(find_token(*entries, "Bank"), "gAAAAAB-bank");
}

struct LineEndCase {
    const char* name;
    std::string lf_text;  // the vault as Linux writes it; the test derives CR LF and CR forms
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, std::optional<std::string>>> tokens;
};

class VaultLineEnds : public ::testing::TestWithParam<LineEndCase> {
  protected:
    TempDir temp;
};

TEST_P(VaultLineEnds, LfCrLfAndCrReadTheSame) {
    const LineEndCase& c = GetParam();
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"LF", c.lf_text},
        {"CR LF", replace_all(c.lf_text, "\n", "\r\n")},
        {"CR", replace_all(c.lf_text, "\n", "\r")},
    };
    for (const auto& [form, text] : forms) {
        SCOPED_TRACE(form);
        const fs::path vault = temp / (std::string("vault ") + form);
        write_bytes(vault, text);

        EXPECT_EQ(title_list(vault), c.titles);
        const auto entries = read_entries(vault);
        ASSERT_TRUE(entries.has_value());
        for (const auto& [title, token] : c.tokens) {
            EXPECT_EQ(find_token(*entries, title), token) << title;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vaults, VaultLineEnds,
    ::testing::Values(
        LineEndCase{"TwoEntries",
                    "\n---ENTRY---\nBank\ngAAAA-bank\n\n---ENTRY---\nMail\ngAAAA-mail\n",
                    {"Bank", "Mail"},
                    {{"Bank", "gAAAA-bank"}, {"Mail", "gAAAA-mail"}}},
        LineEndCase{"NoFinalLineEnd",
                    "\n---ENTRY---\nBank\ngAAAA-bank",
                    {"Bank"},
                    {{"Bank", "gAAAA-bank"}}},
        LineEndCase{"TitleOnlyEntryAndPaddedTitle",
                    "\n---ENTRY---\nLonely\n\n---ENTRY---\n  Bank \t\ngAAAA-bank\n\n\n",
                    {"Lonely", "Bank"},
                    {{"Lonely", std::nullopt}, {"Bank", "gAAAA-bank"}}},
        LineEndCase{"BlankLinesOnly", "\n\n\n", {}, {{"Bank", std::nullopt}}}),
    case_name<LineEndCase>);

}  // namespace
}  // namespace sorvane::testing
