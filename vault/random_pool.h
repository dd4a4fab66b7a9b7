// The IVs' random bytes, drawn from the system's generator a kilobyte at a time.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace sorvane {

// Each draw from the system's generator costs about a microsecond whatever its size (a third
// of sealing a short note, and the part that varied most from run to run, as the generator
// checks for a fork with a system call), while an IV is no secret once used, as the token
// carries it. Bytes are wiped as they are handed out. A child process made by fork() starts
// with an empty pool, so parent and child never share an IV. One pool a thread.
class RandomPool {
  public:
    RandomPool() = default;
    ~RandomPool();
    RandomPool(const RandomPool&) = delete;
    RandomPool& operator=(const RandomPool&) = delete;

    // Fills `out` with secure random bytes; throws std::runtime_error when there are none.
    void take(std::span<unsigned char> out);

  private:
    std::array<unsigned char, 1024> bytes_{};
    std::size_t used_ = bytes_.size();
    unsigned generation_ = 0;
};

// How many times this process has been forked off as a child so far: 0 in the first process,
// and more in each child made by fork(), so that a pool can tell it is in a new process.
// Always 0 where the platform has no fork (random_pool_posix.cpp, random_pool_windows.cpp).
unsigned fork_generation();

}  // namespace sorvane
