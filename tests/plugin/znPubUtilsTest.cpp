// The module's host support services against the real host libraries (answering from the fake
// host's scripted server), a host library without the functions, and no host library at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/RowsetXml.h"
#include "fixtures/HostRowsets.h"
#include "host/znPubUtils.h"
#include "rtl/DynLib.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFiles.h"
#include "rtl/SharedMemory.h"
#include "rtl/StringList.h"
#include "vcl/Forms.h"
#include "zn/FakeHost.h"

namespace fs = std::filesystem;

using zntest::DateXml;
using zntest::DictionaryXml;

namespace {

// A string list that logs the outermost begin and end of its updates, and can refuse changes.
class TRecordingList : public TStringList {
public:
    // The log is held by reference, so two lists given the same vector write one common sequence
    // and the order between them can be checked. The vector must outlive the list.
    TRecordingList(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    bool RefusePut{false};
    // The refusal comes before the base call, so a refused change leaves the stored string as it
    // was.
    void Put(int index, const std::string& s) override {
        if (RefusePut) throw EListError("refused");
        TStringList::Put(index, s);
    }

protected:
    void SetUpdateState(bool updating) override {
        m_log.push_back(m_name + (updating ? ":begin" : ":end"));
        TStringList::SetUpdateState(updating);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// A handle no other process uses, so that blocks of parallel test runs never meet.
HWND UniqueHandle(int n) {
    // Each process gets a run of eight handles, so n must stay within 0 to 7 or it reaches into
    // the run of the next process id. With process id 1000 and n = 2 the result is 0x20000000 +
    // 8002 = 0x20001F42. The largest result, 0x207FFFFF, is still positive as a signed 32-bit
    // number.
    return static_cast<HWND>(0x20000000 + (getpid() % 0x100000) * 8 + n);
}

// Counts the views this process holds of the block: on Linux a POSIX shared memory object is a
// file under /dev/shm, and the kernel lists each mapping of it on its own line. Views of other
// processes do not show here.
int MappingsOf(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    const std::string path = "/dev/shm" + TSharedBlock::PosixName(name);
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(path) != std::string::npos) ++count;
    return count;
}

// The library folder and the shared block are reached through free functions and outlast a single
// test, so the fixture has to put them back. The lists, the log and the fake host are members and
// start afresh for each test.
class PluginHostServices : public ::testing::Test {
protected:
    void SetUp() override {
        // The old folder must be read before the next line replaces it, or TearDown would have
        // nothing to restore.
        m_savedFolder = HostLibraryFolder();
        SetHostLibraryFolder(ZN_HOSTAPP_DIR);
        m_dir = fs::temp_directory_path() / ("znpubutils-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    // Runs even after a failed ASSERT has left the test early, so a block still open there does
    // not carry over. Closing is unconditional because closing an unopened block does nothing.
    void TearDown() override {
        CloseSharedBlock();
        SetHostLibraryFolder(m_savedFolder);
        fs::remove_all(m_dir);
    }

    // Each pair is the value first, then the text shown for it.
    void ScriptDictionary(const std::vector<std::pair<std::string, std::string>>& rows) {
        host.ScriptSuccess("GetDictionary", DictionaryXml(rows));
    }

    TFakeHostServices host;
    TApplication app;
    fs::path m_dir;
    // Declared before the two lists because they keep a reference to it: members are built in this
    // order and destroyed in reverse.
    std::vector<std::string> log;
    TRecordingList values{"values", log};
    TRecordingList texts{"texts", log};

private:
    std::string m_savedFolder;
};

} // namespace

// Without the flag the dictionary's name decides whether texts carry their code; a flag given by
// the caller wins in both directions. Code "90" with text "公司自有资金" becomes "90_公司自有资金", while the
// values list keeps the bare "90".
TEST_F(PluginHostServices, ShowCodesRuleOfTheDictionaries) {
    struct Case {
        const char* name;
        // Empty means that the call is made without the argument, which is not the same as passing
        // false.
        std::optional<bool> showCodes;
        std::vector<std::string> expected;
    } cases[] = {
        {"管理账套", std::nullopt, {"90_公司自有资金", "91_专户理财"}},
        {"用户账套", std::nullopt, {"90_公司自有资金", "91_专户理财"}},
        {"基金账套", std::nullopt, {"90_公司自有资金", "91_专户理财"}},
        {"用户列表", std::nullopt, {"公司自有资金", "专户理财"}},
        {"用户账套", false, {"公司自有资金", "专户理财"}},
        {"用户列表", true, {"90_公司自有资金", "91_专户理财"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.showCodes ? (*c.showCodes ? " true" : " false") : ""));
        ScriptDictionary({{"90", "公司自有资金"}, {"91", "专户理财"}});
        // Forgets the calls of earlier cases, so the count of one below belongs to this case
        // alone.
        host.ClearLog();
        int n = c.showCodes ? FillDictionary(c.name, values, texts, *c.showCodes)
                            : FillDictionary(c.name, values, texts);
        EXPECT_EQ(n, 2);
        // The lists are not cleared between cases, so finding exactly two entries each time also
        // shows that a fill replaces the old contents instead of adding to them.
        EXPECT_EQ(texts.ToVector(), c.expected);
        EXPECT_EQ(values.ToVector(), (std::vector<std::string>{"90", "91"}));
        // The name reached the server intact through the host code page.
        ASSERT_EQ(host.CallsOf("GetDictionary").size(), 1u);
        EXPECT_NE(host.CallsOf("GetDictionary")[0].ParamXml.find(std::string("name=\"") + c.name + "\""),
                  std::string::npos)
            << host.CallsOf("GetDictionary")[0].ParamXml;
    }
}

// The ends follow the order of the begins, not the reverse as nested blocks would. The dictionary
// used here shows codes by default, which is what makes the fill change texts through Put and so
// reach the refusal in the second half.
TEST_F(PluginHostServices, UpdatesBeginTextsFirstAndEndInTheSameOrderAlsoOnError) {
    ScriptDictionary({{"1", "稳盈货币市场基金"}});
    EXPECT_EQ(FillDictionary("用户账套", values, texts), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"texts:begin", "values:begin", "texts:end", "values:end"}));

    log.clear();
    texts.RefusePut = true; // the show-codes step fails
    EXPECT_THROW(FillDictionary("用户账套", values, texts), EListError);
    EXPECT_EQ(log, (std::vector<std::string>{"texts:begin", "values:begin", "texts:end", "values:end"}));
    // A count of zero shows that each begin was matched by an end although the exception passed
    // through; a list left above zero would stay in its updating state.
    EXPECT_EQ(texts.UpdateCount(), 0);
    EXPECT_EQ(values.UpdateCount(), 0);
}

// Both lists hold an entry beforehand, so clearing them too early would show. An empty answer and
// a failed call look alike to the caller: the result is 0, and the server's failure does not
// surface as an exception.
TEST_F(PluginHostServices, NoRowsLeaveTheListsAsTheHostLeftThem) {
    values.AddStrings(std::vector<std::string>{"7"});
    texts.AddStrings(std::vector<std::string>{"旧的"});
    ScriptDictionary({});
    EXPECT_EQ(FillDictionary("用户账套", values, texts), 0);
    host.ScriptFailure("GetDictionary", "字典不存在");
    EXPECT_EQ(FillDictionary("管理账套", values, texts), 0);
    EXPECT_EQ(texts.ToVector(), (std::vector<std::string>{"旧的"}));
    EXPECT_EQ(values.ToVector(), (std::vector<std::string>{"7"}));
}

TEST_F(PluginHostServices, MissingHostFunctionsOrLibrariesFallBackQuietly) {
    // The first folder has a library that lacks the functions, the second is the empty temporary
    // folder with no library at all.
    for (const std::string& folder : {std::string(ZN_NOFUNCTIONS_HOSTLIB_DIR), m_dir.string()}) {
        SCOPED_TRACE(folder);
        SetHostLibraryFolder(folder);
        log.clear();
        // The server is given good answers although none should be fetched: if a call did get
        // through, the results and the call lists checked at the end would show it.
        ScriptDictionary({{"1", "稳盈货币市场基金"}});
        EXPECT_EQ(FillDictionary("用户账套", values, texts), 0);
        EXPECT_TRUE(log.empty()); // no update begun
        EXPECT_EQ(texts.Count(), 0);

        host.ScriptSuccess("GetDatabaseDate", DateXml(EncodeDate(2011, 12, 10)));
        // The fallback is the local clock, so the result must lie between two readings of it, with
        // a second's slack on each side (a TDateTime counts days, hence 1.0 / 86400). The scripted
        // date of 2011 would fall outside.
        const TDateTime before = Now();
        const TDateTime date = DatabaseDate();
        EXPECT_GE(date, before - 1.0 / 86400);
        EXPECT_LE(date, Now() + 1.0 / 86400);

        // No skinning without the function, even with the block open.
        OpenSharedBlock(UniqueHandle(1));
        TForm form(&app);
        const TColor color = form.Color();
        form.SetFontHeight(-20);
        SkinDialog(&form, 0);
        EXPECT_EQ(form.Font().Height, -20);
        EXPECT_EQ(form.Color(), color);
        CloseSharedBlock();
    }
    EXPECT_TRUE(host.CallsOf("GetDictionary").empty());
    EXPECT_TRUE(host.CallsOf("GetDatabaseDate").empty());
}

// The database date keeps its time of day, while the working date drops it and adds the step in
// whole days: 2011-12-10 10:00 with step -1 gives 2011-12-09 at midnight.
TEST_F(PluginHostServices, DatabaseAndWorkingDateFromTheServer) {
    const TDateTime serverNow = EncodeDate(2011, 12, 10) + EncodeTime(10, 0, 0, 0);
    host.ScriptSuccess("GetDatabaseDate", DateXml(serverNow));
    EXPECT_DOUBLE_EQ(DatabaseDate(), serverNow);

    const std::string exe = (m_dir / "host").string();
    app.SetExeName(exe);
    EXPECT_EQ(HostSettingsFileName(), exe + ".ini");
    // A step that is not a number counts as no step. The last two rows hit the calendar's ends
    // exactly: 2011-12-10 is day 40887, and 40887 + 2917578 = 2958465 is 9999-12-31, while 40887 -
    // 734481 = -693594 is 0001-01-01. A step beyond them is dropped whole, not cut down to the
    // nearest end.
    struct Case {
        const char* step; // nullptr: no settings file
        TDateTime expected;
    } cases[] = {
        {nullptr, EncodeDate(2011, 12, 10)},
        {"-1", EncodeDate(2011, 12, 9)},
        {"3", EncodeDate(2011, 12, 13)},
        {"一天", EncodeDate(2011, 12, 10)},
        // Steps that would leave the calendar leave the database date.
        {"2147483647", EncodeDate(2011, 12, 10)},
        {"-800000", EncodeDate(2011, 12, 10)},
        {"2917578", EncodeDate(9999, 12, 31)},
        {"-734481", EncodeDate(1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step ? c.step : "no file");
        // Removed first so that the step of the previous case cannot answer for this one, above
        // all in the case without a file.
        fs::remove(exe + ".ini");
        if (c.step) TIniFile(exe + ".ini").WriteString("SysInfo", "AccountDateStep", c.step);
        const TDateTime working = WorkingDate();
        EXPECT_EQ(working, c.expected);
        EXPECT_FALSE(HasTimeOfDay(working));
    }
    // A host that names its settings file (an installed one: the user's) is read there instead.
    host.IniFile = (m_dir / "user.ini").string();
    // The file beside the executable still holds the loop's last step, -734481, so a result of two
    // days later can come only from the user's file.
    TIniFile(host.IniFile).WriteString("SysInfo", "AccountDateStep", "2");
    EXPECT_EQ(HostSettingsFileName(), host.IniFile);
    EXPECT_EQ(WorkingDate(), EncodeDate(2011, 12, 12));
}

TEST_F(PluginHostServices, OneMappingAfterTwoOpensAndTheHostsContentsKept) {
    const HWND handle = UniqueHandle(2);
    const std::string name = SharedBlockName(handle);
    EXPECT_EQ(name, "GlobalMemoryVariantOf" + std::to_string(static_cast<int32_t>(handle)));
    // The handle goes into the name as a signed 32-bit decimal, so 0xFFFFFFFE reads -2.
    EXPECT_EQ(SharedBlockName(static_cast<HWND>(0xFFFFFFFEu)), "GlobalMemoryVariantOf-2");

    // The host created the block and wrote its colours.
    TSharedBlock hostBlock;
    hostBlock.OpenOrCreate(name, kSharedBlockSize);
    auto* bytes = static_cast<uint8_t*>(hostBlock.Data());
    const uint8_t rowColor[4] = {0x78, 0x56, 0x34, 0x00};
    std::memcpy(bytes + kRowColorOffset, rowColor, 4);
    bytes[kUnreviewedFontColorOffset] = 0xFF;
    // The host's view lives in this same process and is counted too, so it is the baseline for the
    // counts below.
    const int hostMappings = MappingsOf(name);

    OpenSharedBlock(handle);
    OpenSharedBlock(handle);
    EXPECT_EQ(MappingsOf(name), hostMappings + 1);
    ASSERT_TRUE(SharedBlockMapped());
    // The four bytes 78 56 34 00 are read as a little-endian number, lowest byte first.
    EXPECT_EQ(SharedBlockInt32(kRowColorOffset), 0x00345678);
    EXPECT_EQ(SharedBlockInt32(kUnreviewedFontColorOffset), 0x000000FF);
    // The last offset with four bytes left: in 352 bytes that is 348, covering 348 to 351. One
    // further would need byte 352, so the read gives no value.
    EXPECT_EQ(SharedBlockInt32(kSharedBlockSize - 4), 0);
    EXPECT_EQ(SharedBlockInt32(kSharedBlockSize - 3), std::nullopt);

    CloseSharedBlock();
    CloseSharedBlock();
    EXPECT_FALSE(SharedBlockMapped());
    EXPECT_EQ(MappingsOf(name), hostMappings);
    EXPECT_EQ(SharedBlockInt32(kRowColorOffset), std::nullopt);
    EXPECT_EQ(bytes[kRowColorOffset], 0x78); // the host's view is untouched
}

TEST_F(PluginHostServices, WithoutTheHostsBlockTheModuleCreatesOneOf352ZeroBytes) {
    const HWND handle = UniqueHandle(5);
    const std::string file = "/dev/shm" + TSharedBlock::PosixName(SharedBlockName(handle));
    // A leftover block would be opened instead of created, and its size and contents would prove
    // nothing.
    ASSERT_FALSE(fs::exists(file));
    OpenSharedBlock(handle);
    ASSERT_TRUE(SharedBlockMapped());
    EXPECT_EQ(fs::file_size(file), kSharedBlockSize);
    // One view here, with no host view beside it.
    EXPECT_EQ(MappingsOf(SharedBlockName(handle)), 1);
    for (size_t offset :
         {kRowColorOffset, kEvenRowColorOffset, kSelectedRowColorOffset, kUnreviewedFontColorOffset})
        EXPECT_EQ(SharedBlockInt32(offset), 0);
    CloseSharedBlock();
    EXPECT_EQ(MappingsOf(SharedBlockName(handle)), 0);
}

// The existing block has 16 bytes, too few for the module's view. The error must leave nothing
// half open: no block counts as mapped, and no extra mapping stays behind.
TEST_F(PluginHostServices, ABlockThatCannotBeMappedRaisesTheSystemError) {
    const HWND handle = UniqueHandle(3);
    TSharedBlock tooSmall;
    tooSmall.OpenOrCreate(SharedBlockName(handle), 16);
    // Caught by hand because the error's code and text are checked as well as its type.
    try {
        OpenSharedBlock(handle);
        ADD_FAILURE() << "no error raised";
    } catch (const EOSError& e) {
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_FALSE(SharedBlockMapped());
    EXPECT_EQ(MappingsOf(SharedBlockName(handle)), 1); // only the host's own
}

// Here the host function is present and the block is missing. The same call is made before and
// after opening, so the block alone makes the difference.
TEST_F(PluginHostServices, SkinningNeedsTheBlock) {
    TForm form(&app);
    form.SetFontName("Arial");
    const TColor color = form.Color();
    SkinDialog(&form, 0);
    EXPECT_EQ(form.Font().Name, "Arial");
    EXPECT_EQ(form.Color(), color);

    OpenSharedBlock(UniqueHandle(4));
    SkinDialog(&form, 0);
    EXPECT_EQ(form.Font().Name, "宋体");
    EXPECT_NE(form.Color(), color);
}
