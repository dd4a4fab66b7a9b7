// What a merge of the sync tools' conflict copies leaves in the fault log: each failure and
// each copy kept, once while the program runs, since every Saved Titles click and every save
// merges again and would otherwise say the same again.
#pragma once

#include <set>
#include <string>

namespace sorvane {

class FaultReport;
struct ConflictMerge;

class ConflictCopyLog {
  public:
    explicit ConflictCopyLog(FaultReport& faults) : faults_(faults) {}

    // Never throws: it runs inside Qt's event handlers.
    void tell(const ConflictMerge& merged) noexcept;

  private:
    // A fault sounds the error cue as every fault does; a notice is only logged.
    enum class Kind { fault, notice };
    void tell_once(const char* what, const std::string& reason, Kind kind) noexcept;

    FaultReport& faults_;
    std::set<std::string> told_;
};

}  // namespace sorvane
