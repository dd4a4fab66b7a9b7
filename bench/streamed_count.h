// The streamed floors' loop, shared by both platforms (plain_pass.cpp, plain_pass_windows.cpp):
// the file read through one buffer of 1 MiB, allocated and touched once so that no call pays
// for fresh pages, and the markers of each read counted, with the last bytes of a read carried
// to the next in case they start a marker that it completes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "vault/vault_format.h"

namespace sorvane::bench {

// `read(into, size)` puts up to `size` bytes at `into` and says how many, 0 at the end;
// `count(at, end)` counts the markers in [at, end) and moves `at` past the last one.
template <typename Read, typename Count>
std::size_t count_streamed(Read&& read, Count count) {
    constexpr std::size_t read_size = std::size_t{1} << 20;
    constexpr std::size_t kept = ENTRY_MARKER.size() - 1;
    static const std::unique_ptr<char[]> buffer(new char[kept + read_size]());
    std::size_t markers = 0;
    std::size_t carried = 0;  // the last bytes of the read before, which may start a marker
    for (;;) {
        const std::size_t got = read(buffer.get() + carried, read_size);
        if (got == 0) {
            break;
        }
        const std::size_t size = carried + got;
        const char* at = buffer.get();
        markers += count(at, buffer.get() + size);
        // What may start a marker that the next read completes: never a byte of one counted.
        carried = std::min(kept, static_cast<std::size_t>(buffer.get() + size - at));
        std::memmove(buffer.get(), buffer.get() + size - carried, carried);
    }
    return markers;
}

}  // namespace sorvane::bench
