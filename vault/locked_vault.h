// The vault file as the file system holds it: read whole, or opened, locked against every
// other Sorvane that saves to it, and appended to without leaving part of a failed entry
// behind. The platform's part is in platform_file.h; the rules here are the same everywhere.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vault/platform_file.h"

namespace sorvane {

// The file's bytes, as they are; nullopt when there is no file. Throws VaultError when it
// cannot be read or is not a regular file. It never blocks on what is at the path.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// The vault file opened for appending and locked against every other Sorvane that saves to
// it (an advisory lock: reading never waits for it), until this object is destroyed.
class LockedVault {
  public:
    // Opens `file`, creating it (owner-only where the platform has modes) when missing, and
    // waits up to `wait` for the lock. Throws VaultError when the file cannot be opened or is
    // not a regular file, or the lock is not had in time.
    LockedVault(const std::filesystem::path& file, std::chrono::milliseconds wait);
    ~LockedVault();
    LockedVault(const LockedVault&) = delete;
    LockedVault& operator=(const LockedVault&) = delete;

    // Appends `bytes` and flushes them to disk. A last character that an interrupted write
    // left incomplete is cut off first, so that the file stays UTF-8. On any failure the bytes
    // this call wrote are cut off again and VaultError is thrown; nothing else is touched.
    void append_whole(std::string_view bytes);

  private:
    std::filesystem::path path_;
    PlatformFile file_;
    bool locked_ = false;
};

}  // namespace sorvane
