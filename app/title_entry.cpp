#include "app/title_entry.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <limits>
#include <memory>

namespace sorvane {

QString one_line(const QString& text) {
    // Every line boundary of the vault's rules (vault/text_rules.h), so that no pasted title
    // is refused for spanning lines it does not show.
    static const QRegularExpression line_break(
        QStringLiteral("\r\n|[\n\r\v\f\x1c-\x1e\u0085\u2028\u2029]"));
    QString line = text;
    return line.replace(line_break, QStringLiteral(" "));
}

TitleEntry::TitleEntry(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
}

void TitleEntry::paste_one_line(QClipboard::Mode mode) {
    if (isReadOnly()) {
        return;
    }
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (!pasted.isEmpty()) {
        insert(one_line(pasted));
    }
}

void TitleEntry::keyPressEvent(QKeyEvent* event) {
    if (!event->matches(QKeySequence::Paste)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // As QLineEdit has it: Ctrl+Shift+Insert pastes the X11 selection.
    const bool selection = QGuiApplication::platformName() == QLatin1String("xcb") &&
                           event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                           event->key() == Qt::Key_Insert;
    paste_one_line(selection ? QClipboard::Selection : QClipboard::Clipboard);
    event->accept();
}

void TitleEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && !isReadOnly() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        paste_one_line(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

namespace {

// The Paste action of QLineEdit's standard context menu: named so from Qt 6.5 on; before, known
// by its text, QLineEdit's translation of "&Paste" followed by a tab and the shortcut.
QAction* paste_action(const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String("edit-paste") ||
            action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste")) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

void TitleEntry::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The action calls QLineEdit::paste, which is not virtual.
    if (QAction* paste = paste_action(*menu)) {
        paste->disconnect(this);
        connect(paste, &QAction::triggered, this,
                [this] { paste_one_line(QClipboard::Clipboard); });
    }
    menu->exec(event->globalPos());
}

void TitleEntry::dropEvent(QDropEvent* event) {
    const QMimeData* dropped = event->mimeData();
    if (dropped == nullptr || !dropped->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData line;
    line.setText(one_line(dropped->text()));
    QDropEvent drop(event->position(), event->possibleActions(), &line, event->buttons(),
                    event->modifiers(), event->type());
    QLineEdit::dropEvent(&drop);
    event->setDropAction(drop.dropAction());
    event->setAccepted(drop.isAccepted());
}

}  // namespace sorvane
