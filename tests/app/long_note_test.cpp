// Notes with very long lines in the note area: shown without laying out the whole line as one
// text block (Qt's word wrap is quadratic in an unbroken run), and read back, copied and edited
// exactly as if they were held as one line.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/long_lines.h"
#include "tests/app/note_fixture.h"

namespace sorvane::testing {
namespace {

QString repeated(const QString& piece, qsizetype length) {
    QString text;
    while (text.size() < length) {
        text += piece;
    }
    return text;
}

struct LongNote {
    const char* name;
    QString note;
};

std::vector<LongNote> long_notes() {
    const QString letters = repeated(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"), 20000);
    return {
        {"one unbroken line", letters},
        {"one line of words",
         repeated(QStringLiteral("lorem ipsum dolor sit amet, consectetur "), 20000)},
        {"surrogate pairs, marks and joined emoji",
         repeated(QString::fromUtf8("e\u0301\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469"
                                    "\u200D\U0001F467\u4E2D"),
                  20000)},
        {"no-break spaces and a line separator inside the run",
         letters.left(5000) + QChar::Nbsp + letters.left(5000) + QChar::LineSeparator +
             letters.left(5000) + QChar(0x202F) + letters.left(5000)},
        {"short lines around a long one, ending with a line end",
         QStringLiteral("first\n\n  second  \n") + letters + QStringLiteral("\n\tlast\n")},
        {"exactly as long as a block may be", letters.left(LONG_LINE)},
        {"one character longer than a block", letters.left(LONG_LINE + 1)},
        {"two long lines, one after another", letters + QLatin1Char('\n') + letters},
    };
}

class LongNoteTest : public NoteAreaTest {
  protected:
    // The longest text block the note area holds: Qt lays a block out in one go.
    qsizetype longest_block() {
        qsizetype longest = 0;
        for (QTextBlock block = text_box()->document()->firstBlock(); block.isValid();
             block = block.next()) {
            longest = std::max<qsizetype>(longest, block.length());
        }
        return longest;
    }

    QTextBlock block_after_first_soft_break() {
        for (QTextBlock block = text_box()->document()->firstBlock(); block.isValid();
             block = block.next()) {
            if (is_soft_break(block)) {
                return block;
            }
        }
        ADD_FAILURE() << "the note area holds no soft break";
        return {};
    }

    // Where a document position falls in the note: soft breaks take no place there.
    qsizetype note_offset(int position) {
        return sorvane::note_offset(*text_box()->document(), position);
    }
};

TEST_F(LongNoteTest, LongLinesShowInShortBlocksAndReadBackExactly) {
    show_window();
    for (const LongNote& test : long_notes()) {
        SCOPED_TRACE(test.name);
        text_box()->set_note_text(test.note);
        QApplication::processEvents();
        EXPECT_TRUE(same_text(text_box()->note_text(), test.note)) << "decrypted note changed";
        EXPECT_LE(longest_block(), LONG_LINE + 1) << "a long line is laid out as one block";

        text_box()->clear();
        paste(test.note);
        EXPECT_TRUE(same_text(text_box()->note_text(), test.note)) << "pasted note changed";
        EXPECT_LE(longest_block(), LONG_LINE + 1);

        // Pasted into the middle of a note, the lines around it join it as typed.
        text_box()->set_note_text(QStringLiteral("before|after"));
        put_cursor(7);
        paste(test.note);
        EXPECT_TRUE(
            same_text(text_box()->note_text(), QStringLiteral("before|") + test.note + "after"));
    }
}

TEST_F(LongNoteTest, PastesThatLengthenOneLineKeepItsBlocksShort) {
    show_window();
    const QString piece = long_notes()[0].note.left(3000);
    QString expected;
    text_box()->clear();
    for (int i = 0; i < 5; ++i) {
        paste(piece);  // at the end of the line
        expected += piece;
    }
    // And twice into the middle of the line, once over a selection.
    put_cursor(7000);
    expected.insert(note_offset(7000), piece);
    paste(piece);
    put_cursor(10, 2);
    paste(piece);
    expected.replace(2, 8, piece);
    EXPECT_TRUE(same_text(text_box()->note_text(), expected));
    EXPECT_LE(longest_block(), LONG_LINE + 1);
}

TEST_F(LongNoteTest, CopyLeavesOutSoftBreaks) {
    show_window();
    const QString note = long_notes()[0].note;
    text_box()->set_note_text(note);
    const int soft_block = block_after_first_soft_break().position();
    put_cursor(soft_block + 10, soft_block - 10);
    EXPECT_EQ(copy(), note.mid(soft_block - 10, 19));

    text_box()->selectAll();
    EXPECT_EQ(copy(), note);
}

TEST_F(LongNoteTest, LineEndsTypedAtASoftBreakAreKept) {
    show_window();
    const QString note = long_notes()[0].note;

    // Return right after a soft break, and right before one.
    text_box()->set_note_text(note);
    int at = block_after_first_soft_break().position();
    put_cursor(at);
    QTest::keyClick(text_box(), Qt::Key_Return);
    const qsizetype offset = at - 1;  // the soft break takes no place in the note
    EXPECT_TRUE(same_text(text_box()->note_text(), note.left(offset) + '\n' + note.mid(offset)));

    text_box()->set_note_text(note);
    at = block_after_first_soft_break().position();
    put_cursor(at - 1);
    QTest::keyClick(text_box(), Qt::Key_Return);
    EXPECT_TRUE(same_text(text_box()->note_text(), note.left(offset) + '\n' + note.mid(offset)));

    // A whole block between two soft breaks deleted, then a line typed where it stood.
    text_box()->set_note_text(note);
    const int block_start = block_after_first_soft_break().position();
    const int block_text = block_after_first_soft_break().length() - 1;
    put_cursor(block_start + block_text, block_start);
    QTest::keyClick(text_box(), Qt::Key_Delete);
    QTest::keyClicks(text_box(), QStringLiteral("typed"));
    QTest::keyClick(text_box(), Qt::Key_Return);
    const qsizetype removed_from = block_start - 1;
    const qsizetype removed = block_text;
    EXPECT_TRUE(same_text(
        text_box()->note_text(),
        note.left(removed_from) + QStringLiteral("typed\n") + note.mid(removed_from + removed)));

    // Undone, the note is as it was shown.
    while (text_box()->document()->isUndoAvailable()) {
        text_box()->undo();
        if (text_box()->note_text() == note) {
            break;
        }
    }
    EXPECT_TRUE(same_text(text_box()->note_text(), note));
}

TEST_F(LongNoteTest, BackspaceAndDeleteAtASoftBreakDeleteTheCharacterBeyondIt) {
    show_window();
    const QString note = long_notes()[0].note;

    text_box()->set_note_text(note);
    const int at = block_after_first_soft_break().position();
    const qsizetype offset = at - 1;  // the note offset of the soft block's first character
    put_cursor(at);
    QTest::keyClick(text_box(), Qt::Key_Backspace);
    EXPECT_TRUE(same_text(text_box()->note_text(), note.left(offset - 1) + note.mid(offset)));

    text_box()->set_note_text(note);
    put_cursor(at - 1);
    QTest::keyClick(text_box(), Qt::Key_Delete);
    EXPECT_TRUE(same_text(text_box()->note_text(), note.left(offset) + note.mid(offset + 1)));
    QTest::keyClick(text_box(), Qt::Key_Delete);
    EXPECT_TRUE(same_text(text_box()->note_text(), note.left(offset) + note.mid(offset + 2)));
}

}  // namespace
}  // namespace sorvane::testing
