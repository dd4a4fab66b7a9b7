// The resources that sorvane.rc puts into sorvane.exe, read back from this test program,
// which is built with the same .rc: the version the file's Properties show, the icon and the
// application manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> own_version_info() {
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe, &handle);
    std::vector<std::uint8_t> info(size);
    if (size == 0 || !::GetFileVersionInfoW(exe, 0, size, info.data())) {
        info.clear();
    }
    return info;
}

std::wstring string_value(std::vector<std::uint8_t>& info, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    if (!::VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) {
        return L"";
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

// RT_ICON and RT_GROUP_ICON, whose macros follow the ANSI/Unicode setting; these are the W forms.
const wchar_t* const icon_image_type = MAKEINTRESOURCEW(3);
const wchar_t* const icon_group_type = MAKEINTRESOURCEW(14);

std::wstring widen(const char* ascii) {
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

TEST(WindowsResources, VersionInformationIsTheProjectVersion) {
    std::vector<std::uint8_t> info = own_version_info();
    ASSERT_FALSE(info.empty()) << "no version resource";

    void* fixed_ptr = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &fixed_ptr, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed_ptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), SORVANE_EXPECTED_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), SORVANE_EXPECTED_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), SORVANE_EXPECTED_VERSION_PATCH);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(string_value(info, L"ProductVersion"), widen(SORVANE_EXPECTED_VERSION));
    EXPECT_EQ(string_value(info, L"FileVersion"), widen(SORVANE_EXPECTED_VERSION));
    EXPECT_EQ(string_value(info, L"ProductName"), L"Sorvane");
    EXPECT_EQ(string_value(info, L"OriginalFilename"), L"sorvane.exe");
    EXPECT_EQ(string_value(info, L"LegalCopyright"), widen(SORVANE_EXPECTED_COPYRIGHT));
}

// The group icon IDI_ICON1 lists every image of favicon.ico; Explorer needs the small (16)
// and large (32) sizes, and each listed image must be present as an RT_ICON resource.
TEST(WindowsResources, IconHoldsTheSmallAndLargeImages) {
    const HMODULE self = ::GetModuleHandleW(nullptr);
    const HRSRC group = ::FindResourceW(self, L"IDI_ICON1", icon_group_type);
    ASSERT_NE(group, nullptr) << "no IDI_ICON1 group icon";
    const auto* bytes =
        static_cast<const std::uint8_t*>(::LockResource(::LoadResource(self, group)));
    const DWORD size = ::SizeofResource(self, group);
    ASSERT_GE(size, 6u);

    // GRPICONDIR: reserved, type (1 = icon), count; then 14-byte entries.
    auto word = [&](std::size_t at) { return std::uint16_t(bytes[at] | (bytes[at + 1] << 8)); };
    EXPECT_EQ(word(2), 1);
    const std::size_t count = word(4);
    ASSERT_GT(count, 0u);
    ASSERT_GE(size, 6 + 14 * count);

    std::vector<int> widths;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 14 * i;
        widths.push_back(bytes[entry] == 0 ? 256 : bytes[entry]);
        const std::uint16_t icon_id = word(entry + 12);
        EXPECT_NE(::FindResourceW(self, MAKEINTRESOURCEW(icon_id), icon_image_type), nullptr)
            << "image " << icon_id << " missing";
    }
    EXPECT_NE(std::find(widths.begin(), widths.end(), 16), widths.end());
    EXPECT_NE(std::find(widths.begin(), widths.end(), 32), widths.end());
}

// The manifest Windows reads when the program starts (resource 1 of type RT_MANIFEST): one
// of its settings missing makes Windows treat the program as an old one (bitmap-scaled on a
// high-DPI screen, MAX_PATH paths only, unthemed message boxes).
TEST(WindowsResources, ManifestDeclaresWindows10DpiLongPathsAndCommonControls) {
    const HMODULE self = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no application manifest";
    const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(self, found)));
    const std::string manifest(bytes, ::SizeofResource(self, found));

    for (const char* expected : {
             // Windows 10 and 11 share one supportedOS id.
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
             ">PerMonitorV2</dpiAwareness>",
             ">true</longPathAware>",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "level=\"asInvoker\"",
         }) {
        EXPECT_NE(manifest.find(expected), std::string::npos) << "the manifest lacks " << expected;
    }
}

}  // namespace
