// Save & Encrypt: seal the note under the master key and append it under a new title.
#include <QLineEdit>
#include <QScopedValueRollback>
#include <exception>

#include "app/fault_report.h"
#include "app/message_boxes.h"
#include "app/note_edit.h"
#include "app/sorvane_app.h"
#include "app/title_combo.h"
#include "app/utf8_text.h"
#include "app/wait_without_freezing.h"
#include "vault/conflict_copies.h"
#include "vault/sealing.h"
#include "vault/secret_bytes.h"
#include "vault/text_rules.h"
#include "vault/vault_file.h"

namespace sorvane {
namespace {

// The key text lives only while the note is sealed.
std::string seal(std::string_view master_key, std::string_view note) {
    return Fernet(generate_key(master_key).view()).encrypt(note);
}

}  // namespace

void SorvaneApp::encrypt_save() {
    // The user's input waits while a save runs, but an accessibility action is no user input:
    // a second press then finds the first save still going, and starts nothing.
    if (saving) {
        return;
    }
    const QScopedValueRollback<bool> save_running(saving, true);
    // What the save's merge of conflict copies did goes to the log, whatever the save ends in.
    ConflictMerge merged;
    // The note and the master key are SecretBytes, wiped on every way out.
    try {
        std::string title(trim(to_utf8(new_title_entry->text())));
        if (title.empty()) {
            title = trim(to_utf8(title_var()));
        }
        const SecretBytes note = secret_utf8(text_box->note_text());
        const SecretBytes master_key = secret_utf8(key_entry->text());

        if (title.empty() || note.empty() || master_key.empty()) {
            boxes.warning(QStringLiteral("Warning"),
                          QStringLiteral("Title, text and master key are required!"));
            return;
        }
        // The title check and the append are one step, held against other instances. It may
        // wait seconds for another instance's save, so the window goes on painting meanwhile.
        SaveOutcome outcome = SaveOutcome::title_taken;
        wait_without_freezing([&] {
            outcome = append_entry_if_new(
                file_name, title, [&] { return seal(master_key.view(), note.view()); }, &merged);
        });
        conflict_copies.tell(merged);
        switch (outcome) {
            case SaveOutcome::saved:
                break;
            case SaveOutcome::title_not_storable:
                boxes.error(QStringLiteral("Invalid Title"),
                            QStringLiteral("A title must be a single line and must not contain ") +
                                QLatin1String(ENTRY_MARKER.data(),
                                              static_cast<qsizetype>(ENTRY_MARKER.size())) +
                                QLatin1Char('.'));
                return;
            case SaveOutcome::title_taken:
                boxes.error(QStringLiteral("Duplicate Title"),
                            QStringLiteral("An entry with this title already exists.\n"
                                           "Please choose a different title."));
                return;
        }
        new_title_entry->clear();
        text_box->clear();
        key_entry->clear();
        boxes.information(QStringLiteral("Success"),
                          QStringLiteral("Encrypted & saved successfully!"));
    } catch (const std::exception& error) {
        // No exception may leave a Qt event handler; the fields keep what they hold.
        faults.report("Save & Encrypt failed", error.what());
        conflict_copies.tell(merged);
    }
}

}  // namespace sorvane
