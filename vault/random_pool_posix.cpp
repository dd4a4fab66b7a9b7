#include <pthread.h>

#include <atomic>

#include "vault/random_pool.h"

namespace sorvane {
namespace {

std::atomic<unsigned> generation{0};

}  // namespace

unsigned fork_generation() {
    // Counted in the child by the fork itself, before any code of the child runs.
    static const bool watched = [] {
        ::pthread_atfork(nullptr, nullptr, [] { ++generation; });
        return true;
    }();
    (void)watched;
    return generation.load();
}

}  // namespace sorvane
