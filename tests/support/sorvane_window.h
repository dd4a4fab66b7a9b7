// The real Sorvane window on a vault path, with its message boxes recorded, its error sounds
// counted and its fault log in a folder of its own, its widgets found by their object names,
// and the steps a user takes in it: typing and pasting into the fields, picking a title in the
// Saved Titles list and clicking the buttons.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>

#include "app/fault_report.h"
#include "app/note_edit.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "main/resource_path.h"
#include "tests/support/counting_error_cue.h"
#include "tests/support/file_bytes.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {

// What any keyboard types.
inline bool is_printable_ascii(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() <= 0x7e;
}

// Puts `data` on the clipboard (which takes it over) and pastes it into `field` with Ctrl+V.
inline void paste_into(QWidget* field, QMimeData* data) {
    field->setFocus();
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

inline void paste_text(QWidget* field, const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    paste_into(field, data);
}

// Types `text` key by key; characters beyond ASCII arrive as key events that carry their text,
// as they do from a keyboard layout that has them; a line end is the Return key.
inline void type_text(QWidget* widget, const QString& text) {
    for (char32_t code_point : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code_point, 1);
        if (code_point == U'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (code_point < 0x7f && code_point >= 0x20) {
            QTest::keyClick(widget, static_cast<char>(code_point));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, character, Qt::NoModifier);
        }
    }
}

class SorvaneWindow {
  public:
    explicit SorvaneWindow(const std::filesystem::path& vault)
        : app(&root, vault, resource_path(QStringLiteral("icons/favicon.ico")), boxes, faults) {}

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

    // Shows the window and waits until it is on screen, as the program does at start.
    void show() {
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root)) << "the window was never shown";
    }

    // Replaces a field's content the way a user would: select all and delete, then type what
    // is short printable ASCII and paste the rest (long text, line ends, other characters)
    // through the clipboard, so it goes in by the field's own input path.
    void enter(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        qsizetype start = 0;
        while (start < text.size()) {
            const bool typed = is_printable_ascii(text[start]);
            qsizetype end = start;
            while (end < text.size() && is_printable_ascii(text[end]) == typed) {
                ++end;
            }
            const QString run = text.mid(start, end - start);
            if (typed && run.size() <= LONGEST_TYPED_RUN) {
                QTest::keyClicks(field, run);
            } else {
                paste_text(field, run);
            }
            start = end;
        }
    }

    void fill(const QString& title, const QString& note, const QString& master_key) {
        enter(new_title_entry(), title);
        enter(text_box(), note);
        enter(key_entry(), master_key);
    }

    void click_save() { QTest::mouseClick(save_btn(), Qt::LeftButton); }
    void click_decrypt() { QTest::mouseClick(decrypt_btn(), Qt::LeftButton); }

    // Opens the drop-down's list, which re-reads the vault, and closes it again.
    void open_saved_titles() {
        title_combo()->showPopup();
        title_combo()->hidePopup();
    }

    // The titles of the Saved Titles drop-down as they stand, whole, without opening it.
    QStringList listed_titles() const {
        const TitleCombo* combo = title_combo();
        QStringList titles;
        for (int row = 0; row < combo->count(); ++row) {
            titles.append(combo->listed_title(row));
        }
        return titles;
    }

    // Ways to pick a title in the Saved Titles list, each as one kind of test needs it.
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
        QTest::mouseClick(title_combo(), Qt::LeftButton);
        pick_in_open_list_by_keyboard(title);
    }

    // The same with the keyboard alone: F4 on the focused drop-down opens the list (and
    // re-reads the vault, as a click does).
    void choose_title_by_keyboard_alone(const QString& title) {
        title_combo()->setFocus();
        QTest::keyClick(title_combo(), Qt::Key_F4);
        pick_in_open_list_by_keyboard(title);
    }

    // Picks `title` in the open list: Home, Down to its row, Return.
    void pick_in_open_list_by_keyboard(const QString& title) {
        TitleCombo* combo = title_combo();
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

    // What the fault log holds so far; empty when nothing has failed.
    std::string fault_log() const { return read_bytes(faults.log_file()); }

    // Declared before the app, which reports to them from its first action.
    RecordingMessageBoxes boxes;
    CountingErrorCue cue;
    TempDir log_dir;
    FaultReport faults{log_dir / "sorvane.log", cue};
    QWidget root;
    SorvaneApp app;

  private:
    // A run of typed characters longer than a few lines is pasted, as a user pastes long text.
    static constexpr qsizetype LONGEST_TYPED_RUN = 200;
};

}  // namespace sorvane::testing
