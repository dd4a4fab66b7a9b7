#include "main/single_instance_marker.h"

namespace sorvane {

// Packages here are replaced by the system's package manager, which does not look.
void mark_program_running() {}

}  // namespace sorvane
