// The shared window, shown, with the few user steps the reliability tests need: open Saved
// Titles, pick a title, fill the fields and press a button.
#pragma once

#include <QString>
#include <QTest>
#include <filesystem>

#include "tests/support/qstring_printer.h"
#include "tests/support/sorvane_window.h"

namespace sorvane::testing {

class UserStepsWindow : public SorvaneWindow {
  public:
    explicit UserStepsWindow(const std::filesystem::path& vault) : SorvaneWindow(vault) {
        root.show();
    }

    // Opens the drop-down's list, which re-reads the vault, and closes it again.
    void open_saved_titles() {
        title_combo()->showPopup();
        title_combo()->hidePopup();
    }

    void fill(const QString& title, const QString& note, const QString& master_key) {
        new_title_entry()->setText(title);
        text_box()->setPlainText(note);
        key_entry()->setText(master_key);
    }

    void press_save() { save_btn()->click(); }
    void press_decrypt() { decrypt_btn()->click(); }
};

}  // namespace sorvane::testing
