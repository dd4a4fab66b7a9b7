// The real Sorvane window on a vault path, with its message boxes recorded, and the few
// user steps the reliability tests need: open Saved Titles, pick a title, fill the fields and
// press a button.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "app/sorvane_app.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/recording_message_boxes.h"

namespace sorvane::testing {

class SorvaneWindow {
  public:
    explicit SorvaneWindow(const std::filesystem::path& vault) : app(&root, vault, boxes) {
        root.show();
    }

    QLineEdit* new_title_entry() { return root.findChild<QLineEdit*>("new_title_entry"); }
    QComboBox* title_combo() { return root.findChild<QComboBox*>("title_combo"); }
    QPlainTextEdit* text_box() { return root.findChild<QPlainTextEdit*>("text_box"); }
    QLineEdit* key_entry() { return root.findChild<QLineEdit*>("key_entry"); }

    // Opens the drop-down's list, which re-reads the vault, and closes it again.
    void open_saved_titles() {
        title_combo()->showPopup();
        title_combo()->hidePopup();
    }

    QStringList listed_titles() {
        QStringList titles;
        for (int row = 0; row < title_combo()->count(); ++row) {
            titles.append(title_combo()->itemText(row));
        }
        return titles;
    }

    // Opens the list and clicks on `title`, as the user picks it. False if it is not listed.
    bool choose_title(const QString& title) {
        QComboBox* combo = title_combo();
        combo->showPopup();
        const int row = combo->findText(title, Qt::MatchExactly);
        if (row < 0) {
            combo->hidePopup();
            return false;
        }
        QAbstractItemView* view = combo->view();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        return app.title_var() == title;
    }

    void fill(const QString& title, const QString& note, const QString& master_key) {
        new_title_entry()->setText(title);
        text_box()->setPlainText(note);
        key_entry()->setText(master_key);
    }

    void press_save() { root.findChild<QPushButton*>("save_btn")->click(); }
    void press_decrypt() { root.findChild<QPushButton*>("decrypt_btn")->click(); }

    QWidget root;
    RecordingMessageBoxes boxes;
    SorvaneApp app;
};

}  // namespace sorvane::testing
