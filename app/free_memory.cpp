#include "app/free_memory.h"

// Any header of the C library defines __GLIBC__ where it is glibc's: without one before the
// test below, the test is always false and nothing is given back.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sorvane {

void give_back_free_memory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace sorvane
