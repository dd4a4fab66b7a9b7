// The reader's pass over every read: the bytes are checked as UTF-8 and the entry markers among
// them found in the same sweep, so that each byte of a large vault is looked at once.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace sorvane {

// Appends to `markers`, in order, the offset of every entry marker that lies wholly in
// data[from, to).
void record_markers(const char* data, std::size_t from, std::size_t to,
                    std::vector<std::size_t>& markers);

// Checks data[begin, end) as UTF-8 and records its markers as record_markers does; returns the
// first byte that starts no well-formed UTF-8 sequence, if there is one (what `markers` then
// holds is of no use). `begin` starts a character, and every sequence that starts before `end`
// must end by it.
std::optional<std::size_t> sweep_utf8_and_markers(const char* data, std::size_t begin,
                                                  std::size_t end,
                                                  std::vector<std::size_t>& markers);

}  // namespace sorvane
