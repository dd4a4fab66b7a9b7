// A fresh folder for each test, removed afterwards, with the vault file's place in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = std::make_unique<TempDir>(); }
    void TearDown() override { folder_.reset(); }

    const std::filesystem::path& folder() const { return folder_->path(); }
    std::filesystem::path vault() const { return folder() / "secretfile.txt"; }

  private:
    std::unique_ptr<TempDir> folder_;
};

}  // namespace sorvane::testing
