// The Saved Titles drop-down: its list is read from the vault file just before it opens, by
// mouse or keyboard, and at no other time; a chosen title stays shown.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

struct Opening {
    const char* name;
    std::function<void(WindowTest&)> open;
};

// The keyboard way in: Tab from the New Title field gives the drop-down the focus.
void tab_to_combo(WindowTest& test) {
    test.window->new_title_entry()->setFocus();
    QTest::keyClick(test.window->new_title_entry(), Qt::Key_Tab);
    ASSERT_TRUE(test.window->title_combo()->hasFocus());
}

class SavedTitlesTest : public WindowTest, public ::testing::WithParamInterface<Opening> {
  protected:
    SavedTitlesTest() { show_window(); }

    // Opens the list the way the case says, and checks it did open, empty or not.
    void open_list() {
        GetParam().open(*this);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the list did not open";
        ASSERT_TRUE(window->title_combo()->view()->isVisible());
    }

    // The height of the open list, which is then closed again.
    int list_height() {
        open_list();
        const int height = QApplication::activePopupWidget()->height();
        close_popup();
        return height;
    }

    // Opens the list, returns what it shows, and closes it again.
    QStringList listed() {
        open_list();
        const QStringList items = window->listed_titles();
        close_popup();
        return items;
    }
};

const std::vector<Opening> OPENINGS = {
    {"MouseClick", [](WindowTest& test) { test.click_combo(); }},
    {"AltDown",
     [](WindowTest& test) {
         tab_to_combo(test);
         QTest::keyClick(test.window->title_combo(), Qt::Key_Down, Qt::AltModifier);
     }},
    {"F4",
     [](WindowTest& test) {
         tab_to_combo(test);
         QTest::keyClick(test.window->title_combo(), Qt::Key_F4);
     }},
};

TEST_P(SavedTitlesTest, ListIsEmptyBeforeAnythingIsSaved) {
    EXPECT_EQ(listed(), QStringList());
    write_bytes(vault, "");
    EXPECT_EQ(listed(), QStringList());
}

// Qt opens nothing for an empty list; this one opens one row high, and Escape or a click
// elsewhere closes it with nothing chosen and nothing else changed.
TEST_P(SavedTitlesTest, EmptyListOpensOneRowHighAndClosesWithNothingChanged) {
    write_bytes(vault, vault_text({"Bank"}));
    const int one_row = list_height();
    write_bytes(vault, "");
    EXPECT_EQ(list_height(), one_row);

    ASSERT_NO_FATAL_FAILURE(open_list());
    EXPECT_EQ(window->title_combo()->view()->model()->rowCount(), 0);
    // A click in the empty list chooses nothing and leaves it open.
    QWidget* list = window->title_combo()->view()->viewport();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    // While a list is open the window system sends every click to it, wherever it lands.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QWidget* elsewhere = window->new_title_entry();
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->mapFromGlobal(elsewhere->mapToGlobal(elsewhere->rect().center())));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a click elsewhere left it open";

    EXPECT_EQ(window->app.title_var(), QString());
    EXPECT_EQ(window->title_combo()->count(), 0);
    EXPECT_EQ(window->title_combo()->currentIndex(), -1);
    EXPECT_TRUE(window->boxes.boxes.empty());
    EXPECT_EQ(read_bytes(vault), "");
}

TEST_P(SavedTitlesTest, FileChangedOutsideTheProgramIsSeenAtTheNextOpening) {
    write_bytes(vault, vault_text({"Bank"}));
    EXPECT_EQ(listed(), QStringList({"Bank"}));

    write_bytes(vault, vault_text({"Bank", "Shop"}));
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank"})) << "refreshed before opening";
    open_list();
    // The list that is open has just been read.
    EXPECT_EQ(window->title_combo()->view()->model()->rowCount(), 2);
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Shop"}));
    close_popup();

    std::filesystem::remove(vault);
    EXPECT_EQ(listed(), QStringList());
}

TEST_P(SavedTitlesTest, DuplicateTitlesAreListedTwiceInFileOrder) {
    write_bytes(vault, vault_text({"Shop", "Bank", "Shop", "bank"}));
    EXPECT_EQ(listed(), QStringList({"Shop", "Bank", "Shop", "bank"}));
}

TEST_P(SavedTitlesTest, ChosenTitleStaysShownAfterARefreshThatNoLongerHoldsIt) {
    write_bytes(vault, vault_text({"Bank", "Shop"}));
    window->new_title_entry()->setFocus();
    const QImage nothing_chosen = [&] {
        EXPECT_EQ(listed(), QStringList({"Bank", "Shop"}));
        window->new_title_entry()->setFocus();
        return window->title_combo()->grab().toImage();
    }();

    choose_title(QStringLiteral("Bank"));
    write_bytes(vault, vault_text({"Shop"}));
    EXPECT_EQ(listed(), QStringList({"Shop"}));
    EXPECT_EQ(window->app.title_var(), QStringLiteral("Bank"));
    window->new_title_entry()->setFocus();
    const QImage title_gone = window->title_combo()->grab().toImage();

    // Drawn exactly as when the list holds the title, and not as an empty box.
    write_bytes(vault, vault_text({"Shop", "Bank"}));
    EXPECT_EQ(listed(), QStringList({"Shop", "Bank"}));
    EXPECT_EQ(window->app.title_var(), QStringLiteral("Bank"));
    EXPECT_EQ(window->title_combo()->currentText(), QStringLiteral("Bank"));
    window->new_title_entry()->setFocus();
    const QImage title_listed = window->title_combo()->grab().toImage();
    EXPECT_TRUE(title_gone == title_listed);
    EXPECT_FALSE(title_gone == nothing_chosen);
}

INSTANTIATE_TEST_SUITE_P(Openings, SavedTitlesTest, ::testing::ValuesIn(OPENINGS),
                         case_name<Opening>);

using SavedTitlesRefreshTest = WindowTest;

// Nothing but opening the list reads the file: not the start, not focus, hover or typing,
// not the theme button, not a save.
TEST_F(SavedTitlesRefreshTest, NothingElseRefreshesTheList) {
    write_bytes(vault, vault_text({"Bank"}));
    start();
    show_window();
    EXPECT_EQ(window->title_combo()->count(), 0) << "filled at start-up";

    window->new_title_entry()->setFocus();
    QTest::keyClick(window->new_title_entry(), Qt::Key_Tab);
    ASSERT_TRUE(window->title_combo()->hasFocus());
    QTest::mouseMove(window->title_combo());
    QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    EXPECT_EQ(window->title_combo()->count(), 0);

    window->new_title_entry()->setFocus();
    QTest::keyClicks(window->new_title_entry(), "Shop");
    window->text_box()->setFocus();
    QTest::keyClicks(window->text_box(), "list");
    window->key_entry()->setFocus();
    QTest::keyClicks(window->key_entry(), "pw");
    QTest::mouseClick(window->save_btn(), Qt::LeftButton);
    ASSERT_EQ(window->boxes.boxes.size(), 1u);
    ASSERT_EQ(window->boxes.boxes[0].kind, RecordedBox::Kind::information);
    EXPECT_EQ(window->title_combo()->count(), 0) << "refreshed by a save";

    click_combo();
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Shop"}));
}

// Only the first mouse button opens (and so refreshes) the list.
TEST_F(SavedTitlesRefreshTest, OtherMouseButtonsNeitherOpenNorRefreshTheList) {
    write_bytes(vault, vault_text({"Bank"}));
    show_window();
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(window->title_combo(), button);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "button " << button;
        close_popup();
        EXPECT_EQ(window->title_combo()->count(), 0) << "button " << button;
    }
    click_combo();
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank"}));
}

struct Unreadable {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
};

class UnreadableVaultTest : public WindowTest, public ::testing::WithParamInterface<Unreadable> {};

// The refresh ends with one line on standard error; the list keeps what it had, and the next
// refresh from a good file works again.
TEST_P(UnreadableVaultTest, RefreshEndsWithOneLineAndTheListKeepsItsItems) {
    show_window();
    write_bytes(vault, vault_text({"Bank", "Shop"}));
    click_combo();
    close_popup();
    ASSERT_EQ(window->listed_titles(), QStringList({"Bank", "Shop"}));

    std::filesystem::remove(vault);
    GetParam().make(vault);
    std::string errors;
    {
        const QtWarningsMuted muted;
        ::testing::internal::CaptureStderr();
        click_combo();
        errors = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "the list did not open";
    close_popup();
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Shop"}));
    EXPECT_GT(errors.size(), 1u);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.back(), '\n') << errors;
    EXPECT_TRUE(window->boxes.boxes.empty());

    std::filesystem::remove_all(vault);
    write_bytes(vault, vault_text({"Card"}));
    click_combo();
    close_popup();
    EXPECT_EQ(window->listed_titles(), QStringList({"Card"}));
}

INSTANTIATE_TEST_SUITE_P(Vaults, UnreadableVaultTest,
                         ::testing::Values(Unreadable{"NotUtf8",
                                                      [](const std::filesystem::path& file) {
                                                          write_bytes(
                                                              file,
                                                              "\n---ENTRY---\nCaf\xe9\ngAAAAAB\n");
                                                      }},
                                           Unreadable{"Directory",
                                                      [](const std::filesystem::path& file) {
                                                          std::filesystem::create_directory(file);
                                                      }}),
                         case_name<Unreadable>);

}  // namespace
}  // namespace sorvane::testing
