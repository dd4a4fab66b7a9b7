// A fixed-size window that stays within the screen's free area, frame and all.
#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace sorvane {

// Gives `window` the fixed size `wanted`, or as much of it as the screen's free area holds:
// on a small or strongly scaled screen a taller window would put its lowest widgets out of
// reach, and it cannot be resized. The frame's size (title bar, borders) is known only once
// the window is shown (under X11, only once the window manager has framed it), so the size is
// corrected, and the window moved onto the free area, as the window is shown and moved.
// Owned by `window`.
class FitsTheScreen final : public QObject {
  public:
    FitsTheScreen(QWidget* window, QSize wanted);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // `wanted`, bounded by the screen's free area less `decoration`.
    QSize fitting_size(QSize decoration) const;
    void fit();

    QWidget* window_;
    const QSize wanted_;
};

}  // namespace sorvane
