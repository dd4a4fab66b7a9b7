#include "vault/vault_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vault/locked_vault.h"
#include "vault/text_rules.h"

namespace sorvane {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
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

namespace {

// Calls take_title(title) for every entry's title in file order, after reserve(count) with the
// number of entries, so that the caller can make room at once.
template <typename Reserve, typename TakeTitle>
void for_each_title(const fs::path& file, Reserve reserve, TakeTitle take_title) {
    if (const auto entries = read_entries(file)) {
        reserve(entries->size());
        for (const std::string_view entry : *entries) {
            take_title(entry_title(entry));
        }
    }
}

}  // namespace

std::vector<std::string> title_list(const fs::path& file) {
    std::vector<std::string> titles;
    for_each_title(
        file, [&](std::size_t count) { titles.reserve(count); },
        [&](std::string_view title) { titles.emplace_back(title); });
    return titles;
}

std::string joined_titles(const fs::path& file) {
    std::string titles;
    for_each_title(
        file, [&](std::size_t count) { titles.reserve(count * 24); },
        [&](std::string_view title) { titles.append(title).push_back('\n'); });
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

bool is_storable_title(std::string_view title) {
    return !contains_line_boundary(title) && title.find(ENTRY_MARKER) == std::string_view::npos;
}

SaveOutcome append_entry_if_new(const fs::path& file, std::string_view title,
                                const std::function<std::string()>& make_token) {
    if (!is_storable_title(title)) {
        return SaveOutcome::title_not_storable;
    }
    LockedVault vault(file, SAVE_LOCK_WAIT);
    if (title_exists(file, title)) {
        return SaveOutcome::title_taken;
    }
    vault.append_whole(entry_text(title, make_token()));
    return SaveOutcome::saved;
}

SaveOutcome append_entry(const fs::path& file, std::string_view title, std::string_view token) {
    if (!is_storable_title(title)) {
        return SaveOutcome::title_not_storable;
    }
    LockedVault vault(file, SAVE_LOCK_WAIT);
    vault.append_whole(entry_text(title, token));
    return SaveOutcome::saved;
}

}  // namespace sorvane
