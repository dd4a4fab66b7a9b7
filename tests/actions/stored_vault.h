// Vault files for the action tests, written the way the program writes them (or the way a
// hand edit would leave them), with tokens sealed by the real sealing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::testing {

struct StoredEntry {
    std::string title_line;           // written as is, so it may carry spaces around the title
    std::optional<std::string> note;  // nullopt: an entry with no token line
    std::string key;                  // the master key the note is sealed under
};

struct StoredVault {
    bool present = true;  // false: there is no vault file at all
    std::vector<StoredEntry> entries{};
    std::string trailing_bytes{};  // appended after the entries, e.g. bytes that are not UTF-8
};

inline StoredVault no_vault() {
    return StoredVault{.present = false};
}

// Writes `vault` to `file` (or removes the file) and returns the bytes written.
std::string write_vault(const std::filesystem::path& file, const StoredVault& vault);

std::string seal(const std::string& key, const std::string& note);
std::string open_token(const std::string& key, const std::string& token);

}  // namespace sorvane::testing

namespace sorvane::testing {

struct AppendedEntry {
    std::string title;
    std::string token;
};

// The entry `after` holds beyond `before` when it is `before` followed by exactly one entry in
// the program's layout (line end, marker, title, token, each ending in a line end); nullopt
// when the file changed in any other way.
std::optional<AppendedEntry> one_appended_entry(const std::string& before,
                                                const std::string& after);

}  // namespace sorvane::testing
