// The window icon, looked for under the working directory (this test program has no embedded
// resources): a missing or broken icon costs one line on standard output and nothing else.
#include <QIcon>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

struct IconCase {
    const char* name;
    std::function<void(const std::filesystem::path& icons)> make;  // fills temp/icons
    bool loads;
};

const std::vector<IconCase> ICON_CASES = {
    {"Missing", [](const std::filesystem::path&) {}, false},
    {"NotAnImage",
     [](const std::filesystem::path& icons) {
         std::filesystem::create_directories(icons);
         write_bytes(icons / "favicon.ico", "not an icon\n");
     },
     false},
    {"RealIcon",
     [](const std::filesystem::path& icons) {
         std::filesystem::create_directories(icons);
         std::filesystem::copy_file(SORVANE_ICON_FILE, icons / "favicon.ico");
     },
     true},
};

class WindowIconTest : public ::testing::TestWithParam<IconCase> {
  protected:
    void SetUp() override {
        GetParam().make(work / "icons");
        std::filesystem::current_path(work.path());
    }
    void TearDown() override {
        std::filesystem::current_path(previous_dir);
        QApplication::setWindowIcon(QIcon());
    }

    TempDir work;
    const std::filesystem::path previous_dir = std::filesystem::current_path();
};

TEST_P(WindowIconTest, PrintsOneLineOnlyWhenTheIconCannotBeLoaded) {
    ::testing::internal::CaptureStdout();
    SorvaneWindow window(work / "secretfile.txt");
    const std::string printed = ::testing::internal::GetCapturedStdout();

    if (GetParam().loads) {
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(window.root.windowIcon().isNull());
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        EXPECT_FALSE(window.root.windowIcon().pixmap(32, 32).isNull());
    } else {
        const std::string prefix = "Icon load failed: ";
        ASSERT_GT(printed.size(), prefix.size() + 1) << printed;
        EXPECT_EQ(printed.substr(0, prefix.size()), prefix);
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(printed.back(), '\n');
        EXPECT_TRUE(QApplication::windowIcon().isNull());
    }
    // Built all the same.
    EXPECT_EQ(window.root.windowTitle(), QStringLiteral("Sorvane"));
    EXPECT_EQ(window.root.size(), QSize(420, 640));
    EXPECT_NE(window.dark_btn(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Icons, WindowIconTest, ::testing::ValuesIn(ICON_CASES),
                         case_name<IconCase>);

}  // namespace
}  // namespace sorvane::testing
