#include "app/note_edit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

namespace sorvane {

NoteEdit::NoteEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString NoteEdit::note_text() const {
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void NoteEdit::set_note_text(const QString& note) {
    clear();
    textCursor().insertText(note);
    moveCursor(QTextCursor::Start);
}

QSize NoteEdit::sizeHint() const {
    const QSize hint = QPlainTextEdit::sizeHint();
    const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
    return {hint.width(), 14 * fontMetrics().lineSpacing() + margins};
}

void NoteEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText()) {
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
}

}  // namespace sorvane
