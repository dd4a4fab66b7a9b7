// Two instances of Sorvane saving to one vault at once, as two real Windows processes
// (vault_appender) on a real file: every entry is there, whole, once.
#include "tests/windows/concurrent_appends.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/saved_entry.h"
#include "tests/support/temp_dir.h"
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
    Appender(const fs::path& vault, const std::wstring& prefix, int count) {
        std::wstring command = L"\"" + appender().wstring() + L"\" \"" + vault.wstring() + L"\" " +
                               prefix + L" " + std::to_wstring(count);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_)) {
            throw std::runtime_error("cannot start vault_appender");
        }
        ::CloseHandle(process_.hThread);
    }
    ~Appender() { ::CloseHandle(process_.hProcess); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    DWORD exit_code() {
        ::WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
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

}  // namespace
}  // namespace sorvane::testing
