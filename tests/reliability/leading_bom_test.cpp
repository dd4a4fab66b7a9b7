// U+FEFF at the start of a note or a title is a character the user typed (or pasted), not a
// byte-order mark to drop: it must come back from the vault exactly as it went in.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "app/note_edit.h"
#include "tests/support/case_name.h"
#include "tests/support/sorvane_window.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {
namespace {

const QString BOM_KEY = QStringLiteral("key");
const QChar BOM(0xFEFF);

struct BomCase {
    const char* name;
    QString title;
    QString note;
};

class LeadingBomTest : public ::testing::TestWithParam<BomCase> {
  protected:
    LeadingBomTest() { window.show(); }

    QString shown_note() { return window.text_box()->note_text(); }

    TempDir dir;
    SorvaneWindow window{dir / "secretfile.txt"};
};

TEST_P(LeadingBomTest, NoteAndTitleComeBackUnchanged) {
    const BomCase& bom_case = GetParam();
    // A plain "Bank" first, so a title that lost its U+FEFF would open the wrong note.
    window.fill(QStringLiteral("Bank"), QStringLiteral("the other note"), BOM_KEY);
    window.click_save();
    window.fill(bom_case.title, bom_case.note, BOM_KEY);
    window.click_save();
    ASSERT_EQ(window.boxes.boxes.size(), 2u);
    ASSERT_EQ(window.boxes.boxes.back().title, QStringLiteral("Success"));

    window.open_saved_titles();
    EXPECT_EQ(window.listed_titles(), (QStringList{QStringLiteral("Bank"), bom_case.title}));

    ASSERT_TRUE(window.try_choose_title_by_mouse(bom_case.title));
    window.enter(window.key_entry(), BOM_KEY);
    window.click_decrypt();
    EXPECT_EQ(window.boxes.boxes.back().text, QStringLiteral("Decrypted"));
    EXPECT_EQ(shown_note(), bom_case.note);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingBomTest,
    ::testing::Values(
        BomCase{"note_starts_with_it", QStringLiteral("Plain"), BOM + QStringLiteral("note")},
        BomCase{"note_is_only_it", QStringLiteral("Plain"), QString(BOM)},
        BomCase{"title_starts_with_it", BOM + QStringLiteral("Bank"), QStringLiteral("mine")},
        BomCase{"both", BOM + QStringLiteral("Bank"), QString(2, BOM) + QStringLiteral("x")}),
    case_name<BomCase>);

}  // namespace
}  // namespace sorvane::testing
