// Counts the error sounds instead of playing them, so a test can see a failed action gave its
// cue exactly once.
#pragma once

#include "app/error_cue.h"

namespace sorvane::testing {

class CountingErrorCue final : public ErrorCue {
  public:
    void sound() override { ++sounded; }
    int sounded = 0;
};

}  // namespace sorvane::testing
