// The trace a failed action leaves: its line on standard error, the same line with the time in
// the fault log, and the error sound; and the log kept small, with one old file beside it.
#include "app/fault_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/captured_stderr.h"
#include "tests/support/case_name.h"
#include "tests/support/counting_error_cue.h"
#include "tests/support/fault_log_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef _WIN32
const std::string LINE_END = "\r\n";
#else
const std::string LINE_END = "\n";
#endif

class FaultReportTest : public ::testing::Test {
  protected:
    // The log two folders down from a fresh folder: the first fault makes both.
    TempDir dir;
    const fs::path log = dir / "state" / "sorvane" / "sorvane.log";
    CountingErrorCue cue;
    FaultReport faults{log, cue};

    static std::vector<std::string> texts(const std::string& log_bytes) {
        std::vector<std::string> found;
        for (const FaultLogLine& line : fault_log_lines(log_bytes)) {
            found.push_back(line.text);
        }
        return found;
    }
};

TEST_F(FaultReportTest, EachFaultIsOneLineOnStandardErrorOneInTheLogAndOneSound) {
    const CapturedStderr error;
    faults.report("Save & Encrypt failed", "cannot open /x/secretfile.txt: Permission denied");
    faults.report("Saved Titles not refreshed", "/x/secretfile.txt is not a regular file");

    EXPECT_EQ(error.text(),
              "Save & Encrypt failed: cannot open /x/secretfile.txt: Permission denied\n"
              "Saved Titles not refreshed: /x/secretfile.txt is not a regular file\n");
    EXPECT_EQ(texts(read_bytes(log)),
              (std::vector<std::string>{
                  "Save & Encrypt failed: cannot open /x/secretfile.txt: Permission denied",
                  "Saved Titles not refreshed: /x/secretfile.txt is not a regular file"}));
    EXPECT_EQ(cue.sounded, 2);
}

// What is no failure leaves the same line, without the sound.
TEST_F(FaultReportTest, ANoteIsTheLineWithoutTheSound) {
    const CapturedStderr error;
    faults.note("Save & Encrypt ended late", "the entry is saved");
    EXPECT_EQ(error.text(), "Save & Encrypt ended late: the entry is saved\n");
    EXPECT_EQ(texts(read_bytes(log)),
              std::vector<std::string>{"Save & Encrypt ended late: the entry is saved"});
    EXPECT_EQ(cue.sounded, 0);
}

struct ControlCase {
    const char* name;
    std::string reason;
    std::string written;
};

// Everything in a reason that a terminal would act on instead of showing (a path may hold any
// of it: POSIX names can) is written as an escape, on standard error and in the log alike;
// the rest is kept as it is.
const std::vector<ControlCase> CONTROL_CASES = {
    {"LF_CR", "/x/a\nb\r/secretfile.txt", "/x/a\\nb\\r/secretfile.txt"},
    {"tab", "a\tb", "a\\tb"},
    {"ESC", "\x1b[31mred\x1b]0;title\x07", "\\x1B[31mred\\x1B]0;title\\x07"},
    {"VT_FF", "a\vb\fc", "a\\x0Bb\\x0Cc"},
    {"NUL_DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
    {"NEL",
     "a\xc2\x85"
     "b",
     "a\\u0085b"},
    {"C1_CSI",
     "a\xc2\x9b"
     "31mb",
     "a\\u009B31mb"},
    {"separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
    {"file_separators", "a\x1c\x1d\x1e", "a\\x1C\\x1D\\x1E"},
    {"not_UTF8", "a\xff\xc3(b", "a\\xFF\\xC3(b"},
    {"kept", "Caf\u00e9 \u00a0\u4e2d\U0001F600 C:\\Users",
     "Caf\u00e9 \u00a0\u4e2d\U0001F600 C:\\Users"},
};

class FaultReportControlTest : public FaultReportTest,
                               public ::testing::WithParamInterface<ControlCase> {};

TEST_P(FaultReportControlTest, IsEscapedOnStandardErrorAndInTheLog) {
    const CapturedStderr error;
    faults.report("Decrypt Selected failed", GetParam().reason);
    const std::string line = "Decrypt Selected failed: " + GetParam().written;
    EXPECT_EQ(error.text(), line + "\n");
    EXPECT_EQ(texts(read_bytes(log)), std::vector<std::string>{line});
}

INSTANTIATE_TEST_SUITE_P(Reasons, FaultReportControlTest, ::testing::ValuesIn(CONTROL_CASES),
                         case_name<ControlCase>);

// Full at 256 KiB: the log becomes sorvane.old.log, replacing the one before, and a new log
// begins; the folder never holds more than the two, and neither grows past the limit.
TEST_F(FaultReportTest, AFullLogBecomesTheOneOldLogAndANewOneBegins) {
    const CapturedStderr error;
    const fs::path old_log = log.parent_path() / "sorvane.old.log";
    EXPECT_EQ(faults.old_log_file(), old_log);
    const std::string line = "2026-12-21T09:41:07Z Save & Encrypt failed: a reason" + LINE_END;
    for (const bool first : {true, false}) {
        fs::create_directories(log.parent_path());
        std::string full;
        while (full.size() + line.size() <= FAULT_LOG_LIMIT - 40) {
            full += line;
        }
        write_bytes(log, full);
        // Room for this one still.
        faults.report("Save & Encrypt failed", "short");
        ASSERT_FALSE(first && fs::exists(old_log));
        const std::string before = read_bytes(log);
        ASSERT_LE(before.size(), FAULT_LOG_LIMIT);

        faults.report("Save & Encrypt failed", std::string(100, 'r'));
        EXPECT_EQ(read_bytes(old_log), before) << (first ? "first" : "second");
        EXPECT_EQ(texts(read_bytes(log)),
                  std::vector<std::string>{"Save & Encrypt failed: " + std::string(100, 'r')});
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(log.parent_path())) {
            files.push_back(entry.path().filename());
        }
        EXPECT_EQ(files.size(), 2u) << (first ? "first" : "second");
        fs::remove(log);
    }
}

// A folder where the old log goes stops the rotation; the log starts anew instead, and never
// grows past its bound.
TEST_F(FaultReportTest, AFolderAtTheOldLogStillKeepsTheLogToItsBound) {
    const CapturedStderr error;
    fs::create_directories(faults.old_log_file());
    const std::string line = "2026-12-21T09:41:07Z Save & Encrypt failed: a reason" + LINE_END;
    std::string full;
    while (full.size() + line.size() <= FAULT_LOG_LIMIT) {
        full += line;
    }
    write_bytes(log, full);
    for (int i = 0; i < 100; ++i) {
        faults.report("Save & Encrypt failed", std::string(100, 'r'));
        ASSERT_LE(fs::file_size(log), FAULT_LOG_LIMIT) << "after " << i + 1 << " reports";
    }
    EXPECT_TRUE(fs::is_directory(faults.old_log_file()));
    const std::vector<std::string> lines = texts(read_bytes(log));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Save & Encrypt failed: " + std::string(100, 'r'));
}

// A log that cannot be written (a folder in its place) loses its line, nothing more: the line
// on standard error and the sound still come, and nothing is thrown into the Qt handler.
TEST_F(FaultReportTest, ALogThatCannotBeWrittenStillLeavesTheLineAndTheSound) {
    fs::create_directories(log);
    const CapturedStderr error;
    faults.report("Save & Encrypt failed", "the disk is full");
    EXPECT_EQ(error.text(), "Save & Encrypt failed: the disk is full\n");
    EXPECT_EQ(cue.sounded, 1);
    EXPECT_TRUE(fs::is_directory(log));
}

#ifndef _WIN32
// What is not a regular file at the log's place is never written to, nor waited on; the line
// on standard error and the sound still come.
TEST_F(FaultReportTest, AFifoAtTheLogIsNotWaitedOn) {
    fs::create_directories(log.parent_path());
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    const CapturedStderr error;
    auto reported = std::async(
        std::launch::async, [this] { faults.report("Save & Encrypt failed", "the disk is full"); });
    const bool returned = reported.wait_for(10s) == std::future_status::ready;
    if (!returned) {
        // A reader lets the blocked open go on, so that the test ends.
        const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
        reported.wait();
        ::close(reader);
    }
    EXPECT_TRUE(returned) << "the report waited 10 s for a reader of the FIFO";
    EXPECT_EQ(error.text(), "Save & Encrypt failed: the disk is full\n");
    EXPECT_EQ(cue.sounded, 1);
}

// A link at either name is not followed: its target, wherever it is, keeps every byte.
TEST_F(FaultReportTest, ALinkAtTheLogIsNotWrittenThrough) {
    fs::create_directories(log.parent_path());
    const fs::path target = dir / "elsewhere.txt";
    write_bytes(target, "the target's own text\n");
    fs::create_symlink(target, log);
    const fs::path dangling = dir / "nothing_here.txt";
    const CapturedStderr error;
    faults.report("Save & Encrypt failed", "the disk is full");
    EXPECT_EQ(read_bytes(target), "the target's own text\n");
    fs::remove(log);
    fs::create_symlink(dangling, log);
    faults.report("Save & Encrypt failed", "the disk is full");
    EXPECT_FALSE(fs::exists(dangling)) << "a file was made at a dangling link's target";
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(cue.sounded, 2);
}

TEST_F(FaultReportTest, ALinkAtTheOldLogIsReplacedNotWrittenThrough) {
    fs::create_directories(log.parent_path());
    const fs::path target = dir / "elsewhere.txt";
    write_bytes(target, "the target's own text\n");
    fs::create_symlink(target, faults.old_log_file());
    const std::string line = "2026-12-21T09:41:07Z Save & Encrypt failed: a reason" + LINE_END;
    std::string full;
    while (full.size() + line.size() <= FAULT_LOG_LIMIT) {
        full += line;
    }
    write_bytes(log, full);
    const CapturedStderr error;
    faults.report("Save & Encrypt failed", "short");
    EXPECT_EQ(read_bytes(target), "the target's own text\n");
    EXPECT_FALSE(fs::is_symlink(faults.old_log_file()));
    EXPECT_EQ(read_bytes(faults.old_log_file()), full);
    EXPECT_EQ(texts(read_bytes(log)), std::vector<std::string>{"Save & Encrypt failed: short"});
}

fs::perms mode_of(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

// The log names the user's folders: it and the folders made for it are the user's alone, and
// a log an earlier version left readable by others is made so.
TEST_F(FaultReportTest, TheLogAndItsFoldersAreTheUsersAlone) {
    const CapturedStderr error;
    faults.report("Save & Encrypt failed", "the disk is full");
    EXPECT_EQ(mode_of(log), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode_of(log.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(mode_of(log.parent_path().parent_path()), fs::perms::owner_all);

    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
    fs::permissions(log.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    faults.report("Save & Encrypt failed", "the disk is full");
    EXPECT_EQ(mode_of(log), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode_of(log.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(texts(read_bytes(log)).size(), 2u);
}
#endif

TEST(FaultReportWithoutALog, SoundsAndWritesNoFile) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    CountingErrorCue cue;
    FaultReport faults({}, cue);
    {
        const CapturedStderr error;
        faults.report("Sorvane cannot start", "the documents folder cannot be determined");
        EXPECT_EQ(error.text(),
                  "Sorvane cannot start: the documents folder cannot be determined\n");
    }
    fs::current_path(before);
    EXPECT_EQ(cue.sounded, 1);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace sorvane::testing
