// The real message boxes: each kind, with each title the actions use, is wide enough for its
// title bar to show the whole title.
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/message_boxes.h"
#include "tests/app/window_fixture.h"

namespace sorvane::testing {
namespace {

struct BoxCase {
    const char* name;
    std::function<void(MessageBoxes&, const QString& title)> show;
    QMessageBox::Icon icon;
};

const std::vector<BoxCase> KINDS = {
    {"Warning", [](MessageBoxes& boxes, const QString& title) { boxes.warning(title, "Text"); },
     QMessageBox::Warning},
    {"Error", [](MessageBoxes& boxes, const QString& title) { boxes.error(title, "Text"); },
     QMessageBox::Critical},
    {"Information",
     [](MessageBoxes& boxes, const QString& title) { boxes.information(title, "Text"); },
     QMessageBox::Information},
};

// Every title a box of the program has, and one a little longer.
const std::vector<QString> TITLES = {"Warning",       "Error",           "Success",
                                     "Invalid Title", "Duplicate Title", "A somewhat longer title"};

// What Openbox's default theme takes of a title bar beside its text (the window's icon, three
// buttons, the gaps): measured with xmessage, "Success" in its bold 8-point title shows whole
// from a 160 px wide window, with its first and last letters and "…" at 136 px.
constexpr int OPENBOX_ROOM = 110;

// The width of `title` in the title bar font, bold, as window managers draw it.
int bold_title_width(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title);
}

#ifdef _WIN32
// What a Windows title bar takes for `title`: its text in the system's caption font, the
// small icon, three caption buttons and the sizing borders, from the system's own metrics.
int windows_title_bar_width(const QString& title) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ previous = SelectObject(screen, font);
    SIZE text{};
    GetTextExtentPoint32W(screen, reinterpret_cast<const wchar_t*>(title.utf16()),
                          static_cast<int>(title.size()), &text);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    const int borders = 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER));
    return text.cx + GetSystemMetrics(SM_CXSMICON) + 3 * GetSystemMetrics(SM_CXSIZE) + borders;
}
#endif

class MessageBoxWidthTest : public WindowTest, public ::testing::WithParamInterface<BoxCase> {};

// Each box, shown over the window as the actions show it, is measured while it is up and then
// dismissed with its OK button.
TEST_P(MessageBoxWidthTest, IsWideEnoughForItsWholeTitle) {
    show_window();
    QtMessageBoxes boxes(&window->root);
    for (const QString& title : TITLES) {
        SCOPED_TRACE(title.toStdString());
        int width = 0;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no message box";
            width = box->frameGeometry().width();
            icon = box->icon();
            EXPECT_EQ(box->windowTitle(), title);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        GetParam().show(boxes, title);
        EXPECT_EQ(icon, GetParam().icon);
        EXPECT_GE(width, bold_title_width(title) + OPENBOX_ROOM);
#ifdef _WIN32
        EXPECT_GE(width, windows_title_bar_width(title));
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxWidthTest, ::testing::ValuesIn(KINDS),
                         case_name<BoxCase>);

}  // namespace
}  // namespace sorvane::testing
