// The fault log's file, opened so that whatever else stands at its path is never written: a
// symbolic link there is not followed, a FIFO or a device is not waited on, and only a regular
// file is appended to. The file and the folders made for it are the user's alone (on Windows
// the per-user folder's own rights apply).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sorvane {

class LogFile {
  public:
    LogFile() = default;
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens the regular file at `path` for appending, making it when missing; false, and
    // closed, when what is there is not a regular file or cannot be opened. Never blocks, and
    // never follows a link at `path` itself.
    bool open(const std::filesystem::path& path);
    [[nodiscard]] bool is_open() const { return native_ != CLOSED; }
    // The file's size now; 0 when it cannot be told.
    [[nodiscard]] std::uintmax_t size() const;
    // Appends `text` at the end.
    bool append(std::string_view text);
    // Empties the file, so that it starts anew.
    bool empty_out();
    void close();

  private:
    static constexpr std::intptr_t CLOSED = -1;
    // The file descriptor, or the Windows handle.
    std::intptr_t native_ = CLOSED;
};

// Makes `folder` and its missing parents, each private to the user, and makes `folder` itself
// private when it is already there and the user's own. False when it is no folder afterwards.
bool make_private_folder(const std::filesystem::path& folder);

}  // namespace sorvane
