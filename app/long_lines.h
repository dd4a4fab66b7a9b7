// Long lines in the note area, held as several text blocks joined by soft breaks.
//
// Qt lays out a text block in one go, and with word wrapping it looks, for every visual line,
// for the next word boundary to the end of the unbroken run: a line of a million characters
// without a space takes minutes to show. A line longer than LONG_LINE is therefore cut into
// blocks of about that size. The break between two such blocks is a soft break: it is marked in
// the character format of its separator, and it is not part of the note's text.
#pragma once

#include <QString>

class QMimeData;
class QPlainTextEdit;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace sorvane {

// Longest run of a line that one text block holds.
inline constexpr qsizetype LONG_LINE = 4096;

// Inserts `text` at the cursor as QTextCursor::insertText does, in the cursor's character
// format, but with every line longer than LONG_LINE cut into blocks joined by soft breaks.
// A cut falls after a space near the block's end where there is one, else anywhere
// between two characters (never inside a surrogate pair or before a combining mark).
void insert_cutting_long_lines(QTextCursor& cursor, const QString& text);

// True for the character format of a soft break's separator.
bool is_soft_break(const QTextCharFormat& format);
void clear_soft_break(QTextCharFormat& format);

// The document's text as typed: soft breaks left out, every other paragraph break a line end.
// Keeps U+00A0 and U+2028, which QTextDocument::toPlainText() would change.
QString text_without_soft_breaks(const QTextDocument& document);

// The cursor's selection in the same way; a null QString when the selection crosses no soft
// break (the caller then keeps Qt's own handling).
QString selection_without_soft_breaks(const QTextCursor& cursor);

// Makes Backspace at the start of a block after a soft break, and Delete at the end of one
// before it, delete the character beyond the break, as if the line were one block (the break
// itself takes no place in the note, so deleting it would change nothing the user can see
// but the wrapping).
void delete_across_soft_breaks(QPlainTextEdit* edit);

}  // namespace sorvane
