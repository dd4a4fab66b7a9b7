#include "bench/plain_pass.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vault/vault_file.h"

namespace sorvane::bench {

std::size_t plain_pass(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + file.string());
    }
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

    std::size_t markers = 0;
    const char* at = buffer.get();
    const char* const end = buffer.get() + done;
    while (const void* hit = ::memmem(at, static_cast<std::size_t>(end - at), ENTRY_MARKER.data(),
                                      ENTRY_MARKER.size())) {
        ++markers;
        at = static_cast<const char*>(hit) + ENTRY_MARKER.size();
    }
    return markers;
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
