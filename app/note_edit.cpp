#include "app/note_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextDocument>

#include "app/document_wipe.h"
#include "app/long_lines.h"
#include "app/secret_mime_data.h"
#include "app/utf8_text.h"

namespace sorvane {

NoteEdit::NoteEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Qt's own caret is drawn zero pixels wide, that is not at all; paint_caret draws it at
    // the width Qt would have used.
    caret_width_ = cursorWidth();
    setCursorWidth(0);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { restart_caret_blink(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0) {
            update_caret();
        }
    });
}

QString NoteEdit::note_text() const {
    return sorvane::note_text(*document());
}

void NoteEdit::clear_note() {
    wipe_document_text(*document());
    clear();
}

void NoteEdit::set_note_text(const QString& note) {
    clear_note();
    QTextCursor cursor = textCursor();
    insert_note_text(cursor, note);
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
        // The document keeps a copy of its own; the one made here is wiped, unless the
        // clipboard's data still shares it.
        QString pasted = source->text();
        insert_note_text(cursor, pasted);
        wipe_unshared(pasted);
        ensureCursorVisible();
    }
}

void NoteEdit::keyPressEvent(QKeyEvent* event) {
    if (move_focus_on_ctrl_tab(event)) {
        return;
    }
    QTextCursor cursor = textCursor();
    if (!isReadOnly() && edit_at_line_breaks(cursor, *event)) {
        setTextCursor(cursor);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool NoteEdit::move_focus_on_ctrl_tab(QKeyEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) ||
        (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    // A real keyboard sends Ctrl+Shift+Tab as Backtab; some send Tab with Shift held.
    const bool backward = event->key() == Qt::Key_Backtab ||
                          (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    if (!backward && event->key() != Qt::Key_Tab) {
        return false;
    }
    event->accept();
    // QPlainTextEdit's own focusNextPrevChild refuses while Tab types tabs.
    QWidget::focusNextPrevChild(!backward);
    return true;
}

void NoteEdit::set_caret_colour(const QColor& colour) {
    caret_colour_ = colour;
    update_caret();
}

void NoteEdit::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    paint_caret();
}

QRect NoteEdit::caret_rect() const {
    const QRect cursor = cursorRect();
    return {cursor.left(), cursor.top(), caret_width_, cursor.height()};
}

void NoteEdit::paint_caret() {
    if (!caret_on_ || !hasFocus() || isReadOnly()) {
        return;
    }
    QPainter painter(viewport());
    painted_caret_ = caret_rect();
    painter.fillRect(painted_caret_, caret_colour_);
}

// Repaints where the caret was and where it is now.
void NoteEdit::update_caret() {
    viewport()->update(painted_caret_);
    viewport()->update(caret_rect());
}

void NoteEdit::restart_caret_blink() {
    caret_on_ = true;
    // Half the flash time on, half off; none means a steady caret.
    const int flash_time = QApplication::cursorFlashTime();
    if (hasFocus() && flash_time >= 2) {
        caret_timer_.start(flash_time / 2, this);
    } else {
        caret_timer_.stop();
    }
    update_caret();
}

void NoteEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    restart_caret_blink();
}

void NoteEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    caret_timer_.stop();
    update_caret();
}

void NoteEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() != caret_timer_.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    caret_on_ = !caret_on_;
    update_caret();
}

QMimeData* NoteEdit::createMimeDataFromSelection() const {
    return secret_mime_data(selected_note_text(textCursor()));
}

}  // namespace sorvane
