#include "app/theme.h"

namespace sorvane {

QString theme_style_sheet(const ThemeColours& colours) {
    return QStringLiteral(
               "QWidget#%1 { background-color: %3; }\n"
               "QFrame#%2 { background-color: %3; }\n"
               "QLabel { background-color: %3; color: %4; }\n"
               "QPushButton { background-color: %3; color: %4; border: 1px solid %5;"
               " border-radius: 3px; padding: 5px 8px; }\n"
               "QPushButton:pressed { border-width: 2px; }\n"
               "QPushButton:focus { border-color: %4; }\n"
               "QPlainTextEdit { background-color: %6; color: %7; }\n")
        .arg(QLatin1String(WINDOW_OBJECT_NAME), QLatin1String(MAIN_FRAME_OBJECT_NAME),
             QLatin1String(colours.background), QLatin1String(colours.label_text),
             QLatin1String(colours.button_border), QLatin1String(colours.text_area_background),
             QLatin1String(colours.text_area_text));
}

}  // namespace sorvane
