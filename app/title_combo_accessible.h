// What screen readers are told of the Saved Titles drop-down: the title it shows, bounded, and
// the whole title where the box cuts it short.
#pragma once

namespace sorvane {

// Makes every TitleCombo answer screen readers through the interface of
// title_combo_accessible.cpp. Installing it again changes nothing.
void install_title_combo_accessibility();

}  // namespace sorvane
