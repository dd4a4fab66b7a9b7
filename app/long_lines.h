// The note as the note area's document holds it: every line a text block, long lines cut into
// several blocks joined by soft breaks, and each line end read back in the form it came in.
//
// Qt lays out a text block in one go, and with word wrapping it looks, for every visual line,
// for the next word boundary to the end of the unbroken run: a line of a million characters
// without a space takes minutes to show. A line longer than LONG_LINE is therefore cut into
// blocks of about that size. The break between two such blocks is a soft break: it is not part
// of the note's text.
//
// QTextDocument turns LF, CR, CR LF, U+2029, U+FDD0 and U+FDD1 alike into the one separator
// between two blocks. So that a note reads back exactly as it was decrypted or pasted, the
// separator's character format records the form of every break that is not a plain LF, and a
// soft break as a break of no characters. These functions take and give the note's own text,
// code point for code point; nothing else needs to know how the breaks are marked.
#pragma once

#include <QString>

class QKeyEvent;
class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace sorvane {

// Longest run of a line that one text block holds.
inline constexpr qsizetype LONG_LINE = 4096;

// Inserts `text` at the cursor as QTextCursor::insertText does, in the cursor's character
// format, but keeping each line end's form, and with every line longer than LONG_LINE cut into
// blocks joined by soft breaks. A cut falls after a space near the block's end where there is
// one, else anywhere between two characters (never inside a surrogate pair or before a
// combining mark).
void insert_note_text(QTextCursor& cursor, const QString& text);

// The document's text as the note: soft breaks left out, every other break in its own form
// (a typed Return is a LF). Keeps U+00A0 and U+2028, which QTextDocument::toPlainText() would
// change.
QString note_text(const QTextDocument& document);

// The cursor's selection in the same way; empty when nothing is selected.
QString selected_note_text(const QTextCursor& cursor);

// Where document position `position` falls in the note's text, and the document position of
// the note's offset `offset` (one inside a CR LF falls before it). Soft breaks take no place in
// the note, a CR LF two characters.
qsizetype note_offset(const QTextDocument& document, int position);
int document_position(const QTextDocument& document, qsizetype offset);

// True when the break before `block` is a soft break.
bool is_soft_break(const QTextBlock& block);

// What a key press does at the document's breaks where Qt's own handling would be wrong, done
// on `cursor`; true when it did (the caller then shows `cursor` and takes the key no further).
// - Backspace at the start of a block after a soft break, and Delete at the end of one before
//   it, delete the character beyond the break, as if the line were one block (the break takes
//   no place in the note, so deleting it would change nothing the user can see but the
//   wrapping).
// - Return types a LF wherever the cursor stands: Qt would give the new break the format of
//   the text before the cursor, which can carry the mark of another break's form.
bool edit_at_line_breaks(QTextCursor& cursor, const QKeyEvent& key);

}  // namespace sorvane
