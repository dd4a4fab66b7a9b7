// The light and dark themes, read from the pixels Qt draws, and the theme button's text.
#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QTimer>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

struct Theme {
    const char* name;
    int clicks;  // on the theme button since start
    QString button_text;
    QColor background;  // window, main frame, labels, buttons
    QColor label_text;
    QColor text_area_background;
    QColor text_area_text;
};

const QString MOON = QString::fromUcs4(U"\U0001F319 Dark Mode");
const QString SUN = QString::fromUcs4(U"\u2600 Light Mode");

const std::vector<Theme> THEMES = {
    {"LightAtStart", 0, MOON, QColor("#f0f0f0"), QColor("#000000"), QColor("#ffffff"),
     QColor("#000000")},
    {"DarkAfterOneClick", 1, SUN, QColor("#1e1e1e"), QColor("#ffffff"), QColor("#2b2b2b"),
     QColor("#ffffff")},
    {"LightAfterTwoClicks", 2, MOON, QColor("#f0f0f0"), QColor("#000000"), QColor("#ffffff"),
     QColor("#000000")},
};

QColor pixel(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

bool draws_colour(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

class ThemeTest : public WindowTest, public ::testing::WithParamInterface<Theme> {
  protected:
    void SetUp() override {
        show_window();
        for (int i = 0; i < GetParam().clicks; ++i) {
            QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
        }
    }
};

TEST_P(ThemeTest, ButtonNamesTheOtherTheme) {
    const QString text = window->dark_btn()->text();
    EXPECT_EQ(text, GetParam().button_text);
    // One symbol, one space, no variation selector.
    const QList<uint> code_points = text.toUcs4();
    ASSERT_GE(code_points.size(), 2);
    EXPECT_EQ(code_points[0], GetParam().clicks % 2 == 1 ? 0x2600u : 0x1F319u);
    EXPECT_EQ(code_points[1], uint{' '});
}

TEST_P(ThemeTest, WindowFrameLabelsButtonsAndTextAreaTakeTheThemeColours) {
    const Theme& theme = GetParam();
    QWidget* main = window->main_frame();
    QLabel* title_label = label(QStringLiteral("New Title"));
    ASSERT_TRUE(main && title_label);

    // The window's 10 px margin, and the main frame to the right of a label.
    EXPECT_EQ(pixel(&window->root, QPoint(4, 4)), theme.background);
    EXPECT_EQ(pixel(main, QPoint(main->width() - 4, title_label->geometry().center().y())),
              theme.background);

    for (const char* text : {"New Title", "Saved Titles", "Context", "Master Key"}) {
        SCOPED_TRACE(text);
        QLabel* each = label(QLatin1String(text));
        ASSERT_NE(each, nullptr);
        EXPECT_EQ(pixel(each, QPoint(0, 0)), theme.background);
        EXPECT_EQ(pixel(each, QPoint(each->width() - 1, each->height() - 1)), theme.background);
        EXPECT_TRUE(draws_colour(each, theme.label_text));
    }

    for (const char* name : {"save_btn", "decrypt_btn", "dark_btn"}) {
        SCOPED_TRACE(name);
        auto* button = window->widget<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        // Inside the border, left of the centred text.
        EXPECT_EQ(pixel(button, QPoint(6, button->height() / 2)), theme.background);
    }

    NoteEdit* note = window->text_box();
    note->setFocus();
    QTest::keyClicks(note, "MMMM");
    window->new_title_entry()->setFocus();  // no caret in the grab
    QWidget* page = note->viewport();
    EXPECT_EQ(pixel(page, QPoint(page->width() - 3, page->height() - 3)),
              theme.text_area_background);
    EXPECT_TRUE(draws_colour(page, theme.text_area_text));
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeTest, ::testing::ValuesIn(THEMES), case_name<Theme>);

using ThemeSwitchTest = WindowTest;

// The entries and the drop-down keep the default look; only colours and the button change.
TEST_F(ThemeSwitchTest, EntriesAndDropDownLookTheSameInBothThemes) {
    write_bytes(vault, vault_text({"Bank"}));
    show_window();
    window->new_title_entry()->setFocus();
    QTest::keyClicks(window->new_title_entry(), "Bank");
    window->key_entry()->setFocus();
    QTest::keyClicks(window->key_entry(), "pw");
    window->choose_title_by_mouse(QStringLiteral("Bank"));

    auto grabs = [&] {
        return std::vector<QImage>{window->new_title_entry()->grab().toImage(),
                                   window->key_entry()->grab().toImage(),
                                   window->title_combo()->grab().toImage()};
    };
    QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    const std::vector<QImage> dark = grabs();
    QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    const std::vector<QImage> light = grabs();
    for (std::size_t i = 0; i < dark.size(); ++i) {
        EXPECT_TRUE(dark[i] == light[i]) << "widget " << i;
    }

    // The list that opens keeps its look too.
    click_combo();
    const QImage light_list = window->title_combo()->view()->grab().toImage();
    close_popup();
    QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    click_combo();
    const QImage dark_list = window->title_combo()->view()->grab().toImage();
    close_popup();
    EXPECT_TRUE(light_list == dark_list);
}

TEST_F(ThemeSwitchTest, SwitchingKeepsWhatTheFieldsHold) {
    write_bytes(vault, vault_text({"Bank", "Shop"}));
    show_window();
    window->new_title_entry()->setFocus();
    QTest::keyClicks(window->new_title_entry(), "Card");
    window->text_box()->setFocus();
    type_text(window->text_box(), QString::fromUtf8("first line\nsecond \u00a0line"));
    window->key_entry()->setFocus();
    QTest::keyClicks(window->key_entry(), " pw ");
    window->choose_title_by_mouse(QStringLiteral("Shop"));

    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
        EXPECT_EQ(window->new_title_entry()->text(), QStringLiteral("Card"));
        EXPECT_EQ(window->text_box()->note_text(),
                  QString::fromUtf8("first line\nsecond \u00a0line"));
        EXPECT_EQ(window->key_entry()->text(), QStringLiteral(" pw "));
        EXPECT_EQ(window->app.title_var(), QStringLiteral("Shop"));
        EXPECT_EQ(window->listed_titles(), QStringList({"Bank", "Shop"}));
    }
    EXPECT_TRUE(window->boxes.boxes.empty());
}

// The theme button keeps its height and place in both themes, though the moon and the sun
// come from fonts of different line heights, and so does every widget around it.
TEST_F(ThemeSwitchTest, EveryWidgetKeepsItsPlaceAndSizeInBothThemes) {
    show_window();
    // Each widget of the main frame as "class name: x,y width x height", in the window.
    auto places = [&] {
        std::vector<std::string> out;
        for (QWidget* widget : window->main_frame()->findChildren<QWidget*>()) {
            const QPoint at = widget->mapTo(&window->root, QPoint(0, 0));
            out.push_back(
                QStringLiteral("%1 %2: %3,%4 %5x%6")
                    .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                    .arg(at.x())
                    .arg(at.y())
                    .arg(widget->width())
                    .arg(widget->height())
                    .toStdString());
        }
        return out;
    };
    const std::vector<std::string> light = places();
    for (int click = 1; click <= 2; ++click) {
        QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
        QApplication::processEvents();  // the layout settles after the text changes
        EXPECT_EQ(places(), light) << "after click " << click;
    }
}

// Shows a real message box over the window, as the actions do, and returns what it looked
// like before it is dismissed with its OK button.
QImage message_box_look(QWidget* parent) {
    QtMessageBoxes message_boxes(parent);
    QImage look;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            ADD_FAILURE() << "no message box";
            return;
        }
        look = box->grab().toImage();
        auto* ok = box->findChild<QPushButton*>();
        if (ok != nullptr) {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else {
            box->close();
        }
    });
    message_boxes.information(QStringLiteral("Success"), QStringLiteral("Decrypted"));
    return look;
}

// Message boxes keep the toolkit's look in both themes: the same as a box over no window.
TEST_F(ThemeSwitchTest, MessageBoxesKeepTheDefaultLookInBothThemes) {
    show_window();
    const QImage plain = message_box_look(nullptr);
    const QImage light = message_box_look(&window->root);
    QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    const QImage dark = message_box_look(&window->root);
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(light == plain);
    EXPECT_TRUE(dark == plain);
}

// The caret in the theme's colour: black on the light text area, white on the dark one (Qt
// alone inverts the background, #d4d4d4 on #2b2b2b), one pixel wide, and blinking.
TEST_F(ThemeSwitchTest, CaretTakesTheThemeColourAndBlinks) {
    const int flash_time = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(200);  // a quick blink, to watch it go off and on
    show_window();
    NoteEdit* text_box = window->text_box();
    text_box->setFocus();
    QTest::keyClicks(text_box, QStringLiteral("ab"));
    const QRect at = text_box->cursorRect();
    // The caret's column, its right-hand neighbour, and whether every pixel of the column
    // has `colour`.
    auto column_is = [&](const QImage& image, int x, const QColor& colour) {
        for (int y = at.top(); y <= at.bottom(); ++y) {
            if (image.pixelColor(x, y) != colour) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is "
                              << image.pixelColor(x, y).name().toStdString() << ", not "
                              << colour.name().toStdString();
                return false;
            }
        }
        return true;
    };
    struct Look {
        QColor caret;
        QColor background;
    };
    for (const Look& look :
         {Look{QColor("#000000"), QColor("#ffffff")}, Look{QColor("#ffffff"), QColor("#2b2b2b")}}) {
        SCOPED_TRACE(look.caret.name().toStdString());
        // Typing shows the caret at once, whatever the blink was doing.
        QTest::keyClick(text_box, Qt::Key_Left);
        QTest::keyClick(text_box, Qt::Key_Right);
        const QImage image = text_box->viewport()->grab().toImage();
        EXPECT_TRUE(column_is(image, at.left(), look.caret));
        EXPECT_TRUE(column_is(image, at.left() + 1, look.background)) << "wider than a pixel";
        // It blinks: off, then on again.
        auto caret_pixel = [&] {
            return text_box->viewport()->grab().toImage().pixelColor(at.left(), at.center().y());
        };
        const int wait = 4 * QApplication::cursorFlashTime();
        EXPECT_TRUE(QTest::qWaitFor([&] { return caret_pixel() == look.background; }, wait));
        EXPECT_TRUE(QTest::qWaitFor([&] { return caret_pixel() == look.caret; }, wait));
        QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
        text_box->setFocus();
    }
    // Without the focus there is no caret.
    window->key_entry()->setFocus();
    EXPECT_TRUE(column_is(text_box->viewport()->grab().toImage(), at.left(), QColor("#ffffff")));
    QApplication::setCursorFlashTime(flash_time);
}

}  // namespace
}  // namespace sorvane::testing
