// The vault's text read as a stream: the file passes through one buffer of a fixed size, is
// checked as UTF-8 on the way, and is cut into entries at the markers; its line ends (LF, or
// CR LF as the Windows program writes them, or any other) are read where they are, never
// rewritten. A reading holds no more of the file than that buffer and what its caller keeps,
// however large the file, its entries or their lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// How many bytes one read asks the source for: half a megabyte, so that the read, the sweep
// and the walk over it stay in a core's second-level cache, which is often 1 MiB (a list built
// afresh from 1M entries took 60 ms with reads of 1 MiB, 43 ms with these). A test build may
// make it tiny, so that every marker, character and line end of its inputs falls across two
// reads.
#ifndef SORVANE_VAULT_READ_SIZE
#define SORVANE_VAULT_READ_SIZE (1u << 19)
#endif
inline constexpr std::size_t VAULT_READ_SIZE = SORVANE_VAULT_READ_SIZE;

// A source of the file's bytes: puts up to `size` bytes at `into` and says how many, 0 only
// at the end. Throws VaultError when it cannot read.
using ReadSome = std::function<std::size_t(char* into, std::size_t size)>;

// A source that hands out `bytes`, which must outlive it.
ReadSome read_from_memory(std::string_view bytes);

// Walks the entries of one reading in file order. The rules are the vault file's: the text is
// cut at every entry marker, each piece is trimmed and kept when something is left, an
// entry's title is its first line trimmed, its token its second line as it stands. Every call
// may throw VaultError, from the source or for text that is not UTF-8; a character cut off at
// the very end of the file, as an interrupted write leaves it, is read as if it were not there.
class VaultReader {
  public:
    // `name` names the file in error messages.
    VaultReader(ReadSome read, std::string name, std::size_t read_size = VAULT_READ_SIZE);
    VaultReader(const VaultReader&) = delete;
    VaultReader& operator=(const VaultReader&) = delete;
    VaultReader(VaultReader&&) noexcept = default;
    VaultReader& operator=(VaultReader&&) noexcept = default;
    ~VaultReader() = default;

    // The size of the file being read, when it is known: a title that outgrows the string it
    // is appended to then gets room at once for what is left of the file (no title is longer)
    // instead of doubling the string as it grows, which copies the title and touches fresh
    // memory each time.
    void expect_size(std::uint64_t file_size) { file_size_ = file_size; }

    // Moves to the start of the next entry, past whatever is left of this one; false when
    // there is none.
    bool next_entry();

    // next_entry for a caller that looks for the entry titled `title`: moves to the next entry
    // whose title may be `title`, passing over the entries that plainly are not. An entry that
    // starts right after its marker and a line end, with a first byte that starts no white
    // space, no line boundary and no marker, is passed over when its first bytes are not those
    // of `title`; these are nearly all entries, and they are told apart here from the markers
    // the sweep recorded, without the walk. False when there is no entry left.
    bool next_entry_that_may_be(std::string_view title);

    // For a list read again: passes over the entries that follow, as long as each one's title
    // is the next line of `lines` (titles, each ended by LF, from `at` on) and can be seen to be
    // from the markers the sweep recorded, without the walk: the entry starts right after its
    // marker and a line end, and its title is the line's bytes followed by a line end. Moves
    // `at` past the lines of the entries passed over and returns how many there were; the
    // entry after them is for next_entry. A title of `lines` holds no line boundary and starts
    // with no white space, as the titles this reads never do.
    std::size_t pass_entries_titled(std::string_view lines, std::size_t& at);

    // Right after next_entry: appends the entry's title to `into`.
    void append_title(std::string& into);
    // Right after next_entry: whether the entry's title is exactly `title`. A long title that
    // does not start with `title` is not kept while the rest of its line is read.
    bool title_is(std::string_view title);
    // Right after next_entry: true when the entry's title is exactly `expected`, which is
    // compared as it is read and never copied. Otherwise `differs(same)` is called once, as
    // soon as the title is known to differ, with how many of its first bytes are those of
    // `expected`; it returns the string to append the title's other bytes to (what follows
    // those first bytes, up to the end of the line, untrimmed), and this returns false.
    // `expected` is not looked at again once `differs` has been called. `expected` is a title
    // as this reads them: it holds no line boundary.
    bool title_same_as(std::string_view expected,
                       const std::function<std::string&(std::size_t same)>& differs);
    // Right after append_title, or title_is that returned true: puts the entry's token line
    // into `token`, or returns false when the entry has only its title line.
    bool read_token(std::string& token);

    // Right after next_entry: appends the whole entry to `into`, its line ends CR LF and CR
    // made LF.
    void append_entry(std::string& into);

    // Reads the rest of the file, checking only that it is UTF-8, as every reading must.
    void check_rest();

  private:
    enum class LineEnd { line_boundary, entry_end };
    enum class Stop { text, marker, file_end };

    std::string_view ahead(std::size_t& judged);
    void read_more();
    void take_in();
    std::size_t next_marker(std::size_t limit);
    std::size_t first_marker_ahead() const;
    std::size_t past_line_end(std::size_t piece) const;
    void append_title_part(std::string& into, std::string_view part) const;
    Stop skip_white_space();
    template <typename Keep>
    LineEnd read_line(Keep&& keep);

    ReadSome read_;
    std::string name_;
    std::size_t read_size_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    // [pos_, end_): text checked, not yet read by the walk.
    // [end_, raw_end_): the start of a character that the last read cut off, not yet checked.
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t raw_end_ = 0;
    std::uint64_t checked_ = 0;    // bytes of the file checked so far, for error messages
    std::uint64_t file_size_ = 0;  // 0 when not known
    // Where every entry marker in the checked text starts, in order, from markers_[next_marker_]
    // on; markers that start before marker_scanned_ are all there.
    std::vector<std::size_t> markers_;
    std::size_t next_marker_ = 0;
    std::size_t marker_scanned_ = 0;
    bool file_ended_ = false;
    bool at_piece_start_ = true;     // nothing of the current piece has been read yet
    bool title_line_ended_ = false;  // the title just read ended at a line boundary
    std::string title_;              // title_is's copy of the title being compared
};

}  // namespace sorvane
