// Several instances of Sorvane saving to one vault at once, as real processes (vault_saver)
// on a real file: no entry is lost or damaged, no title is saved twice, and a save that fails
// takes back only its own bytes, never an entry another instance saved meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/old_entries.h"
#include "tests/support/opened.h"
#include "tests/support/saved_entry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vault_entries.h"
#include "vault/locked_vault.h"
#include "vault/sealing.h"
#include "vault/vault_file.h"

extern char** environ;

namespace sorvane::testing {
namespace {

namespace fs = std::filesystem;

// One vault_saver process, with pipes to its standard input and output.
class Saver {
  public:
    explicit Saver(std::vector<std::string> arguments) {
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        arguments.insert(arguments.begin(), SORVANE_VAULT_SAVER);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int error =
            ::posix_spawn(&pid_, SORVANE_VAULT_SAVER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        input_ = to_child[1];
        output_ = from_child[0];
        if (error != 0) {
            throw std::runtime_error("cannot start vault_saver");
        }
    }
    ~Saver() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            (void)exit_code();
        }
        ::close(input_);
        ::close(output_);
    }
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;

    // The next line it prints, without its line end; empty at the end of its output.
    std::string read_line() {
        std::string line;
        char c;
        while (::read(output_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    std::vector<std::string> read_all_lines() {
        std::vector<std::string> lines;
        for (std::string line = read_line(); !line.empty(); line = read_line()) {
            lines.push_back(line);
        }
        return lines;
    }
    void write_line(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // True once it has ended, after waiting for at most `milliseconds` for its output to end.
    bool ends_within(int milliseconds) {
        pollfd watch{output_, POLLIN, 0};
        return ::poll(&watch, 1, milliseconds) == 1 && (watch.revents & POLLHUP) != 0;
    }
    // True when it prints nothing for `milliseconds`.
    bool silent_for(int milliseconds) {
        pollfd watch{output_, POLLIN, 0};
        return ::poll(&watch, 1, milliseconds) == 0;
    }
    int exit_code() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// "saved TITLE TOKEN" lines by title.
std::map<std::string, std::string> saved_tokens(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> tokens;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string what, title, token;
        words >> what >> title >> token;
        if (what == "saved") {
            tokens[title] = token;
        }
    }
    return tokens;
}

class ConcurrentSavesTest : public ::testing::Test {
  protected:
    // Every entry, in file order, is one of `saved`, and opens to its note.
    void expect_entries_open(const std::map<std::string, std::string>& saved) {
        const auto entries = read_entries(vault);
        ASSERT_TRUE(entries);
        const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
        std::map<std::string, int> seen;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const std::string title(entry_title((*entries)[i]));
            ++seen[title];
            const auto token = find_token(*entries, title);
            ASSERT_TRUE(token) << title;
            EXPECT_EQ(saved.count(title), 1u) << title;
            EXPECT_EQ(opened(fernet, *token), "note of " + title);
        }
        EXPECT_EQ(seen.size(), saved.size());
        for (const auto& [title, count] : seen) {
            EXPECT_EQ(count, 1) << title << " is saved " << count << " times";
        }
    }

    TempDir dir;
    const fs::path vault = dir / "secretfile.txt";
};

TEST_F(ConcurrentSavesTest, TwoInstancesSavingDistinctTitlesKeepEveryEntry) {
    constexpr int count = 200;
    Saver first({"save", vault.string(), "first-", std::to_string(count)});
    Saver second({"save", vault.string(), "second-", std::to_string(count)});
    auto saved = saved_tokens(first.read_all_lines());
    saved.merge(saved_tokens(second.read_all_lines()));
    EXPECT_EQ(first.exit_code(), 0);
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_EQ(saved.size(), 2u * count);
    expect_entries_open(saved);
}

// On a network share the save lock is a POSIX lock of the whole file, which the process loses
// as soon as it closes any descriptor of the file: "save-nfs" locks that way. A save that read
// the titles through a second descriptor would let go of its lock in the middle of the save.
class SameTitlesTest : public ConcurrentSavesTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(SameTitlesTest, TwoInstancesSavingTheSameTitlesSaveEachOnce) {
    constexpr int count = 200;
    Saver first({GetParam(), vault.string(), "title-", std::to_string(count)});
    Saver second({GetParam(), vault.string(), "title-", std::to_string(count)});
    const auto first_lines = first.read_all_lines();
    const auto second_lines = second.read_all_lines();
    EXPECT_EQ(first.exit_code(), 0);
    EXPECT_EQ(second.exit_code(), 0);
    // Each title is saved by one of them and reported taken by the other.
    EXPECT_EQ(first_lines.size() + second_lines.size(), 2u * count);
    auto saved = saved_tokens(first_lines);
    const auto saved_by_second = saved_tokens(second_lines);
    for (const auto& [title, token] : saved_by_second) {
        EXPECT_EQ(saved.count(title), 0u) << title << " saved by both";
    }
    saved.insert(saved_by_second.begin(), saved_by_second.end());
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(count));
    expect_entries_open(saved);
}

std::string lock_name(const ::testing::TestParamInfo<const char*>& lock) {
    return std::string(lock.param) == "save" ? "local" : "nfs";
}
INSTANTIATE_TEST_SUITE_P(Locks, SameTitlesTest, ::testing::Values("save", "save-nfs"), lock_name);

// On a network share an older instance's lock is such a POSIX lock of the whole file too. It
// covers the bytes of the save lock, so a save waits for it, and saves once it is let go.
TEST_F(ConcurrentSavesTest, ASaveWaitsForALockOfTheWholeFile) {
    append_entry(vault, "Bank", "token");
    const int holder = ::open(vault.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_SETLK, &whole_file), 0);
    Saver saver({"save", vault.string(), "Mail", "1"});
    // Given a second, it would be done by now if nothing held it back.
    EXPECT_TRUE(saver.silent_for(1000)) << "the save did not wait for the lock";
    ::close(holder);
    const auto saved = saved_tokens(saver.read_all_lines());
    EXPECT_EQ(saver.exit_code(), 0);
    EXPECT_EQ(saved.count("Mail0"), 1u);
}

TEST_F(ConcurrentSavesTest, AFailedSaveKeepsTheEntryAnotherInstanceSavedMeanwhile) {
    const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
    const std::string first_token = fernet.encrypt("note of Bank");
    append_entry(vault, "Bank", first_token);
    const std::string before = read_bytes(vault);

    // The failing save has written its entry and stops just before the flush to disk ...
    Saver failing({"fail-at-fsync", vault.string(), "Doomed"});
    ASSERT_EQ(failing.read_line(), "at fsync");
    // ... while another instance saves. Given a moment, it would be done by now if nothing
    // held it back.
    Saver other({"save", vault.string(), "Mail", "1"});
    (void)other.ends_within(1000);
    // The flush fails, and the failing save takes back what it wrote.
    failing.write_line("go");
    EXPECT_EQ(failing.exit_code(), 2);

    const auto saved = saved_tokens(other.read_all_lines());
    EXPECT_EQ(other.exit_code(), 0);
    ASSERT_EQ(saved.count("Mail0"), 1u);
    EXPECT_EQ(read_bytes(vault), before + saved_entry("Mail0", saved.at("Mail0")));
    expect_entries_open({{"Bank", first_token}, {"Mail0", saved.at("Mail0")}});
}

// An editor's safe-save or a sync tool renames a new file over the vault while a save holds
// the old one: the save goes again into the file now at the path, and reports success only
// once its entry is there.
TEST_F(ConcurrentSavesTest, AVaultReplacedDuringTheTitleCheckGetsTheEntry) {
    const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
    const std::string bank_token = fernet.encrypt("note of Bank");
    append_entry(vault, "Bank", bank_token);
    Saver saver({"pause-in-title-check", vault.string(), "Mail"});
    ASSERT_EQ(saver.read_line(), "checking titles");

    const std::string synced_token = fernet.encrypt("note of Synced");
    const std::string replacement = read_bytes(vault) + saved_entry("Synced", synced_token);
    write_bytes(dir / "secretfile.txt.tmp", replacement);
    fs::rename(dir / "secretfile.txt.tmp", vault);
    saver.write_line("go");

    const auto saved = saved_tokens(saver.read_all_lines());
    EXPECT_EQ(saver.exit_code(), 0);
    ASSERT_EQ(saved.count("Mail"), 1u);
    EXPECT_EQ(read_bytes(vault), replacement + saved_entry("Mail", saved.at("Mail")));
    expect_entries_open(
        {{"Bank", bank_token}, {"Synced", synced_token}, {"Mail", saved.at("Mail")}});
}

// A file renamed over the vault right after the append may already hold the save's entry: a
// copy of the file written to. The save then counts it as saved, and writes it no second time.
TEST_F(ConcurrentSavesTest, ACopyRenamedOverTheVaultAfterTheAppendCountsAsSaved) {
    const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
    const std::string bank_token = fernet.encrypt("note of Bank");
    append_entry(vault, "Bank", bank_token);
    Saver saver({"pause-after-append", vault.string(), "Mail"});
    ASSERT_EQ(saver.read_line(), "appended");

    fs::copy_file(vault, dir / "secretfile.txt.copy");
    fs::rename(dir / "secretfile.txt.copy", vault);
    const std::string copied = read_bytes(vault);
    saver.write_line("go");

    const auto saved = saved_tokens(saver.read_all_lines());
    EXPECT_EQ(saver.exit_code(), 0);
    ASSERT_EQ(saved.count("Mail"), 1u) << "the save did not say it saved";
    EXPECT_EQ(read_bytes(vault), copied);
    expect_entries_open({{"Bank", bank_token}, {"Mail", saved.at("Mail")}});
}

// The vault moved away after the append, another file put in its place, and the first moved
// back while the save tries again on the second: the save ends in the file it first wrote to,
// which holds its entry once.
TEST_F(ConcurrentSavesTest, AVaultSwappedAwayAndBackDuringTheRetryHoldsTheEntryOnce) {
    const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
    const std::string bank_token = fernet.encrypt("note of Bank");
    append_entry(vault, "Bank", bank_token);
    const std::string before = read_bytes(vault);
    Saver saver({"pause-after-append-and-retry", vault.string(), "Mail"});
    ASSERT_EQ(saver.read_line(), "appended");

    fs::rename(vault, dir / "secretfile.txt.away");
    write_bytes(vault, before);
    saver.write_line("go");
    ASSERT_EQ(saver.read_line(), "checking titles");
    fs::rename(dir / "secretfile.txt.away", vault);
    saver.write_line("go");

    const auto saved = saved_tokens(saver.read_all_lines());
    EXPECT_EQ(saver.exit_code(), 0);
    ASSERT_EQ(saved.count("Mail"), 1u) << "the save did not say it saved";
    EXPECT_EQ(read_bytes(vault), before + saved_entry("Mail", saved.at("Mail")));
    expect_entries_open({{"Bank", bank_token}, {"Mail", saved.at("Mail")}});
}

// A torn last character is cut only where no other writer can be in the middle of its entry:
// under a lock actually had, with nothing added since. Otherwise the save stops, writing
// nothing, and the other writer's bytes stay as they are.
TEST_F(ConcurrentSavesTest, ATornTailIsLeftAloneWithoutALock) {
    const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
    append_entry(vault, "Bank", fernet.encrypt("note of Bank"));
    const std::string torn = read_bytes(vault) + "\n---ENTRY---\nCaf\xC3";
    write_bytes(vault, torn);
    Saver saver({"no-locks", vault.string(), "Mail"});
    EXPECT_EQ(saver.read_all_lines(), std::vector<std::string>{"refused Mail"});
    EXPECT_EQ(saver.exit_code(), 2);
    EXPECT_EQ(read_bytes(vault), torn);
}

TEST_F(ConcurrentSavesTest, ATornTailWrittenSinceTheLockWasHadIsLeftToItsWriter) {
    const Fernet fernet(generate_key(SORVANE_TEST_MASTER_KEY).view());
    append_entry(vault, "Bank", fernet.encrypt("note of Bank"));
    Saver saver({"pause-in-title-check", vault.string(), "Mail"});
    ASSERT_EQ(saver.read_line(), "checking titles");
    // A program that takes no lock is half-way through appending an entry.
    const std::string other_head = "\n---ENTRY---\nCaf\xC3";
    const std::string other_rest = "\xA9\n" + fernet.encrypt("note of Caf\xC3\xA9") + "\n";
    {
        std::ofstream out(vault, std::ios::binary | std::ios::app);
        out << other_head;
    }
    const std::string during = read_bytes(vault);
    saver.write_line("go");
    EXPECT_EQ(saver.read_all_lines(), std::vector<std::string>{"refused Mail"});
    EXPECT_EQ(saver.exit_code(), 2);
    EXPECT_EQ(read_bytes(vault), during);
    {
        std::ofstream out(vault, std::ios::binary | std::ios::app);
        out << other_rest;
    }
    EXPECT_EQ(title_list(vault), (std::vector<std::string>{"Bank", "Caf\xC3\xA9"}));
}

// A first save that fails removes the file it made while it still holds the lock, so that no
// vault seems to exist where nothing was saved; another instance waiting for the lock then
// saves into a file of its own.
// A writer that takes no lock appends each of its entries in one long write, during which
// the file's size grows page by page and can end inside a character for a moment. A save must
// not take that for a tail torn by a crash: cutting it off would cut into the writer's entry.
TEST_F(ConcurrentSavesTest, AWriterWithoutTheLockLosesNothingToTheTornTailCut) {
    constexpr int writer_entries = 300;
    std::string body;
    while (body.size() < 600'000) {
        body += "\xE2\x82\xAC";  // three bytes, so that most page ends fall inside one
    }
    std::atomic<bool> writer_done{false};
    std::thread writer([&] {
        const int fd = ::open(vault.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        for (int i = 0; fd >= 0 && i < writer_entries; ++i) {
            const std::string entry = saved_entry("Unlocked" + std::to_string(i), body);
            for (std::size_t done = 0; done < entry.size();) {
                const ssize_t wrote = ::write(fd, entry.data() + done, entry.size() - done);
                if (wrote <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(wrote);
            }
        }
        ::close(fd);
        writer_done = true;
    });
    int saves = 0;
    int refused = 0;
    while (!writer_done) {
        try {
            LockedVault locked(vault, SAVE_LOCK_WAIT);
            (void)locked.append_whole(saved_entry("Locked" + std::to_string(saves), "token"));
        } catch (const VaultError&) {
            ++refused;
        }
        ++saves;
    }
    writer.join();

    const std::string bytes = read_bytes(vault);
    int damaged = 0;
    for (int i = 0; i < writer_entries; ++i) {
        damaged +=
            bytes.find(saved_entry("Unlocked" + std::to_string(i), body)) == std::string::npos;
    }
    EXPECT_EQ(damaged, 0) << "of " << writer_entries << " entries of the writer, with " << saves
                          << " saves beside it (" << refused << " refused)";
}

// A failed first save removes the file it made, and nothing else: a file renamed to the
// vault's name right before the removal stays as it is, and nothing is left beside it.
TEST_F(ConcurrentSavesTest, AFailedFirstSaveNeverRemovesAFileRenamedIntoItsPlace) {
    const std::string synced = saved_entry("Synced", "token of Synced");
    write_bytes(dir / "secretfile.txt.incoming", synced);
    Saver saver({"fail-fsync-and-swap", vault.string(), "Doomed"});
    EXPECT_EQ(saver.read_line(), "refused Doomed");
    EXPECT_EQ(saver.exit_code(), 2);
    ASSERT_TRUE(fs::exists(vault)) << "the file renamed into place was removed";
    EXPECT_EQ(read_bytes(vault), synced);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Through a symbolic link to a file not yet there, the file a failed first save made is where
// the link leads: that is the one it removes, and the link stays.
TEST_F(ConcurrentSavesTest, AFailedFirstSaveThroughALinkRemovesTheFileItMadeWhereTheLinkLeads) {
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real" / "secretfile.txt", vault);
    Saver saver({"fail-fsync", vault.string(), "Doomed"});
    EXPECT_EQ(saver.read_line(), "refused Doomed");
    EXPECT_EQ(saver.exit_code(), 2);
    EXPECT_TRUE(fs::is_symlink(vault));
    EXPECT_TRUE(fs::is_empty(dir / "real")) << "the failed save left its file behind";

    // The next save makes the file where the link leads again.
    Saver next({"save", vault.string(), "Bank", "1"});
    EXPECT_EQ(next.exit_code(), 0);
    EXPECT_EQ(title_list(dir / "real" / "secretfile.txt"), std::vector<std::string>{"Bank0"});
}

TEST_F(ConcurrentSavesTest, AFailedFirstSaveRemovesItsFileAndAWaitingSaveMakesItsOwn) {
    Saver failing({"fail-at-fsync", vault.string(), "Doomed"});
    ASSERT_EQ(failing.read_line(), "at fsync");
    Saver other({"save", vault.string(), "Mail", "1"});
    (void)other.ends_within(500);
    failing.write_line("go");
    EXPECT_EQ(failing.read_all_lines(), std::vector<std::string>{"refused Doomed"});
    EXPECT_EQ(failing.exit_code(), 2);

    const auto saved = saved_tokens(other.read_all_lines());
    EXPECT_EQ(other.exit_code(), 0);
    ASSERT_EQ(saved.count("Mail0"), 1u);
    EXPECT_EQ(read_bytes(vault), saved_entry("Mail0", saved.at("Mail0")));
}

// ... but not when something else has written to it meanwhile: then only its own bytes would
// go, and they cannot be told apart, so all stays.
TEST_F(ConcurrentSavesTest, AFailedFirstSaveKeepsItsFileWhenAnotherWriterAddedToIt) {
    Saver failing({"fail-at-fsync", vault.string(), "Doomed"});
    ASSERT_EQ(failing.read_line(), "at fsync");
    const std::string other = saved_entry("Other", "token");
    {
        std::ofstream out(vault, std::ios::binary | std::ios::app);
        out << other;
    }
    failing.write_line("go");
    EXPECT_EQ(failing.exit_code(), 2);
    const std::string after = read_bytes(vault);
    ASSERT_GT(after.size(), other.size());
    EXPECT_EQ(after.substr(after.size() - other.size()), other);
}

// Writes the vault's pages to the disk, so that the first save's own flush does not pay for a
// whole vault just written.
void flush_to_disk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// The time one save of `vault` takes, near enough: it is almost all the title check.
std::chrono::duration<double> time_of_one_save(const fs::path& vault) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(title_exists(vault, "New"));
    }
    return (std::chrono::steady_clock::now() - started) / 3;
}

// Saves that wait for the lock are served in turn as it is let go, so a save in a crowd of
// twelve instances waits for the other eleven at most, however large the vault: all 240 saves
// get through within the 5 s wait as long as eleven saves fit in it. Saves served in no fixed
// order do not: on a vault that takes 100 ms a save, some waited for 50 saves of others and
// more (while the machine had idle cores; on busy ones the instance that let go of the lock is
// seldom the first to ask again). The vault is sized so that one save takes about 100 ms,
// measured on a sample: a few hundred MB, at most 400 MB, far less in a sanitizer build or on
// a slow machine. Eleven saves then take 1.1 s, which leaves room for a machine that gets
// busier after the measure, and the test is about the order of the waiting, not the speed of
// a save.
TEST_F(ConcurrentSavesTest, TwelveInstancesSavingIntoALargeVaultAreNeverRefused) {
    constexpr int instances = 12;
    constexpr int saves = 20;
    constexpr double sample_size = 20'000'000;
    constexpr double largest_size = 400'000'000;
    constexpr std::chrono::duration<double> one_save = std::chrono::milliseconds(100);
    write_old_entries(vault, static_cast<std::size_t>(sample_size));
    const double size = sample_size * (one_save / time_of_one_save(vault));
    write_old_entries(vault, static_cast<std::size_t>(std::min(size, largest_size)));
    flush_to_disk(vault);
    RecordProperty("vault_bytes", std::to_string(fs::file_size(vault)));
    RecordProperty("save_ms", std::to_string(time_of_one_save(vault).count() * 1000));
    std::vector<std::unique_ptr<Saver>> savers;
    for (int i = 0; i < instances; ++i) {
        savers.push_back(std::make_unique<Saver>(std::vector<std::string>{
            "save", vault.string(), "i" + std::to_string(i) + "-", std::to_string(saves)}));
    }
    int refused = 0;
    std::map<std::string, std::string> saved;
    for (const auto& saver : savers) {
        const auto lines = saver->read_all_lines();
        refused += static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
            return line.starts_with("refused ");
        }));
        saved.merge(saved_tokens(lines));
        (void)saver->exit_code();
    }
    EXPECT_EQ(refused, 0) << "of " << instances * saves << " saves";
    EXPECT_EQ(saved.size(), static_cast<std::size_t>(instances * saves));
    const auto titles = title_list(vault);
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(),
                            [](const std::string& title) { return title.starts_with("i"); }),
              instances * saves);
}

TEST_F(ConcurrentSavesTest, TheFirstSaveFlushesTheNewFileAndItsFolder) {
    Saver saver({"show-fsyncs", vault.string(), "Bank"});
    const auto lines = saver.read_all_lines();
    EXPECT_EQ(saver.exit_code(), 0);
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(vault.c_str(), &file), 0);
    const auto id = [](const struct stat& status) {
        return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    };
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("fsync folder " + id(folder))) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("fsync file " + id(file))) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace sorvane::testing
