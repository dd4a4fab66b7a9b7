#include "app/message_boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace sorvane {
namespace {

// What a title bar takes besides its text: the window's icon, up to three buttons, the borders
// and the gaps. Openbox's default theme takes 110 px beside its title; Windows about six lines
// of the caption font for a dialog's icon, close button and borders.
constexpr int TITLE_BAR_ROOM = 120;
constexpr int TITLE_BAR_ROOM_IN_LINES = 8;

// The width a box needs for its title bar to show `title` whole. The title bar belongs to the
// window manager, which draws in a font of its own, often bold and wider than the program's
// (under Wine on a Linux desktop, the window manager's, not Windows' caption font): the title
// is measured in bold in the platform's title bar font (Windows' caption font) and in the
// program's font, and the wider is given a fifth more.
int title_bar_width(const QString& title) {
    int text = 0;
    int line = 0;
    for (QFont font : {QApplication::font("QMdiSubWindowTitleBar"), QApplication::font()}) {
        font.setBold(true);
        const QFontMetrics metrics(font);
        text = std::max(text, metrics.horizontalAdvance(title));
        line = std::max(line, metrics.height());
    }
    return text + text / 5 + std::max(TITLE_BAR_ROOM, TITLE_BAR_ROOM_IN_LINES * line);
}

// A modal box with one OK button. QMessageBox sizes itself to its text and to its title with
// room for little more than one button, so a short text gets a title bar that shows "S…s"
// for "Success"; a spacer across the box's grid keeps the box as wide as its whole title.
void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = box.contentsMargins() + grid->contentsMargins();
        const int width = title_bar_width(title) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

}  // namespace

void QtMessageBoxes::warning(const QString& title, const QString& text) {
    show_box(parent_, QMessageBox::Warning, title, text);
}

void QtMessageBoxes::error(const QString& title, const QString& text) {
    show_box(parent_, QMessageBox::Critical, title, text);
}

void QtMessageBoxes::information(const QString& title, const QString& text) {
    show_box(parent_, QMessageBox::Information, title, text);
}

}  // namespace sorvane
