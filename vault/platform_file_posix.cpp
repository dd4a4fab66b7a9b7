#include <fcntl.h>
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
#include <optional>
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

FileResult lock_failure(int error) {
    if (error == EAGAIN || error == EACCES) {
        return {FileStatus::busy, {EWOULDBLOCK}};
    }
    return means_no_locks(error) ? FileResult{FileStatus::no_locks, {ENOLCK}} : failed(error);
}

// The signal that ends a lock wait at its deadline. Its handler does nothing: the signal is
// there only to make the blocked fcntl return with EINTR.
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

// The save lock is a lock on one byte far past any real file, the byte the Windows build locks
// too. Before it lies a line of doors, one byte each, that every save passes one by one on its
// way to the save lock, taking the next before it lets go of the one it holds: then each door
// has at most one save waiting for it, the one right behind, and no save can pass another.
// Linux grants a lock that is let go to whoever asks first: a save that has just let go of the
// save lock and comes back for its next one would take it again ahead of the waiting ones. And
// of several saves waiting for one lock Linux wakes one, which wakes the next as it takes the
// lock, and so on, so that a save arriving meanwhile slips in among them: behind a single door,
// as on Windows, saves in a crowd of twelve still waited for up to 45 saves of others. More
// saves than doors wait at the first door, as at a single lock.
//
// These are open file description locks (F_OFD_SETLKW): like flock they belong to the open
// file the save holds, so no other descriptor of the vault that this process opens or closes
// can let go of them. A network file system makes them locks at its server, as it makes flock
// a lock of the whole file there (NFS), so instances on different machines keep each other
// out, and older instances that lock with flock overlap these bytes there. On a local disk
// flock and these locks do not meet: an older instance saving at the very same moment is not
// kept out. Taking flock as well would not help: where flock is itself a lock of the whole
// file, the save's flock would wait for the save's own byte locks.
constexpr off_t SAVE_LOCK_AT = 0x7FFFFFFFFFFFFFFE;
constexpr int DOORS = 16;
constexpr off_t FIRST_DOOR_AT = SAVE_LOCK_AT - DOORS;

enum class Wait { no, yes };

// 0 when the byte at `at` is locked (or let go, for F_UNLCK), else errno.
int lock_byte(int fd, off_t at, short type, Wait wait) {
    struct flock byte {};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = at;
    byte.l_len = 1;
    return ::fcntl(fd, wait == Wait::yes ? F_OFD_SETLKW : F_OFD_SETLK, &byte) == 0 ? 0 : errno;
}

void unlock_byte(int fd, off_t at) {
    (void)lock_byte(fd, at, F_UNLCK, Wait::no);
}

// Locks the byte at `at`, at once when it is free, else blocked until it is let go or the
// deadline comes. The timer that ends the wait is armed for the first wait of a save.
FileResult take_byte(int fd, off_t at, std::chrono::steady_clock::time_point deadline,
                     std::optional<DeadlineTimer>& timer) {
    const int error = lock_byte(fd, at, F_WRLCK, Wait::no);
    if (error == 0) {
        return {};
    }
    if (const FileResult refused = lock_failure(error); refused.status != FileStatus::busy) {
        return refused;
    }
    if (!timer) {
        timer.emplace(deadline);
        if (!timer->armed()) {
            return failed();
        }
    }
    for (;;) {
        const int waited = lock_byte(fd, at, F_WRLCK, Wait::yes);
        if (waited == 0) {
            return {};
        }
        if (waited != EINTR) {
            return lock_failure(waited);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return {FileStatus::busy, {EWOULDBLOCK}};
        }
    }
}

}  // namespace

FileResult lock_until(const PlatformFile& file, std::chrono::steady_clock::time_point deadline,
                      FileLock& lock) {
    const int fd = file.native();
    std::optional<DeadlineTimer> timer;
    for (off_t at = FIRST_DOOR_AT;; ++at) {
        const FileResult result = take_byte(fd, at, deadline, timer);
        if (at != FIRST_DOOR_AT) {
            unlock_byte(fd, at - 1);
        }
        if (!result.ok()) {
            return result;
        }
        if (at == SAVE_LOCK_AT) {
            lock = FileLock(fd);
            return {};
        }
    }
}

void FileLock::release() {
    if (native_ != PlatformFile::NONE) {
        unlock_byte(native_, SAVE_LOCK_AT);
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
