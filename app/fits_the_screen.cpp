#include "app/fits_the_screen.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace sorvane {

FitsTheScreen::FitsTheScreen(QWidget* window, QSize wanted)
    : QObject(window), window_(window), wanted_(wanted) {
    window->setFixedSize(fitting_size({}));
    window->installEventFilter(this);
}

bool FitsTheScreen::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Move) {
        fit();
    }
    return false;
}

QSize FitsTheScreen::fitting_size(QSize decoration) const {
    QSize size = wanted_;
    if (const QScreen* screen = window_->screen()) {
        size = size.boundedTo(screen->availableGeometry().size() - decoration);
    }
    return size;
}

void FitsTheScreen::fit() {
    const QScreen* screen = window_->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect frame = window_->frameGeometry();
    const QSize size = fitting_size(frame.size() - window_->size()).expandedTo(QSize(1, 1));
    if (size != window_->size()) {
        window_->setFixedSize(size);
    }
    const QRect free = screen->availableGeometry();
    const QRect framed(window_->frameGeometry().topLeft(), frame.size() - window_->size() + size);
    if (!free.contains(framed) && free.height() >= framed.height()) {
        window_->move(std::clamp(framed.left(), free.left(), free.right() + 1 - framed.width()),
                      std::clamp(framed.top(), free.top(), free.bottom() + 1 - framed.height()));
    }
}

}  // namespace sorvane
