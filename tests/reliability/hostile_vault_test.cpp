// Hostile vault files, each met by each of the three handlers that read the file, through the
// real window. A file that is not a readable regular file of UTF-8 text (or a note that opens
// to bytes that are not UTF-8) ends the handler with one line on standard error, the same line
// in the fault log, the error sound and no message box, leaving the window and the file as they
// were; a strange but valid file (NUL bytes, a
// byte-order mark, a huge line, a million entries) reads normally. Either way the next ordinary
// action works.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/display_title.h"
#include "app/title_combo.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/case_name.h"
#include "tests/support/fault_log_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/saved_entry.h"
#include "tests/support/sorvane_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/sealing.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;
using Kind = RecordedBox::Kind;
using namespace std::string_literals;

const QString MASTER_KEY = QStringLiteral("correct horse battery staple");
const QString NOTE = QStringLiteral("locker 9, code 4711");
const QString NEW_NOTE = QStringLiteral("a note typed before the save");
const QString SHOWN_NOTE = QStringLiteral("what the text area held before");

// A vault as the program writes it, holding one entry "Bank" sealed under MASTER_KEY.
const std::string& valid_vault() {
    static const std::string bytes = [] {
        TempDir dir;
        const Fernet fernet(generate_key(MASTER_KEY.toStdString()).view());
        append_entry(dir / "vault", "Bank", fernet.encrypt(NOTE.toStdString()));
        return read_bytes(dir / "vault");
    }();
    return bytes;
}

// The same, but the note sealed under "Bank" is not UTF-8: only a hand-made token can do this.
std::string vault_with_a_note_that_is_not_utf8() {
    TempDir dir;
    const Fernet fernet(generate_key(MASTER_KEY.toStdString()).view());
    append_entry(dir / "vault", "Bank", fernet.encrypt("\xFF\xFEnot text"));
    return read_bytes(dir / "vault");
}

// Writes a vault holding "Bank" and then an entry whose title is `length` NUL bytes (valid
// UTF-8), sealing LONG_TITLE_NOTE. The title is a hole in a sparse file, so even 300 MB cost
// neither disk nor time to write.
const QString LONG_TITLE_NOTE = QStringLiteral("the note under the long title");

void write_vault_with_long_title(const fs::path& path, std::size_t length) {
    const std::string head = valid_vault() + "\n---ENTRY---\n";
    write_bytes(path, head);
    fs::resize_file(path, head.size() + length);
    const Fernet fernet(generate_key(MASTER_KEY.toStdString()).view());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << '\n' << fernet.encrypt(LONG_TITLE_NOTE.toStdString()) << '\n';
    ASSERT_TRUE(out.flush());
}

std::string million_entries() {
    std::string bytes = valid_vault();
    for (int i = 0; i < 1'000'000; ++i) {
        bytes += "\n---ENTRY---\nT" + std::to_string(i) + "\nx\n";
    }
    return bytes;
}

struct HostileVault {
    const char* name;
    std::function<void(const fs::path&)> make;
    // A regular file of valid UTF-8: every handler reads it as usual.
    bool readable = false;
    // What Saved Titles lists for a readable file; checked in full, or by its first and last
    // titles and its length when long.
    QStringList titles = {};
    qsizetype title_count = -1;
    // When set, the titles are "Bank" and one of this many NUL characters, made only when
    // checked: kept in the table, a 300 MB title would sit in every test process.
    std::size_t nul_title_length = 0;
    // The file reads, but the note under "Bank" opens to bytes that are not UTF-8, so
    // decrypt_selected fails quietly.
    bool note_is_not_utf8 = false;
    bool needs_non_root = false;
    // Bytes of a cut-off character at the end, which reading ignores and a save cuts off.
    std::size_t torn_tail = 0;
    // A symbolic link to a file that is not there reads as no file at all: an empty list and
    // "File not found!". A save goes through it and makes the file where it leads, when that
    // folder is there, and fails like any write when it is not.
    bool reads_as_no_file = false;
    bool link_folder_present = false;
};

std::function<void(const fs::path&)> file_of(std::function<std::string()> bytes) {
    return [bytes](const fs::path& path) { write_bytes(path, bytes()); };
}

#ifndef _WIN32
// A symbolic link at the vault's path to secretfile.txt in `folder` beside it, a file that is
// not there.
std::function<void(const fs::path&)> dangling_link_into(const char* folder,
                                                        bool make_folder = false) {
    return [=](const fs::path& path) {
        const fs::path target_folder = path.parent_path() / folder;
        if (make_folder) {
            fs::create_directory(target_folder);
        }
        fs::create_symlink(target_folder / "secretfile.txt", path);
    };
}
#endif

const std::vector<HostileVault>& hostile_vaults() {
    static const std::vector<HostileVault> cases = {
        {.name = "invalid_utf8_at_start",
         .make = file_of([] { return "\xFF" + valid_vault(); }),
         .readable = false},
        {.name = "invalid_utf8_in_middle",
         .make =
             file_of([] { return valid_vault() + "\n---ENTRY---\nCaf\xC3(\nx\n" + valid_vault(); }),
         .readable = false},
        {.name = "invalid_utf8_at_end",
         .make = file_of([] { return valid_vault() + "\xE2\x82\x80\x80"; }),
         .readable = false},
        {.name = "cut_off_surrogate_at_end",
         .make = file_of([] { return valid_vault() + "\xED\xA0"; }),
         .readable = false},
        // What a save killed part-way through a character leaves.
        {.name = "cut_off_character_at_end",
         .make = file_of([] { return valid_vault() + "\n---ENTRY---\nCaf\xC3"; }),
         .readable = true,
         .titles = {QStringLiteral("Bank"), QStringLiteral("Caf")},
         .torn_tail = 1},
        {.name = "encoded_surrogate",
         .make = file_of([] { return valid_vault() + "\xED\xA0\x80\n"; }),
         .readable = false},
        {.name = "nul_bytes",
         .make = file_of([] { return valid_vault() + "\n---ENTRY---\nNul\0Title\nto\0ken\n\0"s; }),
         .readable = true,
         .titles = {QStringLiteral("Bank"), QString::fromUtf8("Nul\0Title", 9)}},
        {.name = "byte_order_mark",
         .make = file_of([] { return "\xEF\xBB\xBF" + valid_vault(); }),
         .readable = true,
         .titles = {QString(QChar(0xFEFF)), QStringLiteral("Bank")}},
        {.name = "one_line_of_100_mb",
         .make = file_of([] {
             return valid_vault() + "\n---ENTRY---\nHuge\n" + std::string(100'000'000, 'A') + "\n";
         }),
         .readable = true,
         .titles = {QStringLiteral("Bank"), QStringLiteral("Huge")}},
        {.name = "title_of_1_mb",
         .make = [](const fs::path& path) { write_vault_with_long_title(path, 1'000'000); },
         .readable = true,
         .nul_title_length = 1'000'000},
        {.name = "title_of_100_mb",
         .make = [](const fs::path& path) { write_vault_with_long_title(path, 100'000'000); },
         .readable = true,
         .nul_title_length = 100'000'000},
        {.name = "title_of_300_mb",
         .make = [](const fs::path& path) { write_vault_with_long_title(path, 300'000'000); },
         .readable = true,
         .nul_title_length = 300'000'000},
        {.name = "a_million_entries",
         .make = file_of(million_entries),
         .readable = true,
         .titles = {QStringLiteral("Bank"), QStringLiteral("T999999")},
         .title_count = 1'000'001},
        {.name = "note_not_utf8",
         .make = file_of(vault_with_a_note_that_is_not_utf8),
         .readable = true,
         .titles = {QStringLiteral("Bank")},
         .note_is_not_utf8 = true},
        {.name = "directory",
         .make = [](const fs::path& path) { fs::create_directory(path); },
         .readable = false},
#ifndef _WIN32
        // FIFOs and devices are POSIX files; Windows has neither at a file path.
        {.name = "fifo",
         .make = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         .readable = false},
        {.name = "endless_device",
         .make = [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         .readable = false},
        // Windows makes symbolic links only with a privilege, and Wine not at all.
        {.name = "symlink_loop",
         .make = [](const fs::path& path) { fs::create_symlink(path, path); },
         .readable = false},
        // A link into a folder on a drive that is not plugged in, or to a file that is gone.
        {.name = "dangling_link_folder_absent",
         .make = dangling_link_into("unplugged"),
         .reads_as_no_file = true},
        {.name = "dangling_link_folder_present",
         .make = dangling_link_into("elsewhere", /*make_folder=*/true),
         .reads_as_no_file = true,
         .link_folder_present = true},
        // Windows has no permission bits for fs::permissions to take away.
        {.name = "no_read_permission",
         .make =
             [](const fs::path& path) {
                 write_bytes(path, valid_vault());
                 fs::permissions(path, fs::perms::none);
             },
         .readable = false,
         .needs_non_root = true},
#endif
    };
    return cases;
}

QStringList expected_titles(const HostileVault& hostile) {
    if (hostile.nul_title_length == 0) {
        return hostile.titles;
    }
    return {QStringLiteral("Bank"),
            QString(static_cast<qsizetype>(hostile.nul_title_length), QChar(0))};
}

enum class Handler { load_titles, encrypt_save, decrypt_selected };

const char* handler_name(Handler handler) {
    switch (handler) {
        case Handler::load_titles:
            return "load_titles";
        case Handler::encrypt_save:
            return "encrypt_save";
        case Handler::decrypt_selected:
            return "decrypt_selected";
    }
    return "?";
}

void PrintTo(Handler handler, std::ostream* out) {
    *out << handler_name(handler);
}

// What is at a path, to show that a failed handler left it alone.
std::string state_of(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
        case fs::file_type::directory:
            return fs::is_empty(path) ? "empty directory" : "directory with files";
        case fs::file_type::fifo:
            return "fifo";
        case fs::file_type::symlink:
            return "symlink to " + fs::read_symlink(path).string();
        case fs::file_type::regular:
            return "file " + std::to_string(fs::file_size(path)) + " bytes: " + read_bytes(path);
        default:
            return "other";
    }
}

// Puts an ordinary vault back where the hostile one was.
void restore_valid_vault(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, ignored);
    fs::remove_all(path);
    write_bytes(path, valid_vault());
}

class HostileVaultTest : public ::testing::TestWithParam<std::tuple<HostileVault, Handler>> {
  protected:
    HostileVaultTest() { window.show(); }

    const HostileVault& hostile() const { return std::get<0>(GetParam()); }
    Handler handler() const { return std::get<1>(GetParam()); }

    // Gets the window to where the handler has something to work on: "Bank" listed and
    // chosen, and fields that a failed action must leave as they are.
    void prepare_window() {
        write_bytes(vault, valid_vault());
        ASSERT_TRUE(window.try_choose_title_by_mouse(QStringLiteral("Bank")));
        window.enter(window.text_box(), SHOWN_NOTE);
        window.boxes.boxes.clear();
        if (handler() == Handler::encrypt_save) {
            window.fill(QStringLiteral("Fresh"), NEW_NOTE, MASTER_KEY);
        } else {
            window.enter(window.key_entry(), MASTER_KEY);
        }
    }

    void run_handler() {
        switch (handler()) {
            case Handler::load_titles:
                window.open_saved_titles();
                break;
            case Handler::encrypt_save:
                window.click_save();
                break;
            case Handler::decrypt_selected:
                window.click_decrypt();
                break;
        }
    }

    // The handler on a vault it can read, which held `before` and lists `titles`.
    void expect_normal_outcome(std::string before, const QStringList& titles, qsizetype title_count,
                               std::size_t torn_tail = 0) {
        switch (handler()) {
            case Handler::load_titles: {
                const QStringList listed = window.listed_titles();
                if (title_count < 0) {
                    EXPECT_EQ(listed, titles);
                } else {
                    ASSERT_EQ(listed.size(), title_count);
                    EXPECT_EQ(listed.front(), titles.front());
                    EXPECT_EQ(listed.back(), titles.back());
                }
                EXPECT_TRUE(window.boxes.boxes.empty());
                break;
            }
            case Handler::encrypt_save: {
                before.resize(before.size() - torn_tail);
                EXPECT_EQ(window.boxes.boxes,
                          (std::vector<RecordedBox>{
                              {Kind::information, "Success", "Encrypted & saved successfully!"}}));
                const std::string after = read_bytes(vault);
                const std::string appended_head = saved_entry_head("Fresh");
                ASSERT_GT(after.size(), before.size());
                EXPECT_EQ(after.compare(0, before.size(), before), 0);
                EXPECT_EQ(after.substr(before.size(), appended_head.size()), appended_head);
                EXPECT_TRUE(window.new_title_entry()->text().isEmpty());
                EXPECT_TRUE(window.text_box()->toPlainText().isEmpty());
                EXPECT_TRUE(window.key_entry()->text().isEmpty());
                break;
            }
            case Handler::decrypt_selected:
                EXPECT_EQ(window.boxes.boxes,
                          (std::vector<RecordedBox>{{Kind::information, "Success", "Decrypted"}}));
                EXPECT_EQ(window.text_box()->toPlainText(), NOTE);
                break;
        }
    }

    // The handler on a path where there is no file: an empty list, "File not found!", or a save
    // that makes the file (through the link, which stays).
    void expect_no_file_outcome() {
        switch (handler()) {
            case Handler::load_titles:
                EXPECT_EQ(window.listed_titles(), QStringList{});
                EXPECT_TRUE(window.boxes.boxes.empty());
                break;
            case Handler::encrypt_save:
                EXPECT_EQ(fs::symlink_status(vault).type(), fs::file_type::symlink);
                expect_normal_outcome("", {}, -1);
                break;
            case Handler::decrypt_selected:
                EXPECT_EQ(window.boxes.boxes,
                          (std::vector<RecordedBox>{{Kind::error, "Error", "File not found!"}}));
                EXPECT_EQ(window.text_box()->toPlainText(), SHOWN_NOTE);
                break;
        }
    }

    // The handler ended where the error happened: one line on standard error and the same in
    // the fault log, with the time, and no secret in either; the error sound once; no box; the
    // window and whatever is at the vault's path unchanged.
    void expect_failed_quietly(const std::string& before_state, const std::string& error_text) {
        EXPECT_TRUE(window.boxes.boxes.empty());
        EXPECT_EQ(std::count(error_text.begin(), error_text.end(), '\n'), 1) << error_text;
        expect_one_fault_recorded(window.cue.sounded, window.fault_log(), error_text);
        for (const std::string& trace : {error_text, window.fault_log()}) {
            expect_no_secret_in(trace, secrets());
        }
        EXPECT_EQ(state_of(vault), before_state);
        switch (handler()) {
            case Handler::load_titles:
                EXPECT_EQ(window.listed_titles(), QStringList{QStringLiteral("Bank")});
                break;
            case Handler::encrypt_save:
                EXPECT_EQ(window.new_title_entry()->text(), QStringLiteral("Fresh"));
                EXPECT_EQ(window.text_box()->toPlainText(), NEW_NOTE);
                EXPECT_EQ(window.key_entry()->text(), MASTER_KEY);
                break;
            case Handler::decrypt_selected:
                EXPECT_EQ(window.text_box()->toPlainText(), SHOWN_NOTE);
                EXPECT_EQ(window.key_entry()->text(), MASTER_KEY);
                break;
        }
    }

    // What the window held or the vault holds, in each form it could leak in: the notes under
    // the master key, the titles and the stored token.
    static std::vector<std::pair<std::string, std::string>> secrets() {
        auto forms = secret_forms(NEW_NOTE.toStdString(), MASTER_KEY.toStdString());
        for (const QString& note : {NOTE, SHOWN_NOTE}) {
            forms.emplace_back("note", note.toStdString());
        }
        forms.emplace_back("title", "Bank");
        forms.emplace_back("title", "Fresh");
        forms.emplace_back("token", *find_token(VaultEntries(valid_vault()), "Bank"));
        return forms;
    }

    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    SorvaneWindow window{vault};
};

TEST_P(HostileVaultTest, EndsAsSpecifiedAndTheNextActionWorks) {
#ifndef _WIN32
    if (hostile().needs_non_root && ::geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their permissions";
    }
#endif
    ASSERT_NO_FATAL_FAILURE(prepare_window());
    fs::remove(vault);
    ASSERT_NO_FATAL_FAILURE(hostile().make(vault));
    const bool fails = hostile().reads_as_no_file
                           ? handler() == Handler::encrypt_save && !hostile().link_folder_present
                           : !hostile().readable || (hostile().note_is_not_utf8 &&
                                                     handler() == Handler::decrypt_selected);
    const std::string before_bytes = fails ? "" : read_bytes(vault);
    const std::string before_state = fails ? state_of(vault) : "";

    {
        CapturedStderr error;
        run_handler();
        if (!fails && hostile().reads_as_no_file) {
            EXPECT_EQ(error.text(), "");
            EXPECT_EQ(window.cue.sounded, 0);
            expect_no_file_outcome();
        } else if (!fails) {
            EXPECT_EQ(error.text(), "");
            EXPECT_EQ(window.cue.sounded, 0);
            EXPECT_EQ(window.fault_log(), "");
            expect_normal_outcome(before_bytes, expected_titles(hostile()), hostile().title_count,
                                  hostile().torn_tail);
        } else {
            expect_failed_quietly(before_state, error.text());
        }
    }

    // Once the vault is an ordinary file again, the same action works, and adds no trace.
    restore_valid_vault(vault);
    ASSERT_NO_FATAL_FAILURE(prepare_window());
    const int sounded = window.cue.sounded;
    const std::string log = window.fault_log();
    CapturedStderr error;
    run_handler();
    EXPECT_EQ(error.text(), "");
    EXPECT_EQ(window.cue.sounded, sounded);
    EXPECT_EQ(window.fault_log(), log);
    expect_normal_outcome(valid_vault(), {QStringLiteral("Bank")}, -1);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileVaultTest,
                         ::testing::Combine(::testing::ValuesIn(hostile_vaults()),
                                            ::testing::Values(Handler::load_titles,
                                                              Handler::encrypt_save,
                                                              Handler::decrypt_selected)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    handler_name(std::get<1>(test.param));
                         });

// A huge title reaches Qt only as a bounded display text: the list opens and paints, the
// title is picked and shown, and its note opens, matched on the whole title as stored.
class LongTitleTest : public ::testing::TestWithParam<std::size_t> {
  protected:
    LongTitleTest() { window.show(); }

    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    SorvaneWindow window{vault};
};

TEST_P(LongTitleTest, ListsPaintsIsPickedAndOpens) {
    ASSERT_NO_FATAL_FAILURE(write_vault_with_long_title(vault, GetParam()));
    const QString title(static_cast<qsizetype>(GetParam()), QChar(0));
    TitleCombo* combo = window.title_combo();

    combo->showPopup();
    EXPECT_EQ(window.listed_titles(), (QStringList{QStringLiteral("Bank"), title}));
    EXPECT_FALSE(combo->view()->viewport()->grab().isNull());
    combo->hidePopup();

    ASSERT_TRUE(window.try_choose_title_by_mouse(title));
    EXPECT_FALSE(combo->grab().isNull());
    EXPECT_EQ(combo->shown_text(), display_title(title));
    EXPECT_EQ(combo->shown_text().size(), DISPLAY_TITLE_LENGTH + 1);
    EXPECT_EQ(combo->toolTip().remove(QLatin1Char('\n')).size(), WHOLE_TITLE_LENGTH + 1);
    EXPECT_EQ(combo->model()
                  ->index(1, 0)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .remove(QLatin1Char('\n'))
                  .size(),
              WHOLE_TITLE_LENGTH + 1);
    EXPECT_EQ(combo->described_text().size(), WHOLE_TITLE_LENGTH + 1);

    window.enter(window.key_entry(), MASTER_KEY);
    window.click_decrypt();
    EXPECT_EQ(window.boxes.boxes,
              (std::vector<RecordedBox>{{Kind::information, "Success", "Decrypted"}}));
    EXPECT_EQ(window.text_box()->toPlainText(), LONG_TITLE_NOTE);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongTitleTest,
                         ::testing::Values(1'000'000, 100'000'000, 300'000'000),
                         [](const auto& size) { return std::to_string(size.param) + "_bytes"; });

// Two titles that the window shows alike, cut at the same place, are still two titles: both
// are listed, and each opens its own note.
TEST(TitlesAlikeWhenCut, AreBothListedAndEachOpensItsOwnNote) {
    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
    const std::string common(300, 'T');
    const Fernet fernet(generate_key(MASTER_KEY.toStdString()).view());
    append_entry(vault, common + "1", fernet.encrypt("first note"));
    append_entry(vault, common + "2", fernet.encrypt("second note"));
    const QString first = QString::fromStdString(common + "1");
    const QString second = QString::fromStdString(common + "2");
    ASSERT_EQ(display_title(first), display_title(second));

    SorvaneWindow window{vault};
    window.show();
    window.open_saved_titles();
    EXPECT_EQ(window.listed_titles(), (QStringList{first, second}));
    for (const auto& [title, note] : {std::pair{first, QStringLiteral("first note")},
                                      std::pair{second, QStringLiteral("second note")}}) {
        ASSERT_TRUE(window.try_choose_title_by_mouse(title));
        window.enter(window.key_entry(), MASTER_KEY);
        window.click_decrypt();
        EXPECT_EQ(window.text_box()->toPlainText(), note);
    }
}

}  // namespace
}  // namespace sorvane::testing
