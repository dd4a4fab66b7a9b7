#include "app/theme.h"

namespace sorvane {

QString theme_style_sheet(const ThemeColours& colours) {
    // Every rule but the window's own is scoped to the main frame: the message boxes are
    // children of the window too, and must keep the default look.
    return QStringLiteral(
               "QWidget#%1 { background-color: %3; }\n"
               "QFrame#%2 { background-color: %3; }\n"
               "QFrame#%2 QLabel { background-color: %3; color: %4; }\n"
               "QFrame#%2 QPushButton { background-color: %3; color: %4; border: 1px solid %5;"
               " border-radius: 3px; padding: 5px 8px; }\n"
               "QFrame#%2 QPushButton:pressed { border-width: 2px; }\n"
               "QFrame#%2 QPushButton:focus { border-color: %4; }\n"
               "QFrame#%2 QPlainTextEdit { background-color: %6; color: %7; }\n")
        .arg(QLatin1String(WINDOW_OBJECT_NAME), QLatin1String(MAIN_FRAME_OBJECT_NAME),
             QLatin1String(colours.background), QLatin1String(colours.label_text),
             QLatin1String(colours.button_border), QLatin1String(colours.text_area_background),
             QLatin1String(colours.text_area_text));
}

}  // namespace sorvane
