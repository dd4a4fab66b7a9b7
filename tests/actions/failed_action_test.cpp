// Failures the actions report with no box: a vault that cannot be read or written, or text
// that is not UTF-8. The handler stops with one line on standard error, the same line in the
// fault log and the error sound, leaves the fields and the file as they were, and the window
// works again once the cause is gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/utf8_text.h"
#include "tests/actions/action_window.h"
#include "tests/actions/stored_vault.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/fault_log_lines.h"
#include "tests/support/file_bytes.h"
#ifndef _WIN32
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/temp_dir.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

const StoredVault BANK_ONLY{.entries = {{"Bank", "bank note", "k1"}}};

class FailedActionTest : public ::testing::Test {
  protected:
    // Clicks `button` and expects no box, one line on standard error starting with `prefix`
    // and the same line in the fault log, no secret in either, the error sound once, the
    // fields unchanged and the vault's bytes (or its absence) unchanged.
    void expect_silent_failure(QPushButton* button, const std::string& prefix) {
        const Fields fields = window.fields();
        const auto bytes = fs::is_regular_file(vault) ? read_bytes_if_present(vault) : std::nullopt;
        const CapturedStderr capture;
        QTest::mouseClick(button, Qt::LeftButton);
        const std::string printed = capture.text();

        EXPECT_THAT(window.boxes.boxes, ::testing::IsEmpty());
        // One line: the prefix, the reason and a line end (CR LF from Windows' text mode).
        // GoogleTest's regular expressions on Windows have no bracket expressions.
        std::string line = printed;
        if (line.ends_with("\r\n")) {
            line.erase(line.size() - 2, 1);
        }
        EXPECT_THAT(line, AllOf(StartsWith(prefix), EndsWith("\n")))
            << "expected one line on standard error";
        EXPECT_GT(line.size(), prefix.size() + 1) << "no reason after the prefix";
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << printed;
        expect_one_fault_recorded(window.cue.sounded, window.fault_log(), printed);
        auto secrets = secret_forms(to_utf8(fields.note), to_utf8(fields.key));
        secrets.emplace_back("new title", to_utf8(fields.new_title));
        secrets.emplace_back("chosen title", to_utf8(window.chosen_title()));
        for (const std::string& trace : {printed, window.fault_log()}) {
            expect_no_secret_in(trace, secrets);
        }
        EXPECT_EQ(window.fields(), fields);
        if (bytes) {
            EXPECT_EQ(read_bytes_if_present(vault), bytes) << "the vault file changed";
        }
    }

    // After the cause is gone, the same fields save: one entry more and the success box.
    void expect_save_works_again(const Fields& fields) {
        const std::string before = read_bytes(vault);
        window.click_save();
        EXPECT_THAT(window.boxes.boxes,
                    ElementsAre(RecordedBox{RecordedBox::Kind::information, "Success",
                                            "Encrypted & saved successfully!"}));
        const auto added = one_appended_entry(before, read_bytes(vault));
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(from_utf8(added->title), fields.new_title);
        EXPECT_EQ(from_utf8(open_token(to_utf8(fields.key), added->token)), fields.note);
    }

    TempDir dir;
    fs::path vault = dir / "secretfile.txt";
    ActionWindow window{vault};
    const Fields typed{"Card", "card note\n", "k1"};
};

TEST_F(FailedActionTest, SaveStopsWhenTheVaultIsAFolderAndWorksOnceItIsGone) {
    fs::create_directory(vault);
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(typed));

    expect_silent_failure(window.save_btn(), "Save & Encrypt failed: ");
    EXPECT_TRUE(fs::is_directory(vault));

    fs::remove(vault);
    expect_save_works_again(typed);
}

// On Windows the file's read-only attribute; on POSIX its mode. Root is held to neither, on
// POSIX or under Wine run as root, so the test first tries to write the file itself.
TEST_F(FailedActionTest, SaveStopsWhenTheVaultIsReadOnlyAndWorksOnceItIsWritable) {
    write_vault(vault, BANK_ONLY);
    fs::permissions(vault,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (std::ofstream(vault, std::ios::binary | std::ios::app)) {
        fs::permissions(vault, fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this user writes read-only files (root, also under Wine)";
    }
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(typed));

    expect_silent_failure(window.save_btn(), "Save & Encrypt failed: ");

    fs::permissions(vault, fs::perms::owner_write, fs::perm_options::add);
    expect_save_works_again(typed);
}

#ifdef _WIN32
// Another program (a sync client, a backup) keeps the vault open and lets others only read it:
// the nearest a test run as root under Wine comes to a read-only vault, as Wine enforces
// sharing whoever runs it.
TEST_F(FailedActionTest, SaveStopsWhileAnotherProgramDeniesWritesAndWorksOnceItCloses) {
    write_vault(vault, BANK_ONLY);
    const HANDLE reader = ::CreateFileW(vault.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(typed));

    expect_silent_failure(window.save_btn(), "Save & Encrypt failed: ");

    ::CloseHandle(reader);
    expect_save_works_again(typed);
}
#endif

TEST_F(FailedActionTest, SaveStopsWhenTheVaultIsNotUtf8AndWorksOnceItIsRepaired) {
    write_vault(vault, {.entries = BANK_ONLY.entries, .trailing_bytes = "caf\xe9\n"});
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(typed));

    expect_silent_failure(window.save_btn(), "Save & Encrypt failed: ");

    write_vault(vault, BANK_ONLY);
    expect_save_works_again(typed);
}

// A file-size limit per process is POSIX (setrlimit); Windows has none to stage this with.
#ifndef _WIN32
TEST_F(FailedActionTest, SaveThatCannotWriteLeavesNoPartOfTheEntryAndWorksOnceItCan) {
    write_vault(vault, BANK_ONLY);
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(typed));
    {
        // Room for a few bytes of the entry, not for all of it.
        const FileSizeLimit limit(fs::file_size(vault) + 10);
        ASSERT_TRUE(limit.active());
        expect_silent_failure(window.save_btn(), "Save & Encrypt failed: ");
    }
    expect_save_works_again(typed);
}
#endif

TEST_F(FailedActionTest, DecryptStopsWhenTheVaultIsAFolder) {
    write_vault(vault, BANK_ONLY);
    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard("Bank"));
    ASSERT_NO_FATAL_FAILURE(window.enter_fields({"", "draft", "k1"}));
    fs::remove(vault);
    fs::create_directory(vault);

    expect_silent_failure(window.decrypt_btn(), "Decrypt Selected failed: ");
}

// What a failed action printed after its prefix, without the line end.
std::string reason_in(const std::string& printed, const std::string& prefix) {
    std::string reason = printed;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    EXPECT_THAT(reason, StartsWith(prefix));
    return reason.starts_with(prefix) ? reason.substr(prefix.size()) : reason;
}

// A folder at the vault's path is one fault, and every action that meets it gives it the same
// reason.
TEST_F(FailedActionTest, AFolderAtTheVaultHasOneReasonInEveryAction) {
    write_vault(vault, BANK_ONLY);
    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard("Bank"));
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(typed));
    fs::remove(vault);
    fs::create_directory(vault);

    const std::vector<std::pair<std::string, std::function<void()>>> actions = {
        {"Save & Encrypt failed: ", [this] { window.click_save(); }},
        {"Decrypt Selected failed: ", [this] { window.click_decrypt(); }},
        {"Saved Titles not refreshed: ", [this] { window.open_saved_titles(); }},
    };
    std::vector<std::string> reasons;
    for (const auto& [prefix, act] : actions) {
        const CapturedStderr capture;
        act();
        reasons.push_back(reason_in(capture.text(), prefix));
    }
    EXPECT_THAT(reasons, ::testing::Each(EndsWith(" is not a regular file")));
    EXPECT_THAT(reasons, ::testing::Each(reasons.front()));
    EXPECT_THAT(window.boxes.boxes, ::testing::IsEmpty());
}

TEST_F(FailedActionTest, DecryptStopsWhenTheVaultIsNotUtf8) {
    write_vault(vault, BANK_ONLY);
    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard("Bank"));
    ASSERT_NO_FATAL_FAILURE(window.enter_fields({"", "draft", "k1"}));
    write_vault(vault, {.entries = BANK_ONLY.entries, .trailing_bytes = "\xc0\xaf"});

    expect_silent_failure(window.decrypt_btn(), "Decrypt Selected failed: ");
}

TEST_F(FailedActionTest, DecryptStopsWhenTheOpenedNoteIsNotUtf8) {
    write_vault(vault, {.entries = {{"Bank", "\xed\xa0\x80 a surrogate", "k1"}}});
    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard("Bank"));
    ASSERT_NO_FATAL_FAILURE(window.enter_fields({"", "draft", "k1"}));

    expect_silent_failure(window.decrypt_btn(), "Decrypt Selected failed: ");
}

}  // namespace
}  // namespace sorvane::testing
