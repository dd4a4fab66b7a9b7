// POSIX only: points HOME at a temporary folder (and drops the XDG variables that would
// override it) for one test, and puts everything back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace sorvane::testing {

class TemporaryHome : public ::testing::Test {
  protected:
    TemporaryHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        set_home(temp.path());
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
    }
    ~TemporaryHome() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    void set_home(const std::filesystem::path& home) {
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
    }

    TempDir temp;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace sorvane::testing
