// A real Sorvane window on the test platform, with its vault in a temporary folder and its
// message boxes recorded, plus helpers to reach its widgets and write a vault by hand.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/case_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/sorvane_window.h"
#include "tests/support/temp_dir.h"

// Readable failure messages for lists of titles (found by argument-dependent lookup).
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace sorvane::testing {

// A vault file in the layout a save writes, one entry per title. The tokens are never opened
// by these tests, so any token-shaped line will do.
inline std::string vault_text(std::initializer_list<std::string_view> titles) {
    std::string text;
    for (std::string_view title : titles) {
        text += "\n---ENTRY---\n";
        text += title;
        text += "\ngAAAAABkAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\n";
    }
    return text;
}

// Keeps Qt's own warnings (the offscreen platform complains that it cannot raise a popup or
// grab the keyboard) off standard error while it lives, so a test sees only the program's
// lines there.
class QtWarningsMuted {
  public:
    QtWarningsMuted() : previous_(qInstallMessageHandler(ignore)) {}
    ~QtWarningsMuted() { qInstallMessageHandler(previous_); }
    QtWarningsMuted(const QtWarningsMuted&) = delete;
    QtWarningsMuted& operator=(const QtWarningsMuted&) = delete;

  private:
    static void ignore(QtMsgType, const QMessageLogContext&, const QString&) {}
    QtMessageHandler previous_;
};

class WindowTest : public ::testing::Test {
  public:
    WindowTest() { start(); }

    ~WindowTest() override {
        // A popup left open would take the next test's input.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    }

    // A fresh window and application object on the same vault, as a new start would give.
    void start() { window.emplace(vault); }

    // Shows the window and makes it the active one, so focus and key presses reach it.
    void show_window() {
        QWidget* root = &window->root;
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    }

    // The label shown with `text`, or null.
    QLabel* label(const QString& text) {
        for (QLabel* candidate : window->root.findChildren<QLabel*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    }

    // Opens the drop-down's list with a click (an empty list too, one row high).
    void click_combo() { QTest::mouseClick(window->title_combo(), Qt::LeftButton); }

    // Closes the drop-down's list, if it is open, as the user would with Escape.
    void close_popup() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            QTest::keyClick(popup, Qt::Key_Escape);
        }
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    }

    TempDir temp;
    const std::filesystem::path vault = temp / "secretfile.txt";
    std::optional<SorvaneWindow> window;
};

}  // namespace sorvane::testing
