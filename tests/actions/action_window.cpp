#include "tests/actions/action_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "app/note_edit.h"

namespace sorvane::testing {
namespace {

bool is_typed(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() <= 0x7e;
}

std::string escaped(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        if (is_typed(c) && c != QLatin1Char('\\')) {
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
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
}

void paste_into(QWidget* field, QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

void ActionWindow::enter(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    qsizetype start = 0;
    while (start < text.size()) {
        const bool typed = is_typed(text[start]);
        qsizetype end = start;
        while (end < text.size() && is_typed(text[end]) == typed) {
            ++end;
        }
        const QString run = text.mid(start, end - start);
        if (typed) {
            QTest::keyClicks(field, run);
        } else {
            auto* data = new QMimeData;
            data->setText(run);
            paste_into(field, data);
        }
        start = end;
    }
}

void ActionWindow::enter_fields(const Fields& wanted) {
    enter(new_title_entry(), wanted.new_title);
    enter(text_box(), wanted.note);
    enter(key_entry(), wanted.key);
    ASSERT_EQ(fields(), wanted) << "the fields do not hold what was entered";
}

void ActionWindow::click_save() {
    QTest::mouseClick(save_btn(), Qt::LeftButton);
}

void ActionWindow::click_decrypt() {
    QTest::mouseClick(decrypt_btn(), Qt::LeftButton);
}

Fields ActionWindow::fields() const {
    return {new_title_entry()->text(), text_box()->note_text(), key_entry()->text()};
}

}  // namespace sorvane::testing
