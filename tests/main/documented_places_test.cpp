// What users read names the places the program really uses: the manual page on Linux, the
// README.txt beside bin\ on Windows. Each place is asked of the program, then looked for in
// the text as the text writes it (from ~ or from the environment variable).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "main/locations.h"
#include "tests/support/file_bytes.h"
#ifndef _WIN32
#include "tests/support/temporary_home.h"
#endif

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;

// `place` inside `folder`, as a document writes it after `prefix`, with `separator` between
// the names.
std::string written_from(const std::string& prefix, const fs::path& folder, const fs::path& place,
                         char separator) {
    const fs::path inside = place.lexically_relative(folder);
    EXPECT_FALSE(inside.empty() || *inside.begin() == "..")
        << place.string() << " is not inside " << folder.string();
    std::string text = prefix;
    for (const fs::path& name : inside) {
        if (text.size() > prefix.size()) {
            text += separator;
        }
        const std::u8string utf8 = name.u8string();
        text.append(utf8.begin(), utf8.end());
    }
    return text;
}

void expect_names(const std::string& document, const char* file, const std::string& place) {
    EXPECT_NE(document.find(place), std::string::npos) << file << " does not name " << place;
}

#ifndef _WIN32
TEST_F(TemporaryHome, ManualPageNamesTheVaultFileAndTheFaultLog) {
    const std::string manual = read_bytes(SORVANE_MANUAL_PAGE);
    ASSERT_FALSE(manual.empty()) << "cannot read " << SORVANE_MANUAL_PAGE;

    expect_names(manual, SORVANE_MANUAL_PAGE,
                 written_from("~/", temp.path(), get_app_dir() / VAULT_FILE_NAME, '/'));
    expect_names(manual, SORVANE_MANUAL_PAGE,
                 written_from("~/", temp.path(), get_fault_log_file(), '/'));
    setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
    expect_names(manual, SORVANE_MANUAL_PAGE,
                 written_from("$XDG_STATE_HOME/", temp / "state", get_fault_log_file(), '/'));
}
#else
TEST(WindowsReadme, NamesTheVaultFileAndTheFaultLog) {
    const std::string readme = read_bytes(SORVANE_WINDOWS_README);
    ASSERT_FALSE(readme.empty()) << "cannot read " << SORVANE_WINDOWS_README;
    const wchar_t* local_app_data = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local_app_data, nullptr) << "LOCALAPPDATA is not set";

    const fs::path documents = get_documents_dir();
    expect_names(
        readme, SORVANE_WINDOWS_README,
        written_from("", documents.parent_path(), documents / APP_FOLDER / VAULT_FILE_NAME, '\\'));
    expect_names(
        readme, SORVANE_WINDOWS_README,
        written_from("%LOCALAPPDATA%\\", fs::path(local_app_data), get_fault_log_file(), '\\'));
}
#endif

}  // namespace
}  // namespace sorvane::testing
