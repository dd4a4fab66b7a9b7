// The vault file: entries of a title and a token, separated by the entry marker, read afresh
// for every operation (as a stream, vault/vault_reader.h) and only ever appended to. These are
// the program's operations on it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vault/vault_error.h"
#include "vault/vault_format.h"

namespace sorvane {

class VaultReader;
struct ConflictMerge;

// Whether `title` reads back as the title it was saved under: a title that spans lines or
// holds ENTRY_MARKER would not, and its note could never be opened again. Every save obeys it.
[[nodiscard]] bool is_storable_title(std::string_view title);

// The title of every entry in file order, duplicates kept, as one string of UTF-8, each
// followed by a line end (LF; a title never holds one): a million titles take one allocation
// instead of a million. Empty when there is no file. Throws VaultError when the file cannot be
// read, is not a regular file, or is not valid UTF-8.
[[nodiscard]] std::string joined_titles(const std::filesystem::path& file);

// True when an entry that `reader` has left has the title `title` exactly (every character and
// its case count). Reads the whole of the rest, so that text that is not UTF-8 anywhere in the
// file is an error here as in every reading.
[[nodiscard]] bool title_exists(VaultReader& reader, std::string_view title);

// The token of the first entry titled `title` that has a token line (its second line), from
// the vault file read once: whether there is a file, and the token.
struct TokenLookup {
    bool file_found = false;
    std::optional<std::string> token;
};
[[nodiscard]] TokenLookup look_up_token(const std::filesystem::path& file, std::string_view title);

// The text of one entry as the vault file holds it: a line end, the marker, the title and
// the token, each ending in the platform's text line end.
[[nodiscard]] std::string entry_text(std::string_view title, std::string_view token);

// How long a save waits while another instance of Sorvane saves to the same file.
inline constexpr std::chrono::milliseconds SAVE_LOCK_WAIT{5000};

enum class SaveOutcome {
    saved,
    title_taken,         // an entry already has the title; nothing was written
    title_not_storable,  // is_storable_title refuses it; the file was not touched
};

// Saves one entry unless an entry already has its title: holds the file against every other
// save from the title check to the end of the append, so that two instances never both save
// one title, then appends entry_text(title, make_token()). make_token runs at most once, and
// only when the entry is to be saved. Everything the save reads, it reads through the one
// handle that holds the lock: on a network share closing any other handle of the file would
// let the lock go. `saved` means the entry is in the file the path names when the save ends: a
// file renamed over the path meanwhile is saved into again, unless it already holds this very
// entry (a copy of the file written to); one save never writes its title twice into one file.
// Throws VaultError when the file cannot be read or written, another save holds it for longer
// than SAVE_LOCK_WAIT, or what is at the path keeps changing.
//
// On a failed write nothing of the entry is left in the file, and a file the save made is
// removed again. A process killed part-way through its write can leave part of an entry at
// the end; reading ignores a character cut off there, the next save that holds the lock cuts
// it off (a save without a lock fails instead), and entries before it are never harmed. A
// file this creates is private to its owner.
//
// Before the title check, under the same lock, the sync tools' conflict copies beside the file
// are merged into it (vault/conflict_copies.h); what that did goes to `merged` when given. A
// merge that fails leaves the copies and does not stop the save.
[[nodiscard]] SaveOutcome append_entry_if_new(const std::filesystem::path& file,
                                              std::string_view title,
                                              const std::function<std::string()>& make_token,
                                              ConflictMerge* merged = nullptr);

}  // namespace sorvane
