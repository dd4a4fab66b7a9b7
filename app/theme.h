// The light and dark colours of the main window.
#pragma once

#include <QString>

namespace sorvane {

struct ThemeColours {
    const char* background;     // window, main frame, labels and buttons
    const char* label_text;     // labels, and the buttons' text so it stays legible
    const char* button_border;  // a styled button shows its background only with a border
    const char* text_area_background;
    const char* text_area_text;
    const char* text_area_caret;
};

inline constexpr ThemeColours LIGHT_THEME{"#f0f0f0", "#000000", "#a0a0a0",
                                          "#ffffff", "#000000", "#000000"};
inline constexpr ThemeColours DARK_THEME{"#1e1e1e", "#ffffff", "#5a5a5a",
                                         "#2b2b2b", "#ffffff", "#ffffff"};

// One style sheet for the window. It selects the window and the main frame by object name and
// labels, buttons and the text area by type, so entries, the drop-down and the button row keep
// the default look.
QString theme_style_sheet(const ThemeColours& colours);

inline constexpr const char* WINDOW_OBJECT_NAME = "SorvaneWindow";
inline constexpr const char* MAIN_FRAME_OBJECT_NAME = "Main";

}  // namespace sorvane
