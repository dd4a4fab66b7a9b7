// The copies that file-sync tools leave beside the vault when two computers changed it at
// once: the tool keeps one side's file under the vault's name and renames the other. A vault
// is only ever appended to, so the union of the two loses nothing; this merges each copy's
// entries into the vault and removes a copy once all of it is safely there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class LockedVault;

// What a file's name says about it, next to the vault named `vault_name`.
enum class CopyName {
    other,      // not a conflict copy: never read, never touched
    tool_made,  // a name only a sync tool gives (its own words and a date): removed once merged
    loose,      // a conflict copy's name that a person might also give a file: merged, kept
};
[[nodiscard]] CopyName conflict_copy_name(std::string_view vault_name, std::string_view name);

// The time a Fernet token says it was made, in seconds since 1970 (UTC); nullopt when the
// token does not start as a Fernet token does.
[[nodiscard]] std::optional<std::uint64_t> token_time(std::string_view token);

// That time as "YYYY-MM-DD HH:MM:SS", UTC.
[[nodiscard]] std::string utc_time_text(std::uint64_t seconds);

// What one merge did; each list names files by their paths.
struct ConflictMerge {
    std::size_t entries_added = 0;
    // Merged in full and removed.
    std::vector<std::filesystem::path> removed;
    // Merged in full and left in place, as their names might be a person's.
    std::vector<std::filesystem::path> kept;
    // Whatever failed, one line each, naming the file and why; what failed was left as it is.
    // Never a title, a token or a note.
    std::vector<std::string> faults;
};

// The regular files (not links, not folders) beside `vault_file` whose names are those of its
// conflict copies, in name order: one listing of the folder.
[[nodiscard]] std::vector<std::filesystem::path> find_conflict_copies(
    const std::filesystem::path& vault_file);

// Whether find_conflict_copies finds any; true too when the folder cannot be listed, so that
// the merge that follows says why.
[[nodiscard]] bool has_conflict_copies(const std::filesystem::path& vault_file) noexcept;

// Merges the conflict copies beside `vault_file`, which `vault` holds locked. Each entry whose
// title and token the vault lacks is appended; an entry whose title the vault holds with
// another token is appended under a title of its own (the title and the token's time, and a
// number when that is taken too). Nothing in the vault changes. A copy with a name only a tool
// gives is removed once all of it reads back from the vault. A file that is not a valid vault
// is left alone. Never throws: every failure is in `faults`, and leaves the copies in place.
[[nodiscard]] ConflictMerge merge_conflict_copies(LockedVault& vault,
                                                  const std::filesystem::path& vault_file) noexcept;

// The same without a lock held: when there is a conflict copy, locks the vault as a save does
// and merges; otherwise touches nothing.
[[nodiscard]] ConflictMerge merge_conflict_copies(const std::filesystem::path& vault_file) noexcept;

}  // namespace sorvane
