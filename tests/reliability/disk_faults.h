// Two ways to make appending to the vault fail part-way, for the tests of a save that runs
// out of room: a file-size limit on this process, and a tiny tmpfs filled to the brim.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_size_limit.h"

namespace sorvane::testing {

// A 64 KiB tmpfs mounted on `folder` while it lives. Mounting needs root and a kernel that
// allows it here; mounted() says whether it worked, so a test can skip otherwise.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        mounted_ = ::geteuid() == 0 && ::mount("sorvane-test", folder_.c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Writes `filler` until the file system has no free block left.
    void fill(const std::filesystem::path& filler) const {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(512, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            out.flush();
        }
    }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace sorvane::testing
