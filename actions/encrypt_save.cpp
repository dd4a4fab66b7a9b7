// Save & Encrypt: seal the note under the master key and append it under a new title.
#include <QLineEdit>
#include <QScopedValueRollback>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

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

static_assert(VAULT_WRITE_WAIT == SAVE_LOCK_WAIT + std::chrono::seconds(3));

// The key text lives only while the note is sealed.
std::string seal(std::string_view master_key, std::string_view note) {
    return Fernet(generate_key(master_key).view()).encrypt(note);
}

// What one save runs with and gives back. The save may outlive the press that started it, so
// it owns its copies of the title and the secrets.
struct SaveJob {
    std::filesystem::path file;
    std::string title;
    SecretBytes note;
    SecretBytes master_key;
    // Set before the entry's token is made, which is right before it is appended: until then
    // nothing of the entry is in the file.
    std::atomic<bool> token_made{false};
    SaveOutcome outcome = SaveOutcome::title_taken;
    ConflictMerge merged;
};

std::string seconds_text(std::chrono::milliseconds wait) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
}

// How a save that the window stopped waiting for ended after all: in the log, so that the
// user can learn whether the entry is in the file. No box: the user has moved on meanwhile.
void report_late_end(FaultReport& faults, SaveOutcome outcome, const std::exception_ptr& failure) {
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            faults.report("Save & Encrypt failed", error.what());
        } catch (...) {
            faults.report("Save & Encrypt failed", "an unknown error; nothing was saved");
        }
        return;
    }
    switch (outcome) {
        case SaveOutcome::saved:
            faults.note("Save & Encrypt ended late", "the entry is saved");
            return;
        case SaveOutcome::title_taken:
            faults.report("Save & Encrypt failed",
                          "an entry with this title already exists; nothing was saved");
            return;
        case SaveOutcome::title_not_storable:
            faults.report("Save & Encrypt failed", "the title cannot be stored; nothing was saved");
            return;
    }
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
        SecretBytes note = secret_utf8(text_box->note_text());
        SecretBytes master_key = secret_utf8(key_entry->text());

        if (title.empty() || note.empty() || master_key.empty()) {
            boxes.warning(QStringLiteral("Warning"),
                          QStringLiteral("Title, text and master key are required!"));
            return;
        }
        // The title check and the append are one step, held against other instances. It may
        // wait seconds for another instance's save, so the window goes on painting meanwhile.
        const auto job = std::make_shared<SaveJob>();
        job->file = file_name;
        job->title = std::move(title);
        job->note = std::move(note);
        job->master_key = std::move(master_key);
        const auto save = [job] {
            job->outcome = append_entry_if_new(
                job->file, job->title,
                [&job] {
                    job->token_made = true;
                    std::string token = seal(job->master_key.view(), job->note.view());
                    job->note = SecretBytes();
                    job->master_key = SecretBytes();
                    return token;
                },
                &job->merged);
        };
        const auto late_end = [this, job](const std::exception_ptr& failure) {
            conflict_copies.tell(job->merged);
            report_late_end(faults, job->outcome, failure);
        };
        WaitOutcome waited = WaitOutcome::busy;
        try {
            waited = wait_without_freezing(save, VAULT_WRITE_WAIT, late_end);
        } catch (const std::exception&) {
            // The save has ended, with this.
            merged = std::move(job->merged);
            throw;
        }
        if (waited == WaitOutcome::busy) {
            // A second writer into the file the first one still holds could only do harm.
            faults.report("Save & Encrypt refused",
                          "the save before it is still running; nothing was saved");
            return;
        }
        if (waited == WaitOutcome::still_running) {
            // The fields keep what they hold: nothing is known to be saved. What its merge did
            // is told when it ends.
            faults.report("Save & Encrypt not finished",
                          "the vault file has not answered for " + seconds_text(VAULT_WRITE_WAIT) +
                              " s; the save is still running, and " +
                              (job->token_made ? "its entry may be in the file"
                                               : "its entry is not in the file yet"));
            return;
        }
        merged = std::move(job->merged);
        conflict_copies.tell(merged);
        const SaveOutcome outcome = job->outcome;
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
        text_box->clear_note();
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
