// The titles of every entry as the Saved Titles list holds them: one string of UTF-8 with a
// line end (LF) after each title, and a table of where each title starts. Refreshed from the
// vault file in place: what is the same as before is compared, not copied again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

class VaultReader;

// Where each title starts, four bytes a title: the low 32 bits of each offset, and the first
// row of every further 4 GiB of text (none below 4 GiB).
class TitleStarts {
  public:
    [[nodiscard]] std::size_t size() const { return low_.size(); }
    [[nodiscard]] bool empty() const { return low_.empty(); }

    [[nodiscard]] std::uint64_t operator[](std::size_t row) const {
        if (wraps_.empty()) {
            return low_[row];  // below 4 GiB: a list's every start, but for the rarest lists
        }
        const auto high = static_cast<std::uint64_t>(
            std::upper_bound(wraps_.begin(), wraps_.end(), row) - wraps_.begin());
        return high << 32 | low_[row];
    }

    // `offset` is never below the last one added.
    void push_back(std::uint64_t offset) {
        while (wraps_.size() < offset >> 32) {
            wraps_.push_back(low_.size());
        }
        low_.push_back(static_cast<std::uint32_t>(offset));
    }

    // Keeps the first `rows` starts.
    void truncate(std::size_t rows) {
        low_.resize(std::min(rows, low_.size()));
        while (!wraps_.empty() && wraps_.back() >= low_.size()) {
            wraps_.pop_back();
        }
    }

    void reserve(std::size_t rows) { low_.reserve(rows); }
    [[nodiscard]] std::size_t capacity() const { return low_.capacity(); }
    void shrink_to_fit() {
        low_.shrink_to_fit();
        wraps_.shrink_to_fit();
    }

  private:
    std::vector<std::uint32_t> low_;
    std::vector<std::size_t> wraps_;  // wraps_[k]: the first row at or past (k + 1) * 4 GiB
};

struct JoinedTitles {
    std::string text;  // every title followed by LF (a title never holds one)
    TitleStarts starts;

    // The storage of the list that the last refresh built apart from replaced, holding no
    // titles: the next refresh that builds apart writes into it, into pages already in use,
    // instead of into fresh ones that the system must first find and fill with zeros (for a
    // list with a title of 100 MB, half of its time). give_back_spare() frees it.
    struct Spare {
        std::string text;
        TitleStarts starts;
    } spare;
    [[nodiscard]] bool has_spare() const {
        return spare.text.capacity() > std::string().capacity() || spare.starts.capacity() != 0;
    }
    void give_back_spare() {
        std::string().swap(spare.text);  // a move from a short string would keep the storage
        spare.starts = TitleStarts();
    }

    [[nodiscard]] std::size_t size() const { return starts.size(); }
    // The title of `row`, without its line end.
    [[nodiscard]] std::string_view title(std::size_t row) const {
        const auto start = static_cast<std::size_t>(starts[row]);
        const std::size_t end =
            row + 1 < starts.size() ? static_cast<std::size_t>(starts[row + 1]) : text.size();
        return {text.data() + start, end - start - 1};
    }
};

// Reads every title that `reader` has left into `titles`, replacing what it held, and says
// whether anything changed. Titles the same as before are compared where they are, not
// copied; titles added after the old ones are appended in place; a list that departs from
// the old one before its end is built apart, in `titles.spare`, which then takes the old
// list's storage. When the reading throws, `titles` is as it was.
bool refresh_joined_titles(VaultReader& reader, JoinedTitles& titles);

// The same over the vault file; no file gives no titles.
bool refresh_joined_titles(const std::filesystem::path& file, JoinedTitles& titles);

}  // namespace sorvane
