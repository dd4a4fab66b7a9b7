// Giving the memory the program has freed back to the system.
#pragma once

namespace sorvane {

// Hands the memory freed by the vault's reading back to the system. glibc raises its mmap
// threshold each time it frees a large block, so the next reading's buffers come from the
// heap, which does not shrink by itself: without this the program's resident memory grew by
// 90 % over the first four openings of a list of a million titles, then stayed there.
void give_back_free_memory();

}  // namespace sorvane
