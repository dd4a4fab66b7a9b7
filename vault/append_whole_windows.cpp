#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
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
    // Binary mode: the caller has already written the line ends Windows expects.
    const int fd =
        ::_wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        fail(file, "open", errno);
    }
    struct _stat64 before {};
    if (::_fstat64(fd, &before) != 0) {
        const int error = errno;
        ::_close(fd);
        fail(file, "inspect", error);
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    int error = 0;
    while (left > 0) {
        const unsigned chunk = left > INT_MAX ? INT_MAX : static_cast<unsigned>(left);
        const int written = ::_write(fd, data, chunk);
        if (written < 0) {
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (error == 0 && ::_commit(fd) != 0) {
        error = errno;
    }
    if (error != 0) {
        // Leave no half entry behind: it would block its title and never open.
        ::_chsize_s(fd, before.st_size);
        ::_close(fd);
        fail(file, "write", error);
    }
    if (::_close(fd) != 0) {
        fail(file, "close", errno);
    }
}

}  // namespace sorvane
