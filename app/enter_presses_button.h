// Enter and Return press the focused button, as on Windows; Qt's buttons take only Space
// outside dialogs.
#pragma once

#include <QObject>

namespace sorvane {

// An event filter for push buttons: installed on a button, a press of Enter or Return (on
// the main keyboard or the keypad, no other modifier) clicks it. Held down, the key presses
// once.
class EnterPressesButton final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace sorvane
