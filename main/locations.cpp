#include "main/locations.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sorvane {
namespace fs = std::filesystem;

namespace {

// A folder made at start-up must outlast a power cut like the first save into it: on POSIX
// systems a new name is on disk only once the folder that holds it is flushed. NTFS journals
// its folders, so Windows needs nothing here.
void flush_folder([[maybe_unused]] const fs::path& folder) {
#ifndef _WIN32
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // A file system that cannot flush a folder says so with EINVAL; nothing more can be
        // done about it, and the folder itself is there.
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

}  // namespace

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
        const std::u8string where = app_dir.u8string();
        throw std::runtime_error("cannot create the folder " +
                                 std::string(where.begin(), where.end()) +
                                 (error ? ": " + error.message() : ": a file is in the way"));
    }
    for (const fs::path& folder : missing) {
        flush_folder(folder.has_parent_path() ? folder.parent_path() : fs::path("."));
    }
    return app_dir;
}

}  // namespace sorvane
