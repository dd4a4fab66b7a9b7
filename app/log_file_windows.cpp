#include <windows.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "app/log_file.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

HANDLE handle_of(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

}  // namespace

bool LogFile::open(const fs::path& path) {
    close();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not what it points to, and is then
    // refused below; a folder cannot be opened at all without FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(handle);
        return false;
    }
    native_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

std::uintmax_t LogFile::size() const {
    LARGE_INTEGER size{};
    if (!is_open() || !::GetFileSizeEx(handle_of(native_), &size)) {
        return 0;
    }
    return static_cast<std::uintmax_t>(size.QuadPart);
}

bool LogFile::append(std::string_view text) {
    while (is_open() && !text.empty()) {
        // Both offsets all ones: each write goes to the file's end as it is then.
        OVERLAPPED at_the_end{};
        at_the_end.Offset = 0xFFFFFFFF;
        at_the_end.OffsetHigh = 0xFFFFFFFF;
        const DWORD chunk = static_cast<DWORD>(
            std::min<std::size_t>(text.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(handle_of(native_), text.data(), chunk, &written, &at_the_end) ||
            written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return is_open();
}

bool LogFile::empty_out() {
    FILE_END_OF_FILE_INFO end{};
    return is_open() && ::SetFileInformationByHandle(handle_of(native_), FileEndOfFileInfo, &end,
                                                     sizeof end) != 0;
}

void LogFile::close() {
    if (is_open()) {
        ::CloseHandle(handle_of(native_));
        native_ = CLOSED;
    }
}

bool make_private_folder(const fs::path& folder) {
    // The per-user folder's rights pass on to what is made in it.
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

}  // namespace sorvane
