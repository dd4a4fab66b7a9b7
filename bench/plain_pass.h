// The floors for every operation on the vault. Two passes over the file's bytes, each counting
// the entry markers (bench/marker_count.h): the plain pass reads the whole file into a fresh
// buffer of its size (what a reader that holds the file pays: page faults and zeroing for every
// byte), the streamed pass reads it through one buffer of 1 MiB reused from call to call (what
// a reader that streams the file can come near: the kernel's copy and one search). And the
// append to a file, flushed.
#pragma once

#include <cstddef>
#include <filesystem>

namespace sorvane::bench {

// Number of entry markers in the file, read whole into a fresh buffer.
std::size_t plain_pass(const std::filesystem::path& file);

// The same count, the file read through one reused buffer of 1 MiB.
std::size_t streamed_pass(const std::filesystem::path& file);

// The streamed pass counting sixteen offsets a step, with three of the marker's bytes tested,
// as the floors counted before they counted as the reader's sweep does: a softer limit, given
// beside the streamed pass.
std::size_t streamed_pass_sixteen_a_step(const std::filesystem::path& file);

#ifndef _WIN32
// The streamed pass with the markers found by the C library's memmem instead, as the floor was
// first measured: slower than the count above, so a softer limit, given beside it.
std::size_t streamed_pass_with_memmem(const std::filesystem::path& file);
#endif

// The floor for a save's write: `bytes` bytes appended to `file` (created when missing) and
// flushed to disk with fsync, as a save flushes its entry.
void append_and_flush(const std::filesystem::path& file, std::size_t bytes);

}  // namespace sorvane::bench
