// What a screen reader is told: the accessible tree of the window, walked through Qt's own
// QAccessible interfaces, with the name and role of every widget in it.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QTextBlock>
#include <QTextDocument>
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

struct Node {
    QObject* object;
    QAccessible::Role role;
    QString name;
};

void walk(QAccessibleInterface* node, std::vector<Node>& out) {
    out.push_back({node->object(), node->role(), node->text(QAccessible::Name)});
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) {
            walk(child, out);
        }
    }
}

using AccessibilityTest = WindowTest;

// Every node of the tree, in order, with its role and name: the window is a frame named
// Sorvane (not a filler), the frames inside it are panels, and each field is named by its
// label.
TEST_F(AccessibilityTest, EveryWidgetHasItsRoleAndName) {
    show_window();
    using R = QAccessible::Role;
    const QString none;
    struct Expected {
        QObject* object;  // null where the node is Qt's own part of a widget
        R role;
        QString name;
    };
    const std::vector<Expected> expected = {
        {&window->root, R::Window, QStringLiteral("Sorvane")},
        // Panels, not frames: AT-SPI's frame is a window's role.
        {window->main_frame(), R::Pane, none},
        {label(QStringLiteral("New Title")), R::StaticText, QStringLiteral("New Title")},
        {window->new_title_entry(), R::EditableText, QStringLiteral("New Title")},
        {label(QStringLiteral("Saved Titles")), R::StaticText, QStringLiteral("Saved Titles")},
        {window->title_combo(), R::ComboBox, QStringLiteral("Saved Titles")},
        {window->title_combo()->view(), R::List, QStringLiteral("Saved Titles")},
        {label(QStringLiteral("Context")), R::StaticText, QStringLiteral("Context")},
        // No parts of its own: its viewport would say it has the focus with it.
        {window->text_box(), R::EditableText, QStringLiteral("Context")},
        {label(QStringLiteral("Master Key")), R::StaticText, QStringLiteral("Master Key")},
        {window->key_entry(), R::EditableText, QStringLiteral("Master Key")},
        {window->widget<QWidget>("btn_frame"), R::Pane, none},
        {window->save_btn(), R::Button, QStringLiteral("Save & Encrypt")},
        {window->decrypt_btn(), R::Button, QStringLiteral("Decrypt Selected")},
        {window->dark_btn(), R::Button, QStringLiteral("Dark Mode")},
    };

    std::vector<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(&window->root), nodes);
    ASSERT_EQ(nodes.size(), expected.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "node " << i << " " << nodes[i].name.toStdString());
        if (expected[i].object != nullptr) {
            EXPECT_EQ(nodes[i].object, expected[i].object);
        }
        EXPECT_EQ(nodes[i].role, expected[i].role);
        EXPECT_EQ(nodes[i].name, expected[i].name);
    }
}

// The theme button is heard by the theme it switches to, without the symbol it shows, and
// with what it does.
TEST_F(AccessibilityTest, ThemeButtonIsNamedWithoutItsSymbol) {
    show_window();
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window->dark_btn());
    ASSERT_NE(button, nullptr);
    for (const char* name : {"Dark Mode", "Light Mode", "Dark Mode"}) {
        EXPECT_EQ(button->text(QAccessible::Name), QLatin1String(name));
        EXPECT_EQ(button->text(QAccessible::Description),
                  QStringLiteral("Switches the window between light and dark colours"));
        QTest::mouseClick(window->dark_btn(), Qt::LeftButton);
    }
}

// The drop-down keeps its name, and its value is the shown title, bounded, also once a
// refresh no longer lists it. A description comes only where it adds to the value: the whole
// title that the value cuts short. The list's rows are told the same way.
TEST_F(AccessibilityTest, DropDownValueIsTheShownTitleAndItsDescriptionTheWholeLongTitle) {
    show_window();
    const std::string long_title(1000, 'L');
    write_bytes(vault, vault_text({"Bank", long_title}));
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(window->title_combo());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->text(QAccessible::Value), QString());
    EXPECT_EQ(combo->text(QAccessible::Description), QString());
    click_combo();
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(window->title_combo()->view());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    const QString shown = QString(200, QLatin1Char('L')) + QChar(0x2026);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Bank"));
    EXPECT_EQ(list->child(0)->text(QAccessible::Description), QString());
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), shown);
    EXPECT_EQ(list->child(1)->text(QAccessible::Description), QString::fromStdString(long_title));
    close_popup();

    window->choose_title_by_mouse(QStringLiteral("Bank"));
    write_bytes(vault, vault_text({long_title}));
    click_combo();
    close_popup();
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Saved Titles"));
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("Bank"));
    EXPECT_EQ(combo->text(QAccessible::Description), QString());

    window->choose_title_by_mouse(QString::fromStdString(long_title));
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Saved Titles"));
    EXPECT_EQ(combo->text(QAccessible::Value), shown);
    // Also as its text, which is what Qt's AT-SPI bridge passes on.
    QAccessibleTextInterface* text = combo->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    EXPECT_EQ(combo->text(QAccessible::Description), QString::fromStdString(long_title));
}

// The note area reads as the note itself: a one-line note of 1 MiB is one line of 1,048,576
// characters (the document holds it in blocks joined by soft breaks), and a CR LF is two
// characters, as in what is copied and saved.
TEST_F(AccessibilityTest, NoteAreaExposesTheNoteItself) {
    show_window();
    QAccessibleInterface* note = QAccessible::queryAccessibleInterface(window->text_box());
    ASSERT_NE(note, nullptr);
    QAccessibleTextInterface* text = note->textInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(note->editableTextInterface(), nullptr);
    EXPECT_EQ(note->role(), QAccessible::EditableText);
    EXPECT_TRUE(note->state().multiLine);
    EXPECT_TRUE(note->state().editable);

    QString line;
    while (line.size() < 1024 * 1024) {
        line += QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    }
    line.truncate(1024 * 1024);
    window->text_box()->set_note_text(line);
    ASSERT_GT(window->text_box()->document()->blockCount(), 1) << "no soft breaks to leave out";
    EXPECT_EQ(text->characterCount(), 1024 * 1024);
    EXPECT_TRUE(note->text(QAccessible::Value) == line);
    EXPECT_TRUE(text->text(0, text->characterCount()) == line);
    int start = -1;
    int end = -1;
    EXPECT_TRUE(text->textAtOffset(600000, QAccessible::LineBoundary, &start, &end) == line);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1024 * 1024);
    EXPECT_EQ(text->text(4090, 4100), line.mid(4090, 10)) << "across a soft break";

    // Offsets after a CR LF and a soft break, both ways.
    const QString note_text = QStringLiteral("a\r\nb") + line.left(5000) + QStringLiteral("\r\nz");
    window->text_box()->set_note_text(note_text);
    EXPECT_EQ(text->characterCount(), note_text.size());
    EXPECT_EQ(text->text(1, 3), QStringLiteral("\r\n"));
    EXPECT_EQ(text->text(2, 4), QStringLiteral("\nb"));
    const int z = static_cast<int>(note_text.size()) - 1;
    text->setCursorPosition(z);
    EXPECT_EQ(window->text_box()->textCursor().block().text(), QStringLiteral("z"));
    EXPECT_EQ(text->cursorPosition(), z);
    text->setSelection(0, 3, z);
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, z);
    EXPECT_EQ(window->text_box()->textCursor().selectedText().size(),
              z - 3 - 1 + (window->text_box()->document()->blockCount() - 3))
        << "the selection in the document";

    // What a screen reader types goes in as a paste would.
    note->editableTextInterface()->replaceText(0, 1, QStringLiteral("A\rB"));
    EXPECT_TRUE(window->text_box()->note_text() == QStringLiteral("A\rB") + note_text.mid(1));
}

// The objects of the tree that say they have the focus.
std::vector<QString> focused_nodes(QAccessibleInterface* node) {
    std::vector<QString> out;
    if (node->state().focused) {
        out.push_back(
            QLatin1String(node->object() ? node->object()->metaObject()->className() : "item") +
            QLatin1Char(' ') + node->text(QAccessible::Name));
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i)) {
            const std::vector<QString> below = focused_nodes(child);
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

// Once the list has closed, none of its items still claims the focus: one object has it.
TEST_F(AccessibilityTest, OnlyTheFocusedWidgetIsFocusedOnceTheListHasClosed) {
    show_window();
    write_bytes(vault, vault_text({"Bank", "Card", "Shop"}));
    window->choose_title_by_mouse(QStringLiteral("Shop"));
    window->save_btn()->setFocus();
    ASSERT_TRUE(window->save_btn()->hasFocus());
    const std::vector<QString> focused =
        focused_nodes(QAccessible::queryAccessibleInterface(&window->root));
    EXPECT_EQ(focused, std::vector<QString>{QStringLiteral("QPushButton Save & Encrypt")});

    // Open again, the list's current row (whose item then has the focus) is the chosen one.
    window->title_combo()->setFocus();
    QTest::keyClick(window->title_combo(), Qt::Key_F4);
    ASSERT_TRUE(window->title_combo()->view()->isVisible());
    EXPECT_EQ(window->title_combo()->view()->currentIndex().row(), 2);
    close_popup();
}

class EmptyListKeyTest : public WindowTest, public ::testing::WithParamInterface<Qt::Key> {};

// Before anything is saved the list opens empty: it is named for screen readers, and Enter,
// Space and Escape close it with nothing chosen.
TEST_P(EmptyListKeyTest, EmptyListIsNamedAndTheKeyClosesIt) {
    show_window();
    click_combo();
    QAbstractItemView* view = window->title_combo()->view();
    ASSERT_TRUE(view->isVisible());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Saved Titles"));
    EXPECT_EQ(list->childCount(), 0);

    QTest::keyClick(view, GetParam());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the key left the list open";
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(window->app.title_var(), QString());
    EXPECT_EQ(window->title_combo()->currentIndex(), -1);
    EXPECT_TRUE(window->boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, EmptyListKeyTest,
                         ::testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space,
                                           Qt::Key_Escape),
                         [](const auto& key) {
                             switch (key.param) {
                                 case Qt::Key_Return:
                                     return std::string("Return");
                                 case Qt::Key_Enter:
                                     return std::string("Enter");
                                 case Qt::Key_Space:
                                     return std::string("Space");
                                 default:
                                     return std::string("Escape");
                             }
                         });

}  // namespace
}  // namespace sorvane::testing
