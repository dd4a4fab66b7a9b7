// The application object: the one window, its widgets, and a method per user event.
#pragma once

#include <QString>
#include <chrono>
#include <filesystem>

#include "app/conflict_copy_log.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QWidget;

namespace sorvane {

class FaultReport;
class MessageBoxes;
class NoteEdit;
class ThemeButton;
class TitleCombo;

// How long the window waits for a step that writes the vault (a save, a merge of conflict
// copies) before it gives the user's input back (app/wait_without_freezing.h): the longest wait
// for another instance's lock, SAVE_LOCK_WAIT, and 3 s more for the write and its flush. A step
// that takes longer is on a disk that does not answer (a hung network share, a stalled FUSE
// mount), and may never end.
inline constexpr std::chrono::milliseconds VAULT_WRITE_WAIT{8000};

class SorvaneApp {
  public:
    // Sets up `root` (title, the icon read from `icon_file`, fixed size), builds the widgets and
    // applies the light theme. Every vault access goes to `vault_path`; every report goes
    // through `message_boxes`, and every failure that shows no box through `fault_report`.
    SorvaneApp(QWidget* window, std::filesystem::path vault_path, const QString& icon_file,
               MessageBoxes& message_boxes, FaultReport& fault_report);

    void build_ui();
    void load_titles();
    void encrypt_save();
    void decrypt_selected();
    void apply_theme();
    void toggle_dark();

    QString title_var() const;

  private:
    void set_window_icon(const QString& icon_file);

    QWidget* root;
    const std::filesystem::path file_name;
    MessageBoxes& boxes;
    FaultReport& faults;
    ConflictCopyLog conflict_copies{faults};
    bool dark_mode = false;
    // True while encrypt_save runs.
    bool saving = false;

    QFrame* main = nullptr;
    QLineEdit* new_title_entry = nullptr;
    TitleCombo* title_combo = nullptr;
    NoteEdit* text_box = nullptr;
    QLineEdit* key_entry = nullptr;
    ThemeButton* dark_btn = nullptr;
};

}  // namespace sorvane
