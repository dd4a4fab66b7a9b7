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

namespace {

// One refresh of a list: the rows read so far that are the old list's own, and once the new
// list departs from the old one, the new list's rows, written over the old ones in place.
// What the old list held from where the new one departed is kept aside until the reading has
// ended, so that a reading that fails leaves the list as it was.
class Refresh {
  public:
    explicit Refresh(JoinedTitles& titles)
        : titles_(titles), old_rows_(titles.size()), old_size_(titles.text.size()) {}

    bool run(VaultReader& reader) {
        try {
            while (reader.next_entry()) {
                read_title(reader);
            }
        } catch (...) {
            undo();
            throw;
        }
        return finish();
    }

    // The new list departs from the old one at `row`, whose title's first `same_bytes` bytes
    // are the old title's: the old rows from there on go aside, and those bytes stay where
    // they are. Returns the string the rest of the title goes to.
    std::string& depart(std::size_t row, std::size_t same_bytes) {
        const auto start = static_cast<std::size_t>(titles_.starts[row]);
        old_rest_.assign(titles_.text, start);
        for (std::size_t old_row = row; old_row < old_rows_; ++old_row) {
            old_rest_starts_.push_back(titles_.starts[old_row]);
        }
        departed_ = true;
        titles_.starts.truncate(row);
        titles_.text.resize(start + same_bytes);
        return titles_.text;
    }

  private:
    void read_title(VaultReader& reader) {
        std::string& text = titles_.text;
        if (!departed_ && rows_ < old_rows_) {
            const auto start = static_cast<std::size_t>(titles_.starts[rows_]);
            // Small enough for std::function to hold without allocating: a call per title.
            const auto differs = [this, row = rows_](std::size_t same_bytes) -> std::string& {
                return depart(row, same_bytes);
            };
            ++rows_;
            if (reader.title_same_as(titles_.title(rows_ - 1), differs)) {
                return;
            }
            text.resize(start + trim_end(std::string_view(text).substr(start)).size());
            text.push_back('\n');
            titles_.starts.push_back(start);
            return;
        }
        departed_ = true;  // when the old list ended before the new one, it grows in place
        make_room(text);
        make_room(titles_.starts);
        titles_.starts.push_back(text.size());
        reader.append_title(text);
        text.push_back('\n');
        ++rows_;
    }

    // Back to the old list. Nothing here allocates: the string and the table have at least
    // the room they had.
    void undo() {
        if (!departed_) {
            return;
        }
        const std::size_t kept_rows = old_rows_ - old_rest_starts_.size();
        titles_.starts.truncate(kept_rows);
        titles_.text.resize(
            kept_rows < old_rows_ ? static_cast<std::size_t>(old_rest_starts_.front()) : old_size_);
        titles_.text.append(old_rest_);
        for (const std::uint64_t start : old_rest_starts_) {
            titles_.starts.push_back(start);
        }
    }

    // Whether the list changed; a list that did gives back room it does not need.
    bool finish() {
        if (!departed_) {
            if (rows_ == old_rows_) {
                return false;
            }
            // The new list is the old one's first rows.
            titles_.text.resize(static_cast<std::size_t>(titles_.starts[rows_]));
            titles_.starts.truncate(rows_);
        }
        give_back_room(titles_.text, titles_.text.size());
        give_back_room(titles_.starts, titles_.starts.size());
        return true;
    }

    JoinedTitles& titles_;
    const std::size_t old_rows_;
    const std::size_t old_size_;
    std::size_t rows_ = 0;
    bool departed_ = false;
    std::string old_rest_;
    std::vector<std::uint64_t> old_rest_starts_;
};

}  // namespace

bool refresh_joined_titles(VaultReader& reader, JoinedTitles& titles) {
    return Refresh(titles).run(reader);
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
