// The vault's entries held in memory, for tests, fuzzers and benchmarks that compare what the
// program's streamed operations give with the whole of a file. Everything here reads through
// VaultReader, so the rules of what an entry, a title and a token are exist once, in the
// reader.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/locked_vault.h"
#include "vault/vault_error.h"
#include "vault/vault_file.h"
#include "vault/vault_reader.h"

namespace sorvane {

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

    // Every entry that `reader` has left.
    explicit VaultEntries(VaultReader& reader) {
        while (reader.next_entry()) {
            const std::size_t start = text_.size();
            reader.append_entry(text_);
            spans_.emplace_back(start, text_.size() - start);
        }
    }
    // The entries of a vault's text held in memory. Throws VaultError when it is not UTF-8.
    explicit VaultEntries(std::string_view text) {
        VaultReader reader(read_from_memory(text), "the vault text");
        *this = VaultEntries(reader);
    }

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

// The vault file's entries; nullopt when there is no file. Throws VaultError as every reading
// does.
[[nodiscard]] inline std::optional<VaultEntries> read_entries(const std::filesystem::path& file) {
    auto reading = open_vault_reading(file);
    if (!reading) {
        return std::nullopt;
    }
    return VaultEntries(reading->reader);
}

// An entry's title, as the reader takes it from the entry's text.
[[nodiscard]] inline std::string entry_title(std::string_view entry) {
    VaultReader reader(read_from_memory(entry), "the entry");
    std::string title;
    if (reader.next_entry()) {
        reader.append_title(title);
    }
    return title;
}

// The token of the first entry titled `title` that has a token line, or nullopt: what the
// program's lookup finds in the same file.
[[nodiscard]] inline std::optional<std::string> find_token(const VaultEntries& entries,
                                                           std::string_view title) {
    std::string token;
    for (const std::string_view entry : entries) {
        VaultReader reader(read_from_memory(entry), "the entry");
        if (reader.next_entry() && reader.title_is(title) && reader.read_token(token)) {
            return token;
        }
    }
    return std::nullopt;
}

// The title of every entry in file order, duplicates kept; empty when there is no file.
[[nodiscard]] inline std::vector<std::string> title_list(const std::filesystem::path& file) {
    const std::string joined = joined_titles(file);
    std::vector<std::string> titles;
    for (std::size_t start = 0; start < joined.size();) {
        const std::size_t end = joined.find('\n', start);
        titles.emplace_back(joined, start, end - start);
        start = end + 1;
    }
    return titles;
}

// title_exists over the vault file, read once; false when there is no file.
[[nodiscard]] inline bool title_exists(const std::filesystem::path& file, std::string_view title) {
    auto reading = open_vault_reading(file);
    return reading && title_exists(reading->reader, title);
}

// Appends entry_text(title, token) under the save lock without looking at the titles, as
// fixtures need (two entries of one title, say): saved, or title_not_storable. Throws
// VaultError as a save does, and when the file is replaced while it writes.
inline SaveOutcome append_entry(const std::filesystem::path& file, std::string_view title,
                                std::string_view token) {
    if (!is_storable_title(title)) {
        return SaveOutcome::title_not_storable;
    }
    LockedVault vault(file, SAVE_LOCK_WAIT);
    if (!vault.append_whole(entry_text(title, token))) {
        throw VaultError(path_text(file) + " was replaced by another file during the append");
    }
    return SaveOutcome::saved;
}

}  // namespace sorvane
