// The platform's part of appending to the vault: the file held against other savers, and an
// append that leaves no part of a failed entry behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace sorvane {

// The vault file opened for appending and locked against every other Sorvane that saves to it
// (an advisory lock: reading never waits for it), until this object is destroyed.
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
    std::filesystem::path file_;
    std::intptr_t handle_;
};

}  // namespace sorvane
