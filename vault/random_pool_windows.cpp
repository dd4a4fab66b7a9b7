#include "vault/random_pool.h"

namespace sorvane {

// Windows makes new processes only from programs, never as copies of a running one.
unsigned fork_generation() {
    return 0;
}

}  // namespace sorvane
