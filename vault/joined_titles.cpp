#include "vault/joined_titles.h"

#include "vault/locked_vault.h"
#include "vault/text_rules.h"
#include "vault/vault_reader.h"

namespace sorvane {
namespace {

// The list grows by half its size and 1 MiB at a time, so that it copies itself only a few
// times as it grows, and leaves no more than that unused. Each makes room for more than `size`
// bytes or rows.
constexpr std::size_t GROWTH_STEP = std::size_t{1} << 20;

void make_room(std::string& text, std::size_t size) {
    if (text.capacity() < size + GROWTH_STEP / 16) {
        text.reserve(size + size / 2 + GROWTH_STEP);
    }
}

void make_room(TitleStarts& starts, std::size_t rows) {
    if (starts.capacity() <= rows) {
        starts.reserve(rows + rows / 2 + GROWTH_STEP / 64);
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

// One refresh of a list: the rows read so far that are the old list's own; then, once the
// new list departs from the old one, the new list's rows. Titles added after the old list's
// end are appended to it in place; a list that departs from the old one before its end is
// built apart, in the spare storage, from a copy of the rows before, so that a reading that
// fails leaves the old list as it was; once the new list is whole, the old list's storage
// becomes the spare.
class Refresh {
  public:
    explicit Refresh(JoinedTitles& titles)
        : titles_(titles), old_rows_(titles.size()), old_size_(titles.text.size()) {}

    bool run(VaultReader& reader) {
        try {
            for (;;) {
                if (into_ == nullptr && rows_ < old_rows_) {
                    // Most often the titles are those of the list, and nearly all of them pass
                    // here, many at a time.
                    auto at = static_cast<std::size_t>(titles_.starts[rows_]);
                    rows_ += reader.pass_entries_titled(
                        std::string_view(titles_.text).substr(0, old_size_), at);
                }
                if (!reader.next_entry()) {
                    break;
                }
                read_title(reader);
            }
        } catch (...) {
            // Back to the old list: a list built apart goes, one grown in place is cut back.
            // Nothing here allocates.
            titles_.text.resize(std::min(titles_.text.size(), old_size_));
            titles_.starts.truncate(old_rows_);
            if (into_ == &fresh_) {
                keep_as_spare(fresh_);
            }
            throw;
        }
        return finish();
    }

    // The new list departs from the old one at `row`, whose title's first `same_bytes` bytes
    // are the old title's. Returns the string the rest of the title goes to.
    std::string& depart(std::size_t row, std::size_t same_bytes) {
        into_ = &fresh_;  // from here on, what the spare held is fresh_'s
        const auto start = static_cast<std::size_t>(titles_.starts[row]);
        fresh_.text = std::move(titles_.spare.text);
        fresh_.starts = std::move(titles_.spare.starts);
        fresh_.text.clear();
        fresh_.starts.truncate(0);
        // Grown only when the spare lacks room: it is the storage of a list like this one.
        make_room(fresh_.text, start + same_bytes);
        fresh_.text.assign(titles_.text, 0, start + same_bytes);
        make_room(fresh_.starts, row + 1);
        for (std::size_t old_row = 0; old_row <= row; ++old_row) {
            fresh_.starts.push_back(titles_.starts[old_row]);
        }
        return fresh_.text;
    }

  private:
    void read_title(VaultReader& reader) {
        if (into_ == nullptr && rows_ < old_rows_) {
            // Small enough for std::function to hold without allocating: a call per title.
            const auto differs = [this, row = rows_](std::size_t same_bytes) -> std::string& {
                return depart(row, same_bytes);
            };
            const auto start = static_cast<std::size_t>(titles_.starts[rows_]);
            ++rows_;
            if (reader.title_same_as(titles_.title(rows_ - 1), differs)) {
                return;
            }
            std::string& text = fresh_.text;
            text.resize(start + trim_end(std::string_view(text).substr(start)).size());
            text.push_back('\n');
            return;
        }
        if (into_ == nullptr) {
            into_ = &titles_;  // the old list ended before the new one: it grows in place
        }
        std::string& text = into_->text;
        make_room(text, text.size());
        make_room(into_->starts, into_->starts.size());
        into_->starts.push_back(text.size());
        reader.append_title(text);
        text.push_back('\n');
        ++rows_;
    }

    // Whether the list changed; a list that did gives back room it does not need.
    bool finish() {
        if (into_ == nullptr) {
            if (rows_ == old_rows_) {
                return false;
            }
            // The new list is the old one's first rows.
            titles_.text.resize(static_cast<std::size_t>(titles_.starts[rows_]));
            titles_.starts.truncate(rows_);
        } else if (into_ == &fresh_) {
            std::swap(titles_.text, fresh_.text);
            std::swap(titles_.starts, fresh_.starts);
            keep_as_spare(fresh_);
        }
        give_back_room(titles_.text, titles_.text.size());
        give_back_room(titles_.starts, titles_.starts.size());
        return true;
    }

    // The storage `list` holds goes to the spare; what it holds is of no use any more.
    void keep_as_spare(JoinedTitles& list) {
        titles_.spare.text = std::move(list.text);
        titles_.spare.starts = std::move(list.starts);
        titles_.spare.text.clear();
        titles_.spare.starts.truncate(0);
    }

    JoinedTitles& titles_;
    const std::size_t old_rows_;
    const std::size_t old_size_;
    std::size_t rows_ = 0;
    JoinedTitles* into_ = nullptr;  // where new rows go, once the new list departs
    JoinedTitles fresh_;
};

}  // namespace

bool refresh_joined_titles(VaultReader& reader, JoinedTitles& titles) {
    return Refresh(titles).run(reader);
}

bool refresh_joined_titles(const std::filesystem::path& file, JoinedTitles& titles) {
    if (auto reading = open_vault_reading(file)) {
        reading->reader.expect_size(reading->size);
        return refresh_joined_titles(reading->reader, titles);
    }
    const bool changed = !titles.starts.empty();
    titles = JoinedTitles();
    return changed;
}

}  // namespace sorvane
