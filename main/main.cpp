// Sorvane: start-up. The vault's place is fixed before any window exists.
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "app/error_cue.h"
#include "app/fault_report.h"
#include "app/message_boxes.h"
#include "app/sorvane_app.h"
#include "app/wait_without_freezing.h"
#include "main/crash_dumps.h"
#include "main/dll_search.h"
#include "main/locations.h"
#include "main/resource_path.h"
#include "main/single_instance_marker.h"

int main(int argc, char* argv[]) {
    // Before Qt loads a DLL of its own.
    sorvane::load_dlls_only_from_trusted_folders();
    // Before anything secret can be in memory.
    sorvane::keep_secrets_out_of_crash_dumps();
    sorvane::mark_program_running();

    // Sorvane takes no command-line arguments, so none reach Qt either.
    static int qt_argc = 1;
    QApplication application(qt_argc, argv);
    (void)argc;

    sorvane::SystemErrorCue cue;
    sorvane::FaultReport faults(sorvane::get_fault_log_file(), cue);
    std::filesystem::path FILE_NAME;
    try {
        FILE_NAME = sorvane::get_app_dir() / sorvane::VAULT_FILE_NAME;
    } catch (const std::exception& error) {
        // No window and no box: the line, the log and the sound are all the user gets.
        faults.report("Sorvane cannot start", error.what());
        return 1;
    }

    QWidget root;
    sorvane::QtMessageBoxes boxes(&root);
    sorvane::SorvaneApp app(&root, FILE_NAME,
                            sorvane::resource_path(QStringLiteral("icons/favicon.ico")), boxes,
                            faults);
    root.show();
    const int status = QApplication::exec();
    if (sorvane::work_still_running()) {
        // A save still waits on a disk that does not answer, and its thread may never come
        // back: the window is closed, and the process ends now instead of tearing down what
        // that thread still uses. Every line of the fault log is already written and closed.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
    return status;
}
