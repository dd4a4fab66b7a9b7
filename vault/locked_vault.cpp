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

// How long a torn last character must stay as it is before a save cuts it off, and how often
// the size is looked at meanwhile.
constexpr std::chrono::milliseconds TORN_TAIL_SETTLE{300};
constexpr std::chrono::milliseconds TORN_TAIL_LOOK{10};

// How often a save opens the vault again before it gives up, when the file at the path keeps
// being replaced under it while it waits for the lock.
constexpr int OPEN_TRIES = 8;

struct OpenedVault {
    PlatformFile file;
    // Where this call made the file: the path itself, or where the symbolic link at the path
    // leads. Empty when the file was there already.
    fs::path made_at;
};

// Where the symbolic link at `path` leads, or empty when it is no link.
fs::path link_target(const fs::path& path) {
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error) {
        return {};
    }
    return target.is_absolute() ? target : path.parent_path() / target;
}

// Opens the vault, creating it when missing.
OpenedVault open_or_create(const fs::path& path) {
    OpenedVault vault;
    FileResult result = open_for_appending(path, Creation::open_existing, vault.file);
    if (result.status == FileStatus::not_found) {
        result = open_for_appending(path, Creation::create_new, vault.file);
        if (result.ok()) {
            vault.made_at = path;
        }
        // Something is at the path that does not open: the path is a symbolic link to a file
        // not yet there, or another instance made the file in between. A link's file is made
        // where it leads; anything else is opened as it now is, made if need be. Only a link
        // into a folder that is gone fails here.
        if (result.status == FileStatus::already_exists) {
            const fs::path target = link_target(path);
            result = target.empty() ? FileResult{FileStatus::already_exists, {}}
                                    : open_for_appending(target, Creation::create_new, vault.file);
            if (result.ok()) {
                vault.made_at = target;
                (void)flush_folder(target);
            } else if (result.status == FileStatus::already_exists) {
                result = open_for_appending(path, Creation::open_always, vault.file);
            }
        }
    }
    if (result.status == FileStatus::not_regular) {
        fail_not_regular(path);
    }
    if (!result.ok()) {
        fail(path, "open", result);
    }
    return vault;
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
    for (int tries = 0; tries < OPEN_TRIES; ++tries) {
        OpenedVault opened = open_or_create(path);
        FileLock lock;
        const FileResult result = lock_until(opened.file, deadline, lock);
        if (result.status == FileStatus::busy) {
            throw VaultError(path_text(path) +
                             " is still being saved to by another instance of Sorvane");
        }
        // A file system that has no locks at all still takes the save, unlocked, as before
        // there were locks.
        if (!result.ok() && result.status != FileStatus::no_locks) {
            fail(path, "lock", result);
        }
        // The lock counts only if the path still names the file locked: it may have been
        // replaced while this instance waited.
        if (!still_at_path(opened.file, path)) {
            continue;
        }
        if (opened.made_at == path) {
            if (const FileResult flushed = flush_folder(path); !flushed.ok()) {
                fail(path, "flush the folder of", flushed);
            }
        }
        if (const FileResult sized = size_of(opened.file, known_size_); !sized.ok()) {
            fail(path, "inspect", sized);
        }
        file_ = std::move(opened.file);
        lock_ = std::move(lock);
        made_at_ = std::move(opened.made_at);
        return;
    }
    throw VaultError(path_text(path) + " kept changing while it was opened for saving");
}

LockedVault::~LockedVault() = default;

VaultReader LockedVault::reader() const {
    // Read at offsets, not from the handle's position: every append goes to the end anyway.
    ReadSome read = [this, offset = std::uint64_t{0}](char* into,
                                                      std::size_t want) mutable -> std::size_t {
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, known_size_ - offset));
        if (want == 0) {
            return 0;
        }
        std::size_t got = 0;
        if (const FileResult result = read_at(file_, offset, std::span(into, want), got);
            !result.ok()) {
            fail(path_, "read", result);
        }
        // A file cut shorter meanwhile ends the reading where it now ends.
        offset = got == 0 ? known_size_ : offset + got;
        return got;
    };
    return VaultReader(std::move(read), path_text(path_));
}

bool LockedVault::append_whole(std::string_view bytes) {
    std::uint64_t start = 0;
    if (const FileResult result = size_of(file_, start); !result.ok()) {
        fail(path_, "inspect", result);
    }

    // A process killed part-way through its write can leave half a character at the end;
    // the entry after it would turn those bytes into invalid text in the middle of the file.
    // That is cut off only when no other writer can be in the middle of its own write there:
    // under a lock actually had, with nothing added since it was had, and with the file's
    // size still the same after a while (a program that does not take the lock may be in the
    // middle of one long write, and the size grows as it goes). Otherwise the save ends as a
    // failed write would.
    char tail[3];
    const std::uint64_t tail_start = start < 3 ? 0 : start - 3;
    std::size_t got = 0;
    if (const FileResult result =
            read_at(file_, tail_start, std::span(tail, start - tail_start), got);
        !result.ok()) {
        fail(path_, "read", result);
    }
    if (const std::size_t torn = torn_utf8_tail(std::string_view(tail, got)); torn > 0) {
        if (!lock_.held() || start != known_size_ || !size_stays(start)) {
            throw VaultError("cannot write " + path_text(path_) +
                             ": it ends inside a character that another writer may still be "
                             "writing");
        }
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
        take_back(start, written);
        fail(path_, "write", result);
    }
    known_size_ = start + bytes.size();
    // A program that renamed another file over the path meanwhile (a safe-save, a sync tool)
    // has left this entry in a file the vault no longer is.
    return still_at_path(file_, path_);
}

bool LockedVault::flush_and_still_at_path() {
    if (const FileResult result = flush(file_); !result.ok()) {
        fail(path_, "write", result);
    }
    return still_at_path(file_, path_);
}

// Whether the file keeps `size` over TORN_TAIL_SETTLE, looked at every TORN_TAIL_LOOK: only a
// vault left torn by a crash waits this long, and a writer still at work shows itself by the
// size it adds. The last look is right before the cut.
bool LockedVault::size_stays(std::uint64_t size) const {
    const auto until = std::chrono::steady_clock::now() + TORN_TAIL_SETTLE;
    for (;;) {
        std::uint64_t now_size = 0;
        if (!size_of(file_, now_size).ok() || now_size != size) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return true;
        }
        std::this_thread::sleep_for(TORN_TAIL_LOOK);
    }
}

// Leaves no half entry behind: it would block its title and never open. Only what this save
// wrote is cut: if the file grew by anything else (a writer that ignores the lock), it is left
// as it is. A file this save made and left empty goes, so that no vault seems to exist where
// nothing was ever saved (through a link, the file made where it leads); the lock is still
// held, so no other instance has written to it, and only that very file goes, whatever another
// program renames to its name meanwhile.
void LockedVault::take_back(std::uint64_t start, std::size_t written) {
    std::uint64_t size = 0;
    if (!size_of(file_, size).ok() || size != start + written) {
        return;
    }
    if (!truncate(file_, start).ok()) {
        return;
    }
    if (!made_at_.empty() && start == 0 && lock_.held()) {
        (void)remove_if_same(made_at_, file_);
    }
}

}  // namespace sorvane
