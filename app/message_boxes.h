// The modal message boxes the actions report through. The program shows real boxes; tests
// pass a recorder.
#pragma once

#include <QString>

class QWidget;

namespace sorvane {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    virtual void information(const QString& title, const QString& text) = 0;
};

// Modal QMessageBox boxes with one OK button, over `parent`.
class QtMessageBoxes final : public MessageBoxes {
  public:
    explicit QtMessageBoxes(QWidget* parent) : parent_(parent) {}
    void warning(const QString& title, const QString& text) override;
    void error(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;

  private:
    QWidget* parent_;
};

}  // namespace sorvane
