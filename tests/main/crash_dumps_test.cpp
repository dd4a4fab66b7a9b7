// Start-up keeps the process's memory out of core files. Checked in a child process, so that
// this test program stays as it was.
#include "main/crash_dumps.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace sorvane::testing {
namespace {

TEST(CrashDumps, TheProcessWritesNoCoreFile) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        keep_secrets_out_of_crash_dumps();
        rlimit core{};
        int failures = 0;
        if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) {
            failures |= 1;
        }
#ifdef __linux__
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
            failures |= 2;
        }
#endif
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the core file limit is not 0";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the process is still dumpable";
}

}  // namespace
}  // namespace sorvane::testing
