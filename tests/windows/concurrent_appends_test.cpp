// Other processes at the vault, as real Windows processes (vault_appender) on a real file: two
// instances of Sorvane saving at once keep every entry, whole, once; a program that holds the
// vault without sharing it for a moment is waited for, and one that holds it long loses
// nothing. And a symbolic link at the vault's path to a file that is not there.
#include "tests/windows/concurrent_appends.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/old_entries.h"
#include "tests/support/saved_entry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "tests/windows/wine.h"
#include "vault/text_rules.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

// vault_appender.exe lies next to this test program.
fs::path appender() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / L"vault_appender.exe";
}

class Appender {
  public:
    Appender(const fs::path& vault, const std::wstring& prefix, int count)
        : Appender(L"\"" + vault.wstring() + L"\" " + prefix + L" " + std::to_wstring(count)) {}
    ~Appender() { ::CloseHandle(process_.hProcess); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    // Holds `vault` open without sharing it for `milliseconds`, as a backup program does.
    static std::unique_ptr<Appender> holding(const fs::path& vault, int milliseconds) {
        return std::unique_ptr<Appender>(
            new Appender(L"hold \"" + vault.wstring() + L"\" " + std::to_wstring(milliseconds)));
    }

    DWORD exit_code() {
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    explicit Appender(const std::wstring& arguments) {
        std::wstring command = L"\"" + appender().wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_)) {
            throw std::runtime_error("cannot start vault_appender");
        }
        ::CloseHandle(process_.hThread);
    }

    PROCESS_INFORMATION process_{};
};

// Each entry's token by title, and how often each title is there.
void expect_each_once_and_whole(const fs::path& vault, const std::vector<std::string>& titles) {
    const auto entries = read_entries(vault);
    ASSERT_TRUE(entries);
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const std::string title(entry_title((*entries)[i]));
        ++seen[title];
        const auto lines = split_lines((*entries)[i]);
        ASSERT_EQ(lines.size(), 2u) << title;
        EXPECT_EQ(lines[1], token_for(title)) << title;
    }
    for (const std::string& title : titles) {
        EXPECT_EQ(seen[title], 1) << title;
    }
    EXPECT_EQ(seen.size(), titles.size());
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) {
        titles.push_back(prefix + std::to_string(i));
    }
    return titles;
}

TEST(ConcurrentAppends, TwoInstancesSavingDistinctTitlesKeepEveryEntry) {
    constexpr int count = 300;
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    Appender first(vault, L"first-", count);
    Appender second(vault, L"second-", count);
    EXPECT_EQ(first.exit_code(), 0u);
    EXPECT_EQ(second.exit_code(), 0u);
    std::vector<std::string> titles = numbered("first-", count);
    const std::vector<std::string> more = numbered("second-", count);
    titles.insert(titles.end(), more.begin(), more.end());
    expect_each_once_and_whole(vault, titles);
    // Nothing but whole entries: the file is exactly their bytes, in some order.
    std::size_t expected_size = 0;
    for (const std::string& title : titles) {
        expected_size += saved_entry(title, token_for(title)).size();
    }
    EXPECT_EQ(read_bytes(vault).size(), expected_size);
}

TEST(ConcurrentAppends, TwoInstancesSavingTheSameTitlesSaveEachOnce) {
    constexpr int count = 300;
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    Appender first(vault, L"title-", count);
    Appender second(vault, L"title-", count);
    EXPECT_EQ(first.exit_code(), 0u);
    EXPECT_EQ(second.exit_code(), 0u);
    expect_each_once_and_whole(vault, numbered("title-", count));
}

// The lock of another instance (on its own handle) holds a save back until it gives up.
TEST(ConcurrentAppends, ASaveHeldBackTooLongFailsAndWritesNothing) {
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    append_entry(vault, "Bank", token_for("Bank"));
    const std::string before = read_bytes(vault);
    const HANDLE holder =
        ::CreateFileW(vault.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    ASSERT_TRUE(::LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place));
    // The lock lies past the data: reading is not held back.
    EXPECT_EQ(title_list(vault), std::vector<std::string>{"Bank"});
    EXPECT_THROW(append_entry(vault, "Mail", token_for("Mail")), VaultError);
    ::CloseHandle(holder);
    EXPECT_EQ(read_bytes(vault), before);
    append_entry(vault, "Mail", token_for("Mail"));
    expect_each_once_and_whole(vault, {"Bank", "Mail"});
}

// Saves that wait for the lock are served about in turn as it is let go, so a crowd of
// instances saving into one vault all get through within the wait. The vault is 2 MB, where
// the POSIX test has 20 MB (under Wine a save of 20 MB takes about 0.1 s), or smaller where a
// save of it takes longer than 10 ms (a busy machine): then eleven saves ahead of one would
// fill the 5 s of its wait by their own slowness, and the test is about the order of the
// waiting, not the speed of a save. Under Wine a save's time is not all its title check: the
// measure is three whole saves, before the crowd starts. At a fixed 2 MB, a run of every
// Windows suite at once had one save in 240 refused. Wine serves lock waits in no order (each
// waiter asks again as the lock is let go), so there the crowd holds only while its saves are
// quick: it runs with no other test beside it.
TEST(ConcurrentAppends, TwelveInstancesSavingIntoOneVaultAreNeverRefused) {
    constexpr int instances = 12;
    constexpr int saves = 20;
    constexpr std::size_t full_size = 2'000'000;
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    write_old_entries(vault, full_size);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        const std::string title = "Probe" + std::to_string(i);
        append_entry(vault, title, token_for(title));
    }
    const std::chrono::duration<double> one_save = (std::chrono::steady_clock::now() - started) / 3;
    if (one_save.count() > 0.01) {
        write_old_entries(vault, static_cast<std::size_t>(full_size * 0.01 / one_save.count()));
    }
    RecordProperty("vault_bytes", std::to_string(fs::file_size(vault)));
    std::vector<std::unique_ptr<Appender>> appenders;
    for (int i = 0; i < instances; ++i) {
        appenders.push_back(
            std::make_unique<Appender>(vault, L"i" + std::to_wstring(i) + L"-", saves));
    }
    int refused = 0;
    for (const auto& appender : appenders) {
        refused += appender->exit_code() == 0 ? 0 : 1;
    }
    EXPECT_EQ(refused, 0) << "instances of " << instances << " had a save refused, in a vault of "
                          << fs::file_size(vault) << " bytes where a save had taken "
                          << one_save.count() * 1000 << " ms before";
    const auto listed = title_list(vault);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const std::string& title) { return title.starts_with("i"); }),
              instances * saves);
}

// A save killed part-way through a character leaves it cut off at the end; the next save cuts
// it off before its own entry, through the append-only handle's writable twin.
TEST(ConcurrentAppends, ACutOffCharacterAtTheEndIsCutBeforeTheNextEntry) {
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    append_entry(vault, "Bank", token_for("Bank"));
    const std::string before = read_bytes(vault);
    write_bytes(vault, before + "\r\n---ENTRY---\r\nCaf\xC3");
    append_entry(vault, "Mail", token_for("Mail"));
    EXPECT_EQ(read_bytes(vault), before + "\r\n---ENTRY---\r\nCaf\r\n---ENTRY---\r\nMail\r\n" +
                                     token_for("Mail") + "\r\n");
}

// True once the holder says it holds `vault` (by making VAULT.held); waits for up to 10 s.
bool wait_until_held(const fs::path& vault) {
    fs::path marker = vault;
    marker += L".held";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        // Removed once the holder has closed it.
        std::error_code busy;
        if (fs::exists(marker) && fs::remove(marker, busy)) {
            return true;
        }
        ::Sleep(2);
    }
    return false;
}

// How long `step` took, in milliseconds, for the test's record.
template <typename Step>
long long milliseconds_of(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

void record(const char* what, long long milliseconds) {
    ::testing::Test::RecordProperty(what, std::to_string(milliseconds));
    std::cout << what << ": " << milliseconds << " ms" << std::endl;
}

// Backup, sync and virus-scanning programs open a file without sharing for a moment: the
// Saved Titles list and a save wait for them instead of failing at once.
TEST(HeldVault, AHoldOfAMomentIsWaitedForByReadingAndSaving) {
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    append_entry(vault, "Bank", token_for("Bank"));

    const auto reading_holder = Appender::holding(vault, 300);
    ASSERT_TRUE(wait_until_held(vault)) << "the holder never held the vault";
    std::vector<std::string> titles;
    record("read_while_held_300ms", milliseconds_of([&] { titles = title_list(vault); }));
    EXPECT_EQ(titles, std::vector<std::string>{"Bank"});
    EXPECT_EQ(reading_holder->exit_code(), 0u);

    const auto saving_holder = Appender::holding(vault, 300);
    ASSERT_TRUE(wait_until_held(vault)) << "the holder never held the vault";
    SaveOutcome outcome{};
    record("save_while_held_300ms", milliseconds_of([&] {
               outcome = append_entry_if_new(vault, "Mail", [] { return token_for("Mail"); });
           }));
    EXPECT_EQ(outcome, SaveOutcome::saved);
    EXPECT_EQ(saving_holder->exit_code(), 0u);
    expect_each_once_and_whole(vault, {"Bank", "Mail"});
}

TEST(HeldVault, AHoldOfTenSecondsFailsAsBeforeAndLosesNothing) {
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    append_entry(vault, "Bank", token_for("Bank"));
    const std::string before = read_bytes(vault);

    const auto holder = Appender::holding(vault, 10'000);
    ASSERT_TRUE(wait_until_held(vault)) << "the holder never held the vault";
    record("read_while_held_10s",
           milliseconds_of([&] { EXPECT_THROW((void)title_list(vault), VaultError); }));
    record("save_while_held_10s", milliseconds_of([&] {
               EXPECT_THROW(
                   (void)append_entry_if_new(vault, "Mail", [] { return token_for("Mail"); }),
                   VaultError);
           }));
    EXPECT_EQ(holder->exit_code(), 0u);
    EXPECT_EQ(read_bytes(vault), before);
    EXPECT_EQ(append_entry(vault, "Mail", token_for("Mail")), SaveOutcome::saved);
    expect_each_once_and_whole(vault, {"Bank", "Mail"});
}

// A Unix path for `name` in `folder` (which must exist; the name need not).
std::string unix_path(const fs::path& folder, const fs::path& name) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* text = unix_name == nullptr ? nullptr : unix_name(folder.c_str());
    const std::string path = text == nullptr ? "" : std::string(text) + "/" + name.string();
    ::HeapFree(::GetProcessHeap(), 0, text);
    return path;
}

// Runs `command` in the Unix shell beside Wine. Wine does not wait for a Unix program, so the
// shell says it is done by making `done`, which is waited for (up to 10 s).
bool run_unix_shell(const std::string& command, const fs::path& done) {
    const std::string arguments = "/bin/sh -c \"" + command + " && touch '" +
                                  unix_path(done.parent_path(), done.filename()) + "'\"";
    std::wstring line(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(done)) {
        if (std::chrono::steady_clock::now() >= until) {
            ADD_FAILURE() << "the shell did not finish within 10 s: " << command;
            return false;
        }
        ::Sleep(5);
    }
    fs::remove(done);
    return true;
}

// Symbolic links to files that need not exist, removed again before the folder they are in.
// Wine's CreateSymbolicLinkW makes nothing, and Wine sees no link that leads nowhere (so it
// cannot remove one either): there the Unix shell makes and removes them. Windows makes them
// where the user may make links.
class SymbolicLinks {
  public:
    SymbolicLinks() = default;
    ~SymbolicLinks() {
        for (const fs::path& link : links_) {
            if (!running_under_wine()) {
                std::error_code ignored;
                fs::remove(link, ignored);
            } else {
                run_unix_shell("rm -f '" + unix_path(link.parent_path(), link.filename()) + "'",
                               fs::path(link) += L".removed");
            }
        }
    }
    SymbolicLinks(const SymbolicLinks&) = delete;
    SymbolicLinks& operator=(const SymbolicLinks&) = delete;

    bool make(const fs::path& link, const fs::path& target) {
        const bool made =
            running_under_wine()
                ? run_unix_shell("ln -s '" +
                                     unix_path(target.parent_path().parent_path(),
                                               target.parent_path().filename()) +
                                     "/" + target.filename().string() + "' '" +
                                     unix_path(link.parent_path(), link.filename()) + "'",
                                 fs::path(link) += L".made")
                : ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
        if (made) {
            links_.push_back(link);
        }
        return made;
    }

  private:
    std::vector<fs::path> links_;
};

// A link into a folder that is there is saved through; one into a folder that is gone (a drive
// not plugged in) fails at once, like a write, and reads as no vault.
TEST(DanglingLink, IsSavedThroughWhenItsFolderIsThereAndFailsWhenNot) {
    TempDir dir;
    SymbolicLinks links;
    fs::create_directory(dir / "elsewhere");
    const fs::path vault = dir / "secretfile.txt";
    const fs::path target = dir / "elsewhere" / "secretfile.txt";
    if (!links.make(vault, target)) {
        GTEST_SKIP() << "this system lets this user make no symbolic links";
    }
    EXPECT_EQ(append_entry(vault, "Bank", token_for("Bank")), SaveOutcome::saved);
    EXPECT_EQ(title_list(target), std::vector<std::string>{"Bank"});
    EXPECT_EQ(title_list(vault), std::vector<std::string>{"Bank"});

    const fs::path unplugged = dir / "second.txt";
    ASSERT_TRUE(links.make(unplugged, dir / "unplugged" / "secretfile.txt"));
    EXPECT_TRUE(title_list(unplugged).empty());
    EXPECT_THROW((void)append_entry_if_new(unplugged, "Bank", [] { return token_for("Bank"); }),
                 VaultError);
    EXPECT_FALSE(fs::exists(dir / "unplugged"));
}

}  // namespace
}  // namespace sorvane::testing
