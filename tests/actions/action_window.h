// The real main window on a vault in a temporary folder, driven through its widgets as a user
// would: keys and pastes into the fields, the Saved Titles list opened and an item picked, and
// clicks on the buttons. Every message box is recorded together with the fields at that moment.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <ostream>
#include <vector>

#include "tests/support/recording_message_boxes.h"
#include "tests/support/sorvane_window.h"

class QMimeData;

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

// The shared window, shown, with every box recorded together with the fields as they stand
// while it is up (a modal box blocks until dismissed, so that is what the user sees beside it).
class ActionWindow : public SorvaneWindow {
  public:
    explicit ActionWindow(const std::filesystem::path& vault);

    // Replaces a field's content the way a user would: select all, delete, then type the
    // printable ASCII and paste everything else through the clipboard.
    void enter(QWidget* field, const QString& text);
    void enter_fields(const Fields& fields);

    void click_save();
    void click_decrypt();

    Fields fields() const;
    QString chosen_title() const { return app.title_var(); }

    std::vector<Fields> fields_at_box;
};

// Puts `data` on the clipboard (which takes it over) and pastes it into `field` with Ctrl+V.
void paste_into(QWidget* field, QMimeData* data);

}  // namespace sorvane::testing
