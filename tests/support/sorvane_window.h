// The real Sorvane window on a vault path, with its message boxes recorded, and its widgets
// found by their object names. Each test suite adds the user steps it needs on top.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <filesystem>

#include "app/note_edit.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "main/resource_path.h"
#include "tests/support/recording_message_boxes.h"

namespace sorvane::testing {

class SorvaneWindow {
  public:
    explicit SorvaneWindow(const std::filesystem::path& vault)
        : app(&root, vault, resource_path(QStringLiteral("icons/favicon.ico")), boxes) {}

    // The child widget named `object_name`; a failed test, and null, when there is none.
    template <typename Widget>
    Widget* widget(const char* object_name) const {
        auto* found = root.findChild<Widget*>(QLatin1String(object_name));
        if (found == nullptr) {
            ADD_FAILURE() << "no widget named " << object_name;
        }
        return found;
    }

    QLineEdit* new_title_entry() const { return widget<QLineEdit>("new_title_entry"); }
    TitleCombo* title_combo() const { return widget<TitleCombo>("title_combo"); }
    NoteEdit* text_box() const { return widget<NoteEdit>("text_box"); }
    QLineEdit* key_entry() const { return widget<QLineEdit>("key_entry"); }
    QPushButton* save_btn() const { return widget<QPushButton>("save_btn"); }
    QPushButton* decrypt_btn() const { return widget<QPushButton>("decrypt_btn"); }
    QPushButton* dark_btn() const { return widget<QPushButton>("dark_btn"); }
    QWidget* main_frame() const { return widget<QWidget>("Main"); }

    // The titles of the Saved Titles drop-down as they stand, whole, without opening it.
    QStringList listed_titles() const {
        const TitleCombo* combo = title_combo();
        QStringList titles;
        for (int row = 0; row < combo->count(); ++row) {
            titles.append(combo->listed_title(row));
        }
        return titles;
    }

    // Declared before the app, which reports to them from its first action.
    RecordingMessageBoxes boxes;
    QWidget root;
    SorvaneApp app;
};

}  // namespace sorvane::testing
