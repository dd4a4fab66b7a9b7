// A folder made at start-up is flushed to disk with its new name: the folder that holds each
// new folder is flushed (fsync) before start-up goes on. POSIX only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <utility>

#include "main/locations.h"
#include "tests/support/temp_dir.h"

namespace {

// The folders flushed so far, by device and inode.
std::set<std::pair<dev_t, ino_t>>& flushed_folders() {
    static std::set<std::pair<dev_t, ino_t>> folders;
    return folders;
}

}  // namespace

// This program's fsync is the one the start-up code calls: it notes which folder was flushed
// and then flushes it for real.
extern "C" int fsync(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        flushed_folders().insert({status.st_dev, status.st_ino});
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

bool was_flushed(const fs::path& folder) {
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 &&
           flushed_folders().count({status.st_dev, status.st_ino}) == 1;
}

TEST(AppDirFlush, FlushesTheFolderOfEveryFolderItMakes) {
    const TempDir temp;
    const fs::path documents = temp / "home" / "Documents";
    flushed_folders().clear();
    app_dir_in(documents);
    EXPECT_TRUE(was_flushed(temp.path()));
    EXPECT_TRUE(was_flushed(temp / "home"));
    EXPECT_TRUE(was_flushed(documents));
    EXPECT_FALSE(was_flushed(documents / "Sorvane")) << "it holds no new name";

    // A folder that is already there gets no new name, so nothing is flushed.
    flushed_folders().clear();
    app_dir_in(documents);
    EXPECT_TRUE(flushed_folders().empty());
}

}  // namespace
}  // namespace sorvane::testing
