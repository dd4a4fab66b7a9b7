// Where Sorvane keeps its data: the application folder in the user's documents folder, and
// the vault file inside it; and, never among the documents, the fault log.
#pragma once

#include <filesystem>
#include <string_view>

namespace sorvane {

inline constexpr std::string_view APP_FOLDER = "Sorvane";
inline constexpr std::string_view VAULT_FILE_NAME = "secretfile.txt";

// The user's documents folder as the platform reports it; empty when it cannot be found.
std::filesystem::path get_documents_dir();

// `documents` joined with APP_FOLDER, created with any missing parents. Throws
// std::runtime_error when `documents` is empty (the vault must not follow the working
// directory) or the folder cannot be created.
std::filesystem::path app_dir_in(const std::filesystem::path& documents);

// The application folder in the user's documents folder, created when missing.
inline std::filesystem::path get_app_dir() {
    return app_dir_in(get_documents_dir());
}

// The fault log: %LOCALAPPDATA%\Sorvane\sorvane.log on Windows; elsewhere sorvane/sorvane.log
// in the XDG state folder ($XDG_STATE_HOME, or ~/.local/state). Empty when there is no such
// folder to go by. Nothing is made here: the log comes into being with the first fault.
std::filesystem::path get_fault_log_file();

}  // namespace sorvane
