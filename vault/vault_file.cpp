#include "vault/vault_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "vault/append_whole.h"
#include "vault/text_rules.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif

// A large vault's buffer is fresh memory, and faulting it in 4 KiB pages costs more than
// reading the file (docs/performance.md). Linux can back the buffer with 2 MiB pages when
// asked before the first touch; elsewhere, or when it declines, nothing changes.
void ask_for_huge_pages([[maybe_unused]] char* buffer, [[maybe_unused]] std::size_t size) {
#ifdef __linux__
    constexpr std::uintptr_t huge_page = 2u << 20;
    if (size < 2 * huge_page) {
        return;
    }
    const auto begin =
        (reinterpret_cast<std::uintptr_t>(buffer) + huge_page - 1) & ~(huge_page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(huge_page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
}

#ifdef _WIN32
// Windows has no FIFOs or devices at a file path, so a check of the path before opening it
// cannot be raced into blocking.
std::optional<std::string> read_whole_file(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        throw VaultError("cannot inspect " + path_text(file) + ": " + error.message());
    }
    if (status.type() != fs::file_type::regular) {
        throw VaultError(path_text(file) + " is not a regular file");
    }
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        throw VaultError("cannot read " + path_text(file) + ": " + error.message());
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw VaultError("cannot open " + path_text(file));
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    ask_for_huge_pages(text.data(), text.capacity());
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        throw VaultError("cannot read " + path_text(file));
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}
#else
// Whatever is at the path is opened without blocking and then inspected through the open
// descriptor: a FIFO or a device swapped in after a check of the path could block the window
// for good. Only a regular file is read.
std::optional<std::string> read_whole_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw VaultError("cannot open " + path_text(file) + ": " + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw VaultError("cannot inspect " + path_text(file) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw VaultError(path_text(file) + " is not a regular file");
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    std::string text;
    text.reserve(size);
    ask_for_huge_pages(text.data(), text.capacity());
    text.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, text.data() + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw VaultError("cannot read " + path_text(file) + ": " + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}
#endif

// Offset of the next entry marker at or after `from`, or npos.
#if defined(__SSE2__)
// Tests the marker's first, fourth and last bytes ("-", "E", "-") at sixteen offsets at once.
// In Base64 tokens all three match by chance about once in 260 000 offsets, so the full
// compare seldom runs. It is faster than glibc's memmem on vault text (docs/performance.md).
std::size_t find_marker(std::string_view text, std::size_t from) {
    constexpr std::size_t last = ENTRY_MARKER.size() - 1;
    const char* const data = text.data();
    const std::size_t size = text.size();
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i letter_e = _mm_set1_epi8('E');
    std::size_t i = from;
    for (; i + 16 + last <= size; i += 16) {
        const auto at = [&](std::size_t offset) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + offset));
        };
        const __m128i first = _mm_cmpeq_epi8(at(0), dash);
        const __m128i fourth = _mm_cmpeq_epi8(at(3), letter_e);
        const __m128i end = _mm_cmpeq_epi8(at(last), dash);
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(first, fourth), end)));
        while (candidates != 0) {
            const std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(candidates));
            if (std::memcmp(data + hit, ENTRY_MARKER.data(), ENTRY_MARKER.size()) == 0) {
                return hit;
            }
            candidates &= candidates - 1;
        }
    }
    for (; i + ENTRY_MARKER.size() <= size; ++i) {
        if (std::memcmp(data + i, ENTRY_MARKER.data(), ENTRY_MARKER.size()) == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}
#else
std::size_t find_marker(std::string_view text, std::size_t from) {
    static const std::boyer_moore_horspool_searcher searcher(ENTRY_MARKER.begin(),
                                                             ENTRY_MARKER.end());
    const auto hit =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), searcher);
    return hit == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(hit - text.begin());
}
#endif

}  // namespace

VaultEntries::VaultEntries(std::string text) : text_(std::move(text)) {
    normalize_line_ends(text_);
    const std::string_view all(text_);
    std::size_t start = 0;
    for (;;) {
        const std::size_t hit = find_marker(all, start);
        const std::size_t end = hit == std::string_view::npos ? all.size() : hit;
        const std::string_view piece = trim(all.substr(start, end - start));
        if (!piece.empty()) {
            spans_.emplace_back(static_cast<std::size_t>(piece.data() - all.data()), piece.size());
        }
        if (hit == std::string_view::npos) {
            break;
        }
        start = hit + ENTRY_MARKER.size();
    }
}

std::optional<VaultEntries> read_entries(const fs::path& file) {
    std::optional<std::string> text = read_whole_file(file);
    if (!text) {
        return std::nullopt;
    }
    if (const auto bad = find_invalid_utf8(*text)) {
        // A write cut short can end the file inside a character. That entry is torn anyway;
        // the ones before it must still read, so those last bytes count as not there.
        const std::size_t torn = torn_utf8_tail(*text);
        if (torn == 0 || *bad != text->size() - torn) {
            throw VaultError(path_text(file) + " is not valid UTF-8 (byte " + std::to_string(*bad) +
                             ")");
        }
        text->resize(text->size() - torn);
    }
    return VaultEntries(std::move(*text));
}

std::string_view entry_title(std::string_view entry) {
    return trim(first_line(entry));
}

std::vector<std::string> title_list(const fs::path& file) {
    std::vector<std::string> titles;
    if (const auto entries = read_entries(file)) {
        titles.reserve(entries->size());
        for (const std::string_view entry : *entries) {
            titles.emplace_back(entry_title(entry));
        }
    }
    return titles;
}

bool title_exists(const fs::path& file, std::string_view title) {
    const auto entries = read_entries(file);
    if (!entries) {
        return false;
    }
    return std::ranges::any_of(*entries,
                               [&](std::string_view entry) { return entry_title(entry) == title; });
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
    entry.reserve(ENTRY_MARKER.size() + title.size() + token.size() + 4 * LINE_END.size());
    entry.append(LINE_END).append(ENTRY_MARKER).append(LINE_END);
    entry.append(title).append(LINE_END);
    entry.append(token).append(LINE_END);
    return entry;
}

bool append_entry_if_new(const fs::path& file, std::string_view title,
                         const std::function<std::string()>& make_token) {
    LockedVault vault(file, SAVE_LOCK_WAIT);
    if (title_exists(file, title)) {
        return false;
    }
    vault.append_whole(entry_text(title, make_token()));
    return true;
}

void append_entry(const fs::path& file, std::string_view title, std::string_view token) {
    LockedVault vault(file, SAVE_LOCK_WAIT);
    vault.append_whole(entry_text(title, token));
}

}  // namespace sorvane
