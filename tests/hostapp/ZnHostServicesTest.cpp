// The demo host's services over its embedded server, the host library reaching the server through
// them, and the plug-in loader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/RowsetXml.h"
#include "ModuleLibrary.h"
#include "rtl/CodePage.h"
#include "rtl/DynLib.h"
#include "rtl/StringList.h"
#include "vcl/Forms.h"
#include "vcl/TestDriver.h"
#include "zn/Business.h"
#include "zn/FolderForm.h"
#include "zn/MsgBoxForm.h"
#include "zn/Utils.h"
#include "ZnHostServices.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Each test gets a freshly seeded server and services logged in as user 2, registered globally so
// that free functions and the loaded library find them. The server is declared before the services
// built on it, so it is destroyed after them.
class HostServices : public ::testing::Test {
protected:
    void SetUp() override {
        // The seeded day matters: the list query and the database date below both expect
        // 2011-12-14.
        znserver::SeedDemoData(server, sys_days{year{2011} / December / 14}, true);
        // The process id keeps test programs running side by side apart. Only the path is built
        // here, the folder is not made.
        dir = fs::temp_directory_path() / ("znhost-services-" + std::to_string(getpid()));
        THostPaths paths{dir.string() + "/", dir.string() + "/znhost.ini", (dir / "export").string(),
                         (dir / "print").string()};
        services = std::make_unique<TZnHostServices>(server, 2, paths, "GB18030");
        previous = RegisterHostServices(services.get());
    }
    void TearDown() override {
        // Must happen here: the services object dies with the fixture, after TearDown, and the
        // registration would otherwise point at a destroyed object.
        RegisterHostServices(previous);
        // A test that made no folder is fine too, since remove_all on a missing path just removes
        // nothing.
        fs::remove_all(dir);
    }

    znserver::TBusinessServer server;
    fs::path dir;
    std::unique_ptr<TZnHostServices> services;
    IHostServices* previous{nullptr};
};

using TFillDictionaryToItems = int (*)(const char*, TStrings*, TStrings*);
using TGetDatabaseDate = double (*)();

} // namespace

TEST_F(HostServices, BusinessCallsRunOnTheServerAsTheLoginUser) {
    Variant result;
    std::string error;
    ASSERT_GE(BussinessMethod("MOVRTANIK_MOVRTANIK_LIST",
                              "<param FundID=\"1\" BeginDate=\"2011-12-14\" EndDate=\"2011-12-14\"/>", result,
                              error),
              0)
        << error;
    RecordsetPtr rs = ReadRowsetXml(result.ToString());
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 1);
    // User 2 does not see account set 4: the server refuses in that user's name.
    EXPECT_LT(BussinessMethod("MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"4\" BeginDate=\"2011-12-01\"/>",
                              result, error),
              0);
    // The text names the refused set, which tells this refusal from any other negative result.
    EXPECT_EQ(error, "账套不存在或无权查看：4");

    EXPECT_EQ(CurrentUserID(), 2);
    EXPECT_EQ(GetFormGrantFunc(0), 3);
    // Three sets, not four: set 4, refused above, is missing from this user's list as well.
    std::vector<TAccountSet> sets = services->AccountSets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].Number, 1);
    EXPECT_EQ(sets[0].Name, "稳盈货币市场基金");
    EXPECT_EQ(sets[0].Type, "货币基金");
    EXPECT_EQ(sets[0].Rights, 3);
}

TEST_F(HostServices, TheCommonLibraryReachesTheServerThroughTheRegisteredServices) {
    const std::string library = std::string(ZN_HOSTAPP_DIR) + "/libznCommon.so";
    // The function is found by name at run time, so the compiler cannot check the alias; its
    // signature has to match the library's.
    auto fill = GetLibraryFunction<TFillDictionaryToItems>(library, "FillDictionaryToItems");
    auto date = GetLibraryFunction<TGetDatabaseDate>(library, "GetDatabaseDate");
    ASSERT_TRUE(fill && date);

    TStringList values, texts;
    // The dictionary name goes in as ANSI, while the texts that come back are compared with UTF-8
    // literals.
    const std::string name = Utf8ToAnsi("用户账套");
    EXPECT_EQ(fill(name.c_str(), &values, &texts), 3);
    EXPECT_EQ(values.ToVector(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(texts[1], "安鑫现金增利货币基金");
    // The lists are refilled, not appended to: after 3 entries and then 4, the count below is 4
    // and not 7.
    EXPECT_EQ(fill(Utf8ToAnsi("用户列表").c_str(), &values, &texts), 4);
    EXPECT_EQ(texts[3], "王芳");
    EXPECT_EQ(fill(Utf8ToAnsi("无此字典").c_str(), &values, &texts), 0);
    EXPECT_EQ(values.Count(), 4); // untouched

    // One double carries both the seeded day and the time of day.
    EXPECT_DOUBLE_EQ(date(), EncodeDate(2011, 12, 14) + EncodeTime(9, 30, 0, 0));
}

TEST_F(HostServices, TheExportChooserStartsAtTheExportFolderAndMakesIt) {
    vcltest::TTestApplication app;
    std::string shown;
    // Queued first because ChooseExportFolder returns only once the dialog is closed; the handler
    // plays the user meanwhile.
    vcltest::QueueModalHandler([&](TCustomForm& f) {
        auto& chooser = dynamic_cast<TznFolderForm&>(f);
        shown = chooser.edtFolder->Text();
        EXPECT_EQ(chooser.lblFileName->Caption(), "a.xlsx");
        vcltest::Click(chooser.btnOK);
    });
    std::optional<std::string> folder = services->ChooseExportFolder("导出", "a.xlsx");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, (dir / "export").string());
    EXPECT_EQ(shown, *folder);
    // Nothing in the test made this folder, so its existence shows that accepting the dialog did.
    EXPECT_TRUE(fs::is_directory(*folder));
    EXPECT_TRUE(fs::is_directory(services->PrintFolder()));
    EXPECT_EQ(services->IniFilename(), dir.string() + "/znhost.ini");

    // Cancelling gives nullopt, although the folder exists by now.
    vcltest::QueueModalHandler([](TCustomForm&) { vcltest::PressKey(VK_ESCAPE); });
    EXPECT_EQ(services->ChooseExportFolder("导出", "a.xlsx"), std::nullopt);
}

TEST_F(HostServices, AnExportFolderThatCannotBeMadeIsRefusedInTheToolkitsBox) {
    // A file stands where the folder should go: OK tells why in a box, and the chooser stays open.
    vcltest::TTestApplication app;
    // Needed first, as ofstream does not create missing parent folders.
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // dialog opens.
    std::ofstream(dir / "blocked") << "x";
    THostPaths paths{dir.string() + "/", dir.string() + "/znhost.ini", (dir / "blocked" / "export").string(),
                     (dir / "print").string()};
    TZnHostServices blocked(server, 2, paths, "GB18030");
    std::string boxText;
    bool stayedOpen = false;
    vcltest::QueueModalHandler([&](TCustomForm& f) {
        auto& chooser = dynamic_cast<TznFolderForm&>(f);
        // The inner handler must be queued before the click on OK, which opens the message box and
        // comes back only when it is closed.
        vcltest::QueueModalHandler([&](TCustomForm& b) {
            boxText = dynamic_cast<TznMsgBoxForm&>(b).lblText->Caption();
            vcltest::PressKey(VK_RETURN);
        });
        vcltest::Click(chooser.btnOK);
        // mrNone means that OK did not end the dialog, so Cancel has to, or the call would not
        // return.
        stayedOpen = chooser.ModalResult() == mrNone;
        vcltest::Click(chooser.btnCancel);
    });
    EXPECT_EQ(blocked.ChooseExportFolder("导出", "a.xlsx"), std::nullopt);
    EXPECT_TRUE(stayedOpen);
    // The tail is the system's own text for ENOTDIR, the error for a path that leads through a
    // regular file.
    EXPECT_EQ(boxText, "无法创建文件夹“" + paths.exportFolder + "”：Not a directory");
}

// A server whose answers to the host's own questions do not read as rowsets: the host takes the
// safe values (no rights, no sets) rather than letting the reader's error out of its services.
TEST(HostServicesRemote, AnUnreadableAnswerGivesNoRightsAndNoSets) {
    class TGarbled : public IBusinessTransport {
    public:
        znserver::TCallResult Call(const std::string&, const std::string&) override {
            // Code 0 reports success, so only reading the body can fail.
            return {0, "<rowset><unclosed", {}};
        }
    } garbled;
    const fs::path dir = fs::temp_directory_path() / ("znhost-garbled-" + std::to_string(getpid()));
    TZnHostServices services(garbled, 2,
                             {dir.string() + "/", dir.string() + "/znhost.ini", (dir / "export").string(),
                              (dir / "print").string()},
                             "GB18030");
    // With the seeded server the same user has 3 for form 0; here the unreadable answer gives 0.
    EXPECT_EQ(services.FormGrant(0), 0);
    EXPECT_TRUE(services.AccountSets().empty());
}

// The order counts: the failing start has to be tried before the TApplication below exists.
TEST(HostModuleLibrary, LoadsThePluginOrSaysWhyNot) {
    try {
        TModuleLibrary missing("/nonexistent/libnothing.so");
        ADD_FAILURE() << "loaded a missing file";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("无法加载模块"), std::string::npos) << e.what();
    }
    // Without an application object the plug-in's start fails, and so does the load.
    try {
        TModuleLibrary plugin(ZN_PLUGIN_FILE);
        // Reached only when the constructor did not throw; it records the failure without raising
        // an exception of its own.
        ADD_FAILURE() << "the start failure went unnoticed";
    } catch (const Exception& e) {
        // The first phrase shows that the start failed and not the loading, the second that the
        // missing application object is the reason.
        EXPECT_NE(std::string(e.what()).find("启动失败"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("应用程序对象"), std::string::npos) << e.what();
    }
    TApplication app;
    TModuleLibrary plugin(ZN_PLUGIN_FILE);
    // The entry point is only looked up, not called, so no window is made. An unknown name throws
    // instead of giving null.
    EXPECT_TRUE(plugin.Function("SHOW_MOVRTANIK_PLUS"));
    EXPECT_THROW(plugin.Function("SHOW_NOTHING"), Exception);
}
