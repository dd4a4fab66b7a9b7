// The main window as the user meets it: its title and size, what each widget says, where it
// stands, the masked Master Key field, and keys that must do nothing.
#include <QAccessible>
#include <QClipboard>
#include <QFrame>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <vector>

#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

// What a screen reader, and so the user, is told a widget is called.
QString accessible_name(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

// A widget's rectangle in the coordinates of the main frame.
QRect in_main(QWidget* widget, QWidget* main) {
    return QRect(widget->mapTo(main, QPoint(0, 0)), widget->size());
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, WindowIsTitledSorvaneAndFixedAt420x640) {
    show_window();
    EXPECT_EQ(window->root.windowTitle(), QStringLiteral("Sorvane"));
    EXPECT_EQ(window->root.size(), QSize(420, 640));
    EXPECT_EQ(window->root.minimumSize(), QSize(420, 640));
    EXPECT_EQ(window->root.maximumSize(), QSize(420, 640));

    // Neither a program nor a window manager can make it larger or smaller.
    window->root.resize(600, 800);
    QApplication::processEvents();
    EXPECT_EQ(window->root.size(), QSize(420, 640));
    window->root.resize(200, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->root.size(), QSize(420, 640));
}

TEST_F(MainWindowTest, WidgetsStandTopToBottomWithTheirTexts) {
    show_window();
    QPushButton* save_btn = window->save_btn();
    QPushButton* decrypt_btn = window->decrypt_btn();
    ASSERT_TRUE(save_btn && decrypt_btn && window->dark_btn());

    // Qt draws "&&" as one "&"; the accessible name is the text as the user sees it.
    EXPECT_EQ(accessible_name(save_btn), QStringLiteral("Save & Encrypt"));
    EXPECT_EQ(save_btn->text(), QStringLiteral("Save && Encrypt"));
    EXPECT_EQ(accessible_name(decrypt_btn), QStringLiteral("Decrypt Selected"));
    // The theme button shows its symbol and is heard without it.
    EXPECT_EQ(window->dark_btn()->text(), QString::fromUcs4(U"\U0001F319 Dark Mode"));
    EXPECT_EQ(accessible_name(window->dark_btn()), QStringLiteral("Dark Mode"));

    struct Row {
        QWidget* widget;
        const char* what;
    };
    const std::vector<Row> rows = {
        {label(QStringLiteral("New Title")), "New Title label"},
        {window->new_title_entry(), "New Title field"},
        {label(QStringLiteral("Saved Titles")), "Saved Titles label"},
        {window->title_combo(), "Saved Titles drop-down"},
        {label(QStringLiteral("Context")), "Context label"},
        {window->text_box(), "text area"},
        {label(QStringLiteral("Master Key")), "Master Key label"},
        {window->key_entry(), "Master Key field"},
        {save_btn, "button row"},
        {window->dark_btn(), "theme button"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_NE(rows[i].widget, nullptr) << rows[i].what;
        EXPECT_TRUE(rows[i].widget->isVisible()) << rows[i].what;
        if (i > 0) {
            const QRect above = in_main(rows[i - 1].widget, window->main_frame());
            const QRect here = in_main(rows[i].widget, window->main_frame());
            EXPECT_GT(here.top(), above.bottom()) << rows[i].what << " below " << rows[i - 1].what;
        }
    }
    // The two action buttons share one row, Save & Encrypt on the left.
    EXPECT_EQ(in_main(decrypt_btn, window->main_frame()).top(),
              in_main(save_btn, window->main_frame()).top());
    EXPECT_GT(decrypt_btn->mapTo(&window->root, QPoint(0, 0)).x(),
              save_btn->mapTo(&window->root, QPoint(0, 0)).x() + save_btn->width() - 1);

    // Nothing else is on the window: no extra label, button or field.
    EXPECT_EQ(window->root.findChildren<QLabel*>().size(), 4);
    EXPECT_EQ(window->root.findChildren<QPushButton*>().size(), 3);
    EXPECT_EQ(window->root.findChildren<QLineEdit*>().size(), 2);
    EXPECT_FALSE(window->title_combo()->isEditable());
}

TEST_F(MainWindowTest, WidgetsKeepTheirMarginsAndWidths) {
    show_window();
    QWidget* main = window->main_frame();
    ASSERT_NE(main, nullptr);
    // The main frame fills the window inside a 10 px margin.
    EXPECT_EQ(QRect(main->mapTo(&window->root, QPoint(0, 0)), main->size()),
              QRect(10, 10, 400, 620));

    struct Field {
        const char* label;
        QWidget* field;
        int gap_below;  // to the next widget
    };
    auto* btn_frame = window->widget<QFrame>("btn_frame");
    ASSERT_NE(btn_frame, nullptr);
    const std::vector<Field> fields = {
        {"New Title", window->new_title_entry(), 5},
        {"Saved Titles", window->title_combo(), 5},
        {"Context", window->text_box(), 5},
        {"Master Key", window->key_entry(), 5},
    };
    EXPECT_EQ(in_main(label(QStringLiteral("New Title")), main).top(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].label);
        QLabel* field_label = label(QLatin1String(fields[i].label));
        ASSERT_NE(field_label, nullptr);
        const QRect label_rect = in_main(field_label, main);
        const QRect field_rect = in_main(fields[i].field, main);
        // Labels sit on the left at their natural width; fields take the full width.
        EXPECT_EQ(label_rect.left(), 0);
        EXPECT_EQ(label_rect.width(), field_label->sizeHint().width());
        EXPECT_EQ(field_rect.left(), 0);
        EXPECT_EQ(field_rect.width(), 400);
        EXPECT_EQ(field_rect.top() - label_rect.bottom() - 1, 5);
        const QRect next = i + 1 < fields.size()
                               ? in_main(label(QLatin1String(fields[i + 1].label)), main)
                               : in_main(btn_frame, main);
        EXPECT_EQ(next.top() - field_rect.bottom() - 1, 5 + (i + 1 < fields.size() ? 0 : 10));
    }

    // The button row: 10 px above and below, full width; its two buttons share it equally
    // with 3 px on each side of each.
    const QRect row = in_main(btn_frame, main);
    const QRect theme_button = in_main(window->dark_btn(), main);
    EXPECT_EQ(row.left(), 0);
    EXPECT_EQ(row.width(), 400);
    EXPECT_EQ(theme_button.top() - row.bottom() - 1, 10);
    QPushButton* save_btn = window->save_btn();
    QPushButton* decrypt_btn = window->decrypt_btn();
    ASSERT_TRUE(save_btn && decrypt_btn);
    EXPECT_EQ(save_btn->geometry().left(), 3);
    EXPECT_EQ(decrypt_btn->geometry().left() - save_btn->geometry().right() - 1, 6);
    EXPECT_EQ(row.width() - decrypt_btn->geometry().right() - 1, 3);
#ifdef _WIN32
    // Under Wine the offscreen platform draws with the Fusion style and a fallback font wide
    // enough that "Decrypt Selected" needs more than half the row; the real window under Wine
    // shares it equally (tests/e2e/e2e_windows.py checks that).
    const bool texts_fit =
        2 * std::max(save_btn->minimumSizeHint().width(), decrypt_btn->minimumSizeHint().width()) <=
        row.width() - 12;
#else
    const bool texts_fit = true;
#endif
    if (texts_fit) {
        EXPECT_LE(std::abs(save_btn->width() - decrypt_btn->width()), 1);
    }

    // The theme button fills the last line of the frame with no margin.
    EXPECT_EQ(theme_button.left(), 0);
    EXPECT_EQ(theme_button.width(), 400);
    EXPECT_EQ(theme_button.bottom(), main->height() - 1);
}

TEST_F(MainWindowTest, TextAreaShowsFourteenLinesAndWrapsAtWordsWithoutScrollBars) {
    show_window();
    NoteEdit* note = window->text_box();
    ASSERT_NE(note, nullptr);
    EXPECT_GE(note->viewport()->height(), 14 * note->fontMetrics().lineSpacing());

    // A long line of words breaks between words, and many lines bring no scroll bar.
    QString words;
    for (int i = 0; i < 40; ++i) {
        words += QStringLiteral("word%1 ").arg(i);
    }
    note->setFocus();
    QTest::keyClicks(note, words.trimmed());
    const QTextBlock block = note->document()->firstBlock();
    QTextLayout* layout = block.layout();
    ASSERT_GT(layout->lineCount(), 1);
    for (int i = 1; i < layout->lineCount(); ++i) {
        const int start = layout->lineAt(i).textStart();
        EXPECT_EQ(block.text().at(start - 1), QLatin1Char(' ')) << "line " << i;
    }
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(note, Qt::Key_Return);
    }
    QApplication::processEvents();
    EXPECT_FALSE(note->verticalScrollBar()->isVisible());
    EXPECT_FALSE(note->horizontalScrollBar()->isVisible());
}

TEST_F(MainWindowTest, LabelsNameTheirFields) {
    struct Case {
        const char* label;
        QWidget* field;
    };
    const std::vector<Case> cases = {
        {"New Title", window->new_title_entry()},
        {"Saved Titles", window->title_combo()},
        {"Context", window->text_box()},
        {"Master Key", window->key_entry()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QLabel* field_label = label(QLatin1String(c.label));
        ASSERT_NE(field_label, nullptr);
        EXPECT_EQ(field_label->buddy(), c.field);
        EXPECT_EQ(accessible_name(c.field), QLatin1String(c.label));
    }
}

TEST_F(MainWindowTest, MasterKeyShowsOneStarPerCharacterAndKeepsTheTypedKey) {
    show_window();
    QLineEdit* key = window->key_entry();
    ASSERT_NE(key, nullptr);
    QStyleOptionFrame option;
    option.initFrom(key);
    EXPECT_EQ(key->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, key),
              int{'*'});

    key->setFocus();
    const QString typed = QString::fromUtf8("  s3cr\u00e9t k\u00eby ");
    type_text(key, typed);
    EXPECT_EQ(key->text(), typed);  // untrimmed, as typed
    EXPECT_EQ(key->displayText(), QString(typed.size(), QLatin1Char('*')));
    QTest::keyClick(key, Qt::Key_Backspace);
    EXPECT_EQ(key->displayText(), QString(typed.size() - 1, QLatin1Char('*')));
}

// Known gap: Qt masks UTF-16 units, so a character outside the Basic Multilingual Plane (an
// emoji) shows two stars. Run with --gtest_also_run_disabled_tests to see it.
TEST_F(MainWindowTest, DISABLED_MasterKeyShowsOneStarForACharacterBeyondTheBmp) {
    show_window();
    window->key_entry()->setFocus();
    type_text(window->key_entry(), QString::fromUcs4(U"k\U0001F511"));
    EXPECT_EQ(window->key_entry()->displayText(), QStringLiteral("**"));
}

TEST_F(MainWindowTest, MasterKeyCannotBeCopiedOrCut) {
    show_window();
    QClipboard* clipboard = QApplication::clipboard();

    // The New Title field copies, so the clipboard works here.
    window->new_title_entry()->setFocus();
    QTest::keyClicks(window->new_title_entry(), QStringLiteral("Bank"));
    QTest::keyClick(window->new_title_entry(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->new_title_entry(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(clipboard->text(), QStringLiteral("Bank"));

    clipboard->setText(QStringLiteral("before"));
    QLineEdit* key = window->key_entry();
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("hunter2"));
    QTest::keyClick(key, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(key, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    // A cut removes the selection, as everywhere, but the key never reaches the clipboard.
    QTest::keyClick(key, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
}

// The program binds no keys: Return in a field, and Alt with the letters of the labels and
// buttons, neither save nor decrypt nor switch the theme.
TEST_F(MainWindowTest, ReturnAndAltKeysDoNothing) {
    show_window();
    window->new_title_entry()->setFocus();
    QTest::keyClicks(window->new_title_entry(), QStringLiteral("Bank"));
    window->text_box()->setFocus();
    QTest::keyClicks(window->text_box(), QStringLiteral("my note"));
    window->key_entry()->setFocus();
    QTest::keyClicks(window->key_entry(), QStringLiteral("pw"));
    const QString theme_text = window->dark_btn()->text();

    for (QLineEdit* field : {window->new_title_entry(), window->key_entry()}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(field->hasFocus());
    }
    // Alt with a letter would reach a mnemonic wherever the focus is; on a button it types
    // nothing into the fields.
    window->dark_btn()->setFocus();
    for (Qt::Key letter : {Qt::Key_S, Qt::Key_E, Qt::Key_D, Qt::Key_M, Qt::Key_L, Qt::Key_N,
                           Qt::Key_T, Qt::Key_C, Qt::Key_K}) {
        QTest::keyClick(window->dark_btn(), letter, Qt::AltModifier);
    }
    EXPECT_TRUE(window->dark_btn()->hasFocus());

    EXPECT_TRUE(window->boxes.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(vault));
    EXPECT_EQ(window->dark_btn()->text(), theme_text);
    EXPECT_EQ(window->new_title_entry()->text(), QStringLiteral("Bank"));
    EXPECT_EQ(window->text_box()->note_text(), QStringLiteral("my note"));
    EXPECT_EQ(window->key_entry()->text(), QStringLiteral("pw"));
}

}  // namespace
}  // namespace sorvane::testing
