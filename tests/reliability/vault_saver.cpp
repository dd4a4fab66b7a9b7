// A second Sorvane, as far as the vault file can tell: saves entries the way the Save &
// Encrypt button does, for the tests that run several of these at once on one vault.
//
//   vault_saver save VAULT PREFIX COUNT       saves titles PREFIX0 .. PREFIX<COUNT-1>
//   vault_saver save-nfs VAULT PREFIX COUNT   the same, with every lock made a POSIX lock of
//                                             the process, which it loses when it closes any
//                                             descriptor of the file: the worst a network
//                                             share makes of a lock (the Linux NFS client
//                                             makes flock such a lock of the whole file)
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
//   vault_saver fail-fsync VAULT TITLE        saves TITLE, but the flush of the file to disk
//                                             fails as a dying disk does (EIO)
//   vault_saver fail-fsync-and-swap VAULT TITLE
//                                             the same, and right before the save removes the
//                                             file it made, VAULT.incoming is renamed to
//                                             VAULT, as a sync tool may do at any moment
//   vault_saver pause-after-append VAULT TITLE
//                                             saves TITLE, but once its entry is written says
//                                             "appended" and waits for a line on standard
//                                             input before it flushes the file
//   vault_saver pause-after-append-and-retry VAULT TITLE
//                                             the same, and then pauses as
//                                             pause-in-title-check does at the next reading
//                                             of the vault: a retry's title check
//   vault_saver save-note VAULT TITLE NOTE    saves TITLE with the note NOTE
//   vault_saver load VAULT                    does what a click on Saved Titles does to the
//                                             vault: merges the conflict copies beside it,
//                                             printing "merged N", "removed PATH", "kept PATH"
//                                             and "fault TEXT", then each title on a line
//   vault_saver open VAULT TITLE              prints "note NOTE" of TITLE, or "unopened TITLE"
//
// Unless given, each note is "note of TITLE" sealed under MASTER_KEY. Every entry saved is printed
// as "saved TITLE TOKEN", a taken title as "taken TITLE", a save refused with a VaultError as
// "refused TITLE" (and the reason on standard error). Any refusal makes the exit code 2. With
// no arguments it does nothing and succeeds, so a tool that runs every test program (valgrind)
// can run it too.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "vault/conflict_copies.h"
#include "vault/sealing.h"
#include "vault/vault_error.h"
#include "vault/vault_file.h"

namespace {

enum class Hook {
    none,
    fail_fsync_after_handshake,
    show_fsyncs,
    pause_in_title_check,
    no_locks,
    posix_locks,
    pause_after_append,
    pause_after_append_and_retry,
    fail_fsync,
};
// Set by fail-fsync-and-swap: the vault's path, and the file renamed to it before a removal.
std::string swap_into;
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
    if ((hook == Hook::pause_after_append || hook == Hook::pause_after_append_and_retry) &&
        !is_folder(fd)) {
        hook = hook == Hook::pause_after_append_and_retry ? Hook::pause_in_title_check : Hook::none;
        wait_for_go("appended");
    }
    if (hook == Hook::fail_fsync && !is_folder(fd)) {
        errno = EIO;
        return -1;
    }
    if (hook == Hook::fail_fsync_after_handshake && !is_folder(fd)) {
        hook = Hook::none;
        wait_for_go("at fsync");
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// The moment before the save removes a file at the vault's path: another file takes the name.
void swap_in_before_removal(const char* path) {
    if (!swap_into.empty() && swap_into == path) {
        const std::string incoming = swap_into + ".incoming";
        swap_into.clear();
        (void)::syscall(SYS_rename, incoming.c_str(), path);
    }
}

}  // namespace

extern "C" int unlink(const char* path) {
    swap_in_before_removal(path);
    return static_cast<int>(::syscall(SYS_unlink, path));
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned int flags) {
    swap_in_before_removal(from);
    return static_cast<int>(::syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

// The save lock is a lock on bytes of the file that belongs to the open file, not the process.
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
    if (locks && hook == Hook::posix_locks) {
        command = command == F_OFD_SETLK ? F_SETLK : F_SETLKW;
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
    const bool saves_many = mode == "save" || mode == "save-nfs";
    const int arguments = saves_many || mode == "save-note" ? 5 : mode == "load" ? 3 : 4;
    if (argc != arguments) {
        std::fprintf(stderr, "vault_saver: wrong arguments\n");
        return 1;
    }
    const std::filesystem::path vault = argv[2];
    const sorvane::Fernet fernet(sorvane::generate_key(SORVANE_TEST_MASTER_KEY).view());
    bool refused = false;
    const auto save = [&](const std::string& title, const std::string& note) {
        std::string token;
        try {
            const bool saved = sorvane::append_entry_if_new(vault, title, [&] {
                                   token = fernet.encrypt(note);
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
    if (saves_many) {
        if (mode == "save-nfs") {
            hook = Hook::posix_locks;
        }
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            const std::string title = argv[3] + std::to_string(i);
            save(title, "note of " + title);
        }
    } else if (mode == "save-note") {
        save(argv[3], argv[4]);
    } else if (mode == "load") {
        const sorvane::ConflictMerge merged = sorvane::merge_conflict_copies(vault);
        std::printf("merged %zu\n", merged.entries_added);
        for (const auto& path : merged.removed) {
            std::printf("removed %s\n", sorvane::path_text(path).c_str());
        }
        for (const auto& path : merged.kept) {
            std::printf("kept %s\n", sorvane::path_text(path).c_str());
        }
        for (const std::string& fault : merged.faults) {
            std::printf("fault %s\n", fault.c_str());
        }
        std::printf("%s", sorvane::joined_titles(vault).c_str());
    } else if (mode == "open") {
        const auto token = sorvane::look_up_token(vault, argv[3]).token;
        const auto note = token ? fernet.decrypt(*token) : std::nullopt;
        if (note) {
            std::printf("note %.*s\n", static_cast<int>(note->view().size()), note->view().data());
        } else {
            std::printf("unopened %s\n", argv[3]);
        }
    } else {
        hook = mode == "show-fsyncs"                                   ? Hook::show_fsyncs
               : mode == "pause-in-title-check"                        ? Hook::pause_in_title_check
               : mode == "no-locks"                                    ? Hook::no_locks
               : mode == "fail-fsync" || mode == "fail-fsync-and-swap" ? Hook::fail_fsync
               : mode == "pause-after-append"                          ? Hook::pause_after_append
               : mode == "pause-after-append-and-retry" ? Hook::pause_after_append_and_retry
                                                        : Hook::fail_fsync_after_handshake;
        if (mode == "fail-fsync-and-swap") {
            swap_into = vault.string();
        }
        save(argv[3], std::string("note of ") + argv[3]);
    }
    return refused ? 2 : 0;
}
