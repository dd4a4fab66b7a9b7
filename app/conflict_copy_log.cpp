#include "app/conflict_copy_log.h"

#include <exception>

#include "app/fault_report.h"
#include "vault/conflict_copies.h"
#include "vault/vault_error.h"

namespace sorvane {

void ConflictCopyLog::tell(const ConflictMerge& merged) noexcept {
    for (const std::string& fault : merged.faults) {
        tell_once("Conflict copy not merged", fault, Kind::fault);
    }
    for (const auto& kept : merged.kept) {
        // Nothing failed: the copy is merged, and only left for the user to remove.
        tell_once("Conflict copy merged and kept",
                  path_text(kept) +
                      ": its name may be one a person gave it, so it is left for you to remove",
                  Kind::notice);
    }
}

void ConflictCopyLog::tell_once(const char* what, const std::string& reason, Kind kind) noexcept {
    try {
        if (!told_.insert(std::string(what) + reason).second) {
            return;
        }
    } catch (const std::exception&) {
        // Out of memory: it is told again rather than not at all.
    }
    if (kind == Kind::fault) {
        faults_.report(what, reason);
    } else {
        faults_.note(what, reason);
    }
}

}  // namespace sorvane
