#include "bench/plain_pass.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/marker_count.h"
#include "bench/streamed_count.h"
#include "vault/vault_file.h"

namespace sorvane::bench {
namespace {

// Counts the markers in [at, end) with memmem and moves `at` past the last one.
std::size_t count_markers_with_memmem(const char*& at, const char* end) {
    std::size_t markers = 0;
    while (const void* hit = ::memmem(at, static_cast<std::size_t>(end - at), ENTRY_MARKER.data(),
                                      ENTRY_MARKER.size())) {
        ++markers;
        at = static_cast<const char*>(hit) + ENTRY_MARKER.size();
    }
    return markers;
}

int open_to_read(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return fd;
}

}  // namespace

std::size_t plain_pass(const std::filesystem::path& file) {
    const int fd = open_to_read(file);
    struct stat info {};
    ::fstat(fd, &info);
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer.get() + done, size - done);
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);

    const char* at = buffer.get();
    return count_markers(at, buffer.get() + done);
}

namespace {

// The streamed pass, counting the markers of each read with `count`.
template <typename Count>
std::size_t stream_counting(const std::filesystem::path& file, Count count) {
    const int fd = open_to_read(file);
    const std::size_t markers = count_streamed(
        [fd](char* into, std::size_t size) {
            const ssize_t got = ::read(fd, into, size);
            return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
        },
        count);
    ::close(fd);
    return markers;
}

}  // namespace

std::size_t streamed_pass(const std::filesystem::path& file) {
    return stream_counting(file, count_markers);
}

std::size_t streamed_pass_sixteen_a_step(const std::filesystem::path& file) {
    return stream_counting(file, count_markers_sixteen_a_step);
}

std::size_t streamed_pass_with_memmem(const std::filesystem::path& file) {
    return stream_counting(file, count_markers_with_memmem);
}

void append_and_flush(const std::filesystem::path& file, std::size_t bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file.string());
    }
    const std::string entry(bytes, 'x');
    const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(bytes);
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !flushed) {
        throw std::runtime_error("cannot append to " + file.string());
    }
}

}  // namespace sorvane::bench
