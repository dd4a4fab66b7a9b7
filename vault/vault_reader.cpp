#include "vault/vault_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__) && !defined(SORVANE_PORTABLE_SCANS)
#include <emmintrin.h>
#endif

#include "vault/text_rules.h"
#include "vault/vault_error.h"
#include "vault/vault_format.h"

namespace sorvane {
namespace {

constexpr std::size_t MARKER_SIZE = ENTRY_MARKER.size();

// How far ahead the walk must see to judge a byte: a whole marker from its first byte on. That
// also covers every character (at most four bytes) and every line boundary (at most three).
constexpr std::size_t LOOKAHEAD = MARKER_SIZE;

bool marker_at(std::string_view text, std::size_t i) {
    return text[i] == '-' && text.compare(i, MARKER_SIZE, ENTRY_MARKER) == 0;
}

bool marker_at(const char* data, std::size_t i) {
    return data[i] == '-' && std::memcmp(data + i, ENTRY_MARKER.data(), MARKER_SIZE) == 0;
}

// line_boundary_length, with the LF that nearly every line ends with judged without a call.
std::size_t line_end_length(std::string_view text, std::size_t i) {
    return text[i] == '\n' ? 1 : line_boundary_length(text, i);
}

// The white space of one ASCII byte: U+0009..U+000D, U+001C..U+001F and U+0020, as
// white_space_length has it, without a call for the bytes that most entries start with.
bool is_ascii_white_space(unsigned char byte) {
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
}

#if defined(__SSE2__) && !defined(SORVANE_PORTABLE_SCANS)
#define SORVANE_SSE2_SCANS 1

// Tests the marker's first, fourth and last bytes ("-", "E", "-") at the sixteen offsets from
// `i` on: a bit for each offset where all three match. In Base64 tokens that happens by chance
// about once in 260 000 offsets, so the full compare seldom runs.
unsigned marker_candidates(const char* data, std::size_t i, __m128i first) {
    const auto at = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + offset));
    };
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i e = _mm_cmpeq_epi8(at(3), _mm_set1_epi8('E'));
    const __m128i last = _mm_cmpeq_epi8(at(MARKER_SIZE - 1), dash);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, dash), e), last)));
}
#endif

// Appends to `markers`, in order, the offset of every entry marker in data[from, to).
void record_markers(const char* data, std::size_t from, std::size_t to,
                    std::vector<std::size_t>& markers) {
    std::size_t i = from;
#ifdef SORVANE_SSE2_SCANS
    for (; i + 16 + MARKER_SIZE - 1 <= to; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        for (unsigned hits = marker_candidates(data, i, first); hits != 0; hits &= hits - 1) {
            const std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(hits));
            if (marker_at(data, hit)) {
                markers.push_back(hit);
            }
        }
    }
#endif
    for (; i + MARKER_SIZE <= to; ++i) {
        if (marker_at(data, i)) {
            markers.push_back(i);
        }
    }
}

// Checks data[begin, end) as UTF-8 and records its markers in the same pass; returns the first
// byte that starts no well-formed UTF-8 sequence, if there is one. The bytes are mostly ASCII
// (Base64 tokens), so a block of sixteen with no high bit and no marker candidate costs one
// branch.
std::optional<std::size_t> sweep(const char* data, std::size_t begin, std::size_t end,
                                 std::vector<std::size_t>& markers) {
    const std::string_view text(data, end);
    std::size_t checked = begin;  // every sequence that starts before this has been checked
    std::size_t i = begin;
#ifdef SORVANE_SSE2_SCANS
    for (; i + 16 + MARKER_SIZE - 1 <= end; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        unsigned hits = marker_candidates(data, i, bytes);
        if ((high | hits) == 0) {
            continue;
        }
        if (high != 0) {
            const std::size_t from =
                std::max(checked, i + static_cast<std::size_t>(std::countr_zero(high)));
            if (from < i + 16) {
                const Utf8Run run = check_utf8_run(text, from, i + 16);
                if (!run.well_formed) {
                    return run.end;
                }
                checked = run.end;
            }
        }
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(hits));
            if (marker_at(data, hit)) {
                markers.push_back(hit);
            }
        }
    }
#endif
    const std::size_t from = std::max(checked, i);
    if (from < end) {
        if (const auto bad = find_invalid_utf8(text.substr(from, end - from))) {
            return from + *bad;
        }
    }
    record_markers(data, i, end, markers);
    return std::nullopt;
}

}  // namespace

ReadSome read_from_memory(std::string_view bytes) {
    return [bytes](char* into, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        std::memcpy(into, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
}

VaultReader::VaultReader(ReadSome read, std::string name, std::size_t read_size)
    : read_(std::move(read)),
      name_(std::move(name)),
      read_size_(std::max<std::size_t>(read_size, 1)),
      // Room for one read beside what a refill keeps: less than the lookahead of checked text,
      // and the start of a character cut off by the read before.
      capacity_(read_size_ + 2 * LOOKAHEAD),
      buffer_(new char[capacity_]) {}

// The text ahead of the walk, at least LOOKAHEAD bytes unless the file ends first. `judged`
// is how much of it can be judged now: all of it once the file has ended, else all but the
// last LOOKAHEAD - 1 bytes, which may begin a marker that the next read completes. The
// text is empty only at the end of the file.
std::string_view VaultReader::ahead(std::size_t& judged) {
    while (end_ - pos_ < LOOKAHEAD && !file_ended_) {
        read_more();
    }
    const std::string_view text(buffer_.get() + pos_, end_ - pos_);
    judged = file_ended_ ? text.size() : text.size() - (LOOKAHEAD - 1);
    return text;
}

void VaultReader::read_more() {
    // What the walk has not read yet moves to the front, and the read fills the rest.
    char* const buffer = buffer_.get();
    std::memmove(buffer, buffer + pos_, raw_end_ - pos_);
    std::size_t kept = 0;
    for (std::size_t i = next_marker_; i < markers_.size(); ++i) {
        if (markers_[i] >= pos_) {
            markers_[kept++] = markers_[i] - pos_;
        }
    }
    markers_.resize(kept);
    next_marker_ = 0;
    marker_scanned_ -= std::min(marker_scanned_, pos_);
    end_ -= pos_;
    raw_end_ -= pos_;
    pos_ = 0;
    const std::size_t got = read_(buffer + raw_end_, std::min(read_size_, capacity_ - raw_end_));
    if (got == 0) {
        // A write cut short can end the file inside a character. That entry is torn anyway;
        // the ones before it must still read, so those last bytes count as not there.
        file_ended_ = true;
        raw_end_ = end_;
        return;
    }
    raw_end_ += got;
    take_in();
}

// Checks the bytes just read and records where their markers are, all but a character that the
// read cut off, which waits for the rest of its bytes. Line ends stay as they are: the walk
// takes CR LF, and a CR alone, for the line ends they are, as it does every other one.
void VaultReader::take_in() {
    char* const buffer = buffer_.get();
    const std::size_t start = end_;
    const std::size_t cut_off = torn_utf8_tail(std::string_view(buffer + start, raw_end_ - start));
    const std::size_t end = raw_end_ - cut_off;
    if (end == start) {
        return;
    }
    // Markers that start in the text before and end in these bytes.
    if (marker_scanned_ < start) {
        record_markers(buffer, marker_scanned_, std::min(end, start + MARKER_SIZE - 1), markers_);
    }
    if (const auto invalid = sweep(buffer, start, end, markers_)) {
        throw VaultError(name_ + " is not valid UTF-8 (byte " +
                         std::to_string(checked_ + (*invalid - start)) + ")");
    }
    checked_ += end - start;
    end_ = end;
    // Every marker that starts before this is recorded; one after it may not be whole yet.
    marker_scanned_ = std::max(marker_scanned_, end_ - std::min(end_, MARKER_SIZE - 1));
}

// Where the first recorded marker at or after the walk and before `limit` is, counted from the
// walk, or npos.
std::size_t VaultReader::next_marker(std::size_t limit) {
    while (next_marker_ < markers_.size() && markers_[next_marker_] < pos_) {
        ++next_marker_;
    }
    if (next_marker_ < markers_.size() && markers_[next_marker_] < limit) {
        return markers_[next_marker_] - pos_;
    }
    return std::string_view::npos;
}

VaultReader::Stop VaultReader::skip_white_space() {
    for (;;) {
        std::size_t judged = 0;
        const std::string_view text = ahead(judged);
        if (text.empty()) {
            return Stop::file_end;
        }
        std::size_t i = 0;
        while (i < judged) {
            // Nearly always an ASCII byte that is not a marker's first: the line end after a
            // marker, then the first letter of a title.
            if (const auto byte = static_cast<unsigned char>(text[i]); byte < 0x80 && byte != '-') {
                if (!is_ascii_white_space(byte)) {
                    pos_ += i;
                    return Stop::text;
                }
                ++i;
                continue;
            }
            if (marker_at(text, i)) {
                pos_ += i + MARKER_SIZE;
                at_piece_start_ = true;
                return Stop::marker;
            }
            const std::size_t space = white_space_length(text, i);
            if (space == 0) {
                pos_ += i;
                return Stop::text;
            }
            i += space;
        }
        pos_ += i;
    }
}

bool VaultReader::next_entry() {
    title_line_ended_ = false;
    if (!at_piece_start_) {
        // Past the rest of this entry, to the marker that ends it.
        for (;;) {
            std::size_t judged = 0;
            const std::string_view text = ahead(judged);
            if (text.empty()) {
                return false;
            }
            if (const std::size_t hit = next_marker(pos_ + judged); hit != std::string_view::npos) {
                pos_ += hit + MARKER_SIZE;
                break;
            }
            pos_ += judged;
        }
    }
    // Pieces that are only white space are no entries.
    for (;;) {
        at_piece_start_ = true;
        switch (skip_white_space()) {
            case Stop::text:
                at_piece_start_ = false;
                return true;
            case Stop::marker:
                continue;
            case Stop::file_end:
                return false;
        }
    }
}

// Reads on to the end of the line or of the entry, handing `keep` the line's bytes in parts;
// the line boundary or the marker is read too, but not kept.
template <typename Keep>
VaultReader::LineEnd VaultReader::read_line(Keep&& keep) {
    for (;;) {
        std::size_t judged = 0;
        const std::string_view text = ahead(judged);
        if (text.empty()) {
            return LineEnd::entry_end;
        }
        const std::size_t boundary = find_line_boundary(text, 0, judged);
        // A marker holds no byte of a line boundary, so one that starts before the boundary
        // also ends before it.
        const std::size_t marker = next_marker(pos_ + boundary);
        if (marker != std::string_view::npos) {
            keep(text.substr(0, marker));
            pos_ += marker + MARKER_SIZE;
            at_piece_start_ = true;
            return LineEnd::entry_end;
        }
        if (boundary < judged) {
            keep(text.substr(0, boundary));
            pos_ += boundary + line_end_length(text, boundary);
            return LineEnd::line_boundary;
        }
        keep(text.substr(0, judged));
        pos_ += judged;
    }
}

void VaultReader::append_title_part(std::string& into, std::string_view part) const {
    if (into.capacity() - into.size() < part.size() && file_size_ > checked_) {
        // What is left of the title is in the buffer or still in the file.
        const std::uint64_t left = file_size_ - checked_ + (end_ - pos_);
        into.reserve(into.size() + static_cast<std::size_t>(std::max<std::uint64_t>(
                                       left, into.capacity() - into.size() + part.size())));
    }
    into.append(part);
}

void VaultReader::append_title(std::string& into) {
    // The entry starts with a character that is not white space, so only its end is trimmed.
    const std::size_t start = into.size();
    const LineEnd end = read_line([&](std::string_view part) { append_title_part(into, part); });
    // A title that ends in an ASCII letter, digit or sign, as most do, has nothing to trim.
    const auto last = static_cast<unsigned char>(into.size() > start ? into.back() : ' ');
    if (last >= 0x80 || is_ascii_white_space(last)) {
        into.resize(start + trim_end(std::string_view(into).substr(start)).size());
    }
    title_line_ended_ = end == LineEnd::line_boundary;
}

bool VaultReader::title_is(std::string_view title) {
    // A title equal to `title` starts with its bytes, as the line does, so a line whose first
    // bytes already differ is left unread: the walk stays at its start, and the next entry is
    // found from there through the markers. Nearly every entry of a save's duplicate check ends
    // here.
    std::size_t judged = 0;
    const std::string_view text = ahead(judged);
    const std::size_t compared = std::min(text.size(), title.size());
    // The first byte alone tells most titles apart, without a call.
    if (compared != 0 &&
        (text[0] != title[0] || std::memcmp(text.data(), title.data(), compared) != 0)) {
        title_line_ended_ = false;
        return false;
    }
    title_.clear();
    bool may_match = true;
    const LineEnd end = read_line([&](std::string_view part) {
        if (!may_match) {
            return;
        }
        title_.append(part);
        // Past the length of `title` only white space may follow it, so a line that does not
        // start with it cannot match whatever comes.
        if (title_.size() > title.size() &&
            std::string_view(title_).substr(0, title.size()) != title) {
            may_match = false;
        }
    });
    title_line_ended_ = end == LineEnd::line_boundary;
    return may_match && trim_end(title_) == title;
}

namespace {

// Whether the bytes from `i` on may be the first bytes of a white-space character whose other
// bytes have not come yet.
bool may_start_white_space(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t left = text.size() - i;
    return (lead == 0xC2 && left < 2) ||
           ((lead == 0xE1 || lead == 0xE2 || lead == 0xE3) && left < 3);
}

}  // namespace

bool VaultReader::title_same_as(std::string_view expected,
                                const std::function<std::string&(std::size_t same)>& differs) {
    // Most often the line is `expected` and a line end, all in the text ahead: then that is the
    // whole answer, without looking for where the line ends. A marker that started in the line
    // would hold its line end, which no marker does.
    {
        std::size_t judged = 0;
        const std::string_view text = ahead(judged);
        const std::size_t n = expected.size();
        if (n != 0 && n < judged && std::memcmp(text.data(), expected.data(), n) == 0) {
            if (const std::size_t line_end = line_end_length(text, n); line_end != 0) {
                pos_ += n + line_end;
                title_line_ended_ = true;
                return true;
            }
        }
    }
    // First the line's bytes against `expected`; past its end only white space may follow
    // (the title is the line trimmed), which is kept in title_ until the line ends or
    // something else comes; once the title differs, its bytes go to the caller's string.
    enum class State { comparing, after_expected, different };
    State state = State::comparing;
    std::size_t same = 0;     // bytes of the line equal to those of `expected`
    std::size_t scanned = 0;  // bytes of title_ known to be white space
    std::string* into = nullptr;
    title_.clear();
    const auto check_after_expected = [&] {
        while (scanned < title_.size()) {
            const std::size_t space = white_space_length(title_, scanned);
            if (space != 0) {
                scanned += space;
            } else if (may_start_white_space(title_, scanned)) {
                return;
            } else {
                into = &differs(same);
                append_title_part(*into, title_);
                state = State::different;
                return;
            }
        }
    };
    const LineEnd end = read_line([&](std::string_view part) {
        if (state == State::comparing) {
            const std::size_t n = std::min(part.size(), expected.size() - same);
            std::size_t equal = n;
            if (std::memcmp(part.data(), expected.data() + same, n) != 0) {
                equal = static_cast<std::size_t>(
                    std::mismatch(part.begin(), part.begin() + n, expected.begin() + same).first -
                    part.begin());
            }
            same += equal;
            if (equal < n) {
                into = &differs(same);
                append_title_part(*into, part.substr(equal));
                state = State::different;
                return;
            }
            part.remove_prefix(n);
            if (part.empty()) {
                return;
            }
            state = State::after_expected;
        }
        if (state == State::after_expected) {
            title_.append(part);
            check_after_expected();
            return;
        }
        append_title_part(*into, part);
    });
    title_line_ended_ = end == LineEnd::line_boundary;
    switch (state) {
        case State::comparing:
            if (same == expected.size()) {
                return true;
            }
            differs(same);
            return false;
        case State::after_expected:
            if (scanned == title_.size()) {
                return true;
            }
            append_title_part(differs(same), title_);
            return false;
        case State::different:
            return false;
    }
    return false;
}

bool VaultReader::read_token(std::string& token) {
    if (!title_line_ended_) {
        return false;
    }
    title_line_ended_ = false;
    token.clear();
    const LineEnd end = read_line([&](std::string_view part) { token.append(part); });
    if (end == LineEnd::line_boundary && skip_white_space() == Stop::text) {
        return true;  // more text follows in the entry: the line stands as it is
    }
    // The entry ends with this line, and trimming the entry takes the white space at its end;
    // a line of white space alone is then no token line at all.
    token.resize(trim_end(token).size());
    return !token.empty();
}

void VaultReader::append_entry(std::string& into) {
    const std::size_t start = into.size();
    for (;;) {
        std::size_t judged = 0;
        const std::string_view text = ahead(judged);
        if (text.empty()) {
            break;
        }
        if (const std::size_t hit = next_marker(pos_ + judged); hit != std::string_view::npos) {
            into.append(text.substr(0, hit));
            pos_ += hit + MARKER_SIZE;
            at_piece_start_ = true;
            break;
        }
        into.append(text.substr(0, judged));
        pos_ += judged;
    }
    bool after_cr = false;
    into.resize(start + normalize_line_ends(into.data() + start, into.size() - start, after_cr));
    into.resize(start + trim_end(std::string_view(into).substr(start)).size());
    title_line_ended_ = false;
}

void VaultReader::check_rest() {
    for (;;) {
        std::size_t judged = 0;
        const std::string_view text = ahead(judged);
        if (text.empty()) {
            return;
        }
        pos_ += text.size();
    }
}

}  // namespace sorvane
