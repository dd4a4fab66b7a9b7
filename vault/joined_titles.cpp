#include "vault/joined_titles.h"

#include "vault/locked_vault.h"
#include "vault/text_rules.h"
#include "vault/vault_reader.h"

namespace sorvane {
namespace {

// The list grows by half its size and 1 MiB at a time, so that it copies itself only a few
// times as it grows, and leaves no more than that unused.
constexpr std::size_t GROWTH_STEP = std::size_t{1} << 20;

void make_room(std::string& text) {
    if (text.capacity() - text.size() < GROWTH_STEP / 16) {
        text.reserve(text.size() + text.size() / 2 + GROWTH_STEP);
    }
}

void make_room(TitleStarts& starts) {
    if (starts.capacity() == starts.size()) {
        starts.reserve(starts.size() + starts.size() / 2 + GROWTH_STEP / 64);
    }
}

// A list that is left with more unused room than it would have had from growing gives the
// rest back (a long title grows the string by doubling).
template <typename List>
void give_back_room(List& list, std::size_t size) {
    if (list.capacity() > size + size / 2 + GROWTH_STEP) {
        list.shrink_to_fit();
    }
}

}  // namespace

bool refresh_joined_titles(VaultReader& reader, JoinedTitles& titles) {
    std::string& text = titles.text;
    TitleStarts& starts = titles.starts;
    const std::size_t old_rows = starts.size();
    const std::size_t old_size = text.size();
    // The rows read so far that are the old list's own; then, once the new list departs from
    // the old one, the new list's rows, written over the old ones in place.
    std::size_t rows = 0;
    bool departed = false;
    // What the old list held from where the new one departed from it, kept until the reading
    // has ended, so that a reading that fails leaves the list as it was.
    std::string old_rest;
    std::vector<std::uint64_t> old_rest_starts;
    try {
        while (reader.next_entry()) {
            if (!departed && rows < old_rows) {
                const std::string_view expected = titles.title(rows);
                const auto start = static_cast<std::size_t>(starts[rows]);
                const bool same =
                    reader.title_same_as(expected, [&](std::size_t same_bytes) -> std::string& {
                        // The old rows from here on go aside; the title's first bytes, the same
                        // as the old title's, stay where they are.
                        old_rest.assign(text, start);
                        for (std::size_t row = rows; row < old_rows; ++row) {
                            old_rest_starts.push_back(starts[row]);
                        }
                        departed = true;
                        starts.truncate(rows);
                        text.resize(start + same_bytes);
                        return text;
                    });
                if (same) {
                    ++rows;
                    continue;
                }
                text.resize(start + trim_end(std::string_view(text).substr(start)).size());
                text.push_back('\n');
                starts.push_back(start);
                ++rows;
                continue;
            }
            if (!departed) {
                departed = true;  // the old list ended before the new one: it grows in place
            }
            make_room(text);
            make_room(starts);
            starts.push_back(text.size());
            reader.append_title(text);
            text.push_back('\n');
            ++rows;
        }
    } catch (...) {
        // Back to the old list. Nothing here allocates: the string and the table have at
        // least the room they had.
        if (departed) {
            const std::size_t kept_rows = old_rows - old_rest_starts.size();
            starts.truncate(kept_rows);
            text.resize(kept_rows < old_rows ? static_cast<std::size_t>(old_rest_starts.front())
                                             : old_size);
            text.append(old_rest);
            for (const std::uint64_t start : old_rest_starts) {
                starts.push_back(start);
            }
        }
        throw;
    }
    if (!departed && rows == old_rows) {
        return false;
    }
    if (!departed) {
        // The new list is the old one's first rows.
        text.resize(rows < old_rows ? static_cast<std::size_t>(starts[rows]) : old_size);
        starts.truncate(rows);
    }
    give_back_room(text, text.size());
    give_back_room(starts, starts.size());
    return true;
}

bool refresh_joined_titles(const std::filesystem::path& file, JoinedTitles& titles) {
    if (auto reading = open_vault_reading(file)) {
        return refresh_joined_titles(reading->reader, titles);
    }
    const bool changed = !titles.starts.empty();
    titles = JoinedTitles();
    return changed;
}

}  // namespace sorvane
