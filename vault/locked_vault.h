// The vault file as the file system holds it: opened for one reading, or opened, locked
// against every other Sorvane that saves to it, and appended to without leaving part of a
// failed entry behind. The platform's part is in platform_file.h; the rules here are the same
// everywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vault/platform_file.h"
#include "vault/vault_reader.h"

namespace sorvane {

// The vault file open for one reading from its start: its entries as a reader walks them,
// and its size when it was opened, which is where the reading stops (a file that grows
// meanwhile is not followed). The file closes when this goes.
struct VaultReading {
    VaultReader reader;
    std::uint64_t size = 0;
};

// Opens `file` for one reading; nullopt when there is no file. Throws VaultError when it
// cannot be opened or is not a regular file, and the reader throws VaultError when a read
// fails. It never blocks on what is at the path.
[[nodiscard]] std::optional<VaultReading> open_vault_reading(const std::filesystem::path& file);

// The vault file opened for appending and locked against every other Sorvane that saves to
// it (an advisory lock: reading never waits for it), until this object is destroyed.
class LockedVault {
  public:
    // Opens `file`, creating it (owner-only where the platform has modes) when missing, and
    // waits up to `wait` for the lock. A symbolic link to a file not yet there is followed, and
    // the file made where it leads. Throws VaultError when the file cannot be opened or is not
    // a regular file, the lock is not had in time, or what is at the path keeps changing.
    LockedVault(const std::filesystem::path& file, std::chrono::milliseconds wait);
    ~LockedVault();
    LockedVault(const LockedVault&) = delete;
    LockedVault& operator=(const LockedVault&) = delete;

    // A reading of the locked file through the handle that holds the lock, from its start to
    // its size when the lock was had plus what this object has appended since: a file that
    // another writer makes grow is not followed. No other handle of the file is opened, so
    // the lock stays held on a network share too, where closing any handle of a file lets go
    // of the process's lock on it. The reader must not outlive this object.
    [[nodiscard]] VaultReader reader() const;

    // Appends `bytes` and flushes them to disk. A last character that an interrupted write
    // left incomplete is cut off first, so that the file stays UTF-8, but only under a lock
    // actually had, when the file has not grown but by this object's own appends, and when
    // its size stays the same for a few hundred milliseconds; else VaultError, nothing
    // written.
    // On any failure the bytes this call wrote are cut off again and VaultError is thrown;
    // nothing else is touched. Returns false when the path no longer names the file written to
    // (another file was renamed over it): the bytes are then not in the vault at the path.
    [[nodiscard]] bool append_whole(std::string_view bytes);

    // Flushes what is in the locked file to disk, and says whether the path still names it:
    // false when another file was renamed over the path since the lock was had, so that what
    // the file holds is no longer in the vault at the path. Throws VaultError when the flush
    // fails.
    [[nodiscard]] bool flush_and_still_at_path();

  private:
    [[nodiscard]] bool size_stays(std::uint64_t size) const;
    void take_back(std::uint64_t start, std::size_t written);

    std::filesystem::path path_;
    PlatformFile file_;
    FileLock lock_;  // let go before file_ is closed
    // Where the open made the file (the path, or where a link at the path leads), or empty.
    std::filesystem::path made_at_;
    // The file's size when the lock was had, plus what this object appended since.
    std::uint64_t known_size_ = 0;
};

}  // namespace sorvane
