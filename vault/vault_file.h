// The vault file: entries of a title and a token, separated by the entry marker, read whole
// and afresh for every operation and only ever appended to.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/vault_error.h"

namespace sorvane {

inline constexpr std::string_view ENTRY_MARKER = "---ENTRY---";

// The entries of one reading of the vault file, in file order. Each entry is a trimmed,
// non-empty piece of the file's text between markers; it owns the text the pieces point into.
class VaultEntries {
  public:
    explicit VaultEntries(std::string text);

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(text_).substr(spans_[i].first, spans_[i].second);
    }

  private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// Reads the vault file's entries; nullopt when there is no file. Throws VaultError when the
// file cannot be read, is not a regular file, or is not valid UTF-8. A character cut off at the
// very end, as a write stopped part-way leaves it, is read as if it were not there.
std::optional<VaultEntries> read_entries(const std::filesystem::path& file);

// The title of every entry in file order, duplicates kept; empty when there is no file.
std::vector<std::string> title_list(const std::filesystem::path& file);

// True when an entry's title equals `title` exactly; false when there is no file.
bool title_exists(const std::filesystem::path& file, std::string_view title);

// An entry's title: its first line, trimmed.
std::string_view entry_title(std::string_view entry);

// An entry split at line boundaries; the second line, when there is one, is its token.
std::vector<std::string_view> entry_lines(std::string_view entry);

// The token of the first entry titled `title` that has a token line, or nullopt.
std::optional<std::string> find_token(const VaultEntries& entries, std::string_view title);

// How long a save waits while another instance of Sorvane saves to the same file.
inline constexpr std::chrono::milliseconds SAVE_LOCK_WAIT{5000};

// Saves one entry unless an entry already has its title: holds the file against every other
// save from the title check to the end of the append, so that two instances never both save
// one title, then appends a line end, the marker, the title and make_token()'s token, each
// ending in the platform's text line end. make_token runs only when the title is free.
// Returns false, writing nothing, when the title is taken. Throws VaultError when the file
// cannot be read or written, or another save holds it for longer than SAVE_LOCK_WAIT.
//
// On a failed write nothing of the entry is left in the file. A process killed part-way
// through its write can leave part of an entry at the end; reading ignores a character cut off
// there, the next save cuts it off, and entries before it are never harmed. A file this
// creates is private to its owner.
bool append_entry_if_new(const std::filesystem::path& file, std::string_view title,
                         const std::function<std::string()>& make_token);

// Appends one entry as append_entry_if_new does, without looking at the titles.
void append_entry(const std::filesystem::path& file, std::string_view title,
                  std::string_view token);

}  // namespace sorvane
