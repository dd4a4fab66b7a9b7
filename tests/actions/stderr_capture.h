// Catches what is written to standard error (file descriptor 2) while it lives, up to a pipe's
// buffer (64 KiB here), which is plenty for a line or two. A pipe, not a file, so a file size
// limit set by a test does not cut the capture short.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace sorvane::testing {

class StderrCapture {
  public:
    StderrCapture() {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("no pipe for standard error");
        }
        std::cerr.flush();
        std::fflush(stderr);
        read_end_ = fds[0];
        saved_ = ::dup(2);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        ::fcntl(read_end_, F_SETFL, O_NONBLOCK);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts standard error back and returns everything written to it meanwhile.
    std::string finish() {
        if (saved_ >= 0) {
            std::cerr.flush();
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(read_end_, buffer, sizeof buffer)) > 0) {
                text_.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(read_end_);
        }
        return text_;
    }

  private:
    int read_end_ = -1;
    int saved_ = -1;
    std::string text_;
};

}  // namespace sorvane::testing
