// A fault report with no sound and no log, for benchmarks: their vaults do not fail, and a
// benchmark must leave no log behind.
#pragma once

#include "app/error_cue.h"
#include "app/fault_report.h"

namespace sorvane::bench {

class SilentErrorCue final : public ErrorCue {
  public:
    void sound() override {}
};

struct SilentFaults {
    SilentErrorCue cue;
    FaultReport report{{}, cue};
};

}  // namespace sorvane::bench
