#include "vault/conflict_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"
#include "tests/vault/conflict_copy_samples.h"
#include "vault/locked_vault.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

struct NameCase {
    const char* name;
    const char* file;
    CopyName expected;
};

class ConflictCopyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConflictCopyNames, AreKnownByTheirTool) {
    EXPECT_EQ(conflict_copy_name("secretfile.txt", GetParam().file), GetParam().expected);
}

// Each tool's own examples, the variants its versions wrote, and names close to them that no
// tool makes.
INSTANTIATE_TEST_SUITE_P(
    EachTool, ConflictCopyNames,
    ::testing::Values(
        NameCase{"syncthing", "secretfile.sync-conflict-20270103-123319-FMV2HI5.txt",
                 CopyName::tool_made},
        NameCase{"syncthing_without_device", "secretfile.sync-conflict-20270103-123319.txt",
                 CopyName::tool_made},
        NameCase{"dropbox", "secretfile (Ann's conflicted copy 2027-01-03).txt",
                 CopyName::tool_made},
        NameCase{"dropbox_numbered", "secretfile (Ann Lee's conflicted copy 2027-01-03 (1)).txt",
                 CopyName::tool_made},
        NameCase{"dropbox_typographic_apostrophe",
                 "secretfile (Ann\u2019s conflicted copy 2027-01-03).txt", CopyName::tool_made},
        NameCase{"nextcloud", "secretfile (conflicted copy 2027-01-03 123314).txt",
                 CopyName::tool_made},
        NameCase{"nextcloud_with_user", "secretfile (conflicted copy ann 2027-01-03 123314).txt",
                 CopyName::tool_made},
        NameCase{"owncloud_before_2_5", "secretfile_conflict-20270103-123314.txt",
                 CopyName::tool_made},
        NameCase{"onedrive", "secretfile-DESKTOP-AB12CDE.txt", CopyName::loose},
        NameCase{"onedrive_numbered", "secretfile-DESKTOP-AB12CDE-2.txt", CopyName::loose},
        NameCase{"the_vault_itself", "secretfile.txt", CopyName::other},
        NameCase{"numbered_copy", "secretfile (1).txt", CopyName::other},
        NameCase{"backup", "secretfile.txt.bak", CopyName::other},
        NameCase{"syncthing_temporary", ".syncthing.secretfile.txt.tmp", CopyName::other},
        NameCase{"syncthing_windows_temporary", "~syncthing~secretfile.txt.tmp", CopyName::other},
        NameCase{"syncthing_short_date", "secretfile.sync-conflict-2027013-123319-FMV2HI5.txt",
                 CopyName::other},
        NameCase{"syncthing_lower_case_device",
                 "secretfile.sync-conflict-20270103-123319-fmv2hi5.txt", CopyName::other},
        NameCase{"syncthing_copy_of_another_file",
                 "notes.sync-conflict-20270103-123319-FMV2HI5.txt", CopyName::other},
        NameCase{"syncthing_other_extension",
                 "secretfile.sync-conflict-20270103-123319-FMV2HI5.txt.tmp", CopyName::other},
        NameCase{"dropbox_without_date", "secretfile (Ann's conflicted copy).txt", CopyName::other},
        NameCase{"dropbox_without_name", "secretfile ('s conflicted copy 2027-01-03).txt",
                 CopyName::other},
        NameCase{"nextcloud_without_time", "secretfile (conflicted copy 2027-01-03).txt",
                 CopyName::other},
        NameCase{"other_case", "SecretFile.sync-conflict-20270103-123319-FMV2HI5.txt",
                 CopyName::other},
        NameCase{"dash_alone", "secretfile-.txt", CopyName::other},
        NameCase{"dash_and_space", "secretfile-my copy.txt", CopyName::other}),
    case_name<NameCase>);

TEST(TokenTime, IsReadFromTheTokensStart) {
    // The Fernet format's own published example token, made at 1985-10-26T01:20:00-07:00.
    const std::string_view spec_token =
        "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7Jcbmr"
        "R64jVmpU4IwqDA==";
    ASSERT_EQ(token_time(spec_token), 499162800u);
    EXPECT_EQ(utc_time_text(499162800), "1985-10-26 08:20:00");
    EXPECT_EQ(utc_time_text(BANK_TIME), "2027-01-03 12:33:14");
    EXPECT_EQ(token_time(BANK_TOKEN), BANK_TIME);
    for (const std::string_view not_fernet :
         {"", "gAAAAAAdwJ6", "AAAAAAAdwJ6wAAECAw", "g+AAAAAdwJ6w"}) {
        EXPECT_EQ(token_time(not_fernet), std::nullopt) << not_fernet;
    }
}

class ConflictMergeTest : public TempFolder {
  protected:
    fs::path copy_path(std::string_view name) const { return folder() / utf8_path(name); }

    void write_copy(std::string_view name, std::string_view bytes) const {
        write_bytes(copy_path(name), bytes);
    }

    // The token every title of the vault opens, as the Decrypt button finds it.
    std::string token_of(std::string_view title) const {
        return look_up_token(vault(), title).token.value_or("(none)");
    }
};

TEST_F(ConflictMergeTest, EachToolsCopyIsMergedAndOnlyAToolsNameIsRemoved) {
    const struct {
        std::string_view name;
        bool removed;
    } copies[] = {
        {SYNCTHING_COPY, true},
        {"secretfile (Ann's conflicted copy 2027-01-03).txt", true},
        {"secretfile (conflicted copy 2027-01-03 123314).txt", true},
        {"secretfile-DESKTOP-AB12CDE.txt", false},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(std::string(copy.name));
        const std::string mine = vault_text({{"Bank", BANK_TOKEN}});
        write_bytes(vault(), mine);
        const std::string theirs = vault_text({{"Bank", BANK_TOKEN}, {"Mail", MAIL_TOKEN}});
        write_copy(copy.name, theirs);

        const ConflictMerge merged = merge_conflict_copies(vault());

        EXPECT_EQ(merged.faults, std::vector<std::string>{});
        EXPECT_EQ(merged.entries_added, 1u);
        EXPECT_EQ(read_bytes(vault()), mine + entry_text("Mail", MAIL_TOKEN));
        EXPECT_EQ(fs::exists(copy_path(copy.name)), !copy.removed);
        EXPECT_EQ(merged.removed.size(), copy.removed ? 1u : 0u);
        EXPECT_EQ(merged.kept.size(), copy.removed ? 0u : 1u);
        fs::remove(copy_path(copy.name));
    }
}

TEST_F(ConflictMergeTest, LookAlikesAreNeverReadOrTouched) {
    const std::string mine = vault_text({{"Bank", BANK_TOKEN}});
    write_bytes(vault(), mine);
    const std::string valid_with_more = vault_text({{"Mail", MAIL_TOKEN}});
    const struct {
        std::string_view name;
        std::string bytes;
    } files[] = {
        {"secretfile (1).txt", "not a vault \xFF at all"},
        {"secretfile (2).txt", valid_with_more},
        {"secretfile.txt.bak", valid_with_more},
        {".syncthing.secretfile.txt.tmp", valid_with_more},
        {"~syncthing~secretfile.txt.tmp", valid_with_more},
    };
    for (const auto& file : files) {
        write_copy(file.name, file.bytes);
    }
    // A folder with a copy's name, holding what would be new.
    fs::create_directory(copy_path(SYNCTHING_COPY));
    write_bytes(copy_path(SYNCTHING_COPY) / "secretfile.txt", valid_with_more);
    // A link with a copy's name, to a file of new entries elsewhere.
    const fs::path elsewhere = folder() / "elsewhere.txt";
    write_bytes(elsewhere, valid_with_more);
    const fs::path link = copy_path("secretfile (Ann's conflicted copy 2027-01-03).txt");
    std::error_code no_links;
    fs::create_symlink(elsewhere, link, no_links);

    EXPECT_FALSE(has_conflict_copies(vault()));
    const ConflictMerge merged = merge_conflict_copies(vault());

    EXPECT_EQ(merged.faults, std::vector<std::string>{});
    EXPECT_EQ(merged.entries_added, 0u);
    EXPECT_EQ(read_bytes(vault()), mine);
    for (const auto& file : files) {
        EXPECT_EQ(read_bytes(copy_path(file.name)), file.bytes) << file.name;
    }
    EXPECT_TRUE(fs::is_directory(copy_path(SYNCTHING_COPY)));
    EXPECT_EQ(read_bytes(copy_path(SYNCTHING_COPY) / "secretfile.txt"), valid_with_more);
    EXPECT_EQ(read_bytes(elsewhere), valid_with_more);
    if (!no_links) {
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

TEST_F(ConflictMergeTest, NoCopyLeavesEverythingAsItIsAndMakesNoVault) {
    EXPECT_FALSE(has_conflict_copies(vault()));
    const ConflictMerge merged = merge_conflict_copies(vault());
    EXPECT_TRUE(merged.faults.empty());
    EXPECT_FALSE(fs::exists(vault()));
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(ConflictMergeTest, ACopyThatIsNotAValidVaultIsLeftAloneAndNamed) {
    const std::string mine = vault_text({{"Bank", BANK_TOKEN}});
    write_bytes(vault(), mine);
    const std::string broken = vault_text({{"Mail", MAIL_TOKEN}}) + "\xC3(";
    write_copy(SYNCTHING_COPY, broken);

    const ConflictMerge merged = merge_conflict_copies(vault());

    ASSERT_EQ(merged.faults.size(), 1u);
    EXPECT_NE(merged.faults[0].find(std::string(SYNCTHING_COPY)), std::string::npos)
        << merged.faults[0];
    EXPECT_EQ(merged.faults[0].find(MAIL_TOKEN), std::string::npos) << merged.faults[0];
    EXPECT_EQ(read_bytes(vault()), mine);
    EXPECT_EQ(read_bytes(copy_path(SYNCTHING_COPY)), broken);
}

TEST_F(ConflictMergeTest, ATitleHeldWithAnotherTokenIsSavedUnderATitleOfItsOwn) {
    // The vault already has the title the first choice would give, so a number tells it apart.
    const std::string taken_token = fake_token(BANK_TIME + 5, "a note the user saved");
    const std::string mine = vault_text({{"Bank", BANK_TOKEN}});
    const struct {
        const char* what;
        std::string vault;
        std::string expected_title;
    } cases[] = {
        {"the title and the time", mine, "Bank (2027-01-04 12:33:14)"},
        {"that title taken as well", mine + entry_text("Bank (2027-01-04 12:33:14)", taken_token),
         "Bank (2027-01-04 12:33:14) (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(vault(), c.vault);
        write_copy(SYNCTHING_COPY, vault_text({{"Bank", OTHER_BANK_TOKEN}}));

        const ConflictMerge merged = merge_conflict_copies(vault());

        EXPECT_TRUE(merged.faults.empty());
        EXPECT_EQ(read_bytes(vault()), c.vault + entry_text(c.expected_title, OTHER_BANK_TOKEN));
        EXPECT_EQ(token_of("Bank"), BANK_TOKEN);
        EXPECT_EQ(token_of(c.expected_title), OTHER_BANK_TOKEN);
        EXPECT_FALSE(fs::exists(copy_path(SYNCTHING_COPY)));

        // Merged again (a copy of the same vault from a third computer): nothing new.
        write_copy(SYNCTHING_COPY, vault_text({{"Bank", OTHER_BANK_TOKEN}}));
        EXPECT_EQ(merge_conflict_copies(vault()).entries_added, 0u);
        EXPECT_EQ(read_bytes(vault()), c.vault + entry_text(c.expected_title, OTHER_BANK_TOKEN));
        EXPECT_FALSE(fs::exists(copy_path(SYNCTHING_COPY)));
    }
}

TEST_F(ConflictMergeTest, AnEntryInTwoCopiesIsAppendedOnce) {
    const std::string mine = vault_text({{"Bank", BANK_TOKEN}});
    write_bytes(vault(), mine);
    const std::string theirs = vault_text({{"Bank", BANK_TOKEN}, {"Mail", MAIL_TOKEN}});
    write_copy(SYNCTHING_COPY, theirs);
    write_copy("secretfile.sync-conflict-20270103-123320-FMV2HI5.txt", theirs);
    write_copy("secretfile-LAPTOP.txt", theirs);

    const ConflictMerge merged = merge_conflict_copies(vault());

    EXPECT_TRUE(merged.faults.empty());
    EXPECT_EQ(merged.entries_added, 1u);
    EXPECT_EQ(read_bytes(vault()), mine + entry_text("Mail", MAIL_TOKEN));
    EXPECT_EQ(merged.removed.size(), 2u);
    EXPECT_EQ(merged.kept, std::vector<fs::path>{copy_path("secretfile-LAPTOP.txt")});

    // The copy kept is merged at every action, and adds nothing again.
    const ConflictMerge again = merge_conflict_copies(vault());
    EXPECT_EQ(again.entries_added, 0u);
    EXPECT_EQ(read_bytes(vault()), mine + entry_text("Mail", MAIL_TOKEN));
}

TEST_F(ConflictMergeTest, ASaveMergesBeforeItChecksTheTitle) {
    write_bytes(vault(), vault_text({{"Bank", BANK_TOKEN}}));
    write_copy(SYNCTHING_COPY, vault_text({{"Mail", MAIL_TOKEN}}));

    ConflictMerge merged;
    EXPECT_EQ(append_entry_if_new(
                  vault(), "Mail", [] { return std::string("never made"); }, &merged),
              SaveOutcome::title_taken);

    EXPECT_EQ(merged.entries_added, 1u);
    EXPECT_EQ(token_of("Mail"), MAIL_TOKEN);
    EXPECT_FALSE(fs::exists(copy_path(SYNCTHING_COPY)));
}

// A copy goes only while the file locked is the one at the vault's path: a file renamed over
// the vault during the merge may not hold what the copy holds.
TEST_F(ConflictMergeTest, ACopyIsKeptWhenTheVaultIsReplacedDuringTheMerge) {
    write_bytes(vault(), vault_text({{"Bank", BANK_TOKEN}, {"Mail", MAIL_TOKEN}}));
    write_copy(SYNCTHING_COPY, vault_text({{"Mail", MAIL_TOKEN}}));
    LockedVault locked(vault(), SAVE_LOCK_WAIT);
    const std::string replacement = vault_text({{"Bank", BANK_TOKEN}});
    write_bytes(folder() / "replacement.txt", replacement);
    std::error_code refused;
    fs::rename(folder() / "replacement.txt", vault(), refused);
    if (refused) {
        GTEST_SKIP() << "this system does not rename a file over one that is open";
    }

    const ConflictMerge merged = merge_conflict_copies(locked, vault());

    EXPECT_EQ(merged.faults.size(), 1u);
    EXPECT_TRUE(merged.removed.empty());
    EXPECT_TRUE(fs::exists(copy_path(SYNCTHING_COPY)));
    EXPECT_EQ(read_bytes(vault()), replacement);
}

TEST_F(ConflictMergeTest, ACopyWithoutAVaultBecomesTheVault) {
    const std::string theirs = vault_text({{"Bank", BANK_TOKEN}, {"Mail", MAIL_TOKEN}});
    write_copy(SYNCTHING_COPY, theirs);

    const ConflictMerge merged = merge_conflict_copies(vault());

    EXPECT_TRUE(merged.faults.empty());
    EXPECT_EQ(read_bytes(vault()), theirs);
    EXPECT_FALSE(fs::exists(copy_path(SYNCTHING_COPY)));
}

}  // namespace
}  // namespace sorvane::testing
