#include "tests/actions/action_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "app/note_edit.h"
#include "app/title_entry.h"

namespace sorvane::testing {
namespace {

std::string escaped(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        if (is_printable_ascii(c) && c != QLatin1Char('\\')) {
            out += static_cast<char>(c.unicode());
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c.unicode()));
            out += code;
        }
    }
    return out;
}

const char* kind_name(RecordedBox::Kind kind) {
    switch (kind) {
        case RecordedBox::Kind::warning:
            return "warning";
        case RecordedBox::Kind::error:
            return "error";
        case RecordedBox::Kind::information:
            return "information";
    }
    return "?";
}

}  // namespace

void PrintTo(const Fields& fields, std::ostream* out) {
    *out << "{new_title \"" << escaped(fields.new_title) << "\", note \"" << escaped(fields.note)
         << "\", key \"" << escaped(fields.key) << "\"}";
}

void PrintTo(const RecordedBox& box, std::ostream* out) {
    *out << "{" << kind_name(box.kind) << ", \"" << escaped(box.title) << "\", \""
         << escaped(box.text) << "\"}";
}

ActionWindow::ActionWindow(const std::filesystem::path& vault) : SorvaneWindow(vault) {
    boxes.on_box = [this] { fields_at_box.push_back(fields()); };
    show();
}

void ActionWindow::enter_fields(const Fields& wanted) {
    fill(wanted.new_title, wanted.note, wanted.key);
    // A paste into New Title makes it one line: a title that spans lines comes into the field
    // only as an input method's committed text.
    if (one_line(wanted.new_title) != wanted.new_title) {
        new_title_entry()->clear();
        new_title_entry()->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(wanted.new_title);
        QApplication::sendEvent(new_title_entry(), &commit);
    }
    ASSERT_EQ(fields(), wanted) << "the fields do not hold what was entered";
}

Fields ActionWindow::fields() const {
    return {new_title_entry()->text(), text_box()->note_text(), key_entry()->text()};
}

}  // namespace sorvane::testing
