// The documents folder as the Windows shell reports it, and the application folder in it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "main/locations.h"
#include "tests/support/vault_entries.h"
#include "tests/windows/wine.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {
namespace fs = std::filesystem;

TEST(DocumentsFolder, IsAnExistingAbsoluteFolder) {
    const fs::path documents = get_documents_dir();
    ASSERT_FALSE(documents.empty());
    EXPECT_TRUE(documents.is_absolute()) << documents;
    EXPECT_TRUE(fs::is_directory(documents)) << documents;
}

// Wine answers C:\users\<user>\Documents and keeps it in $HOME/Documents on the Unix side.
TEST(DocumentsFolder, UnderWineIsTheProfileFolderMappedToHome) {
    if (!running_under_wine()) {
        GTEST_SKIP() << "the mapping to a Unix HOME exists only under Wine";
    }
    const fs::path documents = get_documents_dir();
    EXPECT_EQ(documents.wstring(), environment_text(L"USERPROFILE") + L"\\Documents");

    // The same folder seen through Wine's Z: drive: a file made there shows up here.
    const std::optional<fs::path> home = wine_unix_home();
    ASSERT_TRUE(home.has_value()) << "Wine gave no WINEHOMEDIR";
    const fs::path marker =
        *home / "Documents" / ("sorvane-marker-" + std::to_string(::GetCurrentProcessId()));
    std::ofstream(marker) << "seen";
    EXPECT_TRUE(fs::exists(documents / marker.filename()))
        << documents << " is not " << marker.parent_path();
    fs::remove(marker);
}

// The fault log lies in the user's local application data, the folder Windows also names in
// LOCALAPPDATA, and not among the documents.
TEST(FaultLogFile, IsSorvaneLogInLocalAppData) {
    const fs::path log = get_fault_log_file();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.filename(), L"sorvane.log");
    EXPECT_EQ(log.parent_path().filename(), L"Sorvane");
    EXPECT_EQ(log.parent_path().parent_path().wstring(), environment_text(L"LOCALAPPDATA"));
    const std::wstring documents = get_documents_dir().wstring() + L"\\";
    EXPECT_NE(log.wstring().rfind(documents, 0), 0u) << log;
}

// A redirected documents folder, as OneDrive sets it: the profile's "Personal" shell folder
// points at a non-ASCII path. Only under Wine, whose registry belongs to a throw-away prefix.
class RedirectedDocuments : public ::testing::Test {
  protected:
    static constexpr const wchar_t* shell_folders =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

    void SetUp() override {
        if (!running_under_wine()) {
            GTEST_SKIP() << "changes the user's shell folders: only in a Wine prefix";
        }
        ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, &key_),
                  ERROR_SUCCESS);
        remember_personal();
        redirected_ = fs::path(environment_text(L"USERPROFILE")) / fs::path(u8"Zoë Ωmega 🌙");
        fs::create_directories(redirected_);
        set_personal(redirected_.wstring());
    }

    void TearDown() override {
        if (key_ == nullptr) {
            return;
        }
        if (previous_) {
            set_personal(*previous_);
        } else {
            ::RegDeleteValueW(key_, L"Personal");
        }
        ::RegCloseKey(key_);
        std::error_code ignored;
        fs::remove_all(redirected_, ignored);
    }

    fs::path redirected_;

  private:
    void remember_personal() {
        DWORD type = 0;
        DWORD size = 0;
        if (::RegQueryValueExW(key_, L"Personal", nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return;
        }
        std::wstring value(size / sizeof(wchar_t), L'\0');
        ::RegQueryValueExW(key_, L"Personal", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &size);
        value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
        previous_ = value;
    }

    void set_personal(const std::wstring& value) {
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(::RegSetValueExW(key_, L"Personal", 0, REG_EXPAND_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()), bytes),
                  ERROR_SUCCESS);
    }

    HKEY key_ = nullptr;
    std::optional<std::wstring> previous_;
};

TEST_F(RedirectedDocuments, NonAsciiFolderHoldsTheApplicationFolderAndVault) {
    // The wide answer survives whole: no character of the name is lost to a code page.
    ASSERT_EQ(get_documents_dir().wstring(), redirected_.wstring());

    const fs::path app_dir = get_app_dir();
    EXPECT_EQ(app_dir, redirected_ / "Sorvane");
    ASSERT_TRUE(fs::is_directory(app_dir));

    const fs::path vault = app_dir / VAULT_FILE_NAME;
    append_entry(vault, "Bank", "token-1");
    EXPECT_EQ(title_list(vault), std::vector<std::string>{"Bank"});

    // The folder's name on disk is the UTF-8 name we asked for, not a '?' replacement.
    std::vector<std::u8string> names;
    for (const auto& item : fs::directory_iterator(redirected_.parent_path())) {
        names.push_back(item.path().filename().u8string());
    }
    EXPECT_NE(std::find(names.begin(), names.end(), std::u8string(u8"Zoë Ωmega 🌙")), names.end());
}

}  // namespace
}  // namespace sorvane::testing
