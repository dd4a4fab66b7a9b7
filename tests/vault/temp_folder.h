// A fresh folder for each test, removed afterwards, with the vault file's place in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace sorvane_test {

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = std::make_unique<sorvane::testing::TempDir>(); }
    void TearDown() override { folder_.reset(); }

    const std::filesystem::path& folder() const { return folder_->path(); }
    std::filesystem::path vault() const { return folder() / "secretfile.txt"; }

  private:
    std::unique_ptr<sorvane::testing::TempDir> folder_;
};

using sorvane::testing::read_bytes;
using sorvane::testing::write_bytes;

}  // namespace sorvane_test
