// A second Sorvane, as far as the vault file can tell: saves entries the way the Save &
// Encrypt button does, for the tests that run several of these at once on one vault.
//
//   vault_saver save VAULT PREFIX COUNT       saves titles PREFIX0 .. PREFIX<COUNT-1>
//   vault_saver fail-at-fsync VAULT TITLE     saves TITLE, but at the flush of the file to
//                                             disk says "at fsync", waits for a line on
//                                             standard input, then fails as a dying disk does
//                                             (EIO)
//   vault_saver show-fsyncs VAULT TITLE       saves TITLE and names every file and folder it
//                                             flushed to disk
//   vault_saver pause-in-title-check VAULT TITLE
//                                             saves TITLE, but once it has the lock and has
//                                             opened the vault to check the titles, says
//                                             "checking titles" and waits for a line on
//                                             standard input
//   vault_saver no-locks VAULT TITLE          saves TITLE as on a file system without locks
//
// Each note is "note of TITLE" sealed under MASTER_KEY. Every entry saved is printed as
// "saved TITLE TOKEN", a taken title as "taken TITLE", a save refused with a VaultError as
// "refused TITLE" (and the reason on standard error). Any refusal makes the exit code 2. With
// no arguments it does nothing and succeeds, so a tool that runs every test program (valgrind)
// can run it too.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "vault/sealing.h"
#include "vault/vault_file.h"

namespace {

enum class Hook { none, fail_fsync_after_handshake, show_fsyncs, pause_in_title_check, no_locks };
Hook hook = Hook::none;
bool locked = false;

void wait_for_go(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
}

bool is_folder(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// The first read of the vault once the lock is had is the title check's.
void pause_if_checking_titles(int fd) {
    if (hook == Hook::pause_in_title_check && locked && fd != STDIN_FILENO) {
        hook = Hook::none;
        wait_for_go("checking titles");
    }
}

}  // namespace

// Every flush, lock and read the vault code asks for comes through here: this program's own
// definitions win over the C library's when the linker resolves the vault library's calls.
extern "C" int fsync(int fd) {
    if (hook == Hook::show_fsyncs) {
        struct stat status {};
        ::fstat(fd, &status);
        std::printf("fsync %s %ju:%ju\n", is_folder(fd) ? "folder" : "file",
                    static_cast<std::uintmax_t>(status.st_dev),
                    static_cast<std::uintmax_t>(status.st_ino));
    }
    if (hook == Hook::fail_fsync_after_handshake && !is_folder(fd)) {
        hook = Hook::none;
        wait_for_go("at fsync");
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int flock(int fd, int operation) {
    if (hook == Hook::no_locks) {
        errno = ENOLCK;
        return -1;
    }
    const int result = static_cast<int>(::syscall(SYS_flock, fd, operation));
    if (result == 0 && (operation & LOCK_EX) != 0) {
        locked = true;
    }
    return result;
}

// The save lock is a lock on bytes of the file, by fcntl.
extern "C" int fcntl(int fd, int command, ...) {
    std::va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const bool locks = command == F_OFD_SETLK || command == F_OFD_SETLKW;
    if (locks && hook == Hook::no_locks) {
        errno = ENOLCK;
        return -1;
    }
    const int result = static_cast<int>(::syscall(SYS_fcntl, fd, command, argument));
    if (result == 0 && locks && static_cast<struct flock*>(argument)->l_type == F_WRLCK) {
        locked = true;
    }
    return result;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    pause_if_checking_titles(fd);
    return ::syscall(SYS_read, fd, buffer, size);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    pause_if_checking_titles(fd);
    return ::syscall(SYS_pread64, fd, buffer, size, offset);
}

int main(int argc, char* argv[]) {
    if (argc < 2) {
        return 0;
    }
    const std::string mode = argv[1];
    if (argc != (mode == "save" ? 5 : 4)) {
        std::fprintf(stderr, "vault_saver: wrong arguments\n");
        return 1;
    }
    const std::filesystem::path vault = argv[2];
    const sorvane::Fernet fernet(sorvane::generate_key(SORVANE_TEST_MASTER_KEY).view());
    bool refused = false;
    const auto save = [&](const std::string& title) {
        std::string token;
        try {
            const bool saved = sorvane::append_entry_if_new(vault, title, [&] {
                                   token = fernet.encrypt("note of " + title);
                                   return token;
                               }) == sorvane::SaveOutcome::saved;
            std::printf(saved ? "saved %s %s\n" : "taken %s\n", title.c_str(), token.c_str());
        } catch (const sorvane::VaultError& error) {
            std::fprintf(stderr, "vault_saver: %s\n", error.what());
            std::printf("refused %s\n", title.c_str());
            refused = true;
        }
        std::fflush(stdout);
    };
    if (mode == "save") {
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            save(argv[3] + std::to_string(i));
        }
    } else {
        hook = mode == "show-fsyncs"            ? Hook::show_fsyncs
               : mode == "pause-in-title-check" ? Hook::pause_in_title_check
               : mode == "no-locks"             ? Hook::no_locks
                                                : Hook::fail_fsync_after_handshake;
        save(argv[3]);
    }
    return refused ? 2 : 0;
}
