// Decrypt Selected: open the first entry with the chosen title and show its note.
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

void SorvaneApp::decrypt_selected() {
    std::string master_key;
    std::string key;
    std::string note;
    try {
        const std::string title(trim(to_utf8(title_var())));
        master_key = to_utf8(key_entry->text());
        if (title.empty() || master_key.empty()) {
            boxes.warning(QStringLiteral("Warning"),
                          QStringLiteral("Select title and enter master key!"));
        } else if (const auto entries = read_entries(file_name); !entries) {
            boxes.error(QStringLiteral("Error"), QStringLiteral("File not found!"));
        } else {
            key = generate_key(master_key);
            const Fernet fernet(key);
            secure_wipe(key);
            const auto token = find_token(*entries, title);
            if (!token) {
                boxes.error(QStringLiteral("Error"), QStringLiteral("Entry not found"));
            } else {
                bool opened = true;
                try {
                    note = fernet.decrypt(*token);
                } catch (const TokenError&) {
                    opened = false;
                }
                if (!opened) {
                    boxes.error(QStringLiteral("Error"), QStringLiteral("Wrong master key"));
                } else if (!is_valid_utf8(note)) {
                    std::cerr << "Decrypt Selected failed: the note is not valid UTF-8"
                              << std::endl;
                } else {
                    text_box->set_note_text(from_utf8(note));
                    boxes.information(QStringLiteral("Success"), QStringLiteral("Decrypted"));
                }
            }
        }
    } catch (const std::exception& error) {
        // No exception may leave a Qt event handler; the text area keeps its contents.
        std::cerr << "Decrypt Selected failed: " << error.what() << std::endl;
    }
    secure_wipe(note);
    secure_wipe(key);
    secure_wipe(master_key);
}

}  // namespace sorvane
