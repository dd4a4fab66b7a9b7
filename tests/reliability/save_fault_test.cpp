// A save that runs out of room part-way through its entry, or cannot get the vault from
// another instance in time: the vault keeps exactly the bytes it had (no half entry, which
// would block its title and never open), no success box is shown, the fields keep the note
// and the key, and once there is room the same save works and the note opens.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>

#include "tests/reliability/disk_fault_cases.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/file_bytes.h"
#include "tests/support/saved_entry.h"
#include "tests/support/sorvane_window.h"

namespace sorvane::testing {
namespace {

const QString TYPED_KEY = QStringLiteral("a long master key, typed twice");
// Long enough that its entry never fits in the slack of the vault's last page.
const QString LONG_NOTE = QString(3000, QLatin1Char('n'));

class SaveFaultTest : public DiskFaultTest {};

TEST_P(SaveFaultTest, KeepsTheVaultAndTheFieldsThenSavesOnceThereIsRoom) {
    SorvaneWindow window(fault->vault());
    window.show();
    window.fill(QStringLiteral("Bank"), QStringLiteral("first note"), TYPED_KEY);
    window.click_save();
    ASSERT_EQ(window.boxes.boxes.size(), 1u);
    window.boxes.boxes.clear();
    const std::string before = read_bytes(fault->vault());

    fault->break_disk();
    window.fill(QStringLiteral("Locker"), LONG_NOTE, TYPED_KEY);
    {
        CapturedStderr error;
        window.click_save();
        const std::string text = error.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.find(TYPED_KEY.toStdString()), std::string::npos);
        EXPECT_EQ(text.find("nnnn"), std::string::npos);
    }
    EXPECT_TRUE(window.boxes.boxes.empty());
    EXPECT_EQ(read_bytes(fault->vault()), before);
    EXPECT_EQ(window.new_title_entry()->text(), QStringLiteral("Locker"));
    EXPECT_EQ(window.text_box()->toPlainText(), LONG_NOTE);
    EXPECT_EQ(window.key_entry()->text(), TYPED_KEY);

    fault->make_room();
    window.click_save();
    ASSERT_EQ(window.boxes.boxes.size(), 1u);
    EXPECT_EQ(window.boxes.boxes.front().text, QStringLiteral("Encrypted & saved successfully!"));
    const std::string after = read_bytes(fault->vault());
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    const std::string appended_head = saved_entry_head("Locker");
    EXPECT_EQ(after.substr(before.size(), appended_head.size()), appended_head);

    ASSERT_TRUE(window.try_choose_title_by_mouse(QStringLiteral("Locker")));
    window.enter(window.key_entry(), TYPED_KEY);
    window.click_decrypt();
    EXPECT_EQ(window.boxes.boxes.back().text, QStringLiteral("Decrypted"));
    EXPECT_EQ(window.text_box()->toPlainText(), LONG_NOTE);
}

INSTANTIATE_TEST_SUITE_P(Disks, SaveFaultTest, ::testing::ValuesIn(disk_fault_cases()),
                         case_name<DiskFaultCase>);

}  // namespace
}  // namespace sorvane::testing
