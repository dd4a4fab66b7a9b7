#include "app/enter_presses_button.h"

#include <QKeyEvent>
#include <QPushButton>

namespace sorvane {

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (button == nullptr || !enter || (key->modifiers() & ~Qt::KeypadModifier)) {
        return false;
    }
    if (!key->isAutoRepeat()) {
        button->click();
    }
    return true;
}

}  // namespace sorvane
