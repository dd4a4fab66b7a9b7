#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/log_file.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

constexpr mode_t PRIVATE_FILE = 0600;
constexpr mode_t PRIVATE_FOLDER = 0700;

// Takes away what others may do with a file or folder of this user's (an earlier version made
// its log 0644 in a 0755 folder).
void make_private(int fd, const struct stat& info, mode_t mode) {
    if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != mode) {
        (void)::fchmod(fd, mode);
    }
}

// Makes `folder` and its missing parents with the private mode; leaves what exists alone.
void make_folders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) {
        return;
    }
    const fs::path parent = folder.parent_path();
    if (parent != folder) {
        make_folders(parent);
    }
    (void)::mkdir(folder.c_str(), PRIVATE_FOLDER);
}

}  // namespace

bool LogFile::open(const fs::path& path) {
    close();
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader, for good.
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               PRIVATE_FILE);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    make_private(fd, info, PRIVATE_FILE);
    native_ = fd;
    return true;
}

std::uintmax_t LogFile::size() const {
    struct stat info {};
    if (!is_open() || ::fstat(static_cast<int>(native_), &info) != 0) {
        return 0;
    }
    return static_cast<std::uintmax_t>(info.st_size);
}

bool LogFile::append(std::string_view text) {
    while (is_open() && !text.empty()) {
        const ssize_t written = ::write(static_cast<int>(native_), text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return is_open();
}

bool LogFile::empty_out() {
    return is_open() && ::ftruncate(static_cast<int>(native_), 0) == 0;
}

void LogFile::close() {
    if (is_open()) {
        ::close(static_cast<int>(native_));
        native_ = CLOSED;
    }
}

bool make_private_folder(const fs::path& folder) {
    make_folders(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            make_private(fd, info, PRIVATE_FOLDER);
        }
        ::close(fd);
    }
    std::error_code error;
    return fs::is_directory(folder, error);
}

}  // namespace sorvane
