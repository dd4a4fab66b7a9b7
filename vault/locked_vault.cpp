#include "vault/locked_vault.h"

#include <algorithm>
#include <memory>
#include <span>
#include <thread>

#include "vault/text_rules.h"
#include "vault/vault_error.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& file, const char* what, const FileResult& result) {
    throw VaultError("cannot " + std::string(what) + " " + path_text(file) + ": " +
                     result.error.text());
}

[[noreturn]] void fail_not_regular(const fs::path& file) {
    throw VaultError(path_text(file) + " is not a regular file");
}

// Opens the vault, creating it when missing; `created` says whether this call made it.
PlatformFile open_or_create(const fs::path& path, bool& created) {
    for (;;) {
        PlatformFile file;
        FileResult result = open_for_appending(path, Creation::open_existing, file);
        created = false;
        if (result.status == FileStatus::not_found) {
            result = open_for_appending(path, Creation::create_new, file);
            created = result.ok();
            // Another instance created it in between: open the one it made.
            if (result.status == FileStatus::already_exists) {
                continue;
            }
        }
        if (result.status == FileStatus::not_regular) {
            fail_not_regular(path);
        }
        if (!result.ok()) {
            fail(path, "open", result);
        }
        return file;
    }
}

bool still_at_path(const PlatformFile& file, const fs::path& path) {
    FileId opened;
    FileId now;
    return file_id(file, opened).ok() && file_id_at(path, now).ok() && opened == now;
}

}  // namespace

std::optional<VaultReading> open_vault_reading(const fs::path& path) {
    auto file = std::make_shared<PlatformFile>();
    FileResult result = open_for_reading(path, *file);
    if (result.status == FileStatus::not_found) {
        return std::nullopt;
    }
    if (result.status == FileStatus::not_regular) {
        fail_not_regular(path);
    }
    if (!result.ok()) {
        fail(path, "open", result);
    }
    std::uint64_t size = 0;
    if (result = size_of(*file, size); !result.ok()) {
        fail(path, "inspect", result);
    }
    auto left = std::make_shared<std::uint64_t>(size);
    ReadSome read = [file, left, path](char* into, std::size_t want) -> std::size_t {
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *left));
        std::size_t got = 0;
        if (want == 0) {
            return 0;
        }
        if (const FileResult read_result = read_next(*file, std::span(into, want), got);
            !read_result.ok()) {
            fail(path, "read", read_result);
        }
        *left = got == 0 ? 0 : *left - got;
        return got;
    };
    return VaultReading{VaultReader(std::move(read), path_text(path)), size};
}

LockedVault::LockedVault(const fs::path& path, std::chrono::milliseconds wait) : path_(path) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool created = false;
        PlatformFile file = open_or_create(path, created);
        bool locked = false;
        for (;;) {
            const FileResult result = try_lock(file);
            if (result.ok()) {
                locked = true;
                break;
            }
            // A file system that has no locks at all still takes the save, unlocked, as
            // before there were locks.
            if (result.status == FileStatus::no_locks) {
                break;
            }
            if (result.status != FileStatus::busy) {
                fail(path, "lock", result);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                throw VaultError(path_text(path) +
                                 " is still being saved to by another instance of Sorvane");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The lock counts only if the path still names the file locked: it may have been
        // replaced while this instance waited.
        if (!still_at_path(file, path)) {
            continue;
        }
        if (created) {
            if (const FileResult result = flush_folder(path); !result.ok()) {
                fail(path, "flush the folder of", result);
            }
        }
        file_ = std::move(file);
        locked_ = locked;
        return;
    }
}

LockedVault::~LockedVault() {
    // Closing the file lets go of the lock as well; Windows asks for it to be let go first.
    if (locked_) {
        unlock(file_);
    }
}

void LockedVault::append_whole(std::string_view bytes) {
    std::uint64_t start = 0;
    if (const FileResult result = size_of(file_, start); !result.ok()) {
        fail(path_, "inspect", result);
    }

    // A process killed part-way through its write can leave half a character at the end;
    // the entry after it would turn those bytes into invalid text in the middle of the file.
    char tail[3];
    const std::uint64_t tail_start = start < 3 ? 0 : start - 3;
    std::size_t got = 0;
    if (const FileResult result =
            read_at(file_, tail_start, std::span(tail, start - tail_start), got);
        !result.ok()) {
        fail(path_, "read", result);
    }
    if (const std::size_t torn = torn_utf8_tail(std::string_view(tail, got)); torn > 0) {
        if (const FileResult result = truncate(file_, start - torn); !result.ok()) {
            fail(path_, "write", result);
        }
        start -= torn;
    }

    std::size_t written = 0;
    FileResult result = append(file_, bytes, written);
    if (result.ok()) {
        result = flush(file_);
    }
    if (!result.ok()) {
        // Leave no half entry behind: it would block its title and never open. Only what this
        // call wrote is cut: if the file grew by anything else (a writer that ignores the
        // lock), it is left as it is.
        std::uint64_t size = 0;
        if (size_of(file_, size).ok() && size == start + written) {
            (void)truncate(file_, start);
        }
        fail(path_, "write", result);
    }
}

}  // namespace sorvane
