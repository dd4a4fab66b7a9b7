// A limit on the size of the files this process writes, for tests of appends that fail
// part-way as on a full disk. POSIX only.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace sorvane::testing {

// Lets no file grow past `bytes` while it lives: a write that crosses the limit is cut short
// and the next one fails with EFBIG, as on a full disk. SIGXFSZ is ignored meanwhile, or it
// would end the test.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

}  // namespace sorvane::testing
