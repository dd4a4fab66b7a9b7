// A shown Sorvane window whose note area is driven as a user does: pasting, placing the caret,
// selecting and copying; and a comparison of notes too long to print whole.
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>

#include "tests/app/window_fixture.h"

namespace sorvane::testing {

// Equal texts, or where the first difference is.
inline ::testing::AssertionResult same_text(const QString& actual, const QString& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    const auto shown = [at](const QString& text) {
        QString codes;
        for (const QChar c : text.mid(at, 8)) {
            codes += QStringLiteral("U+%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
        return codes.toStdString();
    };
    return ::testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size() << ", first difference at "
           << at << ": " << shown(actual) << "instead of " << shown(expected);
}

class NoteAreaTest : public WindowTest {
  protected:
    NoteEdit* text_box() { return window->text_box(); }

    // Puts `text` on the clipboard as plain text and pastes it with Ctrl+V.
    void paste(const QString& text) { paste_text(text_box(), text); }

    // Copies the selection with Ctrl+C and gives what the clipboard then holds as text.
    QString copy() {
        QGuiApplication::clipboard()->clear();
        text_box()->setFocus();
        QTest::keyClick(text_box(), Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }

    // The caret at document position `position`, selecting from `anchor` when one is given.
    void put_cursor(int position, int anchor = -1) {
        QTextCursor cursor = text_box()->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0) {
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        }
        text_box()->setTextCursor(cursor);
        text_box()->setFocus();
    }
};

}  // namespace sorvane::testing
