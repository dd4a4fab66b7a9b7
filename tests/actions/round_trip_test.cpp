// A note typed and pasted, saved, listed, chosen and decrypted comes back byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/note_edit.h"
#include "app/utf8_text.h"
#include "tests/actions/action_window.h"
#include "tests/actions/expected_boxes.h"
#include "tests/actions/stored_vault.h"
#include "tests/support/case_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/note_samples.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {
namespace {

using ::testing::ElementsAre;
using Kind = RecordedBox::Kind;

using expected_boxes::DECRYPTED;
using expected_boxes::SAVED;

// What a browser or a rich editor puts on the clipboard: markdown and HTML first, whose
// parsing would change the text, and the plain text, which is what must go in.
QMimeData* rich_clipboard(const QString& plain) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/markdown"), "# Heading\n\n**bold** and *emphasis*\n");
    data->setHtml(QStringLiteral("<h1>Heading</h1><p><b>bold</b></p>"));
    data->setText(plain);
    return data;
}

class RoundTripTest : public ::testing::Test {
  protected:
    // Saves the note area as it stands under `title`, with the master key left in its field,
    // and gives the note sealed in the one entry that adds (nothing when it adds other than one).
    std::optional<std::string> saved_again(const QString& title, const std::string& key) {
        const std::string before = read_bytes(vault);
        window.enter(window.new_title_entry(), title);
        window.click_save();
        const auto added = one_appended_entry(before, read_bytes(vault));
        if (!added.has_value()) {
            return std::nullopt;
        }
        return open_token(key, added->token);
    }

    TempDir dir;
    std::filesystem::path vault = dir / "secretfile.txt";
    const std::string earlier_vault =
        write_vault(vault, {.entries = {{"Card", "card note", "k1"}}});
    ActionWindow window{vault};
};

TEST_F(RoundTripTest, TypedAndPastedNoteComesBackByteForByte) {
    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard("Card"));

    window.enter(window.new_title_entry(), QStringLiteral("  Diary "));
    NoteEdit* text = window.text_box();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("  Dear diary,"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Tab);
    QTest::keyClicks(text, QStringLiteral("indented  "));
    const QString pasted = QString::fromUtf8(
        "\u00a0no-break\u2028line separator\t\U0001F600 \u4E2D\u6587 "
        "\u65E5\u672C\u8A9E\n# not a heading, **not bold**\n");
    paste_into(text, rich_clipboard(pasted));
    QTest::keyClicks(text, QStringLiteral("last line   "));
    QTest::keyClick(text, Qt::Key_Return);
    const QString note =
        QStringLiteral("  Dear diary,\n\tindented  ") + pasted + QStringLiteral("last line   \n");
    ASSERT_EQ(text->note_text(), note) << "the text area does not read back what was entered";

    window.enter(window.key_entry(), QStringLiteral(" master key "));
    window.click_save();

    EXPECT_THAT(window.boxes.boxes, ElementsAre(SAVED));
    EXPECT_EQ(window.fields(), Fields{}) << "the three fields must be cleared";
    EXPECT_THAT(window.fields_at_box, ElementsAre(Fields{}));
    EXPECT_EQ(window.chosen_title(), QStringLiteral("Card")) << "the drop-down keeps its title";
    EXPECT_EQ(window.title_combo()->listed_row(QStringLiteral("Diary")), -1)
        << "the list takes the new title only when it is next opened";
    const auto added = one_appended_entry(earlier_vault, read_bytes(vault));
    ASSERT_TRUE(added.has_value()) << "the vault did not gain exactly one entry";
    EXPECT_EQ(added->title, "Diary");
    EXPECT_EQ(open_token(" master key ", added->token), to_utf8(note));

    // Refresh, choose the new title, decrypt into a text area holding unsaved typing.
    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard_alone(QStringLiteral("Diary")));
    window.enter(window.text_box(), QStringLiteral("unsaved"));
    window.enter(window.key_entry(), QStringLiteral(" master key "));
    window.click_decrypt();
    EXPECT_THAT(window.boxes.boxes, ElementsAre(SAVED, DECRYPTED));
    EXPECT_EQ(window.fields_at_box.back().note, note) << "the note must be shown before the box";
    EXPECT_EQ(to_utf8(window.text_box()->note_text()), to_utf8(note));

    // Decrypting again gives the same note; the key stays for repeated use.
    window.click_decrypt();
    EXPECT_THAT(window.boxes.boxes, ElementsAre(SAVED, DECRYPTED, DECRYPTED));
    EXPECT_EQ(window.fields(), (Fields{"", note, QStringLiteral(" master key ")}));

    // The decrypted note, saved again as it stands, seals the very same bytes.
    EXPECT_EQ(saved_again(QStringLiteral("Diary copy"), " master key "), to_utf8(note));
}

struct PastedNote {
    const char* name;
    QString note;
};

std::vector<PastedNote> pasted_notes() {
    // One line of 60 000 characters with no place to wrap but the emoji, as a pasted key or a
    // Base64 blob would be: the text area holds it in several blocks, the note is one line.
    QString long_line;
    while (long_line.size() < 60000) {
        long_line += QString::fromUtf8("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0123456789\U0001F511");
    }
    // Every Unicode scalar value and every line-end form: the text area holds LF, CR, CR LF,
    // U+2029, U+FDD0 and U+FDD1 alike as block breaks, and each comes back in its own form.
    QString everything;
    for (const NoteSample& sample : note_samples()) {
        everything += sample.note;
    }
    return {{"long_one_line", long_line}, {"every_character_and_line_end", everything}};
}

class PastedNoteTest : public RoundTripTest, public ::testing::WithParamInterface<PastedNote> {};

// Pasted, saved, decrypted and saved again: the same bytes each time.
TEST_P(PastedNoteTest, ComesBackByteForByte) {
    const QString& note = GetParam().note;
    const QString title = QString::fromLatin1(GetParam().name);
    window.enter(window.new_title_entry(), title);
    auto* data = new QMimeData;
    data->setText(note);
    window.text_box()->setFocus();
    paste_into(window.text_box(), data);
    ASSERT_TRUE(window.text_box()->note_text() == note) << "the pasted note reads back changed";
    window.enter(window.key_entry(), QStringLiteral("key"));
    window.click_save();
    const auto added = one_appended_entry(earlier_vault, read_bytes(vault));
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(open_token("key", added->token) == to_utf8(note)) << "the sealed note changed";

    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard_alone(title));
    window.enter(window.key_entry(), QStringLiteral("key"));
    window.click_decrypt();
    EXPECT_THAT(window.boxes.boxes, ElementsAre(SAVED, DECRYPTED));
    EXPECT_TRUE(to_utf8(window.text_box()->note_text()) == to_utf8(note))
        << "the decrypted note reads back changed";

    EXPECT_TRUE(saved_again(title + QStringLiteral(" again"), "key") == to_utf8(note))
        << "saved again as it stands, it seals other bytes";
}

INSTANTIATE_TEST_SUITE_P(Notes, PastedNoteTest, ::testing::ValuesIn(pasted_notes()),
                         case_name<PastedNote>);

// A title and a master key longer than the 32,767 characters that QLineEdit takes by
// default, pasted: both are saved whole, and the note opens with the whole key only.
TEST_F(RoundTripTest, FortyThousandCharacterTitleAndKeyAreKeptWhole) {
    const QString title = QString(39'999, QChar(0x00E9)) + QChar(0x03A9);
    const QString key = QString(39'999, QChar(0x00DF)) + QChar(0x2603);
    window.enter(window.new_title_entry(), title);
    window.enter(window.key_entry(), key);
    ASSERT_EQ(window.new_title_entry()->text().size(), 40'000);
    ASSERT_EQ(window.key_entry()->text().size(), 40'000);
    window.enter(window.text_box(), QStringLiteral("note"));
    window.click_save();
    EXPECT_THAT(window.boxes.boxes, ElementsAre(SAVED));
    const auto added = one_appended_entry(earlier_vault, read_bytes(vault));
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(added->title == to_utf8(title)) << "the stored title is not the pasted one";
    EXPECT_EQ(open_token(to_utf8(key), added->token), "note");
    EXPECT_THROW(open_token(to_utf8(key.first(32'767)), added->token), std::runtime_error);

    ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard_alone(title));
    window.enter(window.key_entry(), key);
    window.click_decrypt();
    EXPECT_THAT(window.boxes.boxes, ElementsAre(SAVED, DECRYPTED));
    EXPECT_EQ(window.text_box()->note_text(), QStringLiteral("note"));
}

}  // namespace
}  // namespace sorvane::testing
