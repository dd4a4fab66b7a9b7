#include "vault/vault_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "vault/marker_sweep.h"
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

// line_boundary_length, with the LF that nearly every line ends with judged without a call.
std::size_t line_end_length(std::string_view text, std::size_t i) {
    return text[i] == '\n' ? 1 : line_boundary_length(text, i);
}

// The white space of one ASCII byte: U+0009..U+000D, U+001C..U+001F and U+0020, as
// white_space_length has it, without a call for the bytes that most entries start with.
bool is_ascii_white_space(unsigned char byte) {
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F);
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
    if (const auto invalid = sweep_utf8_and_markers(buffer, start, end, markers_)) {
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

// The index in markers_ of the first marker recorded at or after the walk.
std::size_t VaultReader::first_marker_ahead() const {
    std::size_t marker = next_marker_;
    while (marker < markers_.size() && markers_[marker] < pos_) {
        ++marker;
    }
    return marker;
}

// Past the LF or CR LF that starts the piece at `piece`, if one does; its next byte is in the
// checked text.
std::size_t VaultReader::past_line_end(std::size_t piece) const {
    const char* const buffer = buffer_.get();
    if (buffer[piece] == '\n') {
        return piece + 1;
    }
    if (buffer[piece] == '\r' && buffer[piece + 1] == '\n') {
        return piece + 2;
    }
    return piece;
}

bool VaultReader::next_entry_that_may_be(std::string_view title) {
    if (at_piece_start_ || title.empty()) {
        return next_entry();  // the file's first piece, or one the walk has not entered yet
    }
    const char* const buffer = buffer_.get();
    const std::size_t n = title.size();
    std::size_t marker = first_marker_ahead();
    // The walk can go on from here: a place inside the entry it is in, or in the last one
    // passed over.
    std::size_t inside = pos_;
    // The entry after each marker, while the marker, a line end of up to two bytes and as many
    // bytes as the title has are all in the checked text.
    for (; marker < markers_.size() && markers_[marker] + MARKER_SIZE + 2 + n <= end_; ++marker) {
        if (markers_[marker] < inside) {
            continue;  // it starts inside the marker before, and cuts nothing
        }
        const std::size_t piece = markers_[marker] + MARKER_SIZE;
        const std::size_t start = past_line_end(piece);
        // A byte that starts no white space, no line boundary and no marker is the title's
        // first. Past ASCII, those all start with C2 or E1 to E3; the text is checked UTF-8, so
        // any other byte there starts a character.
        const auto first = static_cast<unsigned char>(buffer[start]);
        if (first <= ' ' || first == '-' || first == 0xC2 || (first >= 0xE1 && first <= 0xE3)) {
            // Any other start is read by next_entry, from the start of the piece.
            pos_ = piece;
            next_marker_ = marker + 1;
            at_piece_start_ = true;
            return next_entry();
        }
        if (buffer[start] == title[0] && std::memcmp(buffer + start, title.data(), n) == 0) {
            pos_ = start;
            next_marker_ = marker + 1;
            title_line_ended_ = false;
            return true;
        }
        inside = piece;
    }
    pos_ = inside;
    next_marker_ = marker;
    return next_entry();
}

std::size_t VaultReader::pass_entries_titled(std::string_view lines, std::size_t& at) {
    if (at_piece_start_) {
        return 0;  // the walk is not inside an entry: next_entry finds where the next one starts
    }
    const char* const buffer = buffer_.get();
    std::size_t marker = first_marker_ahead();
    std::size_t inside = pos_;  // where the walk goes on from: inside the last entry passed
    std::size_t passed = 0;
    for (; marker < markers_.size() && at < lines.size(); ++marker) {
        if (markers_[marker] < inside) {
            continue;  // it starts inside the marker before, and cuts nothing
        }
        // The marker, a line end of up to two bytes, the title and the line end after it must
        // all be in the checked text: the title's end is looked for only as far as that reaches,
        // not through a title longer than the buffer.
        const std::size_t piece = markers_[marker] + MARKER_SIZE;
        if (piece + 3 > end_) {
            break;
        }
        // A title of n bytes fits when piece + 2 + n + 1 <= end_.
        const std::size_t room = std::min(end_ - (piece + 3) + 1, lines.size() - at);
        const auto* line_end = static_cast<const char*>(std::memchr(lines.data() + at, '\n', room));
        if (line_end == nullptr) {
            break;
        }
        const auto n = static_cast<std::size_t>(line_end - (lines.data() + at));
        const std::size_t start = past_line_end(piece);
        // The title's first byte starts no white space, so the piece's text starts there; and
        // no marker starts in a line that is the title and a line end.
        const char after = buffer[start + n];
        if (n == 0 || (after != '\n' && after != '\r') ||
            std::memcmp(buffer + start, lines.data() + at, n) != 0) {
            break;
        }
        at += n + 1;
        inside = piece;
        ++passed;
    }
    if (passed != 0) {
        pos_ = inside;
        next_marker_ = marker;
    }
    return passed;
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
