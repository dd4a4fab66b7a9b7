// The application folder under documents folders whose names Windows holds only as UTF-16:
// accents, Greek, CJK and a character outside the BMP (a surrogate pair).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/locations.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;

struct FolderName {
    const char* name;  // the test's name: gtest names must be ASCII
    const char8_t* folder;
};

class AppFolderIn : public ::testing::TestWithParam<FolderName> {
  protected:
    TempDir temp;
    // Two levels that do not exist yet, so the parents have to be made too.
    fs::path documents = temp / fs::path(GetParam().folder) / fs::path(u8"Dokumente ü");
};

TEST_P(AppFolderIn, IsCreatedWithItsParentsAndHoldsTheVault) {
    const fs::path app_dir = app_dir_in(documents);

    EXPECT_EQ(app_dir, documents / "Sorvane");
    ASSERT_TRUE(fs::is_directory(app_dir));
    EXPECT_EQ(app_dir.filename().u8string(), u8"Sorvane");

    const fs::path vault = app_dir / VAULT_FILE_NAME;
    append_entry(vault, "Bank", "token-1");
    append_entry(vault, reinterpret_cast<const char*>(u8"Zoë"), "token-2");
    const auto titles = title_list(vault);
    EXPECT_EQ(titles, (std::vector<std::string>{"Bank", reinterpret_cast<const char*>(u8"Zoë")}));
}

TEST_P(AppFolderIn, AlreadyPresentIsKeptAsItIs) {
    const fs::path first = app_dir_in(documents);
    std::ofstream(first / VAULT_FILE_NAME, std::ios::binary) << "\n---ENTRY---\nBank\ntoken\n";

    EXPECT_EQ(app_dir_in(documents), first);
    EXPECT_EQ(title_list(first / VAULT_FILE_NAME), std::vector<std::string>{"Bank"});
    EXPECT_EQ(std::distance(fs::directory_iterator(first), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Names, AppFolderIn,
                         ::testing::Values(FolderName{"Ascii", u8"Plain"},
                                           FolderName{"LatinAndGreek", u8"Zoë Ωmega"},
                                           FolderName{"Cjk", u8"書類"},
                                           FolderName{"OutsideTheBmp", u8"Notes 🌙"}),
                         case_name<FolderName>);

TEST(AppFolderBlocked, FileInTheWayIsAnError) {
    TempDir temp;
    const fs::path documents = temp / fs::path(u8"Zoë Ωmega");
    fs::create_directories(documents);
    std::ofstream(documents / "Sorvane") << "not a folder";

    EXPECT_THROW(app_dir_in(documents), std::runtime_error);
}

}  // namespace
}  // namespace sorvane::testing
