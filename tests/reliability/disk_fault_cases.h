// The two ways a save is made to run out of room part-way through its entry, as cases for
// the tests: a file-size limit (works anywhere), and a full 64 KiB tmpfs (needs root).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/disk_faults.h"

namespace sorvane::testing {

class DiskFault {
  public:
    virtual ~DiskFault() = default;
    // Where the vault lives; empty when this machine cannot stage the fault.
    virtual std::filesystem::path vault() const = 0;
    virtual std::string why_unavailable() const = 0;
    // Leaves the vault as it is but room for only part of one more entry, or none.
    virtual void break_disk() = 0;
    virtual void make_room() = 0;
};

// No file may grow more than 40 bytes past the vault's size: the entry's first bytes go in,
// the rest fails with EFBIG.
class FileSizeFault final : public DiskFault {
  public:
    explicit FileSizeFault(const std::filesystem::path& folder)
        : vault_(folder / "secretfile.txt") {}
    std::filesystem::path vault() const override { return vault_; }
    std::string why_unavailable() const override { return {}; }
    void break_disk() override { limit_.emplace(std::filesystem::file_size(vault_) + 40); }
    void make_room() override { limit_.reset(); }

  private:
    std::filesystem::path vault_;
    std::optional<FileSizeLimit> limit_;
};

// The vault on a tiny tmpfs that a filler file then fills: what is left is the slack in the
// vault's last page, less than one entry with a long note, then ENOSPC.
class FullTmpfsFault final : public DiskFault {
  public:
    explicit FullTmpfsFault(const std::filesystem::path& folder) : disk_(folder / "disk") {}
    std::filesystem::path vault() const override {
        return disk_.mounted() ? disk_.folder() / "secretfile.txt" : std::filesystem::path();
    }
    std::string why_unavailable() const override {
        return disk_.mounted() ? "" : "mounting a tmpfs needs root and a kernel that allows it";
    }
    void break_disk() override { disk_.fill(disk_.folder() / "filler"); }
    void make_room() override { std::filesystem::remove(disk_.folder() / "filler"); }

  private:
    SmallTmpfs disk_;
};

struct DiskFaultCase {
    const char* name;
    std::function<std::unique_ptr<DiskFault>(const std::filesystem::path& folder)> make;
};

inline const std::vector<DiskFaultCase>& disk_fault_cases() {
    static const std::vector<DiskFaultCase> cases = {
        {"file_size_limit",
         [](const std::filesystem::path& folder) {
             return std::make_unique<FileSizeFault>(folder);
         }},
        {"full_tmpfs",
         [](const std::filesystem::path& folder) {
             return std::make_unique<FullTmpfsFault>(folder);
         }},
    };
    return cases;
}

inline void PrintTo(const DiskFaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

}  // namespace sorvane::testing
