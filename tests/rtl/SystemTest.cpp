// Shared memory blocks (contents, abandoned and foreign blocks, sizes, names, errors), library
// lookups, and the library start error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <thread>

#include "rtl/DynLib.h"
#include "rtl/Exceptions.h"
#include "rtl/SharedMemory.h"

namespace {

// A block name of this test process, so that parallel runs never meet.
std::string BlockName(const char* what) {
    // The process id keeps processes apart; the last part keeps apart the tests inside one
    // process, which would otherwise open each other's blocks.
    return std::string("GlobalMemoryVariantOf-") + std::to_string(::getpid()) + "-" + what;
}

TEST(SharedBlock, CreateThenOpenKeepsContents) {
    const std::string name = BlockName("keep");
    TSharedBlock host;
    host.OpenOrCreate(name, 352);
    ASSERT_TRUE(host.IsMapped());
    EXPECT_TRUE(host.Created());
    EXPECT_EQ(host.Size(), 352u);
    auto* bytes = static_cast<unsigned char*>(host.Data());
    EXPECT_EQ(bytes[300], 0); // a new block starts zeroed
    const uint32_t colour = 0x00FFEEDD;
    // Copied with memcpy, so that neither alignment nor type aliasing matters. The four bytes end
    // at 260, well inside the 352.
    std::memcpy(bytes + 256, &colour, sizeof colour);

    TSharedBlock module;
    // The host still holds the block, so the same name finds it and the contents written above
    // must show through this second mapping.
    module.OpenOrCreate(name, 352);
    EXPECT_FALSE(module.Created());
    uint32_t read = 0;
    std::memcpy(&read, static_cast<unsigned char*>(module.Data()) + 256, sizeof read);
    EXPECT_EQ(read, colour);

    // Opening again through the same object leaves exactly one mapping.
    module.OpenOrCreate(name, 352);
    EXPECT_TRUE(module.IsMapped());

    struct stat st {};
    // Opened past the class, through the same name mapping, to read the permission bits the system
    // really holds. They must let nobody but the owner in.
    int fd = ::shm_open(TSharedBlock::PosixName(name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    module.Close();
    module.Close(); // idempotent
    module.Unmap();
    EXPECT_FALSE(module.IsOpen());
    host.Close();
    EXPECT_FALSE(TSharedBlock::Unlink(name)); // the creator removed the name
}

// A killed host's block goes at the next start; a block a living process holds stays, even one
// named after a process number that is gone (a number a new host has taken again, say).
TEST(SharedBlock, AbandonedBlocksAreRemovedAndHeldOnesStay) {
    const std::string prefix = BlockName("abandon-");
    const std::string killed = prefix + "killed", held = prefix + "held";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSharedBlock block;
        block.OpenOrCreate(killed, 352);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    TSharedBlock living;
    living.OpenOrCreate(held, 352);
    TSharedBlock reader; // the plug-in's view of the same block
    reader.OpenOrCreate(held, 352);

    EXPECT_EQ(TSharedBlock::RemoveAbandoned(prefix), 1);
    EXPECT_FALSE(TSharedBlock::Unlink(killed));
    int fd = ::shm_open(TSharedBlock::PosixName(held).c_str(), O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    ::close(fd);
    reader.Close();
    EXPECT_EQ(TSharedBlock::RemoveAbandoned(prefix), 0);
    living.Close();
    EXPECT_FALSE(TSharedBlock::Unlink(held)); // its creator removed it
}

TEST(SharedBlock, TooSmallExistingBlockIsRefused) {
    const std::string name = BlockName("small");
    TSharedBlock host;
    host.OpenOrCreate(name, 100);
    TSharedBlock module;
    try {
        // A caller asking for 352 bytes would count on memory that the existing block does not
        // hold.
        module.OpenOrCreate(name, 352);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EINVAL);
        EXPECT_NE(e.Message().find("holds 100 bytes, 352 needed"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(module.IsOpen());
    // A bigger block is fine, and is mapped whole.
    TSharedBlock reader;
    reader.OpenOrCreate(name, 50);
    // Size reports what the block has, not the 50 bytes asked for.
    EXPECT_EQ(reader.Size(), 100u);
}

// A block of the predictable name planted beforehand by someone else is never trusted.
TEST(SharedBlock, ABlockOthersCouldHaveWrittenIsRefused) {
    struct TCase {
        // Also goes into the block name, so each case works on a block of its own.
        const char* what;
        mode_t mode;
        bool otherOwner;
        const char* message;
    };
    const TCase cases[] = {
        {"world-writable", 0666, false, "may be written by other users (mode 0666)"},
        {"group-writable", 0620, false, "may be written by other users (mode 0620)"},
        {"foreign", 0600, true, "belongs to another user"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && ::geteuid() != 0) continue; // only root can hand a block to another user
        const std::string name = BlockName(c.what);
        const std::string posix = TSharedBlock::PosixName(name);
        // Made by hand because OpenOrCreate gives its own blocks mode 0600. O_EXCL makes the test
        // stop if the name is already taken.
        int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // The size is exactly what is asked for below, so the refusal can come only from the owner
        // or the mode.
        ASSERT_EQ(::ftruncate(fd, 352), 0);
        // The mode given to shm_open passes through the umask, where 022 would turn 0666 into
        // 0644; fchmod sets it exactly.
        ASSERT_EQ(::fchmod(fd, c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
        }
        ::close(fd);
        TSharedBlock block;
        try {
            block.OpenOrCreate(name, 352);
            ADD_FAILURE() << "opened";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), EACCES);
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(block.IsOpen());
        EXPECT_TRUE(TSharedBlock::Unlink(name)); // refused, not removed: it is not ours to remove
    }
}

TEST(SharedBlock, NamesAreMappedSafely) {
    EXPECT_EQ(TSharedBlock::PosixName("GlobalMemoryVariantOf-123"), "/GlobalMemoryVariantOf-123");
    // A shared memory name should have one slash, at the front, so further slashes are written as
    // %2F and blanks as %20.
    EXPECT_EQ(TSharedBlock::PosixName("a/../b c"), "/a%2F..%2Fb%20c");
    // Encoding the first dot is enough to keep the name from being the parent directory entry.
    // Dots further inside a name, as in the line above, stay as they are.
    EXPECT_EQ(TSharedBlock::PosixName(".."), "/%2E.");
    const std::string odd = BlockName("with/slash and blank");
    TSharedBlock block;
    block.OpenOrCreate(odd, 16);
    EXPECT_TRUE(block.IsMapped());
}

TEST(SharedBlock, FailuresRaiseOSErrors) {
    TSharedBlock block;
    EXPECT_THROW(block.OpenOrCreate("", 16), EOSError);
    EXPECT_THROW(block.OpenOrCreate(BlockName("zero"), 0), EOSError);
    try {
        // Linux limits such a name to 255 characters, so 300 reach ENAMETOOLONG.
        block.OpenOrCreate(std::string(300, 'x'), 16);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENAMETOOLONG);
        // rfind with position 0 can match only at the start, so this tests for a prefix; what
        // follows the code is left open.
        EXPECT_EQ(e.Message().rfind("System Error.  Code: " + std::to_string(ENAMETOOLONG) + ".", 0), 0u);
    }
    // The same object went through three failures and must still count as closed.
    EXPECT_FALSE(block.IsOpen());
}

TEST(LibraryLookup, FindsFunctionsAndAnswersNullForWhatIsMissing) {
    const std::string dir = ZN_RTL_TESTLIB_DIR;
    const std::string file = ZN_RTL_TESTLIB_FILE;
    using Answer = int (*)();
    auto answer = GetLibraryFunction<Answer>(dir + "/" + file, "ZnTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Here and below, a missing function, a missing library and an empty name all answer null
    // instead of raising.
    EXPECT_EQ(GetProcAddressFromLibrary(dir + "/" + file, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetProcAddressFromLibrary("libzn_no_such_library.so", "ZnTestAnswer"), nullptr);
    EXPECT_EQ(GetProcAddressFromLibrary(dir + "/missing.so", "ZnTestAnswer"), nullptr);
    EXPECT_EQ(GetProcAddressFromLibrary("", "x"), nullptr);
    EXPECT_EQ(GetProcAddressFromLibrary(dir + "/" + file, ""), nullptr);
    // The normal search path still serves libraries outside the host folder.
    EXPECT_NE(GetProcAddressFromLibrary("libc.so.6", "strlen"), nullptr);
    EXPECT_EQ(GetProcAddressFromLibrary("libc.so.6", "zn_not_in_libc"), nullptr);
}

TEST(LibraryLookup, BareNamesLookInTheHostFolderFirst) {
    // The folder setting outlasts this test, so the old value is kept and put back at the end.
    const std::string saved = HostLibraryFolder();
    EXPECT_FALSE(saved.empty()); // the executable's folder by default
    // With a folder that does not hold the library the bare name must fail. The same name succeeds
    // below, so a failed lookup must not be remembered.
    SetHostLibraryFolder("/nonexistent");
    EXPECT_EQ(GetProcAddressFromLibrary(ZN_RTL_TESTLIB_BARE_FILE, "ZnTestAnswer"), nullptr);
    SetHostLibraryFolder(ZN_RTL_TESTLIB_DIR);
    void* entry = GetProcAddressFromLibrary(ZN_RTL_TESTLIB_BARE_FILE, "ZnTestAnswer");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(entry)(), 42);
    // Found once, kept loaded: the same handle however it is asked for.
    EXPECT_EQ(LoadLibraryCached(ZN_RTL_TESTLIB_BARE_FILE),
              LoadLibraryCached(std::string(ZN_RTL_TESTLIB_DIR) + "/" + ZN_RTL_TESTLIB_BARE_FILE));
    SetHostLibraryFolder(saved);
}

} // namespace

namespace {

TEST(LibraryStartError, ReportedOnceAndTakenOnce) {
    // The test needs to start without a pending error on this thread.
    EXPECT_EQ(TakeLibraryStartError(), "");
    ReportLibraryStartError("System Error.  Code: 22.");
    EXPECT_EQ(TakeLibraryStartError(), "System Error.  Code: 22.");
    EXPECT_EQ(TakeLibraryStartError(), ""); // taking clears it
    ReportLibraryStartError("");
    // An empty text means "no error" to the caller, so an empty report is replaced by a general
    // message.
    EXPECT_EQ(TakeLibraryStartError(), "library start failed"); // a failure is never reported as none
    std::string other;
    ReportLibraryStartError("main thread");
    // The join comes before other is read, so the thread has finished writing it. Its take finds
    // nothing and leaves the main thread's message in place.
    std::thread([&other] { other = TakeLibraryStartError(); }).join();
    EXPECT_EQ(other, ""); // kept per thread
    EXPECT_EQ(TakeLibraryStartError(), "main thread");
}

} // namespace
