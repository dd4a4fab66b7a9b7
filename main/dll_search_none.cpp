#include "main/dll_search.h"

namespace sorvane {

// ld.so searches neither the current folder nor PATH.
void load_dlls_only_from_trusted_folders() {}

}  // namespace sorvane
