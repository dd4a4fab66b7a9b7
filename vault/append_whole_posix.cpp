#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "vault/append_whole.h"
#include "vault/vault_error.h"

namespace sorvane {
namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const char* what, int error) {
    throw VaultError("cannot " + std::string(what) + " " + path_text(file) + ": " +
                     std::strerror(error));
}

}  // namespace

void append_whole(const std::filesystem::path& file, std::string_view bytes) {
    // O_NONBLOCK keeps a FIFO at the path from blocking the window; it does not change how
    // a regular file is written.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        fail(file, "open", errno);
    }
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        fail(file, "inspect", error);
    }
    if (!S_ISREG(before.st_mode)) {
        ::close(fd);
        throw VaultError(path_text(file) + " is not a regular file");
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0) {
        // Leave no half entry behind: it would block its title and never open.
        [[maybe_unused]] const int ignored = ::ftruncate(fd, before.st_size);
        ::close(fd);
        fail(file, "write", error);
    }
    if (::close(fd) != 0) {
        fail(file, "close", errno);
    }
}

}  // namespace sorvane
