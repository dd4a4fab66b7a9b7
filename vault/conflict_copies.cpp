#include "vault/conflict_copies.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vault/locked_vault.h"
#include "vault/vault_error.h"
#include "vault/vault_file.h"
#include "vault/vault_reader.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Takes `count` ASCII digits off the front of `text`.
bool take_digits(std::string_view& text, std::size_t count) {
    if (text.size() < count || !std::all_of(text.begin(), text.begin() + count, is_digit)) {
        return false;
    }
    text.remove_prefix(count);
    return true;
}

bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// YYYY-MM-DD
bool take_dashed_date(std::string_view& text) {
    return take_digits(text, 4) && take(text, "-") && take_digits(text, 2) && take(text, "-") &&
           take_digits(text, 2);
}

// Syncthing's "Conflicting Changes" (docs.syncthing.net, users/syncing.html): the losing
// file is renamed to <name>.sync-conflict-<YYYYMMDD>-<HHMMSS>-<modifiedBy>.<ext>, where
// modifiedBy is the short device ID of the device that changed it last (seven letters and
// digits of base32). Versions before 0.14 left out the device.
bool is_syncthing_copy(std::string_view rest) {
    if (!take(rest, ".sync-conflict-") || !take_digits(rest, 8) || !take(rest, "-") ||
        !take_digits(rest, 6)) {
        return false;
    }
    if (take(rest, "-")) {
        if (rest.size() < 7 || !std::all_of(rest.begin(), rest.begin() + 7, [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7');
            })) {
            return false;
        }
        rest.remove_prefix(7);
    }
    return rest.empty();
}

// Dropbox's help page "What's a conflicted copy?": the copy has the file's name followed by
// "conflicted copy", the name of the person or computer responsible and the date:
// "<name> (<who>'s conflicted copy <YYYY-MM-DD>).<ext>", and a second one the same day has a
// number: "... <YYYY-MM-DD> (1)).<ext>". The apostrophe may be the typographic one.
bool is_dropbox_copy(std::string_view rest) {
    if (!take(rest, " (")) {
        return false;
    }
    constexpr std::array<std::string_view, 2> words = {"'s conflicted copy ",
                                                       "\u2019s conflicted copy "};
    for (const std::string_view word : words) {
        const std::size_t at = rest.find(word);
        if (at == std::string_view::npos || at == 0) {
            continue;
        }
        std::string_view after = rest.substr(at + word.size());
        if (!take_dashed_date(after)) {
            continue;
        }
        if (take(after, " (")) {
            const std::size_t digits = static_cast<std::size_t>(
                std::find_if_not(after.begin(), after.end(), is_digit) - after.begin());
            if (digits == 0 || !take_digits(after, digits) || !take(after, ")")) {
                continue;
            }
        }
        if (after == ")") {
            return true;
        }
    }
    return false;
}

// The Nextcloud and ownCloud desktop clients' "Conflicts" page: the local version is kept as
// "<name> (conflicted copy <YYYY-MM-DD> <HHMMSS>).<ext>"; where the server takes conflict
// files, the user's name comes before the date. Clients before 2.5 wrote
// "<name>_conflict-<YYYYMMDD>-<HHMMSS>.<ext>".
bool is_nextcloud_copy(std::string_view rest) {
    std::string_view old_form = rest;
    if (take(old_form, "_conflict-")) {
        return take_digits(old_form, 8) && take(old_form, "-") && take_digits(old_form, 6) &&
               old_form.empty();
    }
    if (!take(rest, " (conflicted copy ") || !rest.ends_with(")")) {
        return false;
    }
    rest.remove_suffix(1);
    // The date and time are the last 17 characters; a user's name may stand before them.
    constexpr std::size_t stamp_size = 17;
    if (rest.size() < stamp_size ||
        (rest.size() > stamp_size && rest[rest.size() - stamp_size - 1] != ' ')) {
        return false;
    }
    std::string_view stamp = rest.substr(rest.size() - stamp_size);
    return take_dashed_date(stamp) && take(stamp, " ") && take_digits(stamp, 6) && stamp.empty();
}

// Microsoft's "Fix OneDrive sync problems": when both versions are kept, the computer's name
// is added to the file's name: "<name>-<computer>.<ext>", and "-<n>" after it for more than one.
// A computer's name is letters, digits and hyphens, so this is a name people give files too.
bool is_onedrive_copy(std::string_view rest) {
    if (!take(rest, "-") || rest.empty() || rest.size() > 63 || rest.back() == '-') {
        return false;
    }
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

std::string name_text(const fs::path& path) {
    return path_text(path.filename());
}

// One entry of a copy, as the token lookup reads it: the title and its token line ("" when it
// has none).
struct Entry {
    std::string title;
    std::string token;
};

struct Copy {
    fs::path path;
    CopyName name = CopyName::other;
    std::vector<Entry> entries;
    std::uintmax_t size = 0;
    fs::file_time_type written{};
};

// Reads a copy by the vault's reading rules; throws VaultError when it is not a valid vault.
Copy read_copy(const fs::path& path, CopyName name) {
    Copy copy;
    copy.path = path;
    copy.name = name;
    std::error_code error;
    copy.size = fs::file_size(path, error);
    copy.written = fs::last_write_time(path, error);
    if (error) {
        throw VaultError("cannot inspect " + path_text(path) + ": " + error.message());
    }
    auto reading = open_vault_reading(path);
    if (!reading) {
        throw VaultError(path_text(path) + " is gone");
    }
    VaultReader& reader = reading->reader;
    while (reader.next_entry()) {
        Entry entry;
        reader.append_title(entry.title);
        if (!reader.read_token(entry.token)) {
            entry.token.clear();
        }
        copy.entries.push_back(std::move(entry));
    }
    return copy;
}

// What the vault holds, as far as the copies need to know: which of the copies' entries it
// holds (the token under the entry's own title, or under a title a merge made of it), and the
// vault's titles that a copy's entry could be saved under. The rest of a large vault is read
// and let go, so that what this keeps grows with the copies, not with the vault, and every
// question is one lookup, however many entries share a title or a token. The copies must
// outlive it.
class VaultIndex {
  public:
    VaultIndex(VaultReader& reader, const std::vector<Copy>& copies) {
        std::size_t entries = 0;
        for (const Copy& copy : copies) {
            entries += copy.entries.size();
        }
        copy_titles_.reserve(entries);
        held_.reserve(entries);
        for (const Copy& copy : copies) {
            for (const Entry& entry : copy.entries) {
                copy_titles_.insert(entry.title);
                held_.try_emplace(TitleToken{entry.title, entry.token}, false);
            }
        }
        std::string title;
        std::string token;
        while (reader.next_entry()) {
            title.clear();
            reader.append_title(title);
            if (!reader.read_token(token)) {
                token.clear();
            }
            add(title, token);
        }
    }

    [[nodiscard]] bool holds(const Entry& entry) const {
        return held_.at(TitleToken{entry.title, entry.token});
    }

    // The title `entry` is saved under: its own while the vault lacks it, else one of its own
    // that tells it apart and is unused.
    [[nodiscard]] std::string free_title(const Entry& entry) const {
        if (!titles_.contains(entry.title)) {
            return entry.title;
        }
        std::string base = entry.title;
        if (const auto time = token_time(entry.token)) {
            base += " (" + utc_time_text(*time) + ")";
            if (!titles_.contains(base)) {
                return base;
            }
        }
        for (std::size_t n = 2;; ++n) {
            std::string title = base + " (" + std::to_string(n) + ")";
            if (!titles_.contains(title)) {
                return title;
            }
        }
    }

    // An entry the vault holds, or now will.
    void add(std::string_view title, std::string_view token) {
        bool a_copys_title = false;
        // The title itself, and each part of it before a " (" that a merge may have added.
        for (std::size_t end = title.size(); end != std::string_view::npos;
             end = end == 0 ? std::string_view::npos : title.rfind(" (", end - 1)) {
            const std::string_view base = title.substr(0, end);
            if (!copy_titles_.contains(base)) {
                continue;
            }
            a_copys_title = true;
            if (const auto found = held_.find(TitleToken{base, token}); found != held_.end()) {
                found->second = true;
            }
        }
        if (a_copys_title) {
            titles_.emplace(title);
        }
    }

  private:
    struct TitleToken {
        std::string_view title;
        std::string_view token;
        bool operator==(const TitleToken&) const = default;
    };
    struct TitleTokenHash {
        std::size_t operator()(const TitleToken& pair) const noexcept {
            const std::size_t title = std::hash<std::string_view>{}(pair.title);
            return title ^ (std::hash<std::string_view>{}(pair.token) + 0x9e3779b97f4a7c15u +
                            (title << 6) + (title >> 2));
        }
    };

    std::unordered_set<std::string_view> copy_titles_;
    // Each entry of the copies (views into them), and whether the vault holds it.
    std::unordered_map<TitleToken, bool, TitleTokenHash> held_;
    std::unordered_set<std::string> titles_;
};

bool unchanged_since_read(const Copy& copy) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(copy.path, error);
    const fs::file_time_type written = fs::last_write_time(copy.path, error);
    return !error && size == copy.size && written == copy.written;
}

void merge(LockedVault& vault, const fs::path& vault_file, ConflictMerge& merged) {
    std::vector<Copy> copies;
    for (const fs::path& path : find_conflict_copies(vault_file)) {
        try {
            copies.push_back(
                read_copy(path, conflict_copy_name(name_text(vault_file), name_text(path))));
        } catch (const VaultError& error) {
            // The reason names the file.
            merged.faults.push_back(std::string(error.what()) +
                                    "; it is not a valid vault and was left as it is");
        }
    }
    if (copies.empty()) {
        return;
    }

    std::string appended;
    std::size_t added = 0;
    {
        VaultReader before = vault.reader();
        VaultIndex index(before, copies);
        for (const Copy& copy : copies) {
            for (const Entry& entry : copy.entries) {
                if (index.holds(entry)) {
                    continue;
                }
                const std::string title = index.free_title(entry);
                appended += entry_text(title, entry.token);
                index.add(title, entry.token);
                ++added;
            }
        }
    }
    if (!appended.empty() && !vault.append_whole(appended)) {
        throw VaultError(path_text(vault_file) +
                         " was replaced by another file while conflict copies were merged");
    }
    merged.entries_added = added;

    // A copy may go only once what it holds is on disk in the file the path names: a file
    // renamed over the vault meanwhile may hold none of it.
    if (!vault.flush_and_still_at_path()) {
        merged.faults.push_back(path_text(vault_file) +
                                " was replaced by another file while conflict copies were "
                                "merged; the copies were kept");
        return;
    }

    // Only what reads back from the vault counts as merged.
    VaultReader after = vault.reader();
    const VaultIndex merged_index(after, copies);
    for (const Copy& copy : copies) {
        const bool all_there = std::all_of(copy.entries.begin(), copy.entries.end(),
                                           [&](const Entry& e) { return merged_index.holds(e); });
        if (!all_there) {
            merged.faults.push_back(path_text(copy.path) +
                                    " did not read back in full from the vault and was kept");
        } else if (copy.name == CopyName::loose) {
            merged.kept.push_back(copy.path);
        } else if (!unchanged_since_read(copy)) {
            merged.faults.push_back(path_text(copy.path) +
                                    " changed while it was merged and was kept");
        } else if (std::error_code error; !fs::remove(copy.path, error) || error) {
            merged.faults.push_back("cannot remove " + path_text(copy.path) + " once merged: " +
                                    (error ? error.message() : std::string("it is gone")));
        } else {
            merged.removed.push_back(copy.path);
        }
    }
}

}  // namespace

CopyName conflict_copy_name(std::string_view vault_name, std::string_view name) {
    const std::size_t dot = vault_name.rfind('.');
    const std::string_view stem = vault_name.substr(0, dot == 0 ? vault_name.size() : dot);
    const std::string_view extension =
        dot == 0 || dot == std::string_view::npos ? std::string_view() : vault_name.substr(dot);
    if (stem.empty() || !name.starts_with(stem) || !name.ends_with(extension) ||
        name.size() <= stem.size() + extension.size()) {
        return CopyName::other;
    }
    const std::string_view rest =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (is_syncthing_copy(rest) || is_dropbox_copy(rest) || is_nextcloud_copy(rest)) {
        return CopyName::tool_made;
    }
    return is_onedrive_copy(rest) ? CopyName::loose : CopyName::other;
}

std::optional<std::uint64_t> token_time(std::string_view token) {
    // A Fernet token is base64url of a version byte (0x80), the time as eight bytes
    // big-endian, and the rest; its first twelve characters are its first nine bytes.
    constexpr std::size_t chars = 12;
    if (token.size() < chars) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 9> bytes{};
    std::uint32_t buffer = 0;
    int held = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < chars; ++i) {
        const char c = token[i];
        std::uint32_t value = 0;
        if (c >= 'A' && c <= 'Z') {
            value = static_cast<std::uint32_t>(c - 'A');
        } else if (c >= 'a' && c <= 'z') {
            value = static_cast<std::uint32_t>(c - 'a' + 26);
        } else if (is_digit(c)) {
            value = static_cast<std::uint32_t>(c - '0' + 52);
        } else if (c == '-' || c == '_') {
            value = c == '-' ? 62 : 63;
        } else {
            return std::nullopt;
        }
        buffer = (buffer << 6) | value;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes[out++] = static_cast<std::uint8_t>(buffer >> held);
        }
    }
    if (bytes[0] != 0x80) {
        return std::nullopt;
    }
    std::uint64_t seconds = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        seconds = (seconds << 8) | bytes[i];
    }
    // Past the year 9999 the time says nothing a person could read.
    if (seconds > 253402300799u) {
        return std::nullopt;
    }
    return seconds;
}

std::string utc_time_text(std::uint64_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(static_cast<std::int64_t>(seconds))};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{time - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

std::vector<fs::path> find_conflict_copies(const fs::path& vault_file) {
    const std::string vault_name = name_text(vault_file);
    std::vector<fs::path> copies;
    std::error_code error;
    fs::path folder = vault_file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (conflict_copy_name(vault_name, name_text(it->path())) == CopyName::other) {
            continue;
        }
        // Links and anything but a plain file are never read: a link may lead anywhere.
        std::error_code status_error;
        if (it->symlink_status(status_error).type() == fs::file_type::regular && !status_error) {
            copies.push_back(it->path());
        }
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        throw VaultError("cannot list " + path_text(folder) + ": " + error.message());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

bool has_conflict_copies(const fs::path& vault_file) noexcept {
    try {
        return !find_conflict_copies(vault_file).empty();
    } catch (const std::exception&) {
        return true;
    }
}

ConflictMerge merge_conflict_copies(LockedVault& vault, const fs::path& vault_file) noexcept {
    ConflictMerge merged;
    try {
        merge(vault, vault_file, merged);
    } catch (const std::exception& error) {
        merged.faults.push_back(std::string("conflict copies not merged: ") + error.what());
    }
    return merged;
}

ConflictMerge merge_conflict_copies(const fs::path& vault_file) noexcept {
    try {
        if (find_conflict_copies(vault_file).empty()) {
            return {};
        }
        LockedVault vault(vault_file, SAVE_LOCK_WAIT);
        return merge_conflict_copies(vault, vault_file);
    } catch (const std::exception& error) {
        ConflictMerge merged;
        merged.faults.push_back(std::string("conflict copies not merged: ") + error.what());
        return merged;
    }
}

}  // namespace sorvane
