// The real Sorvane window on a vault path, with its message boxes recorded, and its widgets
// found by their object names. Each test suite adds the user steps it needs on top.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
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

    // Three ways to pick a title in the Saved Titles list, each as one kind of test needs it.
    // The row is found with TitleCombo::listed_row, as the list shows bounded display texts.

    // Opens the list with a click (which re-reads the vault), clicks `title` in it, and checks
    // the list closed and the title is the chosen one.
    void choose_title_by_mouse(const QString& title) {
        TitleCombo* combo = title_combo();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        const int row = combo->listed_row(title);
        ASSERT_GE(row, 0) << title.toStdString();
        const QRect item = list->visualRect(list->model()->index(row, 0));
        // The list ignores a release that comes within a double-click of its opening, taking
        // it for the end of the click that opened it, until a timer of that length has fired
        // or the mouse has moved away from where it was pressed. On a busy Windows machine the
        // timer's message can come long after the interval, so the mouse moves to the item
        // first, as a user's does.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseMove(list->viewport(), item.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(app.title_var(), title);
    }

    // Opens the list with a click and picks the first row that reads `title` with the keyboard:
    // Home, Down to it, Return; then checks the list closed and the title is the chosen one.
    void choose_title_by_keyboard(const QString& title) {
        TitleCombo* combo = title_combo();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible()) << "the Saved Titles list did not open";
        const int row = combo->listed_row(title);
        ASSERT_GE(row, 0) << "\"" << title.toStdString() << "\" is not in the Saved Titles list";
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < row; ++i) {
            QTest::keyClick(list, Qt::Key_Down);
        }
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_FALSE(list->isVisible()) << "the Saved Titles list stayed open";
        ASSERT_EQ(app.title_var(), title);
    }

    // Opens the list directly (no click, so no double-click wait) and clicks on `title`, for
    // tests that check the outcome themselves: false if it is not listed or not chosen.
    bool try_choose_title_by_mouse(const QString& title) {
        TitleCombo* combo = title_combo();
        combo->showPopup();
        const int row = combo->listed_row(title);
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

    // Declared before the app, which reports to them from its first action.
    RecordingMessageBoxes boxes;
    QWidget root;
    SorvaneApp app;
};

}  // namespace sorvane::testing
