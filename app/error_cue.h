// The platform's own error sound, the cue a failed action gives in place of a message box.
// The program passes SystemErrorCue; tests pass one that counts.
#pragma once

namespace sorvane {

class ErrorCue {
  public:
    virtual ~ErrorCue() = default;
    virtual void sound() = 0;
};

// MessageBeep(MB_ICONHAND) on Windows, QApplication::beep() elsewhere.
class SystemErrorCue final : public ErrorCue {
  public:
    void sound() override;
};

}  // namespace sorvane
