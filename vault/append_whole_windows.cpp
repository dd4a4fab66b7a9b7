#include <windows.h>

#include <string>
#include <thread>

#include "vault/append_whole.h"
#include "vault/text_rules.h"
#include "vault/vault_error.h"

namespace sorvane {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const char* what, DWORD error) {
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    throw VaultError("cannot " + std::string(what) + " " + path_text(file) + ": " +
                     (reason.empty() ? "error " + std::to_string(error) : reason));
}

// Only FILE_APPEND_DATA, never FILE_WRITE_DATA: then every WriteFile goes to the end of the
// file as one step, and two instances cannot write over each other. (The C runtime's
// _O_APPEND seeks to the end and then writes, in two steps.) GENERIC_READ is there because
// LockFileEx needs it or GENERIC_WRITE, and to read the file's last bytes.
constexpr DWORD APPEND_ACCESS = GENERIC_READ | FILE_APPEND_DATA;
// Readers and other savers may open the file meanwhile; nobody may delete or rename it while a
// save holds it, so the file locked is the one at the path until the lock is let go.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Windows locks are mandatory: a locked byte cannot be read or written through any other
// handle. The lock therefore covers one byte far past any real file, so that readers never
// wait for it and the appends themselves never touch it.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFu;

OVERLAPPED lock_place() {
    OVERLAPPED place{};
    place.Offset = LOCK_OFFSET_LOW;
    place.OffsetHigh = LOCK_OFFSET_HIGH;
    return place;
}

HANDLE open_or_create(const std::filesystem::path& file) {
    for (;;) {
        HANDLE handle = ::CreateFileW(file.c_str(), APPEND_ACCESS, SHARE_ALL, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            return handle;
        }
        handle = ::CreateFileW(file.c_str(), APPEND_ACCESS, SHARE_ALL, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
        // Another instance created it in between: open the one it made.
    }
}

std::uint64_t size_of(const std::filesystem::path& file, HANDLE handle) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
        fail(file, "inspect", ::GetLastError());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// A handle that may also overwrite and truncate, for the two things an append-only handle
// cannot do: flush to disk and cut back. It is the same open file, not the path again.
class WritableHandle {
  public:
    WritableHandle(const std::filesystem::path& file, HANDLE append_handle)
        : handle_(::ReOpenFile(append_handle, GENERIC_WRITE, SHARE_ALL, 0)) {
        if (handle_ == INVALID_HANDLE_VALUE) {
            fail(file, "write", ::GetLastError());
        }
    }
    ~WritableHandle() { ::CloseHandle(handle_); }
    WritableHandle(const WritableHandle&) = delete;
    WritableHandle& operator=(const WritableHandle&) = delete;

    bool cut_to(std::uint64_t size) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return ::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) != 0;
    }
    bool flush() { return ::FlushFileBuffers(handle_) != 0; }

  private:
    HANDLE handle_;
};

}  // namespace

LockedVault::LockedVault(const std::filesystem::path& file, std::chrono::milliseconds wait)
    : file_(file), handle_(0) {
    const HANDLE handle = open_or_create(file);
    if (handle == INVALID_HANDLE_VALUE) {
        fail(file, "open", ::GetLastError());
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        throw VaultError(path_text(file) + " is not a regular file");
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    OVERLAPPED place = lock_place();
    while (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &place)) {
        const DWORD error = ::GetLastError();
        // A file system or share that has no locks still takes the save, unlocked, as before
        // there were locks.
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
            break;
        }
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            ::CloseHandle(handle);
            fail(file, "lock", error);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::CloseHandle(handle);
            throw VaultError(path_text(file) +
                             " is still being saved to by another instance of Sorvane");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        place = lock_place();
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

LockedVault::~LockedVault() {
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED place = lock_place();
    ::UnlockFileEx(handle, 0, 1, 0, &place);
    ::CloseHandle(handle);
}

void LockedVault::append_whole(std::string_view bytes) {
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    std::uint64_t start = size_of(file_, handle);

    // A process killed part-way through its write can leave half a character at the end;
    // the entry after it would turn those bytes into invalid text in the middle of the file.
    char tail[3];
    const std::uint64_t tail_start = start < 3 ? 0 : start - 3;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(tail_start);
    at.OffsetHigh = static_cast<DWORD>(tail_start >> 32);
    DWORD got = 0;
    if (start > 0 && !::ReadFile(handle, tail, static_cast<DWORD>(start - tail_start), &got, &at)) {
        fail(file_, "read", ::GetLastError());
    }
    if (const std::size_t torn = torn_utf8_tail(std::string_view(tail, got)); torn > 0) {
        if (!WritableHandle(file_, handle).cut_to(start - torn)) {
            fail(file_, "write", ::GetLastError());
        }
        start -= torn;
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    DWORD error = 0;
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(handle, data, chunk, &written, nullptr)) {
            error = ::GetLastError();
            break;
        }
        data += written;
        left -= written;
    }
    std::uint64_t ours = bytes.size() - left;
    if (error == 0) {
        try {
            if (!WritableHandle(file_, handle).flush()) {
                error = ::GetLastError();
            }
        } catch (const VaultError&) {
            error = ERROR_ACCESS_DENIED;
        }
    }
    if (error != 0) {
        // Leave no half entry behind: it would block its title and never open. Only what this
        // call wrote is cut: if the file grew by anything else (a writer that ignores the
        // lock), it is left as it is.
        try {
            if (size_of(file_, handle) == start + ours) {
                WritableHandle(file_, handle).cut_to(start);
            }
        } catch (const VaultError&) {
        }
        fail(file_, "write", error);
    }
}

}  // namespace sorvane
