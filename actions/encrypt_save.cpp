// Save & Encrypt: seal the note under the master key and append it under a new title.
#include <QLineEdit>
#include <exception>
#include <iostream>

#include "app/message_boxes.h"
#include "app/note_edit.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "app/utf8_text.h"
#include "vault/sealing.h"
#include "vault/secure_wipe.h"
#include "vault/text_rules.h"
#include "vault/vault_file.h"

namespace sorvane {
namespace {

// A title that spans lines or holds the marker would not read back as the entry written, and
// its note could never be opened again.
bool is_storable_title(std::string_view title) {
    return !contains_line_boundary(title) && title.find(ENTRY_MARKER) == std::string_view::npos;
}

std::string seal(std::string_view master_key, std::string_view note) {
    std::string key = generate_key(master_key);
    try {
        const Fernet fernet(key);
        secure_wipe(key);
        return fernet.encrypt(note);
    } catch (...) {
        secure_wipe(key);
        throw;
    }
}

}  // namespace

void SorvaneApp::encrypt_save() {
    std::string note;
    std::string master_key;
    try {
        std::string title(trim(to_utf8(new_title_entry->text())));
        if (title.empty()) {
            title = trim(to_utf8(title_var()));
        }
        note = to_utf8(text_box->note_text());
        master_key = to_utf8(key_entry->text());

        if (title.empty() || note.empty() || master_key.empty()) {
            boxes.warning(QStringLiteral("Warning"),
                          QStringLiteral("Title, text and master key are required!"));
        } else if (!is_storable_title(title)) {
            boxes.error(QStringLiteral("Invalid Title"),
                        QStringLiteral("A title must be a single line and must not contain "
                                       "---ENTRY---."));
        } else if (!append_entry_if_new(file_name, title, [&] { return seal(master_key, note); })) {
            // The title check and the append are one step, held against other instances.
            boxes.error(QStringLiteral("Duplicate Title"),
                        QStringLiteral("An entry with this title already exists.\n"
                                       "Please choose a different title."));
        } else {
            new_title_entry->clear();
            text_box->clear();
            key_entry->clear();
            boxes.information(QStringLiteral("Success"),
                              QStringLiteral("Encrypted & saved successfully!"));
        }
    } catch (const std::exception& error) {
        // No exception may leave a Qt event handler; the fields keep what they hold.
        std::cerr << "Save & Encrypt failed: " << error.what() << std::endl;
    }
    secure_wipe(note);
    secure_wipe(master_key);
}

}  // namespace sorvane
