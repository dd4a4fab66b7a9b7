// Any bytes as the vault file on disk, through everything the program does with it: reading
// the entries, listing titles, looking one up, finding and opening its token, and then saving
// a new entry. Reading either fails with VaultError everywhere or agrees with itself; a token
// opens or does not, and nothing else; a save leaves every earlier entry as it read and reads
// back exactly as written.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fixed_fernet.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/vault_entries.h"
#include "vault/sealing.h"
#include "vault/text_rules.h"
#include "vault/vault_file.h"

namespace {

namespace fs = std::filesystem;

using sorvane::fuzz::fixed_fernet;

// One vault file for the whole run, in memory-backed storage when there is some: every save
// flushes to disk. Its folder goes when the run ends.
struct VaultFolder {
    VaultFolder() {
        const fs::path shm = "/dev/shm";
        folder = (fs::is_directory(shm) ? shm : fs::temp_directory_path()) /
                 ("sorvane-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    ~VaultFolder() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

const fs::path& vault_path() {
    static const VaultFolder place;
    static const fs::path path = place.folder / "secretfile.txt";
    return path;
}

void write_file(std::string_view bytes) {
    std::ofstream out(vault_path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.flush());
}

std::string read_file() {
    std::ifstream in(vault_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> texts_of(const sorvane::VaultEntries& entries) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        texts.emplace_back(entries[i]);
    }
    return texts;
}

// The lookup that reads the file finds what find_token finds in the entries read whole.
void open_token(const sorvane::VaultEntries& entries, const std::string& title) {
    const auto token = sorvane::find_token(entries, title);
    const sorvane::TokenLookup lookup = sorvane::look_up_token(vault_path(), title);
    FUZZ_CHECK(lookup.file_found && lookup.token == token);
    if (!token) {
        return;
    }
    (void)fixed_fernet().decrypt(*token);
}

template <typename Use>
bool fails_with_vault_error(Use use) {
    try {
        use();
    } catch (const sorvane::VaultError&) {
        return true;
    }
    return false;
}

// A file that does not read must fail the same way for every reader, and a save must refuse
// it without touching it.
void check_unreadable(std::string_view bytes) {
    const fs::path& vault = vault_path();
    FUZZ_CHECK(fails_with_vault_error([&] { (void)sorvane::title_list(vault); }));
    FUZZ_CHECK(fails_with_vault_error([&] { (void)sorvane::joined_titles(vault); }));
    FUZZ_CHECK(fails_with_vault_error([&] { (void)sorvane::title_exists(vault, "Bank"); }));
    FUZZ_CHECK(fails_with_vault_error([&] { (void)sorvane::look_up_token(vault, "Bank"); }));
    FUZZ_CHECK(fails_with_vault_error([&] {
        (void)sorvane::append_entry_if_new(vault, "Fresh", [] { return std::string("x"); });
    }));
    FUZZ_CHECK(read_file() == bytes);
}

void check_readable(std::string_view bytes, const sorvane::VaultEntries& entries) {
    const std::vector<std::string> titles = sorvane::title_list(vault_path());
    FUZZ_CHECK(titles.size() == entries.size());
    std::string lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(titles[i] == sorvane::entry_title(entries[i]));
        lines.append(titles[i]).push_back('\n');
    }
    FUZZ_CHECK(sorvane::joined_titles(vault_path()) == lines);
    for (std::size_t i = 0; i < titles.size() && i < 4; ++i) {
        FUZZ_CHECK(sorvane::title_exists(vault_path(), titles[i]));
        open_token(entries, titles[i]);
    }
    open_token(entries, "Fresh");

    // A save under a title the file may or may not hold; its note is the input's first bytes.
    const std::string title = "Fresh \xE2\x98\x83";
    const bool taken = std::find(titles.begin(), titles.end(), title) != titles.end();
    FUZZ_CHECK(sorvane::title_exists(vault_path(), title) == taken);
    const std::string note(bytes.substr(0, 64));
    const std::string token = fixed_fernet().encrypt(note);
    const bool saved = sorvane::append_entry_if_new(vault_path(), title, [&] { return token; }) ==
                       sorvane::SaveOutcome::saved;
    FUZZ_CHECK(saved == !taken);
    const std::string after = read_file();
    if (!saved) {
        FUZZ_CHECK(after == bytes);
        return;
    }
    // Only a character cut off at the end may go; everything else before the entry stays.
    const std::size_t kept = bytes.size() - sorvane::torn_utf8_tail(bytes);
    FUZZ_CHECK(after.size() > kept && after.compare(0, kept, bytes.substr(0, kept)) == 0);

    const auto reread = sorvane::read_entries(vault_path());
    FUZZ_CHECK(reread.has_value());
    std::vector<std::string> expected = texts_of(entries);
    expected.push_back(title + "\n" + token);
    FUZZ_CHECK(texts_of(*reread) == expected);
    const auto found = sorvane::find_token(*reread, title);
    FUZZ_CHECK(found == token);
    const auto opened = fixed_fernet().decrypt(*found);
    FUZZ_CHECK(opened && opened->view() == note);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write_file(bytes);
    std::optional<sorvane::VaultEntries> entries;
    try {
        entries = sorvane::read_entries(vault_path());
    } catch (const sorvane::VaultError&) {
        check_unreadable(bytes);
        return 0;
    }
    FUZZ_CHECK(entries.has_value());
    check_readable(bytes, *entries);
    return 0;
}
