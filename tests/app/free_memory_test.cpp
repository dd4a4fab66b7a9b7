// Memory freed by a reading goes back to the system when the window says so: the heap does not
// shrink by itself once something still in use lies above what was freed.
#include "app/free_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <vector>

namespace sorvane {
namespace {

#ifdef __linux__
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

TEST(FreeMemoryTest, GivesBackTheHeapThatAReadingFreed) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in its own quarantine";
#endif
    // 64 MiB in blocks small enough to come from the heap, then one block kept above them.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 64 * 64; ++i) {
        blocks.emplace_back(new char[16 * 1024]);
        std::fill_n(blocks.back().get(), 16 * 1024, 'x');
    }
    const std::unique_ptr<char[]> kept(new char[64]);
    const double with_blocks = resident_mib();
    blocks.clear();
    give_back_free_memory();
    EXPECT_LT(resident_mib(), with_blocks - 48) << "the freed 64 MiB stayed resident";
}
#endif

}  // namespace
}  // namespace sorvane
