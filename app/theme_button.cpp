#include "app/theme_button.h"

#include <QFontMetrics>
#include <algorithm>

namespace sorvane {
namespace {

// U+1F319 and U+2600, each followed by one space, with no variation selector.
const QString DARK_MODE_TEXT = QString::fromUtf8("\U0001F319 Dark Mode");
const QString LIGHT_MODE_TEXT = QString::fromUtf8("\u2600 Light Mode");

}  // namespace

ThemeButton::ThemeButton(QWidget* parent) : QPushButton(parent) {
    setAccessibleDescription(QStringLiteral("Switches the window between light and dark colours"));
    show_next_theme(false);
}

void ThemeButton::show_next_theme(bool dark_mode) {
    setText(dark_mode ? LIGHT_MODE_TEXT : DARK_MODE_TEXT);
    setAccessibleName(dark_mode ? QStringLiteral("Light Mode") : QStringLiteral("Dark Mode"));
}

QSize ThemeButton::sizeHint() const {
    // QPushButton's hint is its text's height plus the style's fixed frame and padding.
    QSize hint = QPushButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const auto text_height = [&](const QString& text) {
        return metrics.size(Qt::TextShowMnemonic, text).height();
    };
    hint.rheight() +=
        std::max(text_height(DARK_MODE_TEXT), text_height(LIGHT_MODE_TEXT)) - text_height(text());
    return hint;
}

QSize ThemeButton::minimumSizeHint() const {
    return QPushButton::minimumSizeHint().expandedTo(QSize(0, sizeHint().height()));
}

}  // namespace sorvane
