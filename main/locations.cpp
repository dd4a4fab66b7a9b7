#include "main/locations.h"

#include <stdexcept>
#include <system_error>

namespace sorvane {
namespace fs = std::filesystem;

fs::path app_dir_in(const fs::path& documents) {
    if (documents.empty()) {
        throw std::runtime_error("the documents folder cannot be determined");
    }
    const fs::path app_dir = documents / APP_FOLDER;
    std::error_code error;
    fs::create_directories(app_dir, error);
    if (error || !fs::is_directory(app_dir)) {
        const std::u8string where = app_dir.u8string();
        throw std::runtime_error("cannot create the folder " +
                                 std::string(where.begin(), where.end()) +
                                 (error ? ": " + error.message() : ": a file is in the way"));
    }
    return app_dir;
}

}  // namespace sorvane
