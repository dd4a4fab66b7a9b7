// What only POSIX systems have: file modes, a limit on file size that makes a write fail
// part-way, and FIFOs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vault_entries.h"
#include "vault/vault_file.h"

namespace sorvane::testing {
namespace {

class VaultFilePosixTest : public TempFolder {
  protected:
    mode_t mode_of(const std::filesystem::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0);
        return status.st_mode & 07777;
    }
};

// Clears the umask for one test, so a mode on disk is the one the code asked for.
class NoUmask {
  public:
    NoUmask() : old_(::umask(0)) {}
    ~NoUmask() { ::umask(old_); }
    NoUmask(const NoUmask&) = delete;
    NoUmask& operator=(const NoUmask&) = delete;

  private:
    mode_t old_;
};

TEST_F(VaultFilePosixTest, CreatesTheFileForItsOwnerOnly) {
    const NoUmask no_umask;
    append_entry(vault(), "Bank", "tok");
    EXPECT_EQ(mode_of(vault()), 0600u);
}

TEST_F(VaultFilePosixTest, LeavesTheModeOfAnExistingFileAlone) {
    const NoUmask no_umask;
    for (const mode_t mode : {mode_t{0644}, mode_t{0666}, mode_t{0640}}) {
        SCOPED_TRACE(mode);
        write_bytes(vault(), "\n---ENTRY---\nBank\ntok\n");
        ASSERT_EQ(::chmod(vault().c_str(), mode), 0);
        append_entry(vault(), "Mail", "tok");
        EXPECT_EQ(mode_of(vault()), mode);
    }
}

TEST_F(VaultFilePosixTest, AFailedAppendLeavesTheFileAsItWas) {
    const std::string old = "\n---ENTRY---\nBank\ntok1\n\n---ENTRY---\nMail\ntok2";
    const std::string title = "Notes";
    const std::string token(120, 'A');
    const std::size_t entry_size = title.size() + token.size() + 15;
    // From no room at all up to room for all of the entry but its last byte.
    for (const std::size_t room :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{40}, entry_size - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(entry_size) +
                     " bytes");
        write_bytes(vault(), old);
        {
            const sorvane::testing::FileSizeLimit limit(old.size() + room);
            ASSERT_TRUE(limit.active());
            EXPECT_THROW(append_entry(vault(), title, token), VaultError);
        }
        EXPECT_EQ(read_bytes(vault()), old);
    }
    // With the limit gone, the same append goes through.
    append_entry(vault(), title, token);
    EXPECT_EQ(read_bytes(vault()).size(), old.size() + entry_size);
}

// A first save that fails takes back the file it made: else Decrypt would say "Entry not
// found" where nothing was ever saved. A file that was there before stays, even when empty.
TEST_F(VaultFilePosixTest, AFailedFirstSaveRemovesTheFileItMade) {
    for (const bool was_there : {false, true}) {
        SCOPED_TRACE(was_there ? "an empty file was there" : "no file was there");
        std::filesystem::remove(vault());
        if (was_there) {
            write_bytes(vault(), "");
        }
        {
            const sorvane::testing::FileSizeLimit limit(10);
            ASSERT_TRUE(limit.active());
            EXPECT_THROW(append_entry(vault(), "Bank", "tok"), VaultError);
        }
        EXPECT_EQ(std::filesystem::exists(vault()), was_there);
        EXPECT_EQ(read_bytes_if_present(vault()),
                  was_there ? std::optional<std::string>("") : std::nullopt);
        append_entry(vault(), "Bank", "tok");
        EXPECT_EQ(title_list(vault()), std::vector<std::string>{"Bank"});
    }
}

TEST_F(VaultFilePosixTest, AFifoAtThePathIsAnErrorWithoutBlocking) {
    ASSERT_EQ(::mkfifo(vault().c_str(), 0600), 0);
    // Counts the reads and appends that were refused with VaultError.
    auto refused = std::async(std::launch::async, [this] {
        int count = 0;
        try {
            (void)read_entries(vault());
        } catch (const VaultError&) {
            ++count;
        }
        try {
            (void)title_exists(vault(), "Bank");
        } catch (const VaultError&) {
            ++count;
        }
        try {
            append_entry(vault(), "Bank", "token");
        } catch (const VaultError&) {
            ++count;
        }
        return count;
    });
    if (refused.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "reading the vault blocked on a FIFO";
        // Open the other ends until the blocked calls return, so that the test can end.
        do {
            for (const int mode : {O_WRONLY, O_RDONLY}) {
                const int fd = ::open(vault().c_str(), mode | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        } while (refused.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    }
    EXPECT_EQ(refused.get(), 3);
}

// What is at the path may change between any two steps of a read: a FIFO swapped in for the
// file at any moment must still be refused at once, never opened and waited on.
TEST_F(VaultFilePosixTest, AFifoSwappedInForTheFileNeverBlocksAReading) {
    const std::string bytes = "\n---ENTRY---\nBank\ntok\n";
    std::atomic<bool> reading = true;
    // Every FIFO keeps a second name, so that a reading blocked on one can be let go.
    const std::filesystem::path fifos = folder() / "fifos";
    std::filesystem::create_directory(fifos);
    std::thread swapper([&] {
        const std::filesystem::path fifo = folder() / "fifo";
        const std::filesystem::path file = folder() / "file";
        for (int i = 0; reading; ++i) {
            write_bytes(file, bytes);
            std::filesystem::rename(file, vault());
            const std::filesystem::path kept = fifos / std::to_string(i);
            ::mkfifo(kept.c_str(), 0600);
            std::filesystem::create_hard_link(kept, fifo);
            std::filesystem::rename(fifo, vault());
        }
    });
    std::atomic<int> reads_done = 0;
    auto reads = std::async(std::launch::async, [&] {
        int refused = 0;
        for (int i = 0; i < 20000; ++i) {
            try {
                (void)read_entries(vault());
            } catch (const VaultError&) {
                ++refused;
            }
            ++reads_done;
        }
        return refused;
    });
    // A reading that blocks stops the count; a slow machine (valgrind on busy cores took more
    // than 30 s for all of them) only slows it. So each wait is for the next 10 s of readings.
    bool blocked = false;
    for (int seen = -1; reads.wait_for(std::chrono::seconds(10)) != std::future_status::ready;) {
        const int done = reads_done;
        if (done == seen) {
            blocked = true;
            break;
        }
        seen = done;
    }
    reading = false;
    swapper.join();
    if (blocked) {
        ADD_FAILURE() << "a reading blocked on a FIFO";
        while (reads.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            for (const auto& kept : std::filesystem::directory_iterator(fifos)) {
                const int fd = ::open(kept.path().c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    EXPECT_GT(reads.get(), 0);
}

}  // namespace
}  // namespace sorvane::testing
