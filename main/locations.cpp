#include "main/locations.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "vault/platform_file.h"
#include "vault/vault_error.h"

namespace sorvane {
namespace fs = std::filesystem;

fs::path app_dir_in(const fs::path& documents) {
    if (documents.empty()) {
        throw std::runtime_error("the documents folder cannot be determined");
    }
    const fs::path app_dir = documents / APP_FOLDER;
    // The folders that are missing now, deepest first: each one's parent gets a new name.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path folder = app_dir; !folder.empty() && !fs::exists(folder, error);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path()) {
            break;
        }
    }
    fs::create_directories(app_dir, error);
    if (error || !fs::is_directory(app_dir)) {
        throw std::runtime_error("cannot create the folder " + path_text(app_dir) +
                                 (error ? ": " + error.message() : ": a file is in the way"));
    }
    // A folder made at start-up must outlast a power cut like the first save into it: on
    // POSIX systems a new name is on disk only once the folder that holds it is flushed. A
    // folder that cannot be flushed is still there, and nothing more can be done about it.
    for (const fs::path& folder : missing) {
        (void)flush_folder(folder);
    }
    return app_dir;
}

}  // namespace sorvane
