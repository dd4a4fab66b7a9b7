#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "vault/platform_file.h"

namespace sorvane {
namespace {

FileResult failed(int error = errno) {
    return {FileStatus::failed, {static_cast<unsigned long>(error)}};
}

FileResult failed_unless(bool ok) {
    return ok ? FileResult{} : failed();
}

// Keeps the opened descriptor only when it is a regular file.
FileResult keep_if_regular(int fd, PlatformFile& file) {
    PlatformFile opened(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return failed();
    }
    if (!S_ISREG(status.st_mode)) {
        return {FileStatus::not_regular, {}};
    }
    file = std::move(opened);
    return {};
}

FileId id_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Counts what a read returned, and calls it again when a signal cut it short.
template <typename Read>
FileResult counted(Read read, std::size_t& got) {
    for (;;) {
        const ssize_t n = read();
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) {
            got = 0;
            return failed();
        }
    }
}

}  // namespace

std::string SystemError::text() const {
    return std::strerror(static_cast<int>(code));
}

void PlatformFile::close() {
    if (native_ != NONE) {
        ::close(native_);
        native_ = NONE;
    }
}

// O_NONBLOCK keeps a FIFO at the path from blocking the window; it does not change how a
// regular file is read or written.
FileResult open_for_reading(const std::filesystem::path& path, PlatformFile& file) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? FileResult{FileStatus::not_found, {ENOENT}} : failed();
    }
    return keep_if_regular(fd, file);
}

FileResult open_for_appending(const std::filesystem::path& path, Creation creation,
                              PlatformFile& file) {
    constexpr int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    switch (creation) {
        case Creation::open_existing:
            fd = ::open(path.c_str(), flags);
            break;
        case Creation::create_new:
            fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
            break;
        case Creation::open_always:
            fd = ::open(path.c_str(), flags | O_CREAT, 0600);
            break;
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return {FileStatus::not_found, {ENOENT}};
        }
        if (error == EEXIST && creation == Creation::create_new) {
            return {FileStatus::already_exists, {EEXIST}};
        }
        // A folder, as reading finds it.
        if (error == EISDIR) {
            return {FileStatus::not_regular, {}};
        }
        return failed(error);
    }
    return keep_if_regular(fd, file);
}

namespace {

// Errors that say the file system has no locks at all (some network and FUSE ones).
bool means_no_locks(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// The signal that ends a lock wait at its deadline. Its handler does nothing: the signal is
// there only to make the blocked flock return with EINTR.
int deadline_signal() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must end
        ::sigaction(SIGRTMIN + 3, &action, nullptr);
    });
    return SIGRTMIN + 3;
}

// A timer that sends deadline_signal() to this thread alone at `deadline`, and every 10 ms
// after it, in case the first one came just before the wait began.
class DeadlineTimer {
  public:
    explicit DeadlineTimer(std::chrono::steady_clock::time_point deadline) {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = deadline_signal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
            return;
        }
        armed_ = true;
        const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds.count());
        when.it_value.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        when.it_interval.tv_nsec = 10'000'000;
        ::timer_settime(timer_, 0, &when, nullptr);
    }
    ~DeadlineTimer() {
        if (armed_) {
            ::timer_delete(timer_);
        }
    }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    [[nodiscard]] bool armed() const { return armed_; }

  private:
    timer_t timer_{};
    bool armed_ = false;
};

}  // namespace

// flock, not fcntl: a POSIX record lock would be dropped as soon as the title check closes its
// own descriptor of the same file. A lock let go wakes the blocked waiters at once, where
// waiters that try again every few milliseconds lose it to whoever happens to try first.
FileResult lock_until(const PlatformFile& file, std::chrono::steady_clock::time_point deadline,
                      FileLock& lock) {
    const int fd = file.native();
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock = FileLock(fd);
        return {};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        return means_no_locks(errno) ? FileResult{FileStatus::no_locks, {ENOLCK}} : failed();
    }
    const DeadlineTimer timer(deadline);
    if (!timer.armed()) {
        return failed();
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return means_no_locks(errno) ? FileResult{FileStatus::no_locks, {ENOLCK}} : failed();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return {FileStatus::busy, {EWOULDBLOCK}};
        }
    }
    lock = FileLock(fd);
    return {};
}

void FileLock::release() {
    if (native_ != PlatformFile::NONE) {
        ::flock(native_, LOCK_UN);
        native_ = PlatformFile::NONE;
    }
}

FileResult file_id(const PlatformFile& file, FileId& id) {
    struct stat status {};
    if (::fstat(file.native(), &status) != 0) {
        return failed();
    }
    id = id_of(status);
    return {};
}

FileResult file_id_at(const std::filesystem::path& path, FileId& id) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? FileResult{FileStatus::not_found, {ENOENT}} : failed();
    }
    id = id_of(status);
    return {};
}

FileResult size_of(const PlatformFile& file, std::uint64_t& size) {
    struct stat status {};
    if (::fstat(file.native(), &status) != 0) {
        return failed();
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

FileResult read_next(const PlatformFile& file, std::span<char> buffer, std::size_t& got) {
    return counted([&] { return ::read(file.native(), buffer.data(), buffer.size()); }, got);
}

FileResult read_at(const PlatformFile& file, std::uint64_t offset, std::span<char> buffer,
                   std::size_t& got) {
    return counted(
        [&] {
            return ::pread(file.native(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        },
        got);
}

// O_APPEND makes every write go to the end of the file as one step.
FileResult append(const PlatformFile& file, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.native(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed();
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

FileResult truncate(const PlatformFile& file, std::uint64_t size) {
    return failed_unless(::ftruncate(file.native(), static_cast<off_t>(size)) == 0);
}

FileResult flush(const PlatformFile& file) {
    return failed_unless(::fsync(file.native()) == 0);
}

FileResult remove_if_same(const std::filesystem::path& path, const PlatformFile& file) {
    FileId own;
    if (const FileResult result = file_id(file, own); !result.ok()) {
        return result;
    }
    // A name no other program uses, in the same folder, so that the move is a rename.
    static std::atomic<unsigned> moves{0};
    std::filesystem::path aside = path;
    aside += ".removing-" + std::to_string(::getpid()) + "-" + std::to_string(++moves);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) {
        return errno == ENOENT ? FileResult{FileStatus::not_found, {ENOENT}} : failed();
    }
    FileId moved;
    if (file_id_at(aside, moved).ok() && moved == own) {
        return failed_unless(::unlink(aside.c_str()) == 0);
    }
    // Another file had taken the path: it goes back, unless yet another one is there by now,
    // which it then stays beside rather than replace.
    (void)::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    return {FileStatus::not_found, {ENOENT}};
}

FileResult flush_folder(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const PlatformFile opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.is_open()) {
        return failed();
    }
    // Some file systems cannot flush a folder at all; they say so with EINVAL.
    return failed_unless(::fsync(opened.native()) == 0 || errno == EINVAL);
}

}  // namespace sorvane
