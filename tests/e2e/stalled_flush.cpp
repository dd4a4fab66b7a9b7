// Loaded with LD_PRELOAD into the real program: a flush of the file named by STALLED_FLUSH_FILE
// never returns, as on a hung network share or a stalled FUSE mount, or, with
// STALLED_FLUSH_SECONDS, returns only after that many seconds. Before it stalls, it makes the
// file named by STALLED_FLUSH_MARK, so that a test knows the flush has begun. Every other flush
// goes on to the C library's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool is_stalled_file(int fd) {
    const char* name = std::getenv("STALLED_FLUSH_FILE");
    struct stat stalled {};
    struct stat flushed {};
    return name != nullptr && ::stat(name, &stalled) == 0 && ::fstat(fd, &flushed) == 0 &&
           stalled.st_dev == flushed.st_dev && stalled.st_ino == flushed.st_ino;
}

void stall() {
    if (const char* mark = std::getenv("STALLED_FLUSH_MARK"); mark != nullptr) {
        const int made = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (made >= 0) {
            ::close(made);
        }
    }
    if (const char* seconds = std::getenv("STALLED_FLUSH_SECONDS"); seconds != nullptr) {
        for (unsigned left = static_cast<unsigned>(std::atoi(seconds)); left > 0;) {
            left = ::sleep(left);
        }
        return;
    }
    for (;;) {
        ::pause();
    }
}

template <typename Flush>
Flush next_flush(const char* name) {
    return reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    if (is_stalled_file(fd)) {
        stall();
    }
    static const auto real = next_flush<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    if (is_stalled_file(fd)) {
        stall();
    }
    static const auto real = next_flush<int (*)(int)>("fdatasync");
    return real(fd);
}
