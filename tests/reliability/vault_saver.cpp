// A second Sorvane, as far as the vault file can tell: saves entries the way the Save &
// Encrypt button does, for the tests that run several of these at once on one vault.
//
//   vault_saver save VAULT PREFIX COUNT    saves titles PREFIX0 .. PREFIX<COUNT-1>
//   vault_saver fail-at-fsync VAULT TITLE  saves TITLE, but at the flush to disk says
//                                          "at fsync", waits for a line on standard input,
//                                          then fails as a dying disk does (EIO)
//   vault_saver show-fsyncs VAULT TITLE    saves TITLE and names every file and folder it
//                                          flushed to disk
//
// Each note is "note of TITLE" sealed under MASTER_KEY. Every entry saved is printed as
// "saved TITLE TOKEN", a taken title as "taken TITLE". A VaultError ends the program with
// exit code 2. With no arguments it does nothing and succeeds, so a tool that runs every test
// program (valgrind) can run it too.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "vault/sealing.h"
#include "vault/vault_file.h"

namespace {

enum class FsyncMode { pass, fail_after_handshake, show };
FsyncMode fsync_mode = FsyncMode::pass;

}  // namespace

// Every flush the vault code asks for comes through here: this program's own definition wins
// over the C library's when the linker resolves the vault library's calls.
extern "C" int fsync(int fd) {
    if (fsync_mode == FsyncMode::show) {
        struct stat status {};
        ::fstat(fd, &status);
        std::printf("fsync %s %ju:%ju\n", S_ISDIR(status.st_mode) ? "folder" : "file",
                    static_cast<std::uintmax_t>(status.st_dev),
                    static_cast<std::uintmax_t>(status.st_ino));
    }
    if (fsync_mode == FsyncMode::fail_after_handshake) {
        fsync_mode = FsyncMode::pass;
        std::printf("at fsync\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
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
    const auto save = [&](const std::string& title) {
        std::string token;
        const bool saved = sorvane::append_entry_if_new(vault, title, [&] {
                               token = fernet.encrypt("note of " + title);
                               return token;
                           }) == sorvane::SaveOutcome::saved;
        std::printf(saved ? "saved %s %s\n" : "taken %s\n", title.c_str(), token.c_str());
        std::fflush(stdout);
    };
    try {
        if (mode == "save") {
            const int count = std::atoi(argv[4]);
            for (int i = 0; i < count; ++i) {
                save(argv[3] + std::to_string(i));
            }
        } else {
            fsync_mode = mode == "show-fsyncs" ? FsyncMode::show : FsyncMode::fail_after_handshake;
            save(argv[3]);
        }
    } catch (const sorvane::VaultError& error) {
        std::fprintf(stderr, "vault_saver: %s\n", error.what());
        return 2;
    }
    return 0;
}
