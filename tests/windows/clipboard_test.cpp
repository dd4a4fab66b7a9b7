// What a copy out of the note area puts on the Windows clipboard, read back through the Win32
// clipboard as another program (or clipboard history) reads it: Qt's Windows platform, not the
// offscreen one, so the mime data goes through Qt's own mapping to clipboard formats.
#include <gtest/gtest.h>
#include <windows.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <iostream>
#include <optional>
#include <string>

#include "app/note_edit.h"
#include "tests/support/qstring_printer.h"

namespace sorvane::testing {
namespace {

// The Windows clipboard while it is open, closed again on every exit.
class OpenClipboard {
  public:
    OpenClipboard() {
        // Another program may hold it for a moment: try for up to two seconds.
        for (int attempt = 0; attempt < 200 && !open_; ++attempt) {
            open_ = ::OpenClipboard(nullptr) != 0;
            if (!open_) {
                ::Sleep(10);
            }
        }
    }
    ~OpenClipboard() {
        if (open_) {
            ::CloseClipboard();
        }
    }
    OpenClipboard(const OpenClipboard&) = delete;
    OpenClipboard& operator=(const OpenClipboard&) = delete;

    bool is_open() const { return open_; }

    // The bytes of the registered format `name`, if the clipboard holds it.
    std::optional<std::string> registered(const wchar_t* name) const {
        return bytes(::RegisterClipboardFormatW(name));
    }

    std::optional<std::string> bytes(UINT format) const {
        HANDLE data = ::GetClipboardData(format);
        if (data == nullptr) {
            return std::nullopt;
        }
        const void* locked = ::GlobalLock(data);
        std::string copied(static_cast<const char*>(locked), ::GlobalSize(data));
        ::GlobalUnlock(data);
        return copied;
    }

    // Every format on the clipboard, by name (registered ones) or number, and its size.
    std::string formats() const {
        std::string listed;
        for (UINT format = ::EnumClipboardFormats(0); format != 0;
             format = ::EnumClipboardFormats(format)) {
            wchar_t name[256];
            const int length = ::GetClipboardFormatNameW(format, name, 256);
            listed += length > 0 ? QString::fromWCharArray(name, length).toStdString()
                                 : std::to_string(format);
            const std::optional<std::string> data = bytes(format);
            listed += " (" + (data ? std::to_string(data->size()) : std::string("-")) + " bytes); ";
        }
        return listed;
    }

    // CF_UNICODETEXT up to its terminating NUL.
    std::optional<QString> unicode_text() const {
        const std::optional<std::string> text = bytes(CF_UNICODETEXT);
        if (!text.has_value()) {
            return std::nullopt;
        }
        return QString::fromWCharArray(reinterpret_cast<const wchar_t*>(text->data()));
    }

  private:
    bool open_ = false;
};

class WindowsClipboardTest : public ::testing::Test {
  protected:
    // Copies all of `note` out of the note area with Ctrl+C. (Under Wine without a display the
    // window is never shown; the keys reach it all the same.)
    void copy_note(const QString& note) {
        edit.set_note_text(note);
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    }

    NoteEdit edit;
};

TEST_F(WindowsClipboardTest, CopyIsKeptFromHistoryAndPastesElsewhereUnchanged) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("windows"));
    const QString note = QString::fromUtf16(u"pin 1234\u00A0\u2028\U0001F511 \u00E9t\u00E9\tend");
    copy_note(note);
    {
        const OpenClipboard clipboard;
        ASSERT_TRUE(clipboard.is_open()) << "the clipboard stayed held by another program";
        const std::string dword_zero(4, '\0');
        for (const wchar_t* format :
             {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
              L"CanUploadToCloudClipboard"}) {
            SCOPED_TRACE(QString::fromWCharArray(format).toStdString());
            const std::optional<std::string> bytes = clipboard.registered(format);
            ASSERT_TRUE(bytes.has_value()) << "not on the clipboard: " << clipboard.formats();
            EXPECT_EQ(bytes->substr(0, 4), dword_zero);
        }
        EXPECT_EQ(clipboard.unicode_text(), note) << "another program pastes something else";
        std::cout << "on the clipboard: " << clipboard.formats() << '\n';
    }
    // And a paste back into the note area.
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.note_text(), note);
}

// Qt hands Windows programs their line ends as CR LF, as they expect them, and turns a pasted
// CR LF back into LF.
TEST_F(WindowsClipboardTest, LineFeedsReachOtherProgramsAsCrLf) {
    copy_note(QStringLiteral("line one\nline two\n"));
    const OpenClipboard clipboard;
    ASSERT_TRUE(clipboard.is_open());
    EXPECT_EQ(clipboard.unicode_text(), QStringLiteral("line one\r\nline two\r\n"));
}

}  // namespace
}  // namespace sorvane::testing

// Qt's Windows platform, whatever the environment asks for: the offscreen platform keeps its
// clipboard inside the process.
int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "windows");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
