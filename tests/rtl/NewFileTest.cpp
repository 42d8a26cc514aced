// New files written without a name until whole: never a partial file, never a replaced one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rtl/NewFile.h"

namespace fs = std::filesystem;

namespace {

// Runs TNewFile against real folders below the system's temporary folder. Each test starts from a
// folder that FreshDir has emptied, creates the file there, writes through its path or descriptor,
// and compares the names and contents on disk with what is expected. Publish picks a free name and
// Replace takes over an existing one; a file that gets neither must leave no entry behind. Folders
// stay after a run, so the emptying at the start is what keeps an earlier run from changing the
// result.
fs::path FreshDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / "zn-rtl" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Hidden entries are listed too, so a leftover temporary would show up in every comparison.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `text` the way a writer that opens by name does.
void WriteByName(const TNewFile& file, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the caller publishes it.
    std::ofstream(file.Path(), std::ios::binary) << text;
}

} // namespace

TEST(NewFile, HasNoNameUntilPublishedAndNeverReplacesAFile) {
    const fs::path dir = FreshDir("publish");
    { std::ofstream(dir / "a.txt") << "the user's own"; }
    TNewFile file;
    std::string error;
    ASSERT_TRUE(file.Create(dir.string(), ".txt", error)) << error;
    WriteByName(file, "new");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a.txt"}));
    // "a.txt" is taken, so the number goes between the base name and the extension, and the path
    // really used is returned.
    EXPECT_EQ(file.Publish("a", ".txt", error), (dir / "a (2).txt").string()) << error;
    EXPECT_EQ(Contents(dir / "a.txt"), "the user's own");
    EXPECT_EQ(Contents(dir / "a (2).txt"), "new");
    EXPECT_EQ(fs::status(dir / "a (2).txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    TNewFile replacing;
    ASSERT_TRUE(replacing.Create(dir.string(), ".txt", error)) << error;
    WriteByName(replacing, "replaced");
    ASSERT_TRUE(replacing.Replace((dir / "a.txt").string(), error)) << error;
    EXPECT_EQ(Contents(dir / "a.txt"), "replaced");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a.txt", "a (2).txt"}));
}

TEST(NewFile, ADroppedOrKilledWriterLeavesNothing) {
    const fs::path dir = FreshDir("killed");
    {
        TNewFile dropped;
        std::string error;
        ASSERT_TRUE(dropped.Create(dir.string(), ".xlsx", error)) << error;
        WriteByName(dropped, std::string(1 << 20, 'x'));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TNewFile file;
        std::string error;
        // The child leaves with _exit so that it never returns into the test runner it was forked
        // from.
        if (!file.Create(dir.string(), ".xlsx", error)) _exit(1);
        const std::string block(1 << 16, 'x');
        for (int i = 0; i < 16; ++i)
            if (write(file.Fd(), block.data(), block.size()) != static_cast<ssize_t>(block.size())) _exit(1);
        // SIGKILL cannot be caught, so no destructor runs in the child.
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(Names(dir).empty());
}

TEST(NewFile, StaleHiddenTemporariesGoAndLiveOnesStay) {
    const fs::path dir = FreshDir("stale");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours{1};
    // Only the first name has the prefix, is an hour old and is unlocked; each other name lacks
    // one of these.
    for (const char* name : {".writing-0123456789abcdef.xlsx", ".writing-locked.pdf", ".writing-fresh.pdf",
                             "report.xlsx", ".other"}) {
        std::ofstream(dir / name) << "partial";
        if (std::string(name) != ".writing-fresh.pdf") fs::last_write_time(dir / name, old);
    }
    // A writer that still holds its file.
    const int held = open((dir / ".writing-locked.pdf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock belongs to this open descriptor, so it must stay open until the names are compared.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    TNewFile file;
    std::string error;
    ASSERT_TRUE(file.Create(dir.string(), ".xlsx", error)) << error;
    EXPECT_EQ(Names(dir),
              (std::set<std::string>{".writing-locked.pdf", ".writing-fresh.pdf", "report.xlsx", ".other"}));
    close(held);
}

TEST(NewFile, AFolderThatTakesNoFileSaysWhichAndWhy) {
    const fs::path dir = FreshDir("missing") / "not-there";
    TNewFile file;
    std::string error;
    EXPECT_FALSE(file.Create(dir.string(), ".xlsx", error));
    EXPECT_EQ(error,
              dir.string() + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
    EXPECT_FALSE(file.IsOpen());
}
