// The Saved Titles drop-down: its list is read from the vault file just before it opens, by
// mouse or keyboard, and at no other time; a chosen title stays shown.
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/display_title.h"
#include "app/title_list_model.h"
#include "tests/app/window_fixture.h"
#include "vault/joined_titles.h"
#include "vault/vault_reader.h"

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

    window->choose_title_by_mouse(QStringLiteral("Bank"));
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

// Every opening reads the file, but a list that reads the same keeps its rows: Qt is not told
// of a new list (which it would lay out again row by row), and the row chosen stays.
TEST_F(SavedTitlesRefreshTest, AListThatReadsTheSameKeepsItsRows) {
    write_bytes(vault, vault_text({"Bank", "Shop"}));
    show_window();
    window->choose_title_by_mouse(QStringLiteral("Shop"));
    const QSignalSpy resets(window->title_combo()->model(), &QAbstractItemModel::modelReset);

    // The same titles with other tokens: read, and the same list.
    write_bytes(vault, "\n---ENTRY---\nBank\nother token\n---ENTRY---\nShop \nother token\n");
    click_combo();
    EXPECT_EQ(window->title_combo()->view()->currentIndex().row(), 1);
    close_popup();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Shop"}));
    EXPECT_EQ(window->title_combo()->currentIndex(), 1);

    // Read every time: a file that can no longer be read is seen, and one title more is listed.
    write_bytes(vault, "\n---ENTRY---\nBank\ntok\n---ENTRY---\nShop\xe9\ntok\n");
    {
        const QtWarningsMuted muted;
        ::testing::internal::CaptureStderr();
        click_combo();
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    }
    close_popup();
    write_bytes(vault, vault_text({"Bank", "Shop", "Card"}));
    click_combo();
    close_popup();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Shop", "Card"}));
    EXPECT_EQ(window->title_combo()->currentIndex(), 1);
}

// The storage of a list that a refresh replaced is kept for the next refresh to build in, and
// given back once no refresh has come for a while; the rows stay as they were read.
TEST(TitleListModelTest, GivesBackTheSpareStorageOnceNoRefreshCame) {
    TitleListModel model(nullptr, std::chrono::milliseconds(50));
    const auto reading = [](const std::string& text) {
        return [text](JoinedTitles& titles) {
            VaultReader reader(read_from_memory(text), "vault");
            return refresh_joined_titles(reader, titles);
        };
    };
    const std::string long_title(200000, 'T');
    model.refresh(reading(vault_text({"Bank", long_title})));
    model.refresh(reading(vault_text({"Card"})));
    ASSERT_TRUE(model.holds_spare());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.holds_spare(); }, 10000))
        << "the spare storage was still kept 10 s after the last refresh";
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.title(0), QStringLiteral("Card"));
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

using LongTitleTest = WindowTest;

// The tooltip that a hover at `at` in `widget` brings up, or an empty text when none comes.
QString tooltip_at(QWidget* widget, QPoint at) {
    QToolTip::hideText();
    QHelpEvent hover(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Checks that `tooltip` is in lines a screen can show and, its lines joined, reads `expected`.
void expect_tooltip_reads(const QString& tooltip, const QString& expected) {
    const QStringList lines = tooltip.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        EXPECT_LE(line.size(), TOOLTIP_LINE_LENGTH) << line.toStdString();
    }
    EXPECT_EQ(lines.join(QString()), expected);
}

// A title too long for the box is cut at the end with "…", in the closed box and in the open
// list alike, so titles that share their start look alike in both.
TEST_F(LongTitleTest, IsCutAtTheEndInTheBoxAndTheList) {
    show_window();
    const QString title = QStringLiteral("Insurance policy for the flat in the old town, ") +
                          QStringLiteral("renewed every spring");
    write_bytes(vault, vault_text({title.toStdString()}));
    window->choose_title_by_mouse(title);
    TitleCombo* combo = window->title_combo();

    const QString label = combo->label_text();
    ASSERT_TRUE(label.endsWith(QChar(0x2026))) << label.toStdString();
    EXPECT_TRUE(title.startsWith(label.chopped(1))) << label.toStdString();
    EXPECT_LE(combo->fontMetrics().horizontalAdvance(label), combo->width());

    click_combo();
    QAbstractItemView* list = combo->view();
    EXPECT_EQ(list->textElideMode(), Qt::ElideRight);
    // The row is no wider than the list, so the cut falls at the list's edge.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    EXPECT_LE(row.right(), list->viewport()->rect().right());
    close_popup();
}

// Titles that differ only beyond what the list and the box show are told apart by their
// tooltips: each row's, and the closed box's, holds the whole title in lines.
TEST_F(LongTitleTest, TooltipsOfEachRowAndOfTheBoxHoldTheWholeTitle) {
    show_window();
    const QString start =
        QStringLiteral("Insurance policy for the flat in the old town, ").repeated(7).first(290);
    QStringList titles;
    for (int i = 0; i < 4; ++i) {
        titles.append(start + QStringLiteral(" no.%1").arg(i));
    }
    write_bytes(vault, vault_text({titles[0].toStdString(), titles[1].toStdString(),
                                   titles[2].toStdString(), titles[3].toStdString()}));
    ASSERT_EQ(display_title(titles[0]), display_title(titles[3]));

    click_combo();
    QAbstractItemView* list = window->title_combo()->view();
    for (int row = 0; row < titles.size(); ++row) {
        SCOPED_TRACE(row);
        const QRect item = list->visualRect(list->model()->index(row, 0));
        expect_tooltip_reads(tooltip_at(list->viewport(), item.center()), titles[row]);
    }
    close_popup();

    TitleCombo* combo = window->title_combo();
    for (const QString& title : titles) {
        window->choose_title_by_mouse(title);
        expect_tooltip_reads(tooltip_at(combo, combo->rect().center()), title);
    }
}

// A tooltip comes only for a title cut short: in a row and in the closed box, a title that
// fits shows none.
TEST_F(LongTitleTest, TooltipsOnlyForTitlesCutShort) {
    show_window();
    const QString cut = QStringLiteral("Insurance policy for the flat in the old town, ") +
                        QStringLiteral("renewed every spring");
    const QStringList titles = {QStringLiteral("Bank"), QStringLiteral("Trip to Paris"), cut};
    write_bytes(vault, vault_text({titles[0].toStdString(), titles[1].toStdString(),
                                   titles[2].toStdString()}));
    TitleCombo* combo = window->title_combo();
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        const QString expected = title == cut ? title : QString();
        click_combo();
        QAbstractItemView* list = combo->view();
        const QRect row = list->visualRect(list->model()->index(combo->listed_row(title), 0));
        EXPECT_EQ(tooltip_at(list->viewport(), row.center()), expected) << "in the list";
        close_popup();
        window->choose_title_by_mouse(title);
        EXPECT_EQ(tooltip_at(combo, combo->rect().center()), expected) << "in the box";
    }
}

// A tooltip holds up to WHOLE_TITLE_LENGTH characters of a title, then "…", in the list and
// in the box; a title of that length is whole.
TEST_F(LongTitleTest, TooltipsStopAtTheirBound) {
    show_window();
    const QString whole =
        QStringLiteral("word ").repeated(WHOLE_TITLE_LENGTH / 5 + 1).first(WHOLE_TITLE_LENGTH);
    const QString longer = whole + QStringLiteral("and more words beyond the bound");
    write_bytes(vault, vault_text({whole.toStdString(), longer.toStdString()}));
    click_combo();
    QAbstractItemView* list = window->title_combo()->view();
    expect_tooltip_reads(
        tooltip_at(list->viewport(), list->visualRect(list->model()->index(0, 0)).center()), whole);
    expect_tooltip_reads(
        tooltip_at(list->viewport(), list->visualRect(list->model()->index(1, 0)).center()),
        whole + QChar(0x2026));
    close_popup();
    TitleCombo* combo = window->title_combo();
    window->choose_title_by_mouse(longer);
    expect_tooltip_reads(tooltip_at(combo, combo->rect().center()), whole + QChar(0x2026));
}

TEST_F(LongTitleTest, DisplayTextIsBoundedAndKeepsSurrogatePairsWhole) {
    EXPECT_EQ(display_title(QStringLiteral("Bank")), QStringLiteral("Bank"));
    const QString exact(DISPLAY_TITLE_LENGTH, QLatin1Char('a'));
    EXPECT_EQ(display_title(exact), exact);
    EXPECT_EQ(display_title(exact + QLatin1Char('b')), exact + QChar(0x2026));
    // An emoji across the cut goes whole or not at all.
    const QString before_cut(DISPLAY_TITLE_LENGTH - 1, QLatin1Char('a'));
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(display_title(before_cut + emoji + QLatin1Char('b')), before_cut + QChar(0x2026));
    const QString before_bound(WHOLE_TITLE_LENGTH - 1, QLatin1Char('a'));
    expect_tooltip_reads(tooltip_title(before_bound + emoji + QLatin1Char('b')),
                         before_bound + QChar(0x2026));
}

// Tooltips break into lines at spaces, or anywhere in a long word.
TEST_F(LongTitleTest, TooltipBreaksIntoLinesAtSpacesOrInALongWord) {
    show_window();
    const QString words = QString(QStringLiteral("word ")).repeated(30);
    const QString word(150, QLatin1Char('w'));
    for (const QString& title : {words.trimmed(), word}) {
        write_bytes(vault, vault_text({title.toStdString()}));
        window->choose_title_by_mouse(title);
        const QString tooltip = window->title_combo()->toolTip();
        EXPECT_GT(tooltip.count(QLatin1Char('\n')), 0);
        expect_tooltip_reads(tooltip, title);
    }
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

// The notes a sync tool kept in a conflict copy are in the list the next time it opens; a copy
// that is not a valid vault is named in the fault log once, however often the list opens.
TEST_F(WindowTest, ConflictCopiesJoinTheListAndABrokenOneIsLoggedOnce) {
    show_window();
    write_bytes(vault, vault_text({"Bank"}));
    const std::filesystem::path copy =
        temp / "secretfile.sync-conflict-20270103-123319-FMV2HI5.txt";
    write_bytes(copy, vault_text({"Bank", "Mail"}));
    const std::filesystem::path broken = temp / "secretfile (Ann's conflicted copy 2027-01-03).txt";
    const std::string broken_bytes = vault_text({"Shop"}) + "\xFF";
    write_bytes(broken, broken_bytes);

    for (int opening = 0; opening < 2; ++opening) {
        click_combo();
        close_popup();
        EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Mail"}));
    }

    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(read_bytes(broken), broken_bytes);
    const std::string log = window->fault_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("conflicted copy 2027-01-03"), std::string::npos) << log;
    EXPECT_TRUE(window->boxes.boxes.empty());
}

// A loosely named copy (a computer's name after the vault's) is merged and kept: the log says
// so once, with no error sound, since nothing failed.
TEST_F(WindowTest, AKeptConflictCopyIsLoggedOnceWithoutTheErrorSound) {
    show_window();
    write_bytes(vault, vault_text({"Bank"}));
    const std::filesystem::path copy = temp / "secretfile-DESKTOP-AB12CDE.txt";
    write_bytes(copy, vault_text({"Bank", "Mail"}));

    for (int opening = 0; opening < 2; ++opening) {
        click_combo();
        close_popup();
        EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Mail"}));
    }

    EXPECT_TRUE(std::filesystem::exists(copy));
    const std::string log = window->fault_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("merged and kept"), std::string::npos) << log;
    EXPECT_EQ(window->cue.sounded, 0);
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
