// A merge of conflict copies on a disk that fills up part-way, as a file-size limit makes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/vault/conflict_copy_samples.h"
#include "vault/conflict_copies.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

class ConflictMergePosixTest : public TempFolder {};

// The merge's append fails half-way: nothing of it stays, the copy stays for the next action,
// and the save it came with still goes through.
TEST_F(ConflictMergePosixTest, AFailedWriteLosesNothingAndKeepsTheCopy) {
    const std::string mine = vault_text({{"Bank", BANK_TOKEN}});
    write_bytes(vault(), mine);
    const std::string long_token = fake_token(BANK_TIME, std::string(4096, 'x'));
    const std::string theirs = vault_text({{"Bank", BANK_TOKEN}, {"Letters", long_token}});
    const fs::path copy = folder() / SYNCTHING_COPY;
    write_bytes(copy, theirs);
    const std::string saved = entry_text("Mail", MAIL_TOKEN);

    ConflictMerge merged;
    {
        const FileSizeLimit limit(mine.size() + 1024);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(append_entry_if_new(
                      vault(), "Mail", [] { return MAIL_TOKEN; }, &merged),
                  SaveOutcome::saved);
    }

    ASSERT_EQ(merged.faults.size(), 1u);
    EXPECT_NE(merged.faults[0].find("not merged"), std::string::npos) << merged.faults[0];
    EXPECT_EQ(merged.entries_added, 0u);
    EXPECT_TRUE(merged.removed.empty());
    EXPECT_EQ(read_bytes(vault()), mine + saved);
    EXPECT_EQ(read_bytes(copy), theirs);

    // With room again, the next action merges it.
    const ConflictMerge next = merge_conflict_copies(vault());
    EXPECT_TRUE(next.faults.empty());
    EXPECT_EQ(read_bytes(vault()), mine + saved + entry_text("Letters", long_token));
    EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
}  // namespace sorvane::testing
