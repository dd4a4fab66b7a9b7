// Save & Encrypt and Decrypt Selected, one row per situation: what the user typed and chose,
// the vault before the click, and the box, the file and the fields after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/actions/action_window.h"
#include "tests/actions/expected_boxes.h"
#include "tests/actions/stored_vault.h"
#include "tests/support/case_name.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace sorvane::testing {
namespace {

using Kind = RecordedBox::Kind;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

using namespace expected_boxes;

// Bytes no UTF-8 text holds: reading such a vault fails without a box, so a box shown with
// it in place proves the action did not read the file.
const std::string NOT_UTF8 = "\xff\xfe";

enum class Action { save, decrypt };

// The entry a successful save appends.
struct Saved {
    std::string title;
    std::string note;
    std::string key;
};

struct ActionCase {
    std::string name{};
    Action action{};
    StoredVault vault{};                          // when the list is opened
    QString choose{};                             // picked from the list; empty: nothing picked
    std::optional<StoredVault> vault_at_click{};  // the file as changed after the pick
    Fields typed{};
    RecordedBox box{};
    std::optional<Saved> saved{};            // nullopt: the file keeps every byte
    std::optional<Fields> changed_fields{};  // nullopt: the fields keep what was typed
};

const StoredEntry BANK{"Bank", "bank note", "k1"};
const StoredEntry CARD{"Card", "card note", "k1"};

StoredVault vault_of(std::vector<StoredEntry> entries, std::string trailing_bytes = {}) {
    return {.present = true, .entries = std::move(entries), .trailing_bytes = trailing_bytes};
}

std::vector<ActionCase> save_cases() {
    const Fields cleared{};
    std::vector<ActionCase> cases = {
        {.name = "save_without_title",
         .action = Action::save,
         .vault = no_vault(),
         .typed = {"", "note", "key"},
         .box = SAVE_MISSING_INPUT},
        {.name = "save_with_blank_title_and_nothing_chosen",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .typed = {q(" \t\u3000 "), "note", "key"},
         .box = SAVE_MISSING_INPUT},
        {.name = "save_without_note",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .typed = {"Card", "", "key"},
         .box = SAVE_MISSING_INPUT},
        {.name = "save_without_key",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .typed = {"Card", "note", ""},
         .box = SAVE_MISSING_INPUT},
        {.name = "save_with_missing_input_does_not_read_the_vault",
         .action = Action::save,
         .vault = vault_of({BANK}, NOT_UTF8),
         .typed = {"Card", "", "key"},
         .box = SAVE_MISSING_INPUT},
        {.name = "save_with_missing_input_checks_that_before_the_title",
         .action = Action::save,
         .vault = no_vault(),
         .typed = {q("Bank---ENTRY---"), "note", ""},
         .box = SAVE_MISSING_INPUT},
        {.name = "save_accepts_white_space_only_note_and_key",
         .action = Action::save,
         .vault = no_vault(),
         .typed = {"Spaces", "   ", "  "},
         .box = SAVED,
         .saved = Saved{"Spaces", "   ", "  "},
         .changed_fields = cleared},
        {.name = "save_trims_the_title",
         .action = Action::save,
         .vault = vault_of({CARD}),
         .typed = {q("  Bank\t\u00a0 "), " note ", " key "},
         .box = SAVED,
         .saved = Saved{"Bank", " note ", " key "},
         .changed_fields = cleared},
        {.name = "save_trims_line_breaks_around_the_title",
         .action = Action::save,
         .vault = no_vault(),
         // Line boundaries that are white space too, from an input method.
         .typed = {q("\x1c"
                     "Bank\x1d\x1e"),
                   "note", "key"},
         .box = SAVED,
         .saved = Saved{"Bank", "note", "key"},
         .changed_fields = cleared},
        {.name = "save_keeps_characters_that_are_neither_space_nor_line_break",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .typed = {q("\u200bBank\u001fCard\u200b"), "note", "key"},
         .box = SAVED,
         .saved = Saved{"\u200bBank\u001fCard\u200b", "note", "key"},
         .changed_fields = cleared},
        {.name = "save_accepts_a_title_that_differs_only_in_case",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .typed = {"bank", "note", "key"},
         .box = SAVED,
         .saved = Saved{"bank", "note", "key"},
         .changed_fields = cleared},
        {.name = "save_accepts_the_marker_in_lower_case",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .typed = {"---entry---", "note", "key"},
         .box = SAVED,
         .saved = Saved{"---entry---", "note", "key"},
         .changed_fields = cleared},
        {.name = "save_refuses_a_stored_title",
         .action = Action::save,
         .vault = vault_of({BANK, CARD}),
         .typed = {"Card", "note", "key"},
         .box = DUPLICATE_TITLE},
        {.name = "save_refuses_a_stored_title_after_trimming_both",
         .action = Action::save,
         .vault = vault_of({{"  Bank \t", "bank note", "k1"}}),
         .typed = {" Bank", "note", "key"},
         .box = DUPLICATE_TITLE},
        {.name = "save_refuses_the_title_of_an_entry_without_token",
         .action = Action::save,
         .vault = vault_of({{"Bank", std::nullopt, ""}}),
         .typed = {"Bank", "note", "key"},
         .box = DUPLICATE_TITLE},
        {.name = "save_with_empty_new_title_takes_the_chosen_title",
         .action = Action::save,
         .vault = vault_of({BANK, CARD}),
         .choose = "Card",
         .typed = {"", "note", "key"},
         .box = DUPLICATE_TITLE},
        {.name = "save_with_blank_new_title_takes_the_chosen_title",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .typed = {"   ", "note", "key"},
         .box = DUPLICATE_TITLE},
        {.name = "save_prefers_the_new_title_to_the_chosen_one",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .typed = {"Card", "note", "key"},
         .box = SAVED,
         .saved = Saved{"Card", "note", "key"},
         .changed_fields = cleared},
        {.name = "save_under_a_chosen_title_gone_from_the_file",
         .action = Action::save,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .vault_at_click = vault_of({CARD}),
         .typed = {"", "note", "key"},
         .box = SAVED,
         .saved = Saved{"Bank", "note", "key"},
         .changed_fields = cleared},
        {.name = "save_checks_the_title_before_reading_the_vault",
         .action = Action::save,
         .vault = vault_of({BANK}, NOT_UTF8),
         .typed = {q("Bank---ENTRY---"), "note", "key"},
         .box = INVALID_TITLE},
    };

    // Line boundaries of the vault inside the title, as an input method commits them (a paste
    // turns each into a space: tests/app/title_entry_test.cpp), and the marker anywhere in it.
    const std::vector<std::pair<const char*, const char*>> invalid_titles = {
        {"U001C",
         "Bank\x1c"
         "Card"},
        {"U001D",
         "Bank\x1d"
         "Card"},
        {"U001E",
         "Bank\x1e"
         "Card"},
        {"marker_alone", "---ENTRY---"},
        {"marker_inside", "Bank ---ENTRY--- Card"},
        {"marker_at_the_end", "Bank---ENTRY---"},
    };
    for (const auto& [name, title] : invalid_titles) {
        cases.push_back({.name = std::string("save_refuses_a_title_with_") + name,
                         .action = Action::save,
                         .vault = vault_of({BANK}),
                         .typed = {q(title), "note", "key"},
                         .box = INVALID_TITLE});
    }
    return cases;
}

std::vector<ActionCase> decrypt_cases() {
    const auto with_note = [](Fields fields, const char* note) {
        fields.note = q(note);
        return fields;
    };
    return {
        {.name = "decrypt_with_nothing_chosen",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .typed = {"", "draft", "k1"},
         .box = DECRYPT_MISSING_INPUT},
        {.name = "decrypt_does_not_take_the_new_title",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .typed = {"Bank", "draft", "k1"},
         .box = DECRYPT_MISSING_INPUT},
        {.name = "decrypt_without_key",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .typed = {"", "draft", ""},
         .box = DECRYPT_MISSING_INPUT},
        {.name = "decrypt_without_key_does_not_read_the_vault",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .vault_at_click = vault_of({BANK}, NOT_UTF8),
         .typed = {"", "draft", ""},
         .box = DECRYPT_MISSING_INPUT},
        {.name = "decrypt_with_one_more_trailing_space_in_the_key",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .typed = {"", "draft", "k1 "},
         .box = WRONG_MASTER_KEY},
        {.name = "decrypt_with_a_key_one_character_off",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .typed = {"", "draft", "K1"},
         .box = WRONG_MASTER_KEY},
        {.name = "decrypt_after_the_vault_was_deleted",
         .action = Action::decrypt,
         .vault = vault_of({BANK}),
         .choose = "Bank",
         .vault_at_click = no_vault(),
         .typed = {"", "draft", "k1"},
         .box = FILE_NOT_FOUND},
        {.name = "decrypt_an_entry_without_token",
         .action = Action::decrypt,
         .vault = vault_of({CARD, {"Bank", std::nullopt, ""}}),
         .choose = "Bank",
         .typed = {"", "draft", "k1"},
         .box = ENTRY_NOT_FOUND},
        {.name = "decrypt_a_title_gone_from_the_file",
         .action = Action::decrypt,
         .vault = vault_of({BANK, CARD}),
         .choose = "Bank",
         .vault_at_click = vault_of({CARD}),
         .typed = {"", "draft", "k1"},
         .box = ENTRY_NOT_FOUND},
        {.name = "decrypt_opens_the_first_of_two_entries_with_one_title",
         .action = Action::decrypt,
         .vault = vault_of({CARD, {"Bank", "first", "k1"}, {"Bank", "second", "k1"}}),
         .choose = "Bank",
         .typed = {"", "draft", "k1"},
         .box = DECRYPTED,
         .changed_fields = with_note({"", "draft", "k1"}, "first")},
        {.name = "decrypt_does_not_try_a_later_entry_with_the_same_title",
         .action = Action::decrypt,
         .vault = vault_of({{"Bank", "first", "k1"}, {"Bank", "second", "k2"}}),
         .choose = "Bank",
         .typed = {"", "draft", "k2"},
         .box = WRONG_MASTER_KEY},
        {.name = "decrypt_passes_over_an_entry_without_token",
         .action = Action::decrypt,
         .vault = vault_of({{"Bank", std::nullopt, ""}, {"Bank", "second", "k1"}}),
         .choose = "Bank",
         .typed = {"", "draft", "k1"},
         .box = DECRYPTED,
         .changed_fields = with_note({"", "draft", "k1"}, "second")},
        {.name = "decrypt_matches_case_exactly",
         .action = Action::decrypt,
         .vault = vault_of({{"bank", "lower", "k1"}, {"Bank", "upper", "k1"}}),
         .choose = "Bank",
         .typed = {"", "draft", "k1"},
         .box = DECRYPTED,
         .changed_fields = with_note({"", "draft", "k1"}, "upper")},
        {.name = "decrypt_a_title_stored_with_spaces_around_it",
         .action = Action::decrypt,
         .vault = vault_of({{" \tBank  ", "bank note", "k1"}}),
         .choose = "Bank",
         .typed = {"", "draft", "k1"},
         .box = DECRYPTED,
         .changed_fields = with_note({"", "draft", "k1"}, "bank note")},
        {.name = "decrypt_replaces_unsaved_typing_and_keeps_the_other_fields",
         .action = Action::decrypt,
         .vault = vault_of({{"Bank", "Line one\n\tLine two\n\n", "  "}}),
         .choose = "Bank",
         .typed = {"Other", "unsaved\ntyping", "  "},
         .box = DECRYPTED,
         .changed_fields = with_note({"Other", "", "  "}, "Line one\n\tLine two\n\n")},
        {.name = "decrypt_an_empty_note",
         .action = Action::decrypt,
         .vault = vault_of({{"Bank", "", "k1"}}),
         .choose = "Bank",
         .typed = {"", "draft", "k1"},
         .box = DECRYPTED,
         .changed_fields = with_note({"", "draft", "k1"}, "")},
    };
}

std::vector<ActionCase> all_cases() {
    std::vector<ActionCase> cases = save_cases();
    for (ActionCase& c : decrypt_cases()) {
        cases.push_back(std::move(c));
    }
    return cases;
}

class ActionCaseTest : public ::testing::TestWithParam<ActionCase> {
  protected:
    TempDir dir;
    std::filesystem::path vault = dir / "secretfile.txt";
};

TEST_P(ActionCaseTest, ShowsOneBoxAndChangesOnlyWhatItShould) {
    const ActionCase& c = GetParam();
    std::string before = write_vault(vault, c.vault);
    ActionWindow window(vault);
    if (!c.choose.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(window.choose_title_by_keyboard(c.choose));
    }
    const StoredVault& at_click = c.vault_at_click.value_or(c.vault);
    if (c.vault_at_click) {
        before = write_vault(vault, at_click);
    }
    ASSERT_NO_FATAL_FAILURE(window.enter_fields(c.typed));

    if (c.action == Action::save) {
        window.click_save();
    } else {
        window.click_decrypt();
    }

    const Fields expected_fields = c.changed_fields.value_or(c.typed);
    EXPECT_THAT(window.boxes.boxes, ::testing::ElementsAre(c.box));
    EXPECT_THAT(window.fields_at_box, ::testing::ElementsAre(expected_fields))
        << "the fields must have their final content while the box is up";
    EXPECT_EQ(window.fields(), expected_fields);
    EXPECT_EQ(window.chosen_title(), c.choose) << "the drop-down must keep the chosen title";

    const std::optional<std::string> after = read_bytes_if_present(vault);
    if (!c.saved) {
        EXPECT_EQ(after, at_click.present ? std::optional(before) : std::nullopt)
            << "the vault file must not change";
        return;
    }
    ASSERT_TRUE(after.has_value()) << "no vault file after the save";
    const std::optional<AppendedEntry> added = one_appended_entry(before, *after);
    ASSERT_TRUE(added.has_value()) << "the file did not gain exactly one entry; it holds:\n"
                                   << *after;
    EXPECT_EQ(added->title, c.saved->title);
    EXPECT_EQ(open_token(c.saved->key, added->token), c.saved->note);
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionCaseTest, ::testing::ValuesIn(all_cases()),
                         case_name<ActionCase>);

}  // namespace
}  // namespace sorvane::testing
