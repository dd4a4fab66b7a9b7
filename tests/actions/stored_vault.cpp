/*
 * Builds vault files for tests and takes apart what a save added to them. Writing seals each note
 * into a token under its entry's key and returns the exact bytes, which a test later passes as the
 * earlier state for comparison. The token found in the added entry can then be opened with the
 * same key to recover the note.
 */
#include "tests/actions/stored_vault.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "tests/support/saved_entry.h"
#include "vault/sealing.h"

namespace sorvane::testing {

std::string seal(const std::string& key, const std::string& note) {
    return Fernet(generate_key(key).view()).encrypt(note);
}

std::string open_token(const std::string& key, const std::string& token) {
    const auto note = Fernet(generate_key(key).view()).decrypt(token);
    if (!note) {
        throw std::runtime_error("the token does not open with this key");
    }
    // Copied into a string because the view refers to the local note.
    return std::string(note->view());
}

std::string write_vault(const std::filesystem::path& file, const StoredVault& vault) {
    // Removing a file that does not exist is no error, so a fresh directory works too.
    std::filesystem::remove(file);
    if (!vault.present) {
        return {};
    }
    std::string bytes;
    for (const StoredEntry& entry : vault.entries) {
        bytes += "\n---ENTRY---\n" + entry.title_line + "\n";
        // Without a note the entry stops after its title line; an empty note still gets a token.
        if (entry.note) {
            bytes += seal(entry.key, *entry.note) + "\n";
        }
    }
    bytes += vault.trailing_bytes;
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    // Flushing brings out a failed open or buffered write before the bytes are returned.
    if (!out.flush()) {
        throw std::runtime_error("cannot write the test vault");
    }
    return bytes;
}

}  // namespace sorvane::testing

namespace sorvane::testing {

std::optional<AppendedEntry> one_appended_entry(const std::string& before,
                                                const std::string& after) {
    const std::string head = saved_entry_start();
    if (after.size() <= before.size() || after.compare(0, before.size(), before) != 0) {
        return std::nullopt;
    }
    std::string_view added = std::string_view(after).substr(before.size());
    if (!added.starts_with(head) || !added.ends_with(SAVED_LINE_END)) {
        return std::nullopt;
    }
    added.remove_prefix(head.size());
    added.remove_suffix(SAVED_LINE_END.size());
    const std::size_t title_end = added.find(SAVED_LINE_END);
    if (title_end == std::string_view::npos) {
        return std::nullopt;
    }
    AppendedEntry entry{std::string(added.substr(0, title_end)),
                        std::string(added.substr(title_end + SAVED_LINE_END.size()))};
    // A second appended entry would leave its line breaks in the token, so it is rejected here.
    if (entry.token.find_first_of("\r\n") != std::string::npos) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace sorvane::testing
