#include "vault/vault_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "vault/conflict_copies.h"
#include "vault/locked_vault.h"
#include "vault/text_rules.h"
#include "vault/vault_reader.h"

namespace sorvane {
namespace fs = std::filesystem;

VaultEntries::VaultEntries(std::string_view text) {
    VaultReader reader(read_from_memory(text), "the vault text");
    *this = VaultEntries(reader);
}

VaultEntries::VaultEntries(VaultReader& reader) {
    while (reader.next_entry()) {
        const std::size_t start = text_.size();
        reader.append_entry(text_);
        spans_.emplace_back(start, text_.size() - start);
    }
}

std::optional<VaultEntries> read_entries(const fs::path& file) {
    auto reading = open_vault_reading(file);
    if (!reading) {
        return std::nullopt;
    }
    return VaultEntries(reading->reader);
}

std::string_view entry_title(std::string_view entry) {
    return trim(first_line(entry));
}

std::string joined_titles(const fs::path& file) {
    std::string titles;
    if (auto reading = open_vault_reading(file)) {
        // The titles are never longer than the file. Room for that is taken at once (up to a
        // bound, so that a huge file of short titles still lists), so the string does not
        // grow by copying itself; only what the titles fill is ever touched, and the rest of
        // a large allocation is address space, not memory.
        constexpr std::uint64_t most_reserved = std::uint64_t{1} << 30;
        titles.reserve(static_cast<std::size_t>(std::min(reading->size, most_reserved)));
        while (reading->reader.next_entry()) {
            reading->reader.append_title(titles);
            titles.push_back('\n');
        }
    }
    return titles;
}

std::vector<std::string> title_list(const fs::path& file) {
    const std::string joined = joined_titles(file);
    std::vector<std::string> titles;
    for (std::size_t start = 0; start < joined.size();) {
        const std::size_t end = joined.find('\n', start);
        titles.emplace_back(joined, start, end - start);
        start = end + 1;
    }
    return titles;
}

bool title_exists(const fs::path& file, std::string_view title) {
    auto reading = open_vault_reading(file);
    if (!reading) {
        return false;
    }
    VaultReader& reader = reading->reader;
    bool found = false;
    while (!found && reader.next_entry()) {
        found = reader.title_is(title);
    }
    reader.check_rest();
    return found;
}

TokenLookup look_up_token(const fs::path& file, std::string_view title) {
    auto reading = open_vault_reading(file);
    if (!reading) {
        return {};
    }
    VaultReader& reader = reading->reader;
    TokenLookup lookup{.file_found = true, .token = std::nullopt};
    std::string token;
    while (reader.next_entry()) {
        // The title first: only the entry that matches has its token line read.
        if (reader.title_is(title) && reader.read_token(token)) {
            lookup.token = std::move(token);
            break;
        }
    }
    reader.check_rest();
    return lookup;
}

std::optional<std::string> find_token(const VaultEntries& entries, std::string_view title) {
    for (const std::string_view entry : entries) {
        // The title first: only the entry that matches has its token line looked for, so the
        // tokens of all the others are never scanned.
        if (entry_title(entry) != title) {
            continue;
        }
        const auto lines = split_lines(entry, 2);
        if (lines.size() >= 2) {
            return std::string(lines[1]);
        }
    }
    return std::nullopt;
}

std::string entry_text(std::string_view title, std::string_view token) {
    std::string entry;
    entry.reserve(ENTRY_MARKER.size() + title.size() + token.size() + 4 * TEXT_LINE_END.size());
    entry.append(TEXT_LINE_END).append(ENTRY_MARKER).append(TEXT_LINE_END);
    entry.append(title).append(TEXT_LINE_END);
    entry.append(token).append(TEXT_LINE_END);
    return entry;
}

bool is_storable_title(std::string_view title) {
    return !contains_line_boundary(title) && title.find(ENTRY_MARKER) == std::string_view::npos;
}

namespace {

// How often a save is done again when the vault was replaced while it saved.
constexpr int SAVE_TRIES = 3;

enum class TitleCheck { check, skip };

// Locks the vault, checks the title and appends, until the entry is in the file that the path
// names when the save ends. A file renamed over the path meanwhile (a safe-save, a sync tool)
// took the place of the one written to, so the save is done again on it.
SaveOutcome save_entry(const fs::path& file, std::string_view title, TitleCheck title_check,
                       const std::function<std::string()>& make_token, ConflictMerge& merged) {
    if (!is_storable_title(title)) {
        return SaveOutcome::title_not_storable;
    }
    std::optional<std::string> token;
    for (int tries = 0; tries < SAVE_TRIES; ++tries) {
        LockedVault vault(file, SAVE_LOCK_WAIT);
        merged = merge_conflict_copies(vault, file);
        if (title_check == TitleCheck::check && title_exists(file, title)) {
            return SaveOutcome::title_taken;
        }
        if (!token) {
            token = make_token();
        }
        if (vault.append_whole(entry_text(title, *token))) {
            return SaveOutcome::saved;
        }
    }
    throw VaultError(path_text(file) + " was replaced by another file during every try to save");
}

}  // namespace

SaveOutcome append_entry_if_new(const fs::path& file, std::string_view title,
                                const std::function<std::string()>& make_token,
                                ConflictMerge* merged) {
    ConflictMerge not_asked;
    return save_entry(file, title, TitleCheck::check, make_token, merged ? *merged : not_asked);
}

SaveOutcome append_entry(const fs::path& file, std::string_view title, std::string_view token) {
    ConflictMerge not_asked;
    return save_entry(
        file, title, TitleCheck::skip, [&] { return std::string(token); }, not_asked);
}

}  // namespace sorvane
