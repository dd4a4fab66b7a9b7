// The trace a failed action leaves: its line on standard error, the same line with the time in
// the fault log, and the error sound; and the log kept small, with one old file beside it.
#include "app/fault_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/captured_stderr.h"
#include "tests/support/counting_error_cue.h"
#include "tests/support/fault_log_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;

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

// A path may hold a line break (POSIX names can); the log still has one line per fault.
TEST_F(FaultReportTest, AReasonWithLineBreaksStaysOneLine) {
    const CapturedStderr error;
    faults.report("Decrypt Selected failed", "cannot read /x/a\nb\r/secretfile.txt");
    EXPECT_EQ(
        texts(read_bytes(log)),
        std::vector<std::string>{"Decrypt Selected failed: cannot read /x/a b /secretfile.txt"});
}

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
