// Decrypt Selected: open the first entry with the chosen title and show its note.
#include <QLineEdit>
#include <exception>

#include "app/fault_report.h"
#include "app/message_boxes.h"
#include "app/note_edit.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "app/utf8_text.h"
#include "vault/sealing.h"
#include "vault/secret_bytes.h"
#include "vault/text_rules.h"
#include "vault/vault_file.h"

namespace sorvane {

void SorvaneApp::decrypt_selected() {
    // The master key, the key text and the note are SecretBytes, wiped on every way out.
    try {
        const std::string title(trim(to_utf8(title_var())));
        const SecretBytes master_key = secret_utf8(key_entry->text());
        if (title.empty() || master_key.empty()) {
            boxes.warning(QStringLiteral("Warning"),
                          QStringLiteral("Select title and enter master key!"));
            return;
        }
        const TokenLookup lookup = look_up_token(file_name, title);
        if (!lookup.file_found) {
            boxes.error(QStringLiteral("Error"), QStringLiteral("File not found!"));
            return;
        }
        const Fernet fernet(generate_key(master_key.view()).view());
        if (!lookup.token) {
            boxes.error(QStringLiteral("Error"), QStringLiteral("Entry not found"));
            return;
        }
        const auto note = fernet.decrypt(*lookup.token);
        if (!note) {
            boxes.error(QStringLiteral("Error"), QStringLiteral("Wrong master key"));
            return;
        }
        if (!is_valid_utf8(note->view())) {
            faults.report("Decrypt Selected failed", "the note is not valid UTF-8");
            return;
        }
        // The text area keeps a copy of its own; this one is wiped.
        QString shown = from_utf8(note->view());
        text_box->set_note_text(shown);
        wipe_unshared(shown);
        boxes.information(QStringLiteral("Success"), QStringLiteral("Decrypted"));
    } catch (const std::exception& error) {
        // No exception may leave a Qt event handler; the text area keeps its contents.
        faults.report("Decrypt Selected failed", error.what());
    }
}

}  // namespace sorvane
