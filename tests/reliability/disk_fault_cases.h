// The ways a save is made to fail, as cases for the tests: running out of room part-way
// through its entry, by a file-size limit (works anywhere) or on a full 64 KiB tmpfs (needs
// root), and another instance that holds the vault for longer than a save waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/reliability/disk_faults.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "vault/platform_file.h"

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

// Another instance of Sorvane holds the vault for its own save and does not let go: a save
// waits for it a few seconds, then fails.
class HeldByAnotherSaveFault final : public DiskFault {
  public:
    explicit HeldByAnotherSaveFault(const std::filesystem::path& folder)
        : vault_(folder / "secretfile.txt") {}
    ~HeldByAnotherSaveFault() override { make_room(); }
    std::filesystem::path vault() const override { return vault_; }
    std::string why_unavailable() const override { return {}; }
    // Holds the save lock the way another save does, on a handle of its own.
    void break_disk() override {
        if (!open_for_appending(vault_, Creation::open_existing, holder_).ok() ||
            !lock_until(holder_, std::chrono::steady_clock::now(), lock_).ok()) {
            throw std::runtime_error("cannot lock the test vault");
        }
    }
    void make_room() override {
        lock_ = FileLock();
        holder_ = PlatformFile();
    }

  private:
    std::filesystem::path vault_;
    PlatformFile holder_;
    FileLock lock_;  // let go before holder_ closes
};

struct DiskFaultCase {
    const char* name;
    std::function<std::unique_ptr<DiskFault>(const std::filesystem::path& folder)> make;
};

// A test on the fault of its case, staged in a temporary folder; skipped where this machine
// cannot stage it.
class DiskFaultTest : public ::testing::TestWithParam<DiskFaultCase> {
  protected:
    void SetUp() override {
        fault = GetParam().make(dir.path());
        if (fault->vault().empty()) {
            GTEST_SKIP() << fault->why_unavailable();
        }
    }

    TempDir dir;
    std::unique_ptr<DiskFault> fault;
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
        {"held_by_another_save",
         [](const std::filesystem::path& folder) {
             return std::make_unique<HeldByAnotherSaveFault>(folder);
         }},
    };
    return cases;
}

}  // namespace sorvane::testing
