// Where Sorvane keeps its data: the application folder under the documents folder, and the
// documents folder found from HOME on this platform.
#include "main/locations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#ifndef _WIN32
#include "tests/support/temporary_home.h"
#endif

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;

std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(AppDirIn, CreatesTheFolderWithItsMissingParents) {
    TempDir temp;
    const fs::path documents = temp / "home" / "My Documents";
    const fs::path app_dir = app_dir_in(documents);
    EXPECT_EQ(app_dir, documents / "Sorvane");
    EXPECT_TRUE(fs::is_directory(app_dir));
    EXPECT_TRUE(fs::is_empty(app_dir)) << "no vault file before the first save";
}

TEST(AppDirIn, AcceptsAnExistingFolderAndChangesNothing) {
    TempDir temp;
    fs::create_directories(temp / "Sorvane");
    write_bytes(temp / "Sorvane" / "secretfile.txt", "\n---ENTRY---\nBank\ngAAAA\n");
    const auto before = entries_of(temp.path());
    const auto written = fs::last_write_time(temp / "Sorvane");

    EXPECT_EQ(app_dir_in(temp.path()), temp / "Sorvane");
    EXPECT_EQ(entries_of(temp.path()), before);
    EXPECT_EQ(fs::last_write_time(temp / "Sorvane"), written);
    EXPECT_EQ(read_bytes(temp / "Sorvane" / "secretfile.txt"), "\n---ENTRY---\nBank\ngAAAA\n");
}

TEST(AppDirIn, NonAsciiDocumentsFolderIsKeptExactly) {
    TempDir temp;
    const fs::path documents = temp / fs::path(u8"Dokumente \u00fc \u6587\u6863");
    EXPECT_EQ(app_dir_in(documents), documents / "Sorvane");
    EXPECT_TRUE(fs::is_directory(documents / "Sorvane"));
}

struct Refusal {
    const char* name;
    // Prepares `temp` and returns the documents folder to pass.
    fs::path (*arrange)(const fs::path& temp);
};

class AppDirInRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(AppDirInRefuses, ThrowsAndLeavesTheFilesAlone) {
    TempDir temp;
    const fs::path documents = GetParam().arrange(temp.path());
    const auto before = entries_of(temp.path());
    // The working directory must not receive a folder either.
    const fs::path previous_dir = fs::current_path();
    fs::current_path(temp.path());
    EXPECT_THROW(app_dir_in(documents), std::runtime_error);
    fs::current_path(previous_dir);
    EXPECT_EQ(entries_of(temp.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDirInRefuses,
    ::testing::Values(Refusal{"FileNamedSorvaneInTheWay",
                              [](const fs::path& temp) {
                                  write_bytes(temp / "Sorvane", "a file, not a folder");
                                  return temp;
                              }},
                      Refusal{"DocumentsIsAFile",
                              [](const fs::path& temp) {
                                  write_bytes(temp / "Documents", "a file, not a folder");
                                  return temp / "Documents";
                              }},
                      Refusal{"EmptyDocumentsPath", [](const fs::path&) { return fs::path(); }}),
    case_name<Refusal>);

#ifndef _WIN32
TEST_F(TemporaryHome, DocumentsFolderIsDocumentsInHome) {
    EXPECT_EQ(get_documents_dir(), temp / "Documents");
}

TEST_F(TemporaryHome, DocumentsFolderFollowsXdgUserDirs) {
    fs::create_directories(temp / ".config");
    write_bytes(temp / ".config" / "user-dirs.dirs",
                "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    EXPECT_EQ(get_documents_dir(), temp / "Papiere");
}

TEST_F(TemporaryHome, NonAsciiHomeIsKeptExactly) {
    const fs::path home = temp / fs::path(u8"J\u00fcrgen \u6587");
    set_home(home);
    EXPECT_EQ(get_documents_dir(), home / "Documents");
}

// With no home to go by the documents folder is unknown, not a folder under "/".
TEST_F(TemporaryHome, NoHomeGivesNoDocumentsFolder) {
    unsetenv("HOME");
    EXPECT_EQ(get_documents_dir(), fs::path());
    setenv("HOME", "", 1);
    EXPECT_EQ(get_documents_dir(), fs::path());
}

TEST_F(TemporaryHome, AppDirIsCreatedInTheDocumentsFolder) {
    ASSERT_FALSE(fs::exists(temp / "Documents"));
    EXPECT_EQ(get_app_dir(), temp / "Documents" / "Sorvane");
    EXPECT_TRUE(fs::is_directory(temp / "Documents" / "Sorvane"));
    EXPECT_TRUE(fs::is_empty(temp / "Documents" / "Sorvane"));
}

// The fault log follows the XDG base directories: the state folder, ~/.local/state unless
// XDG_STATE_HOME names an absolute folder; never the documents folder. Nothing is made yet.
TEST_F(TemporaryHome, FaultLogIsInTheXdgStateFolder) {
    EXPECT_EQ(get_fault_log_file(), temp / ".local" / "state" / "sorvane" / "sorvane.log");
    setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
    EXPECT_EQ(get_fault_log_file(), temp / "state" / "sorvane" / "sorvane.log");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(get_fault_log_file(), temp / ".local" / "state" / "sorvane" / "sorvane.log");
    EXPECT_TRUE(fs::is_empty(temp.path()));
    unsetenv("XDG_STATE_HOME");
    unsetenv("HOME");
    EXPECT_EQ(get_fault_log_file(), fs::path());
}

#endif  // !_WIN32: Windows asks the shell, not HOME

}  // namespace
}  // namespace sorvane::testing
