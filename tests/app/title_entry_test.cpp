// A paste into New Title is made one line: each line break becomes one space, so the field
// shows what Save stores. Typed text goes in unchanged, and Save still refuses a title that
// spans lines however it got there.
#include "app/title_entry.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"
#include "vault/text_rules.h"

namespace sorvane::testing {
namespace {

using Kind = RecordedBox::Kind;

const RecordedBox SAVED{Kind::information, "Success", "Encrypted & saved successfully!"};
const RecordedBox INVALID_TITLE{Kind::error, "Invalid Title",
                                "A title must be a single line and must not contain "
                                "---ENTRY---."};

struct LineBreak {
    const char* name;
    QString text;
};

const std::vector<LineBreak> LINE_BREAKS = {
    {"LF", QStringLiteral("\n")},      {"CRLF", QStringLiteral("\r\n")},
    {"CR", QStringLiteral("\r")},      {"U2028", QString(QChar(0x2028))},
    {"U2029", QString(QChar(0x2029))}, {"U0085", QString(QChar(0x0085))},
    {"VT", QStringLiteral("\v")},      {"FF", QStringLiteral("\f")},
    {"U001C", QString(QChar(0x1c))},   {"U001D", QString(QChar(0x1d))},
    {"U001E", QString(QChar(0x1e))},
};

class TitleEntryTest : public WindowTest {
  protected:
    TitleEntryTest() { show_window(); }

    QLineEdit* title_field() { return window->new_title_entry(); }

    // Fills the note and the key, presses Save & Encrypt, and gives the box it showed.
    RecordedBox save() {
        window->text_box()->setFocus();
        QTest::keyClicks(window->text_box(), QStringLiteral("note"));
        window->key_entry()->setFocus();
        QTest::keyClicks(window->key_entry(), QStringLiteral("key"));
        QTest::mouseClick(window->save_btn(), Qt::LeftButton);
        EXPECT_EQ(window->boxes.boxes.size(), 1u);
        return window->boxes.boxes.empty() ? RecordedBox{} : window->boxes.boxes.back();
    }

    // The titles in the vault, as the Saved Titles list reads them.
    QStringList saved_titles() {
        click_combo();
        close_popup();
        return window->listed_titles();
    }
};

// The clipboard holds `text` (as another program would put it there).
void offer(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

class PastedLineBreakTest : public TitleEntryTest,
                            public ::testing::WithParamInterface<LineBreak> {};

// Each line break of a paste, alone or among others, is one space; the field shows what is
// then saved.
TEST_P(PastedLineBreakTest, BecomesOneSpaceAndTheTitleIsSavedAsShown) {
    const QString line_break = GetParam().text;
    offer(QStringLiteral("Line1") + line_break + QStringLiteral("Line2") + line_break + line_break +
          QStringLiteral("Line3"));
    title_field()->setFocus();
    QTest::keyClicks(title_field(), QStringLiteral("My "));
    QTest::keyClick(title_field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(title_field()->text(), QStringLiteral("My Line1 Line2  Line3"));

    EXPECT_EQ(save(), SAVED);
    EXPECT_EQ(saved_titles(), QStringList{QStringLiteral("My Line1 Line2  Line3")});
}

INSTANTIATE_TEST_SUITE_P(LineBreaks, PastedLineBreakTest, ::testing::ValuesIn(LINE_BREAKS),
                         case_name<LineBreak>);

struct Paste {
    const char* name;
    std::function<void(QLineEdit* field, const QString& text)> paste;
};

const std::vector<Paste> PASTES = {
    {"CtrlV",
     [](QLineEdit* field, const QString& text) {
         offer(text);
         QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
     }},
    {"ShiftInsert",
     [](QLineEdit* field, const QString& text) {
         offer(text);
         QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"ContextMenu",
     [](QLineEdit* field, const QString& text) {
         offer(text);
         // The menu runs its own event loop; a timer picks its Paste once it is up, and closes
         // it after at most a second whatever happens.
         QElapsedTimer waited;
         waited.start();
         QTimer picker;
         QObject::connect(&picker, &QTimer::timeout, [&] {
             QMenu* menu = nullptr;
             for (QWidget* widget : QApplication::topLevelWidgets()) {
                 if (auto* candidate = qobject_cast<QMenu*>(widget);
                     candidate && candidate->isVisible()) {
                     menu = candidate;
                 }
             }
             if (menu == nullptr) {
                 if (waited.elapsed() > 1000) {
                     ADD_FAILURE() << "no context menu came up";
                     picker.stop();
                 }
                 return;
             }
             picker.stop();
             QAction* paste = nullptr;
             for (QAction* action : menu->actions()) {
                 if (action->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Paste"))) {
                     paste = action;
                 }
             }
             EXPECT_NE(paste, nullptr) << "no Paste in the context menu";
             if (paste != nullptr) {
                 paste->trigger();
             }
             menu->close();
         });
         picker.start(10);
         const QPoint at = field->rect().center();
         QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
         QApplication::sendEvent(field, &event);
     }},
    {"Drop",
     [](QLineEdit* field, const QString& text) {
         QMimeData data;
         data.setText(text);
         const QPointF at = QPointF(field->rect().center());
         QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
         QApplication::sendEvent(field, &enter);
         QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
         QApplication::sendEvent(field, &move);
         QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
         QApplication::sendEvent(field, &drop);
     }},
};

class PasteWayTest : public TitleEntryTest, public ::testing::WithParamInterface<Paste> {};

TEST_P(PasteWayTest, MakesThePasteOneLine) {
    title_field()->setFocus();
    GetParam().paste(title_field(), QString::fromUtf8("A\r\nB\u2029C\u00a0D"));
    EXPECT_EQ(title_field()->text(), QString::fromUtf8("A B C\u00a0D"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PasteWayTest, ::testing::ValuesIn(PASTES), case_name<Paste>);

// What does not come from a paste goes in as it is: text an input method commits keeps its
// line break, and Save refuses it as before, writing nothing.
TEST_P(PastedLineBreakTest, CommittedByAnInputMethodStaysAndIsRefused) {
    title_field()->setFocus();
    const QString title = QStringLiteral("Bank") + GetParam().text + QStringLiteral("Card");
    QInputMethodEvent commit;
    commit.setCommitString(title);
    QApplication::sendEvent(title_field(), &commit);
    ASSERT_EQ(title_field()->text(), title);

    EXPECT_EQ(save(), INVALID_TITLE);
    EXPECT_FALSE(std::filesystem::exists(vault));
    EXPECT_EQ(title_field()->text(), title);
}

// A typed title goes in exactly as typed, spaces included.
TEST_F(TitleEntryTest, TypedTextIsUnchanged) {
    title_field()->setFocus();
    type_text(title_field(), QString::fromUtf8("  Caf\u00e9  \u00a0no.1\u3000"));
    EXPECT_EQ(title_field()->text(), QString::fromUtf8("  Caf\u00e9  \u00a0no.1\u3000"));
}

TEST(OneLine, TurnsEachLineBreakIntoOneSpaceAndKeepsEverythingElse) {
    EXPECT_EQ(one_line(QStringLiteral("a\r\n\r\nb")), QStringLiteral("a  b"));
    EXPECT_EQ(one_line(QStringLiteral("\n\ra\n")), QStringLiteral("  a "));
    const QString kept = QString::fromUtf8("\t\u00a0\u3000\x1f ---ENTRY---");
    EXPECT_EQ(one_line(kept), kept);
}

// The paste's rule and the vault's agree on every character: what the vault would read as a
// line boundary becomes a space, and nothing else changes.
TEST(OneLine, AgreesWithTheVaultOnEveryLineBoundary) {
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;
        }
        const QString character = QString::fromUcs4(&code, 1);
        const QString text = QStringLiteral("a") + character + QStringLiteral("b");
        const bool boundary = contains_line_boundary(text.toStdString());
        EXPECT_EQ(one_line(text), boundary ? QStringLiteral("a b") : text)
            << "U+" << QString::number(static_cast<uint>(code), 16).toStdString();
    }
}

}  // namespace
}  // namespace sorvane::testing
