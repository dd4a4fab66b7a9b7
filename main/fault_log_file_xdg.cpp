#include <cstdlib>

#include "main/locations.h"

namespace sorvane {
namespace fs = std::filesystem;

std::filesystem::path get_fault_log_file() {
    // The XDG base directory rules: a state folder that is not absolute is to be ignored.
    fs::path state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME");
        xdg != nullptr && fs::path(xdg).is_absolute()) {
        state = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        state = fs::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return state / "sorvane" / "sorvane.log";
}

}  // namespace sorvane
