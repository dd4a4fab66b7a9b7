// The few things the vault asks of the operating system's files, one small set per platform
// (platform_file_posix.cpp, platform_file_windows.cpp). They decide nothing: the rules built on
// them (how long to wait for the lock, what to do with a torn tail, when a failed append is
// taken back) are written once, in locked_vault.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane {

// The platform's text line end, as every text file Sorvane writes ends its lines: Windows'
// own tools write and read CR LF, everything else LF.
#ifdef _WIN32
inline constexpr std::string_view TEXT_LINE_END = "\r\n";
#else
inline constexpr std::string_view TEXT_LINE_END = "\n";
#endif

// Why a call failed, as the platform says it: errno on POSIX, GetLastError() on Windows.
struct SystemError {
    unsigned long code = 0;
    // The platform's own words for `code`.
    [[nodiscard]] std::string text() const;
};

// How a file operation ended. Every kind but `failed` is one the vault reacts to on its own.
enum class FileStatus {
    ok,
    not_found,       // nothing at the path
    already_exists,  // a file was there when a new one was to be made
    not_regular,     // a folder, a FIFO or a device at the path
    busy,            // the lock is held by another handle
    no_locks,        // the file system has no locks at all
    failed,          // anything else; `error` says why
};

struct [[nodiscard]] FileResult {
    FileStatus status = FileStatus::ok;
    SystemError error;

    [[nodiscard]] bool ok() const { return status == FileStatus::ok; }
};

// An open file that closes itself: a descriptor on POSIX, a HANDLE on Windows.
class PlatformFile {
  public:
#ifdef _WIN32
    using Native = void*;  // HANDLE
    static constexpr Native NONE = nullptr;
#else
    using Native = int;
    static constexpr Native NONE = -1;
#endif

    PlatformFile() = default;
    explicit PlatformFile(Native native) : native_(native) {}
    ~PlatformFile() {
        close();
    }
    PlatformFile(PlatformFile&& other) noexcept : native_(std::exchange(other.native_, NONE)) {}
    PlatformFile& operator=(PlatformFile&& other) noexcept {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, NONE);
        }
        return *this;
    }
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;

    [[nodiscard]] bool is_open() const {
        return native_ != NONE;
    }
    [[nodiscard]] Native native() const {
        return native_;
    }

    // Gives up the handle without closing it.
    [[nodiscard]] Native release() {
        return std::exchange(native_, NONE);
    }

  private:
    void close();

    Native native_ = NONE;
};

// The save lock on an open file, let go when destroyed; it must not outlive that file.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept
        : native_(std::exchange(other.native_, PlatformFile::NONE)) {}
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            native_ = std::exchange(other.native_, PlatformFile::NONE);
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    [[nodiscard]] bool held() const { return native_ != PlatformFile::NONE; }

  private:
    friend FileResult lock_until(const PlatformFile&, std::chrono::steady_clock::time_point,
                                 FileLock&);
    explicit FileLock(PlatformFile::Native native) : native_(native) {}
    void release();

    // What holds the lock: the file's own descriptor on POSIX, a handle of its own on Windows.
    PlatformFile::Native native_ = PlatformFile::NONE;
};

// Which file a handle or a path names, to tell whether the path still names the file open.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

// Opens `path` for reading. It never blocks, whatever is at the path (a FIFO, a device), and it
// opens only a regular file: anything else is `not_regular`. A file that another program
// holds without sharing for a moment (a backup, a virus scanner) is waited for up to a second.
FileResult open_for_reading(const std::filesystem::path& path, PlatformFile& file);

enum class Creation {
    open_existing,  // `not_found` when there is no file
    create_new,     // `already_exists` when there is one
    // Opens what is there or makes it, following a symbolic link to a file not yet made; only
    // `not_found` when the folder the file belongs in is not there.
    open_always,
};

// Opens `path` for appending: every append goes to the end of the file as one step. A file it
// makes is private to its owner where the platform has modes. Only a regular file opens, and a
// file held without sharing is waited for as open_for_reading does.
FileResult open_for_appending(const std::filesystem::path& path, Creation creation,
                              PlatformFile& file);

// Waits for the exclusive save lock on `file` until `deadline`, blocked in the system's own
// lock wait, so that waiters are served about in turn as the lock is let go: `busy` when it is
// still held elsewhere at the deadline. The lock is advisory for readers: reading never waits
// for it.
FileResult lock_until(const PlatformFile& file, std::chrono::steady_clock::time_point deadline,
                      FileLock& lock);

FileResult file_id(const PlatformFile& file, FileId& id);
FileResult file_id_at(const std::filesystem::path& path, FileId& id);

FileResult size_of(const PlatformFile& file, std::uint64_t& size);

// Reads the next bytes into `buffer`, up to its size; `got` is 0 at the end of the file.
FileResult read_next(const PlatformFile& file, std::span<char> buffer, std::size_t& got);
// Reads up to `buffer.size()` bytes at `offset`. The file's position may move (on Windows it
// does): a handle read this way is read by one thread at a time, and not with read_next.
FileResult read_at(const PlatformFile& file, std::uint64_t offset, std::span<char> buffer,
                   std::size_t& got);

// Appends all of `bytes` at the end of the file; `written` says how many went in, also when it
// fails part-way.
FileResult append(const PlatformFile& file, std::string_view bytes, std::size_t& written);
FileResult truncate(const PlatformFile& file, std::uint64_t size);
// Flushes the file's data to the disk.
FileResult flush(const PlatformFile& file);
// Removes the file at `path` if it is the file `file` has open, and nothing else, even when
// another file is renamed to `path` at the same moment: `not_found` when `path` names no file
// or another one. On POSIX the file is first moved aside under a name of its own and removed
// only once that is seen to be `file` (anything else is moved back); on Windows it is removed
// through a handle of its own.
FileResult remove_if_same(const std::filesystem::path& path, const PlatformFile& file);
// Flushes the folder that holds `path`, so that a new name in it lasts a power cut.
FileResult flush_folder(const std::filesystem::path& path);

}  // namespace sorvane
