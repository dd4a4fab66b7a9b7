// The theme button: it names the theme that its next click switches to.
#pragma once

#include <QPushButton>

namespace sorvane {

class ThemeButton final : public QPushButton {
  public:
    explicit ThemeButton(QWidget* parent = nullptr);

    // "☀ Light Mode" while the dark theme is on, "🌙 Dark Mode" while the light one is. Screen
    // readers hear the words without the symbol, and what the button does.
    void show_next_theme(bool dark_mode);

    // As tall as the taller of its two texts needs, in both themes: the moon comes from a
    // colour emoji font whose lines are taller than those of the sun's text font, and the
    // fixed window's text area would give up, and take back, the difference at every switch.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace sorvane
