#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "vault/append_whole.h"
#include "vault/text_rules.h"
#include "vault/vault_error.h"

namespace sorvane {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const char* what, int error) {
    throw VaultError("cannot " + std::string(what) + " " + path_text(file) + ": " +
                     std::strerror(error));
}

// O_NONBLOCK keeps a FIFO at the path from blocking the window; it does not change how a
// regular file is read or written.
constexpr int OPEN_FLAGS = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK;

// Opens the vault, creating it when missing; `created` says whether this call made it.
int open_or_create(const std::filesystem::path& file, bool& created) {
    for (;;) {
        int fd = ::open(file.c_str(), OPEN_FLAGS);
        if (fd >= 0 || errno != ENOENT) {
            created = false;
            return fd;
        }
        fd = ::open(file.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        // Another instance created it in between: open the one it made.
    }
}

// A new name in a folder lasts a power cut only once the folder itself is on disk.
void sync_folder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(folder, "open the folder", errno);
    }
    // Some file systems cannot flush a folder at all; they say so with EINVAL.
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (error != 0) {
        fail(folder, "flush the folder", error);
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LockedVault::LockedVault(const std::filesystem::path& file, std::chrono::milliseconds wait)
    : file_(file), handle_(-1) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool created = false;
        const int fd = open_or_create(file, created);
        if (fd < 0) {
            fail(file, "open", errno);
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            fail(file, "inspect", error);
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            throw VaultError(path_text(file) + " is not a regular file");
        }
        // flock, not fcntl: a POSIX record lock would be dropped as soon as the title check
        // closes its own descriptor of the same file. A file system that has no locks at all
        // (some network and FUSE ones) still takes the save, unlocked, as before there were
        // locks.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const int error = errno;
                ::close(fd);
                fail(file, "lock", error);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                throw VaultError(path_text(file) +
                                 " is still being saved to by another instance of Sorvane");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The lock counts only if the path still names the file locked: it may have been
        // replaced while this instance waited.
        struct stat now {};
        if (::stat(file.c_str(), &now) != 0 || !same_file(now, opened)) {
            ::close(fd);
            continue;
        }
        handle_ = fd;
        if (created) {
            try {
                sync_folder(file);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        return;
    }
}

LockedVault::~LockedVault() {
    // Closing the descriptor releases the lock.
    ::close(static_cast<int>(handle_));
}

void LockedVault::append_whole(std::string_view bytes) {
    const int fd = static_cast<int>(handle_);
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        fail(file_, "inspect", errno);
    }
    off_t start = before.st_size;

    // A process killed part-way through its write can leave half a character at the end;
    // the entry after it would turn those bytes into invalid text in the middle of the file.
    char tail[3];
    const off_t tail_start = start < 3 ? 0 : start - 3;
    const ssize_t got = ::pread(fd, tail, static_cast<std::size_t>(start - tail_start), tail_start);
    if (got < 0) {
        fail(file_, "read", errno);
    }
    if (const std::size_t torn = torn_utf8_tail(std::string_view(tail, got)); torn > 0) {
        if (::ftruncate(fd, start - static_cast<off_t>(torn)) != 0) {
            fail(file_, "write", errno);
        }
        start -= static_cast<off_t>(torn);
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0) {
        // Leave no half entry behind: it would block its title and never open. Only what this
        // call wrote is cut: if the file grew by anything else (a writer that ignores the
        // lock), it is left as it is.
        struct stat after {};
        const off_t ours = static_cast<off_t>(bytes.size() - left);
        if (::fstat(fd, &after) == 0 && after.st_size == start + ours) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, start);
        }
        fail(file_, "write", error);
    }
}

}  // namespace sorvane
