// The note area gives back exactly the note that went in, code point for code point: decrypted
// into it, pasted, copied out of it in whole or in part, and with lines typed between its line
// ends. QTextDocument holds every line end as one kind of block break, and Qt's own plain text
// turns U+00A0 into a space and U+2028 into a line end.
#include <QLineEdit>
#include <QTextDocument>
#include <utility>
#include <vector>

#include "tests/app/note_fixture.h"
#include "tests/support/note_samples.h"

namespace sorvane::testing {
namespace {

class NoteTextTest : public NoteAreaTest, public ::testing::WithParamInterface<NoteSample> {};

TEST_P(NoteTextTest, ReadsBackDecryptedPastedAndCopiedExactly) {
    show_window();
    const QtWarningsMuted muted;  // fonts without OpenType tables for some scripts
    const QString& note = GetParam().note;

    text_box()->set_note_text(note);
    EXPECT_TRUE(same_text(text_box()->note_text(), note)) << "the decrypted note changed";
    text_box()->selectAll();
    EXPECT_TRUE(same_text(copy(), note)) << "a copy of the whole note changed";
    // All but the first character (a CR LF is one): a copy that crosses no soft break, where
    // the note is short.
    text_box()->moveCursor(QTextCursor::Start);
    text_box()->moveCursor(QTextCursor::NextCharacter);
    text_box()->moveCursor(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString rest = note.mid(note.startsWith(QStringLiteral("\r\n")) ? 2 : 1);
    EXPECT_TRUE(same_text(copy(), rest)) << "a copy of a part changed";

    text_box()->clear();
    paste(note);
    EXPECT_TRUE(same_text(text_box()->note_text(), note)) << "the pasted note changed";

    // Pasted into the middle of a line, and a copy of it pasted again over all of it.
    text_box()->set_note_text(QStringLiteral("before|after"));
    put_cursor(7);
    paste(note);
    const QString joined = QStringLiteral("before|") + note + QStringLiteral("after");
    EXPECT_TRUE(same_text(text_box()->note_text(), joined));
    text_box()->selectAll();
    const QString copied = copy();
    text_box()->selectAll();
    paste(copied);
    EXPECT_TRUE(same_text(text_box()->note_text(), joined)) << "a copy pasted back changed";
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteTextTest, ::testing::ValuesIn(note_samples()),
                         case_name<NoteSample>);

using LineEndTest = NoteAreaTest;

// Return is a LF wherever it is typed, also on an empty line between two CR LF and after text
// typed there; Backspace after a CR LF takes the whole line end.
TEST_F(LineEndTest, TypedLinesKeepTheLineEndsAroundThem) {
    show_window();
    text_box()->set_note_text(QStringLiteral("a\r\n\r\nb"));
    put_cursor(2);  // the empty line
    QTest::keyClick(text_box(), Qt::Key_Return);
    EXPECT_EQ(text_box()->note_text(), QStringLiteral("a\r\n\n\r\nb"));
    QTest::keyClicks(text_box(), QStringLiteral("x"));
    QTest::keyClick(text_box(), Qt::Key_Return);
    QTest::keyClicks(text_box(), QStringLiteral("y"));
    EXPECT_EQ(text_box()->note_text(), QStringLiteral("a\r\n\nx\ny\r\nb"));

    text_box()->set_note_text(QStringLiteral("a\r\n\r\nb"));
    put_cursor(2);
    QTest::keyClicks(text_box(), QStringLiteral("x"));
    QTest::keyClick(text_box(), Qt::Key_Return);
    EXPECT_EQ(text_box()->note_text(), QStringLiteral("a\r\nx\n\r\nb"));

    text_box()->set_note_text(QStringLiteral("a\r\nb\rc"));
    put_cursor(2);  // before b
    QTest::keyClick(text_box(), Qt::Key_Backspace);
    EXPECT_EQ(text_box()->note_text(), QStringLiteral("ab\rc"));
    text_box()->moveCursor(QTextCursor::End);
    QTest::keyClick(text_box(), Qt::Key_Return);
    EXPECT_EQ(text_box()->note_text(), QStringLiteral("ab\rc\n"));
}

using ClipboardTest = NoteAreaTest;

// A copy and a cut out of the note area carry the marks that keep them out of clipboard
// history and clipboard managers, beside the text itself, which pastes elsewhere unchanged.
TEST_F(ClipboardTest, CopiesAndCutsAreMarkedSecretAndPasteUnchanged) {
#ifdef Q_OS_WIN
    const QByteArray dword_zero(4, '\0');
    const std::vector<std::pair<QString, QByteArray>> marks = {
        {QStringLiteral("ExcludeClipboardContentFromMonitorProcessing"), dword_zero},
        {QStringLiteral("CanIncludeInClipboardHistory"), dword_zero},
        {QStringLiteral("CanUploadToCloudClipboard"), dword_zero},
    };
#else
    const std::vector<std::pair<QString, QByteArray>> marks = {
        {QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret")},
    };
#endif
    show_window();
    const QString note = QString::fromUtf16(u"pin 1234\u00A0\u2028\U0001F511 \u00E9t\u00E9");
    const auto check_clipboard = [&](const char* what, const QString& expected) {
        SCOPED_TRACE(what);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(same_text(data->text(), expected));
        for (const auto& [format, bytes] : marks) {
            EXPECT_TRUE(data->hasFormat(format)) << format.toStdString();
            EXPECT_EQ(data->data(format), bytes) << format.toStdString();
        }
        QLineEdit elsewhere;
        elsewhere.paste();
        EXPECT_TRUE(same_text(elsewhere.text(), expected)) << "a paste elsewhere changed";
    };

    text_box()->set_note_text(note);
    text_box()->selectAll();
    copy();
    check_clipboard("copy of all", note);
    put_cursor(8, 4);
    copy();
    check_clipboard("copy of a part", note.mid(4, 4));
    put_cursor(static_cast<int>(note.size()) - 1, 9);
    QTest::keyClick(text_box(), Qt::Key_X, Qt::ControlModifier);
    check_clipboard("cut", note.mid(9, note.size() - 10));
    EXPECT_EQ(text_box()->note_text(), note.left(9) + note.right(1));
}

}  // namespace
}  // namespace sorvane::testing
