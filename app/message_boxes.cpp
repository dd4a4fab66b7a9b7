#include "app/message_boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace sorvane {
namespace {

// Room that a title bar takes besides its text, in lines of the title's font: the window's
// icon, up to three buttons, the borders and the gaps. Openbox's default theme takes 113 px
// beside a title in 15 px lines; Windows about six lines for a dialog's icon, close button and
// borders.
constexpr int TITLE_BAR_ROOM_IN_LINES = 8;

// The width a box needs for the title bar to show `title` whole. The title bar belongs to the
// window manager, which draws in a font of its own, often bold: the title is measured in the
// platform's title bar font (Windows' caption font) both as it is and in bold.
int title_bar_width(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    const QFontMetrics regular(font);
    font.setBold(true);
    const QFontMetrics bold(font);
    const int text = std::max(regular.horizontalAdvance(title), bold.horizontalAdvance(title));
    return text + TITLE_BAR_ROOM_IN_LINES * bold.height();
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
