#include "vault/vault_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <utility>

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

// Offset of the first entry marker that lies wholly in `text`, or npos.
#if defined(__SSE2__) && !defined(SORVANE_PORTABLE_SCANS)
// Tests the marker's first, fourth and last bytes ("-", "E", "-") at sixteen offsets at once.
// In Base64 tokens all three match by chance about once in 260 000 offsets, so the full
// compare seldom runs. It is faster than glibc's memmem on vault text (docs/performance.md).
std::size_t find_marker(std::string_view text) {
    constexpr std::size_t last = MARKER_SIZE - 1;
    const char* const data = text.data();
    const std::size_t size = text.size();
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i letter_e = _mm_set1_epi8('E');
    std::size_t i = 0;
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
            if (std::memcmp(data + hit, ENTRY_MARKER.data(), MARKER_SIZE) == 0) {
                return hit;
            }
            candidates &= candidates - 1;
        }
    }
    for (; i + MARKER_SIZE <= size; ++i) {
        if (std::memcmp(data + i, ENTRY_MARKER.data(), MARKER_SIZE) == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}
#else
std::size_t find_marker(std::string_view text) {
    static const std::boyer_moore_horspool_searcher searcher(ENTRY_MARKER.begin(),
                                                             ENTRY_MARKER.end());
    const auto hit = std::search(text.begin(), text.end(), searcher);
    return hit == text.end() ? std::string_view::npos
                             : static_cast<std::size_t>(hit - text.begin());
}
#endif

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

// Checks the bytes just read and turns their line ends into LF, all but a character that the
// read cut off, which waits for the rest of its bytes.
void VaultReader::take_in() {
    char* const fresh = buffer_.get() + end_;
    const std::string_view read(fresh, raw_end_ - end_);
    const std::size_t cut_off = torn_utf8_tail(read);
    const std::size_t whole = read.size() - cut_off;
    if (const auto bad = find_invalid_utf8(read.substr(0, whole))) {
        throw VaultError(name_ + " is not valid UTF-8 (byte " + std::to_string(checked_ + *bad) +
                         ")");
    }
    checked_ += whole;
    const std::size_t kept = normalize_line_ends(fresh, whole, after_cr_);
    std::memmove(fresh + kept, fresh + whole, cut_off);
    end_ += kept;
    raw_end_ = end_ + cut_off;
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
            if (const std::size_t hit = find_marker(text); hit != std::string_view::npos) {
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
        const std::size_t marker = find_marker(boundary < judged ? text.substr(0, boundary) : text);
        if (marker != std::string_view::npos) {
            keep(text.substr(0, marker));
            pos_ += marker + MARKER_SIZE;
            at_piece_start_ = true;
            return LineEnd::entry_end;
        }
        if (boundary < judged) {
            keep(text.substr(0, boundary));
            pos_ += boundary + line_boundary_length(text, boundary);
            return LineEnd::line_boundary;
        }
        keep(text.substr(0, judged));
        pos_ += judged;
    }
}

void VaultReader::append_title(std::string& into) {
    // The entry starts with a character that is not white space, so only its end is trimmed.
    const std::size_t start = into.size();
    const LineEnd end = read_line([&](std::string_view part) { into.append(part); });
    into.resize(start + trim_end(std::string_view(into).substr(start)).size());
    title_line_ended_ = end == LineEnd::line_boundary;
}

bool VaultReader::title_is(std::string_view title) {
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
        if (const std::size_t hit = find_marker(text); hit != std::string_view::npos) {
            into.append(text.substr(0, hit));
            pos_ += hit + MARKER_SIZE;
            at_piece_start_ = true;
            break;
        }
        into.append(text.substr(0, judged));
        pos_ += judged;
    }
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
