// A failed first save removes the file it made through that file's own handle: the file goes,
// and a file another program renamed to its name meanwhile (a sync tool) never does.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "vault/platform_file.h"

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;

class RemoveIfSame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(open_for_appending(vault, Creation::create_new, made).ok());
    }

    TempDir temp;
    const fs::path vault = temp / "secretfile.txt";
    PlatformFile made;
};

TEST_F(RemoveIfSame, RemovesTheFileItHasOpen) {
    EXPECT_TRUE(remove_if_same(vault, made).ok());
    made = PlatformFile();
    EXPECT_FALSE(fs::exists(vault));
}

// Windows (and Wine) may refuse to rename a file over one that is open; then the other file
// keeps its own name, and the one made goes as before.
TEST_F(RemoveIfSame, LeavesAFileRenamedOverTheOneItHasOpen) {
    write_bytes(temp / "incoming.txt", "synced");
    std::error_code refused;
    fs::rename(temp / "incoming.txt", vault, refused);
    (void)remove_if_same(vault, made);
    made = PlatformFile();
    const fs::path incoming = refused ? temp / "incoming.txt" : vault;
    ASSERT_TRUE(fs::exists(incoming)) << "the file renamed into place was removed";
    EXPECT_EQ(read_bytes(incoming), "synced");
    if (refused) {
        EXPECT_FALSE(fs::exists(vault));
    }
}

}  // namespace
}  // namespace sorvane::testing
