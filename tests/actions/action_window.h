// The real main window on a vault in a temporary folder, driven through its widgets as a user
// would (the steps of SorvaneWindow), with every message box recorded together with the fields
// at that moment.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <ostream>
#include <vector>

#include "tests/support/recording_message_boxes.h"
#include "tests/support/sorvane_window.h"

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

    void enter_fields(const Fields& fields);

    Fields fields() const;
    QString chosen_title() const { return app.title_var(); }

    std::vector<Fields> fields_at_box;
};

}  // namespace sorvane::testing
