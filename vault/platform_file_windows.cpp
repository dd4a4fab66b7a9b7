#include <windows.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "vault/platform_file.h"

namespace sorvane {

static_assert(std::is_same_v<HANDLE, PlatformFile::Native>);

namespace {

FileResult failed(DWORD error = ::GetLastError()) {
    return {FileStatus::failed, {error}};
}

FileResult failed_unless(bool ok) {
    return ok ? FileResult{} : failed();
}

// Sorvane never keeps other programs out of the vault: readers and savers may open it, and a
// sync tool or an editor may rename or delete it, while a save holds it. (A save checks that
// the path still names the file it locked and wrote to.)
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Backup, sync and virus-scanning programs open a file without sharing for a moment, or lock a
// range of it. Such a refusal is tried again for up to a second before it counts.
class WhileHeldElsewhere {
  public:
    // After a short pause, true when `error` is such a refusal and the second is not over.
    bool try_again(DWORD error) {
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= until_) {
            return false;
        }
        ::Sleep(20);
        return true;
    }

  private:
    std::chrono::steady_clock::time_point until_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

HANDLE open_shared(const std::filesystem::path& path, DWORD access, DWORD disposition,
                   DWORD flags) {
    WhileHeldElsewhere held;
    for (;;) {
        const HANDLE handle =
            ::CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, disposition, flags, nullptr);
        const DWORD error = ::GetLastError();
        if (handle != INVALID_HANDLE_VALUE || !held.try_again(error)) {
            ::SetLastError(error);
            return handle;
        }
    }
}

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Windows locks are mandatory: a locked byte cannot be read or written through any other
// handle. The save lock therefore covers one byte far past any real file, so that readers
// never wait for it and the appends themselves never touch it. The byte before it is a
// turnstile that every save passes on its way to the save lock: only the one save holding the
// turnstile waits at the save lock, so an instance that has just let go of the save lock cannot
// take it again ahead of that one. (Wine wakes every waiter of a lock at once, and the one that
// let go, still running, would often win.)
constexpr std::uint64_t SAVE_LOCK_AT = 0x7FFFFFFFFFFFFFFEu;
constexpr std::uint64_t TURNSTILE_AT = SAVE_LOCK_AT - 1;

bool lock_byte(HANDLE handle, std::uint64_t at, DWORD flags) {
    OVERLAPPED place = at_offset(at);
    return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &place) != 0;
}

void unlock_byte(HANDLE handle, std::uint64_t at) {
    OVERLAPPED place = at_offset(at);
    ::UnlockFileEx(handle, 0, 1, 0, &place);
}

// Keeps the opened handle only when it is a file on a disk, and not a folder.
FileResult keep_if_regular(HANDLE handle, PlatformFile& file) {
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {FileStatus::not_found, {error}};
        }
        if (error == ERROR_FILE_EXISTS) {
            return {FileStatus::already_exists, {error}};
        }
        return failed(error);
    }
    PlatformFile opened(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return {FileStatus::not_regular, {}};
    }
    if (!::GetFileInformationByHandle(handle, &information)) {
        return failed();
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {FileStatus::not_regular, {}};
    }
    file = std::move(opened);
    return {};
}

// A handle that may also overwrite and truncate, for the two things an append-only handle
// cannot do: flush to disk and cut back. It is the same open file, not the path again.
PlatformFile twin_of(const PlatformFile& file, DWORD access) {
    WhileHeldElsewhere held;
    for (;;) {
        const HANDLE twin = ::ReOpenFile(file.native(), access, SHARE_ALL, 0);
        const DWORD error = ::GetLastError();
        if (twin != INVALID_HANDLE_VALUE) {
            return PlatformFile(twin);
        }
        if (!held.try_again(error)) {
            ::SetLastError(error);
            return PlatformFile();
        }
    }
}

PlatformFile writable_twin(const PlatformFile& file) {
    return twin_of(file, GENERIC_WRITE);
}

bool means_no_locks(DWORD error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

FileResult lock_failure(DWORD error) {
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return {FileStatus::busy, {error}};
    }
    // A file system or share that has no locks.
    return means_no_locks(error) ? FileResult{FileStatus::no_locks, {error}} : failed(error);
}

// One blocking wait for the lock, in a thread of its own, on a handle of its own that then
// holds the lock. Windows grants waiting lock requests as the lock is let go, and a save that
// stops waiting at its deadline cancels its request. Wine neither completes an overlapped lock
// wait nor cancels a blocked one, so a wait given up on is left to end by itself: the thread
// then lets go of the lock at once and closes its handle.
struct LockWait {
    HANDLE handle = nullptr;
    HANDLE done = nullptr;
    bool holds_turnstile = false;
    std::mutex mutex;
    bool finished = false;
    bool given_up = false;
    bool granted = false;
    DWORD error = 0;

    ~LockWait() { ::CloseHandle(done); }
};

DWORD WINAPI wait_for_lock(void* argument) {
    const std::unique_ptr<std::shared_ptr<LockWait>> owner(
        static_cast<std::shared_ptr<LockWait>*>(argument));
    LockWait& wait = **owner;
    bool granted = wait.holds_turnstile || lock_byte(wait.handle, TURNSTILE_AT, 0);
    if (granted) {
        granted = lock_byte(wait.handle, SAVE_LOCK_AT, 0);
        unlock_byte(wait.handle, TURNSTILE_AT);
    }
    const DWORD error = granted ? 0 : ::GetLastError();
    bool given_up = false;
    {
        const std::lock_guard guard(wait.mutex);
        wait.finished = true;
        wait.granted = granted;
        wait.error = error;
        given_up = wait.given_up;
    }
    if (given_up) {
        if (granted) {
            unlock_byte(wait.handle, SAVE_LOCK_AT);
        }
        ::CloseHandle(wait.handle);
    }
    ::SetEvent(wait.done);
    return 0;
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return {
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// ReadFile and WriteFile take at most a DWORD of bytes at a time.
DWORD chunk_of(std::size_t size) {
    return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
}

}  // namespace

std::string SystemError::text() const {
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

void PlatformFile::close() {
    if (native_ != NONE) {
        ::CloseHandle(native_);
        native_ = NONE;
    }
}

// Windows has no FIFOs or devices at a file path that could block the open. Backup semantics
// let a folder open too, so that it is told apart from a file that cannot be read.
FileResult open_for_reading(const std::filesystem::path& path, PlatformFile& file) {
    return keep_if_regular(
        open_shared(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS), file);
}

// Only FILE_APPEND_DATA, never FILE_WRITE_DATA: then every WriteFile goes to the end of the
// file as one step, and two instances cannot write over each other. (The C runtime's _O_APPEND
// seeks to the end and then writes, in two steps.) GENERIC_READ is there to read the file's
// last bytes.
FileResult open_for_appending(const std::filesystem::path& path, Creation creation,
                              PlatformFile& file) {
    const DWORD disposition = creation == Creation::create_new    ? CREATE_NEW
                              : creation == Creation::open_always ? OPEN_ALWAYS
                                                                  : OPEN_EXISTING;
    const FileResult result = keep_if_regular(
        open_shared(path, GENERIC_READ | FILE_APPEND_DATA, disposition, FILE_ATTRIBUTE_NORMAL),
        file);
    // A missing folder is no file to open, but no reason to make one either.
    if (result.status == FileStatus::not_found && creation == Creation::create_new) {
        return failed(result.error.code);
    }
    // A folder cannot be opened as a file at all, and is refused as access denied: it is not
    // a regular file, as reading finds it.
    if (result.status == FileStatus::failed && result.error.code == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return {FileStatus::not_regular, {}};
        }
    }
    return result;
}

// The lock is taken on a handle of its own (LockFileEx needs read or write access, and the
// wait may outlive the save).
FileResult lock_until(const PlatformFile& file, std::chrono::steady_clock::time_point deadline,
                      FileLock& lock) {
    PlatformFile twin = twin_of(file, GENERIC_READ);
    if (!twin.is_open()) {
        return failed();
    }
    const bool holds_turnstile = lock_byte(twin.native(), TURNSTILE_AT, LOCKFILE_FAIL_IMMEDIATELY);
    if (holds_turnstile && lock_byte(twin.native(), SAVE_LOCK_AT, LOCKFILE_FAIL_IMMEDIATELY)) {
        unlock_byte(twin.native(), TURNSTILE_AT);
        lock = FileLock(twin.release());
        return {};
    }
    if (const FileResult result = lock_failure(::GetLastError());
        result.status != FileStatus::busy) {
        if (holds_turnstile) {
            unlock_byte(twin.native(), TURNSTILE_AT);
        }
        return result;
    }

    auto wait = std::make_shared<LockWait>();
    wait->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (wait->done == nullptr) {
        return failed();
    }
    wait->handle = twin.native();
    wait->holds_turnstile = holds_turnstile;
    auto* for_thread = new std::shared_ptr<LockWait>(wait);
    const HANDLE thread = ::CreateThread(nullptr, 0, wait_for_lock, for_thread, 0, nullptr);
    if (thread == nullptr) {
        delete for_thread;
        return failed();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    ::WaitForSingleObject(wait->done, left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
    bool finished = false;
    {
        const std::lock_guard guard(wait->mutex);
        finished = wait->finished;
        wait->given_up = !finished;
    }
    if (!finished) {
        // The thread closes its handle once its wait ends.
        ::CancelSynchronousIo(thread);
        ::CloseHandle(thread);
        (void)twin.release();
        return {FileStatus::busy, {ERROR_LOCK_VIOLATION}};
    }
    ::CloseHandle(thread);
    if (!wait->granted) {
        return lock_failure(wait->error);
    }
    lock = FileLock(twin.release());
    return {};
}

void FileLock::release() {
    if (native_ != PlatformFile::NONE) {
        unlock_byte(native_, SAVE_LOCK_AT);
        ::CloseHandle(native_);
        native_ = PlatformFile::NONE;
    }
}

FileResult file_id(const PlatformFile& file, FileId& id) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.native(), &information)) {
        return failed();
    }
    id = id_of(information);
    return {};
}

// No access asked for, only attributes: such an open is never refused for sharing.
FileResult file_id_at(const std::filesystem::path& path, FileId& id) {
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FileResult{FileStatus::not_found, {error}}
                   : failed(error);
    }
    return file_id(PlatformFile(handle), id);
}

FileResult size_of(const PlatformFile& file, std::uint64_t& size) {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file.native(), &value)) {
        return failed();
    }
    size = static_cast<std::uint64_t>(value.QuadPart);
    return {};
}

FileResult read_next(const PlatformFile& file, std::span<char> buffer, std::size_t& got) {
    WhileHeldElsewhere held;
    for (;;) {
        DWORD n = 0;
        if (::ReadFile(file.native(), buffer.data(), chunk_of(buffer.size()), &n, nullptr)) {
            got = n;
            return {};
        }
        if (const DWORD error = ::GetLastError(); !held.try_again(error)) {
            got = 0;
            return failed(error);
        }
    }
}

// The handle is put at `offset` and read from there, rather than given the offset in an
// OVERLAPPED: on Windows the two are the same request, but under Wine 8 a ReadFile with an
// offset costs about 50 us more than one at the handle's position (a read of 1 MiB from the
// cache about 90 us instead of 40 us, so a save's pass over a vault of 217 MB took 11 ms
// longer than a reading's).
FileResult read_at(const PlatformFile& file, std::uint64_t offset, std::span<char> buffer,
                   std::size_t& got) {
    WhileHeldElsewhere held;
    for (;;) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD n = 0;
        if (::SetFilePointerEx(file.native(), at, nullptr, FILE_BEGIN) &&
            ::ReadFile(file.native(), buffer.data(), chunk_of(buffer.size()), &n, nullptr)) {
            got = n;
            return {};
        }
        got = 0;
        const DWORD error = ::GetLastError();
        // Reading at or past the end is no error, only nothing.
        if (error == ERROR_HANDLE_EOF) {
            return {};
        }
        if (!held.try_again(error)) {
            return failed(error);
        }
    }
}

FileResult append(const PlatformFile& file, std::string_view bytes, std::size_t& written) {
    WhileHeldElsewhere held;
    written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        if (!::WriteFile(file.native(), bytes.data() + written, chunk_of(bytes.size() - written),
                         &n, nullptr)) {
            if (const DWORD error = ::GetLastError(); !held.try_again(error)) {
                return failed(error);
            }
        }
        written += n;
    }
    return {};
}

FileResult truncate(const PlatformFile& file, std::uint64_t size) {
    const PlatformFile twin = writable_twin(file);
    if (!twin.is_open()) {
        return failed();
    }
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return failed_unless(
        ::SetFileInformationByHandle(twin.native(), FileEndOfFileInfo, &end, sizeof end) != 0);
}

FileResult flush(const PlatformFile& file) {
    const PlatformFile twin = writable_twin(file);
    if (!twin.is_open()) {
        return failed();
    }
    return failed_unless(::FlushFileBuffers(twin.native()) != 0);
}

// Through a handle of the file itself, so that only that file can go, whatever is at the path
// by then. The name goes at once where the file system can (POSIX semantics, Windows 10 and
// later), else when the last handle of the file closes.
FileResult remove_if_same(const std::filesystem::path&, const PlatformFile& file) {
    const PlatformFile twin = twin_of(file, DELETE);
    if (!twin.is_open()) {
        return failed();
    }
    // FILE_DISPOSITION_INFO_EX with FILE_DISPOSITION_FLAG_DELETE and ..._POSIX_SEMANTICS, from
    // Windows 10 1607 on: the headers show them only to programs built for that version alone,
    // and older systems refuse the call.
    constexpr auto disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    DWORD at_once = 0x1 | 0x2;
    if (::SetFileInformationByHandle(twin.native(), disposition_info_ex, &at_once,
                                     sizeof at_once) != 0) {
        return {};
    }
    FILE_DISPOSITION_INFO on_close{TRUE};
    return failed_unless(::SetFileInformationByHandle(twin.native(), FileDispositionInfo, &on_close,
                                                      sizeof on_close) != 0);
}

// NTFS keeps a new name in its journal with the file; there is no folder to flush.
FileResult flush_folder(const std::filesystem::path&) {
    return {};
}

}  // namespace sorvane
