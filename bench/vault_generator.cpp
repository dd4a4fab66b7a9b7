/*
 * Builds vault files in memory from seeded random titles and notes, writes each in one go and
 * keeps its description for the benchmarks to share. The cached getters call write_vault, which
 * draws its short notes from a pool of tokens sealed once and seals a long note separately. All
 * tokens use one key, handed out in the description. The folder, key and pool are function-local
 * statics, made on first use, so a run pays only for what it asks for.
 */
#include "bench/vault_generator.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "vault/sealing.h"
#include "vault/vault_file.h"

namespace sorvane::bench {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view MASTER_KEY = "correct horse battery staple";

// The non-ASCII words put multi-byte UTF-8 into titles and notes alike, which is why note_text
// must take care where it cuts.
constexpr std::array<std::string_view, 24> WORDS = {
    "bank",   "mail",   "router", "wifi",    "passport", "insurance",   "doctor", "tax",
    "server", "backup", "phone",  "alarm",   "locker",   "Überweisung", "café",   "garage",
    "школа",  "日記",   "crypto", "pension", "visa",     "library",     "gym",    "work",
};

// Owns a freshly named folder and deletes it with its contents on destruction. The two random
// numbers in the name keep concurrent runs apart.
class RemovedAtExit {
  public:
    RemovedAtExit() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                ("sorvane-bench-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~RemovedAtExit() {
        // With an error code, remove_all reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// One or two words and then the index. Index 7 may give "mail 7" or "mail tax 7"; the words hold
// no digits, so two indexes cannot give the same title.
std::string title_for(std::size_t index, std::mt19937& random) {
    std::string title(WORDS[random() % WORDS.size()]);
    if (random() % 3 == 0) {
        title.append(" ").append(WORDS[random() % WORDS.size()]);
    }
    return title.append(" ").append(std::to_string(index));
}

const Fernet& bench_fernet() {
    static const Fernet fernet(generate_key(MASTER_KEY).view());
    return fernet;
}

// A pool of real tokens of short notes (20 to 120 bytes), reused round the file; sealing a
// million notes one by one would only slow the run down, not change what is read.
const std::vector<std::string>& token_pool() {
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> tokens;
        std::mt19937 random(7);
        for (int i = 0; i < 4096; ++i) {
            tokens.push_back(bench_fernet().encrypt(
                note_text(20 + random() % 101, static_cast<std::uint32_t>(random()))));
        }
        return tokens;
    }();
    return pool;
}

// Writes the file and waits until it is on disk. Left to the kernel, the writing back of a
// freshly made 200 MB vault runs during the first timed reads and slows them by a varying
// amount; the file's pages stay cached for the reads.
void write_file(const fs::path& file, const std::string& text) {
    {
        // Binary mode keeps line ends as they are, so the size on disk equals text.size(). The
        // inner scope closes the stream before the file is synced.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + file.string());
        }
    }
#ifndef _WIN32
    // A read-only descriptor is enough, since fdatasync flushes the file's data whichever
    // descriptor wrote it. If the open fails, only the wait is skipped.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
#endif
}

}  // namespace

GeneratedVault write_vault(const fs::path& file, std::size_t entries, std::size_t long_note_bytes,
                           NoteShape shape) {
    const auto& tokens = token_pool();
    GeneratedVault vault;
    vault.path = file;
    vault.entries = entries;
    vault.master_key = MASTER_KEY;
    // The seed depends only on the sizes, so the same arguments draw the same titles again.
    std::mt19937 random(static_cast<std::uint32_t>(entries + long_note_bytes));
    std::string text;
    // An estimate that avoids repeated regrowth; 4/3 is the growth of Base64. For 1,000 short
    // entries it reserves 220,256 bytes.
    text.reserve(entries * 220 + long_note_bytes * 4 / 3 + 256);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string title = title_for(i, random);
        // The very text append_entry writes, so the benchmarks read files the program could
        // have made.
        text += entry_text(title, tokens[i % tokens.size()]);
        if (i == 0) {
            vault.first_title = title;
        }
        // Overwritten on each pass, so it ends as the title of the last short entry; a long note
        // replaces it below.
        vault.last_title = title;
    }
    if (long_note_bytes > 0) {
        vault.last_title = "long note " + std::to_string(long_note_bytes);
        const std::string note = shape == NoteShape::one_line ? one_line_text(long_note_bytes, 11)
                                                              : note_text(long_note_bytes, 11);
        text += entry_text(vault.last_title, bench_fernet().encrypt(note));
        // The long note counts as an entry: 1,000 short notes and one long make 1,001.
        ++vault.entries;
    }
    write_file(file, text);
    vault.bytes = text.size();
    return vault;
}

const fs::path& bench_folder() {
    static const RemovedAtExit folder;
    return folder.path();
}

// Adds words until the size is reached or passed, then trims to exactly `bytes` bytes. The same
// seed and size give the same text.
std::string note_text(std::size_t bytes, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string text;
    // The last word starts at bytes - 1 at the latest and adds at most 12 bytes plus ".\n", so 16
    // spare bytes prevent a regrowth.
    text.reserve(bytes + 16);
    std::size_t line = 0;
    while (text.size() < bytes) {
        const std::string_view word = WORDS[random() % WORDS.size()];
        text.append(word);
        line += word.size();
        // The limit is redrawn for each word, from 60 to 79 bytes, so line lengths vary.
        if (line > 60 + random() % 20) {
            text.append(random() % 4 == 0 ? ".\n" : "\n");
            line = 0;
        } else {
            text.push_back(random() % 9 == 0 ? ',' : ' ');
            ++line;
        }
    }
    // Cut back to the size asked for without splitting a UTF-8 sequence.
    std::size_t end = bytes;
    // Continuation bytes have the form 10xxxxxx. Cutting "школа" at 3 bytes would split its second
    // letter, so end steps back to 2 and one full stop restores the size. When end equals the
    // length, text[end] is the terminating null and the loop stops.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    while (text.size() < bytes) {
        text.push_back('.');
    }
    return text;
}

// Every character is ASCII, so the byte count is also the character count.
std::string one_line_text(std::size_t bytes, std::uint32_t seed) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 random(seed);
    std::string text(bytes, 'A');
    for (char& c : text) {
        c = alphabet[random() % alphabet.size()];
    }
    return text;
}

// The slot is filled only after write_vault succeeds, so a call that threw can be tried again. Map
// entries stay put, so returned references remain valid as other sizes are added.
const GeneratedVault& short_note_vault(std::size_t entries) {
    static std::map<std::size_t, std::unique_ptr<GeneratedVault>> made;
    auto& slot = made[entries];
    if (!slot) {
        slot = std::make_unique<GeneratedVault>(write_vault(
            bench_folder() / ("vault-" + std::to_string(entries) + ".txt"), entries, 0));
    }
    return *slot;
}

// Has its own map, because the key here is a note's size: 1,000 bytes must not find the vault of
// 1,000 entries.
const GeneratedVault& long_note_vault(std::size_t note_bytes) {
    static std::map<std::size_t, std::unique_ptr<GeneratedVault>> made;
    auto& slot = made[note_bytes];
    if (!slot) {
        slot = std::make_unique<GeneratedVault>(
            write_vault(bench_folder() / ("long-note-" + std::to_string(note_bytes) + ".txt"), 1000,
                        note_bytes));
    }
    return *slot;
}

}  // namespace sorvane::bench
