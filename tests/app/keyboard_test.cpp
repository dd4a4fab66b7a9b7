// The window from the keyboard alone: the focus order, forward and backward, with Tab typing a
// tab in the note area and Ctrl+Tab leaving it; Enter and Return on a focused button.
#include <QKeyEvent>
#include <vector>

#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

class KeyboardTest : public WindowTest {
  protected:
    KeyboardTest() { show_window(); }

    // Presses a key where the focus is, as the keyboard does.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }

    // The widgets in the order the focus goes through them, from New Title.
    std::vector<QWidget*> focus_order() const {
        return {window->new_title_entry(), window->title_combo(), window->text_box(),
                window->key_entry(),       window->save_btn(),    window->decrypt_btn(),
                window->dark_btn()};
    }
};

TEST_F(KeyboardTest, FocusGoesRoundForwardWithTabAndCtrlTabFromTheNoteArea) {
    const std::vector<QWidget*> order = focus_order();
    order.front()->setFocus();
    for (std::size_t i = 0; i < order.size(); ++i) {
        QWidget* here = order[i];
        ASSERT_TRUE(here->hasFocus()) << here->objectName().toStdString();
        if (here == window->text_box()) {
            // Tab types a tab and stays; Ctrl+Tab goes on.
            press(Qt::Key_Tab);
            ASSERT_TRUE(here->hasFocus());
            EXPECT_EQ(window->text_box()->note_text(), QStringLiteral("\t"));
            press(Qt::Key_Tab, Qt::ControlModifier);
        } else {
            press(Qt::Key_Tab);
        }
    }
    EXPECT_TRUE(order.front()->hasFocus()) << "the order does not wrap round";
    EXPECT_EQ(window->text_box()->note_text(), QStringLiteral("\t"));
}

TEST_F(KeyboardTest, FocusGoesRoundBackwardWithShiftTabAndCtrlShiftTabFromTheNoteArea) {
    const std::vector<QWidget*> order = focus_order();
    order.front()->setFocus();
    // From New Title back to the theme button, then on through the rest to New Title again.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    for (std::size_t i = order.size(); i-- > 0;) {
        QWidget* here = order[i];
        ASSERT_TRUE(here->hasFocus()) << here->objectName().toStdString();
        if (here == window->text_box()) {
            // X11 sends Ctrl+Shift+Tab as Backtab; some keyboards send Tab with Shift.
            press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(window->title_combo()->hasFocus());
            press(Qt::Key_Tab);
            ASSERT_TRUE(here->hasFocus());
            press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        } else {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
        }
    }
    EXPECT_TRUE(order.back()->hasFocus()) << "the order does not wrap round";
    EXPECT_EQ(window->text_box()->note_text(), QString()) << "a tab was typed";
}

struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class EnterOnButtonTest : public KeyboardTest, public ::testing::WithParamInterface<EnterKey> {};

// Enter and Return press the focused button, as Space does; held down, they press it once.
TEST_P(EnterOnButtonTest, PressesTheFocusedButtonOnce) {
    // Empty fields: each action answers with its one warning box.
    for (QPushButton* button : {window->save_btn(), window->decrypt_btn()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        window->boxes.boxes.clear();
        button->setFocus();
        press(GetParam().key, GetParam().modifiers);
        ASSERT_EQ(window->boxes.boxes.size(), 1u);
        EXPECT_EQ(window->boxes.boxes[0].kind, RecordedBox::Kind::warning);
        EXPECT_TRUE(button->hasFocus());
    }
    window->boxes.boxes.clear();

    QPushButton* dark_btn = window->dark_btn();
    const QString light_text = dark_btn->text();
    dark_btn->setFocus();
    press(GetParam().key, GetParam().modifiers);
    EXPECT_NE(dark_btn->text(), light_text);
    // A held key repeats its press; the repeats press nothing more.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, GetParam().key, GetParam().modifiers, QString(), true);
        QApplication::sendEvent(dark_btn, &repeat);
    }
    EXPECT_NE(dark_btn->text(), light_text);
    press(GetParam().key, GetParam().modifiers);
    EXPECT_EQ(dark_btn->text(), light_text);
    EXPECT_TRUE(window->boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterOnButtonTest,
                         ::testing::Values(EnterKey{"Return", Qt::Key_Return, {}},
                                           EnterKey{"KeypadEnter", Qt::Key_Enter,
                                                    Qt::KeypadModifier}),
                         case_name<EnterKey>);

}  // namespace
}  // namespace sorvane::testing
