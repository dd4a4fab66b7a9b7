// Collects what is written to std::cerr while it lives, so a test can check that a failed
// action left exactly one line there, and what that line says.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace sorvane::testing {

class CapturedStderr {
  public:
    CapturedStderr() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CapturedStderr() { std::cerr.rdbuf(previous_); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string text() const { return captured_.str(); }

    // Forgets what was written so far.
    void clear() { captured_.str({}); }

  private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

}  // namespace sorvane::testing
