#include "vault/vault_file.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "vault/conflict_copies.h"
#include "vault/joined_titles.h"
#include "vault/locked_vault.h"
#include "vault/text_rules.h"
#include "vault/vault_reader.h"

namespace sorvane {
namespace fs = std::filesystem;

std::string joined_titles(const fs::path& file) {
    JoinedTitles titles;
    refresh_joined_titles(file, titles);
    return std::move(titles.text);
}

bool title_exists(VaultReader& reader, std::string_view title) {
    bool found = false;
    while (!found && reader.next_entry_that_may_be(title)) {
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
    while (reader.next_entry_that_may_be(title)) {
        // The title first: only the entry that matches has its token line read.
        if (reader.title_is(title) && reader.read_token(token)) {
            lookup.token = std::move(token);
            break;
        }
    }
    reader.check_rest();
    return lookup;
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

enum class TitleHolder { nobody, another_entry, this_entry };

// Who holds `title` in the locked file: once this save has made its token, an entry with the
// same title and token is its own, written into a file that then took the path's place (a copy
// of it, or the same file put back).
TitleHolder title_holder(VaultReader& reader, std::string_view title,
                         const std::optional<std::string>& own_token) {
    if (!own_token) {
        return title_exists(reader, title) ? TitleHolder::another_entry : TitleHolder::nobody;
    }
    TitleHolder holder = TitleHolder::nobody;
    std::string token;
    while (holder != TitleHolder::this_entry && reader.next_entry_that_may_be(title)) {
        if (reader.title_is(title)) {
            holder = reader.read_token(token) && token == *own_token ? TitleHolder::this_entry
                                                                     : TitleHolder::another_entry;
        }
    }
    reader.check_rest();
    return holder;
}

// Gives what a merge of conflict copies did to the caller, when it asked.
void tell(ConflictMerge* asked, ConflictMerge&& merged) {
    if (asked != nullptr) {
        *asked = std::move(merged);
    }
}

}  // namespace

// Locks the vault, checks the title and appends, until the entry is in the file that the path
// names when the save ends. A file renamed over the path meanwhile (a safe-save, a sync tool)
// took the place of the one written to, so the save is done again on it, unless that file
// already holds this save's entry.
SaveOutcome append_entry_if_new(const fs::path& file, std::string_view title,
                                const std::function<std::string()>& make_token,
                                ConflictMerge* merged) {
    if (!is_storable_title(title)) {
        return SaveOutcome::title_not_storable;
    }
    std::optional<std::string> token;
    for (int tries = 0; tries < SAVE_TRIES; ++tries) {
        LockedVault vault(file, SAVE_LOCK_WAIT);
        tell(merged, merge_conflict_copies(vault, file));
        VaultReader reader = vault.reader();
        switch (title_holder(reader, title, token)) {
            case TitleHolder::this_entry:
                return SaveOutcome::saved;
            case TitleHolder::another_entry:
                return SaveOutcome::title_taken;
            case TitleHolder::nobody:
                break;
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

}  // namespace sorvane
