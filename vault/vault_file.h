// The vault file: entries of a title and a token, separated by the entry marker, read afresh
// for every operation (as a stream, vault/vault_reader.h) and only ever appended to.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/vault_error.h"

namespace sorvane {

inline constexpr std::string_view ENTRY_MARKER = "---ENTRY---";

class VaultReader;
struct ConflictMerge;

// Whether `title` reads back as the title it was saved under: a title that spans lines or
// holds ENTRY_MARKER would not, and its note could never be opened again. Every save obeys it.
[[nodiscard]] bool is_storable_title(std::string_view title);

// The entries of one reading of the vault file, in file order. Each entry is a trimmed,
// non-empty piece of the file's text between markers; it owns the text the pieces point into.
class VaultEntries {
  public:
    // Walks the entries in file order; each step gives the entry's text.
    class const_iterator {
      public:
        // Each step gives a string_view by value: a forward iterator to C++20 ranges, an
        // input iterator to the older algorithms.
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        const_iterator() = default;
        std::string_view operator*() const { return (*entries_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

      private:
        friend class VaultEntries;
        const_iterator(const VaultEntries* entries, std::size_t index)
            : entries_(entries), index_(index) {}
        const VaultEntries* entries_ = nullptr;
        std::size_t index_ = 0;
    };

    // The entries of a vault's text held in memory. Throws VaultError when it is not UTF-8.
    explicit VaultEntries(std::string_view text);
    // Every entry that `reader` has left.
    explicit VaultEntries(VaultReader& reader);

    [[nodiscard]] std::size_t size() const { return spans_.size(); }
    [[nodiscard]] bool empty() const { return spans_.empty(); }
    [[nodiscard]] std::string_view operator[](std::size_t i) const {
        return std::string_view(text_).substr(spans_[i].first, spans_[i].second);
    }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, spans_.size()}; }

  private:
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// Reads the vault file's entries; nullopt when there is no file. Throws VaultError when the
// file cannot be read, is not a regular file, or is not valid UTF-8. A character cut off at the
// very end, as a write stopped part-way leaves it, is read as if it were not there.
[[nodiscard]] std::optional<VaultEntries> read_entries(const std::filesystem::path& file);

// The title of every entry in file order, duplicates kept; empty when there is no file.
[[nodiscard]] std::vector<std::string> title_list(const std::filesystem::path& file);

// The same titles as one string of UTF-8, each followed by a line end (LF; a title never holds
// one): a million titles take one allocation instead of a million.
[[nodiscard]] std::string joined_titles(const std::filesystem::path& file);

// True when an entry's title equals `title` exactly; false when there is no file.
[[nodiscard]] bool title_exists(const std::filesystem::path& file, std::string_view title);

// An entry's title: its first line, trimmed.
[[nodiscard]] std::string_view entry_title(std::string_view entry);

// The token of the first entry titled `title` that has a token line (its second line), or
// nullopt.
[[nodiscard]] std::optional<std::string> find_token(const VaultEntries& entries,
                                                    std::string_view title);

// find_token over the vault file, read once: whether there is a file, and the token.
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
// only when the entry is to be saved. `saved` means the entry is in the file the path names
// when the save ends: a file renamed over the path meanwhile is saved into again. Throws
// VaultError when the file cannot be read or written, another save holds it for longer than
// SAVE_LOCK_WAIT, or what is at the path keeps changing.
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

// Appends entry_text(title, token) as append_entry_if_new does, without looking at the titles:
// saved, or title_not_storable.
SaveOutcome append_entry(const std::filesystem::path& file, std::string_view title,
                         std::string_view token);

}  // namespace sorvane
