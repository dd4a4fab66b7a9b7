#include "app/note_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "app/long_lines.h"
#include "app/note_edit.h"

namespace sorvane {
namespace {

class NoteAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
  public:
    explicit NoteAccessible(NoteEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.selectableText = true;
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return edit()->note_text();
        }
        return QAccessibleWidget::text(kind);
    }

    // No parts of its own: the text is the area's. Its viewport, the inner frame the text is
    // drawn in, hands its focus to the area and so said it had the focus too.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // The text interface, in offsets of the note's text.

    QString text(int start, int end) const override {
        const QTextCursor range = cursor_over(start, end);
        return selected_note_text(range).mid(start - offset_of(range.selectionStart()),
                                             std::max(end - start, 0));
    }

    int characterCount() const override { return offset_of(document().characterCount() - 1); }

    int cursorPosition() const override { return offset_of(edit()->textCursor().position()); }

    void setCursorPosition(int offset) override {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(position_of(offset));
        edit()->setTextCursor(cursor);
    }

    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }

    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = edit()->textCursor();
        *start = *end = 0;
        if (index == 0 && cursor.hasSelection()) {
            *start = offset_of(cursor.selectionStart());
            *end = offset_of(cursor.selectionEnd());
        }
    }

    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            edit()->setTextCursor(cursor_over(start, end));
        }
    }

    void addSelection(int start, int end) override { setSelection(0, start, end); }

    void removeSelection(int index) override {
        if (index == 0) {
            QTextCursor cursor = edit()->textCursor();
            cursor.clearSelection();
            edit()->setTextCursor(cursor);
        }
    }

    QString attributes(int offset, int* start, int* end) const override {
        // One plain text: no run of attributes of its own.
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

    QRect characterRect(int offset) const override {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(position_of(offset));
        QRect rect = edit()->cursorRect(cursor);
        if (!cursor.atBlockEnd()) {
            cursor.movePosition(QTextCursor::NextCharacter);
            const QRect next = edit()->cursorRect(cursor);
            if (next.top() == rect.top()) {
                rect.setRight(next.left());
            }
        }
        return QRect(edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        return offset_of(edit()->cursorForPosition(local).position());
    }

    void scrollToSubstring(int start, int end) override {
        Q_UNUSED(end);
        // The note area scrolls by lines of its blocks, the first shown one at the top.
        const QTextBlock block = document().findBlock(position_of(start));
        edit()->verticalScrollBar()->setValue(block.firstLineNumber());
    }

    // The editable text interface: what a screen reader types, as a paste would put it in.

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }

    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

    void replaceText(int start, int end, const QString& text) override {
        if (edit()->isReadOnly()) {
            return;
        }
        QTextCursor cursor = cursor_over(start, end);
        insert_note_text(cursor, text);
        edit()->setTextCursor(cursor);
    }

  private:
    NoteEdit* edit() const { return static_cast<NoteEdit*>(widget()); }
    const QTextDocument& document() const { return *edit()->document(); }

    int offset_of(int position) const {
        return static_cast<int>(note_offset(document(), position));
    }
    int position_of(int offset) const { return document_position(document(), offset); }

    // A cursor over the note's text from `start` to `end`, widened to whole line ends.
    QTextCursor cursor_over(int start, int end) const {
        QTextCursor cursor(edit()->document());
        const int last = document().characterCount() - 1;
        int to = position_of(end);
        if (offset_of(to) < end && to < last) {
            ++to;  // `end` falls inside a CR LF
        }
        cursor.setPosition(position_of(start));
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        return cursor;
    }
};

QAccessibleInterface* note_interface(const QString& class_name, QObject* object) {
    // NoteEdit has no meta-object of its own: Qt asks for it by its base class's name.
    if (class_name != QLatin1String("QPlainTextEdit")) {
        return nullptr;
    }
    auto* edit = dynamic_cast<NoteEdit*>(object);
    return edit != nullptr ? new NoteAccessible(edit) : nullptr;
}

}  // namespace

void install_note_accessibility() {
    QAccessible::installFactory(note_interface);
}

}  // namespace sorvane
