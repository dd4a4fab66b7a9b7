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
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "vault/sealing.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

// The disk faults are staged with a file-size limit and a tmpfs, both POSIX.
#ifndef _WIN32
class AppendFaultTest : public ::testing::TestWithParam<DiskFaultCase> {};

TEST_P(AppendFaultTest, LeavesTheFileAsItWasThenAppendsOnceThereIsRoom) {
    TempDir dir;
    const auto fault = GetParam().make(dir.path());
    if (fault->vault().empty()) {
        GTEST_SKIP() << fault->why_unavailable();
    }
    const Fernet fernet(generate_key("key"));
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
                         [](const auto& test) { return std::string(test.param.name); });
#endif

struct UnreadableVault {
    const char* name;
    std::function<void(const fs::path&)> make;
};

void PrintTo(const UnreadableVault& vault, std::ostream* out) {
    *out << vault.name;
}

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
        {"invalid_utf8_at_end", text_file("", "\xF0\x9F\x8C")},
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
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace sorvane::testing
