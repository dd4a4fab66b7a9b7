#include "app/note_edit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include "app/long_lines.h"

namespace sorvane {

NoteEdit::NoteEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &NoteEdit::keep_soft_break_format_out);
    connect(document(), &QTextDocument::contentsChanged, this,
            &NoteEdit::keep_soft_break_format_out);
    delete_across_soft_breaks(this);
}

QString NoteEdit::note_text() const {
    return text_without_soft_breaks(*document());
}

void NoteEdit::set_note_text(const QString& note) {
    clear();
    QTextCursor cursor = textCursor();
    insert_cutting_long_lines(cursor, note);
    moveCursor(QTextCursor::Start);
}

QSize NoteEdit::sizeHint() const {
    const QSize hint = QPlainTextEdit::sizeHint();
    const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
    return {hint.width(), 14 * fontMetrics().lineSpacing() + margins};
}

void NoteEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText()) {
        QTextCursor cursor = textCursor();
        insert_cutting_long_lines(cursor, source->text());
        ensureCursorVisible();
    }
}

QMimeData* NoteEdit::createMimeDataFromSelection() const {
    const QString text = selection_without_soft_breaks(textCursor());
    if (text.isNull()) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    auto* copied = new QMimeData;
    copied->setText(text);
    return copied;
}

void NoteEdit::keep_soft_break_format_out() {
    QTextCharFormat format = currentCharFormat();
    if (is_soft_break(format)) {
        clear_soft_break(format);
        setCurrentCharFormat(format);
    }
}

}  // namespace sorvane
