// The vault layer on its own, without Qt (so it also runs under valgrind): an append that runs
// out of room leaves the file as it was and reports VaultError, and a vault path that holds no
// readable UTF-8 file reports VaultError at once, without blocking and without quoting the
// file's contents.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/reliability/disk_fault_cases.h"
#endif
#include "tests/support/case_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/opened.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/sealing.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

// The disk faults are staged with a file-size limit and a tmpfs, both POSIX.
#ifndef _WIN32
class AppendFaultTest : public DiskFaultTest {};

TEST_P(AppendFaultTest, LeavesTheFileAsItWasThenAppendsOnceThereIsRoom) {
    const Fernet fernet(generate_key("key").view());
    append_entry(fault->vault(), "Bank", fernet.encrypt("first"));
    const std::string before = read_bytes(fault->vault());
    const std::string long_token = fernet.encrypt(std::string(3000, 'n'));

    fault->break_disk();
    EXPECT_THROW(append_entry(fault->vault(), "Locker", long_token), VaultError);
    EXPECT_EQ(read_bytes(fault->vault()), before);

    fault->make_room();
    append_entry(fault->vault(), "Locker", long_token);
    const auto entries = read_entries(fault->vault());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 2u);
    EXPECT_EQ(find_token(*entries, "Locker"), long_token);
}

INSTANTIATE_TEST_SUITE_P(Disks, AppendFaultTest, ::testing::ValuesIn(disk_fault_cases()),
                         case_name<DiskFaultCase>);
#endif

// A save killed part-way through its write leaves any prefix of its entry at the end of the
// file. Whichever prefix it is, every earlier entry still lists and opens, and the next save
// works and opens too.
TEST(TornSaveTest, EveryCutOfTheLastEntryKeepsTheEarlierEntries) {
    TempDir dir;
    const fs::path whole = dir / "whole";
    const Fernet fernet(generate_key("key").view());
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"Bank", "first note"}, {"K\xC3\xB6ln \xE2\x82\xAC", "second note"}};
    std::vector<std::string> tokens;
    for (const auto& [title, note] : earlier) {
        tokens.push_back(fernet.encrypt(note));
        append_entry(whole, title, tokens.back());
    }
    const std::size_t kept = fs::file_size(whole);
    // Two-, three- and four-byte characters in the title of the entry that is torn.
    append_entry(whole, "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8C\x99", fernet.encrypt("torn"));
    const std::string bytes = read_bytes(whole);

    const fs::path vault = dir / "secretfile.txt";
    for (std::size_t cut = kept; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut) + " of " +
                     std::to_string(bytes.size()));
        write_bytes(vault, bytes.substr(0, cut));
        const auto titles = title_list(vault);
        ASSERT_GE(titles.size(), earlier.size());
        const auto entries = read_entries(vault);
        ASSERT_TRUE(entries);
        for (std::size_t i = 0; i < earlier.size(); ++i) {
            EXPECT_EQ(titles[i], earlier[i].first);
            const auto token = find_token(*entries, earlier[i].first);
            ASSERT_TRUE(token);
            EXPECT_EQ(opened(fernet, *token), earlier[i].second);
        }

        const std::string next = fernet.encrypt("next note");
        ASSERT_EQ(append_entry_if_new(vault, "Next", [&] { return next; }), SaveOutcome::saved);
        const auto after = read_entries(vault);
        ASSERT_TRUE(after);
        EXPECT_EQ(find_token(*after, "Next"), next);
        EXPECT_EQ(title_list(vault).size(), titles.size() + 1);
    }
}

struct UnreadableVault {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// Every file here holds this title, which no error message may repeat.
constexpr std::string_view SECRET_TITLE = "Swiss account 0042";

std::function<void(const fs::path&)> text_file(std::string prefix, std::string suffix) {
    return [=](const fs::path& path) {
        write_bytes(path,
                    prefix + "\n---ENTRY---\n" + std::string(SECRET_TITLE) + "\ntoken\n" + suffix);
    };
}

class UnreadableVaultTest : public ::testing::TestWithParam<UnreadableVault> {};

TEST_P(UnreadableVaultTest, EveryReadReportsVaultErrorWithoutTheContents) {
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    GetParam().make(vault);

    const std::vector<std::function<void()>> reads = {
        [&] { (void)read_entries(vault); },
        [&] { (void)title_list(vault); },
        [&] { (void)title_exists(vault, "Bank"); },
    };
    for (const auto& read : reads) {
        try {
            read();
            ADD_FAILURE() << "read without an error";
        } catch (const VaultError& error) {
            EXPECT_EQ(std::string(error.what()).find(SECRET_TITLE), std::string::npos)
                << error.what();
        }
    }
}

std::vector<UnreadableVault> unreadable_vaults() {
    std::vector<UnreadableVault> cases = {
        {"directory", [](const fs::path& path) { fs::create_directory(path); }},
        {"invalid_utf8_at_start", text_file("\xFF", "")},
        {"invalid_utf8_at_end", text_file("", "\xF0\x9F\x8C\x80\x80")},
        {"cut_off_surrogate_at_end", text_file("", "\xED\xA0")},
        {"overlong_slash", text_file("", "\xC0\xAF")},
    };
#ifndef _WIN32
    // Windows has no FIFO at a file path, and makes symbolic links only with a privilege (Wine
    // not at all).
    cases.push_back({"fifo", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }});
    cases.push_back({"symlink_loop", [](const fs::path& path) { fs::create_symlink(path, path); }});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, UnreadableVaultTest, ::testing::ValuesIn(unreadable_vaults()),
                         case_name<UnreadableVault>);

}  // namespace
}  // namespace sorvane::testing
