#include <windows.h>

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

// Readers and other savers may open the file meanwhile; nobody may delete or rename it while
// Sorvane holds it, so the file locked is the one at the path until the lock is let go.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Windows locks are mandatory: a locked byte cannot be read or written through any other
// handle. The lock therefore covers one byte far past any real file, so that readers never
// wait for it and the appends themselves never touch it.
OVERLAPPED lock_place() {
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return place;
}

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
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
PlatformFile writable_twin(const PlatformFile& file) {
    const HANDLE twin = ::ReOpenFile(file.native(), GENERIC_WRITE, SHARE_ALL, 0);
    return PlatformFile(twin == INVALID_HANDLE_VALUE ? PlatformFile::NONE : twin);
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
    return keep_if_regular(::CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                           file);
}

// Only FILE_APPEND_DATA, never FILE_WRITE_DATA: then every WriteFile goes to the end of the
// file as one step, and two instances cannot write over each other. (The C runtime's _O_APPEND
// seeks to the end and then writes, in two steps.) GENERIC_READ is there because LockFileEx
// needs it or GENERIC_WRITE, and to read the file's last bytes.
FileResult open_for_appending(const std::filesystem::path& path, Creation creation,
                              PlatformFile& file) {
    const DWORD disposition = creation == Creation::create_new ? CREATE_NEW : OPEN_EXISTING;
    const FileResult result =
        keep_if_regular(::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, SHARE_ALL,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
                        file);
    // A missing folder is no file to open, but no reason to make one either.
    if (result.status == FileStatus::not_found && creation == Creation::create_new) {
        return failed(result.error.code);
    }
    return result;
}

FileResult try_lock(const PlatformFile& file) {
    OVERLAPPED place = lock_place();
    if (::LockFileEx(file.native(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &place)) {
        return {};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return {FileStatus::busy, {error}};
    }
    // A file system or share that has no locks.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
        return {FileStatus::no_locks, {error}};
    }
    return failed(error);
}

void unlock(const PlatformFile& file) {
    OVERLAPPED place = lock_place();
    ::UnlockFileEx(file.native(), 0, 1, 0, &place);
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
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL | FILE_SHARE_DELETE, nullptr,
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
    DWORD n = 0;
    const bool ok = ::ReadFile(file.native(), buffer.data(), chunk_of(buffer.size()), &n, nullptr);
    got = n;
    return failed_unless(ok);
}

FileResult read_at(const PlatformFile& file, std::uint64_t offset, std::span<char> buffer,
                   std::size_t& got) {
    OVERLAPPED at = at_offset(offset);
    DWORD n = 0;
    if (!::ReadFile(file.native(), buffer.data(), chunk_of(buffer.size()), &n, &at)) {
        got = 0;
        const DWORD error = ::GetLastError();
        // Reading at or past the end is no error, only nothing.
        return error == ERROR_HANDLE_EOF ? FileResult{} : failed(error);
    }
    got = n;
    return {};
}

FileResult append(const PlatformFile& file, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        DWORD n = 0;
        if (!::WriteFile(file.native(), bytes.data() + written, chunk_of(bytes.size() - written),
                         &n, nullptr)) {
            return failed();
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

// NTFS keeps a new name in its journal with the file; there is no folder to flush.
FileResult flush_folder(const std::filesystem::path&) {
    return {};
}

}  // namespace sorvane
