// The real main window on a vault in a temporary folder, driven through its widgets as a user
// would: keys and pastes into the fields, the Saved Titles list opened and an item picked, and
// clicks on the buttons. Every message box is recorded together with the fields at that moment.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "app/message_boxes.h"
#include "app/sorvane_app.h"
#include "tests/support/recording_message_boxes.h"

class QComboBox;
class QMimeData;
class QLineEdit;
class QPushButton;

namespace sorvane {
class NoteEdit;
}

namespace sorvane::testing {

// What the three input fields hold, as the actions read them.
struct Fields {
    QString new_title;
    QString note;
    QString key;

    bool operator==(const Fields&) const = default;
};

void PrintTo(const Fields& fields, std::ostream* out);
void PrintTo(const RecordedBox& box, std::ostream* out);

// Records each box and the fields as they stand while it is up; a modal box blocks until
// dismissed, so that is what the user sees beside it.
class FieldsAtBoxes final : public MessageBoxes {
  public:
    explicit FieldsAtBoxes(std::function<Fields()> read_fields) : read_fields_(read_fields) {}
    void warning(const QString& title, const QString& text) override;
    void error(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;

    RecordingMessageBoxes recorded;
    std::vector<Fields> fields_at_box;

  private:
    std::function<Fields()> read_fields_;
};

class ActionWindow {
  public:
    explicit ActionWindow(const std::filesystem::path& vault);

    // Replaces a field's content the way a user would: select all, delete, then type the
    // printable ASCII and paste everything else through the clipboard.
    void enter(QWidget* field, const QString& text);
    void enter_fields(const Fields& fields);

    // Opens the Saved Titles list with a mouse click (which re-reads the vault) and picks the
    // first item that reads `title` with the keyboard: Home, Down to it, Return.
    void choose_title(const QString& title);

    void click_save();
    void click_decrypt();

    Fields fields() const;
    QString chosen_title() const { return app.title_var(); }
    const std::vector<RecordedBox>& boxes() const { return message_boxes.recorded.boxes; }

    QWidget root;
    FieldsAtBoxes message_boxes;
    SorvaneApp app;

    QLineEdit* new_title_entry;
    QComboBox* title_combo;
    NoteEdit* text_box;
    QLineEdit* key_entry;
    QPushButton* save_btn;
    QPushButton* decrypt_btn;
};

// Puts `data` on the clipboard (which takes it over) and pastes it into `field` with Ctrl+V.
void paste_into(QWidget* field, QMimeData* data);

}  // namespace sorvane::testing
