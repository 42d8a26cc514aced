#pragma once
// The operating-period dialog against the real business server on a temporary SQLite file, with
// the fake host recording the calls and message boxes and routing business calls to the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BusinessServer.h"
#include "data/RowsetXml.h"
#include "module/ZnMOVRTANIK_PLUS_Edit.h"
#include "rtl/DynLib.h"
#include "vcl/TestDriver.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/ComboBoxValue.h"
#include "zn/FakeHost.h"

namespace pdtest {

inline constexpr const char* kAdd = "MOVRTANIK_MOVRTANIK_ADD";
inline constexpr const char* kView = "MOVRTANIK_MOVRTANIK_VIEW";

inline znserver::Day D(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    return znserver::Day{year{y} / month{m} / day{d}};
}

using TDialog = TFrmMOVRTANIK_PLUS_Edit;

struct PeriodDialogTest : ::testing::Test {
    vcltest::TTestApplication app;
    TFakeHostServices host;
    std::filesystem::path dbPath;
    std::unique_ptr<znserver::TBusinessServer> server;
    std::string previousLibraryFolder = HostLibraryFolder();

    void SetUp() override {
        host.ClearLog();
        host.Books.clear();
        dbPath = std::filesystem::temp_directory_path() /
                 ("zn-period-dialog-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sqlite");
        std::filesystem::remove(dbPath);
        server = std::make_unique<znserver::TBusinessServer>(dbPath.string());
        server->AddAccountSet(1, "稳盈货币市场基金", "货币基金");
        server->AddAccountSet(2, "安鑫现金增利", "货币基金");
        server->AddAccountSet(3, "外部托管基金", "货币基金");
        server->AddUser(1, "系统管理员", 7);
        server->Grant(1, 1, 7);
        server->Grant(1, 2, 7);
        // The working date comes from the server's database date through the host library.
        server->SetDatabaseDate(std::chrono::sys_days{D(2011, 12, 9)} + std::chrono::hours{10});
        SetHostLibraryFolder(ZN_HOSTAPP_DIR);
        host.OnBusiness = [this](const std::string& method, const std::string& xml) {
            const znserver::TCallResult r = server->Call(host.UserID, method, xml);
            return TBusinessReply{r.code, r.xml, r.error};
        };
        for (const znserver::TAccountSet& set : server->AccountSets(1, ""))
            host.Books.push_back({set.number, set.name, set.type, server->BookGrant(1, set.number)});
    }
    void TearDown() override {
        SetHostLibraryFolder(previousLibraryFolder);
        server.reset();
        std::filesystem::remove(dbPath);
    }

    // Runs `work` on the dialog once it is shown modally.
    static void WhenShown(std::function<void(TDialog&)> work) {
        vcltest::QueueModalHandler([work](TCustomForm& form) {
            auto* dialog = dynamic_cast<TDialog*>(&form);
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
            // Whatever the steps left open is cancelled, so that the call returns.
            if (dialog->ModalResult() == mrNone) vcltest::PressKey(VK_ESCAPE);
        });
    }

    // The start dates ("set:yyyy-mm-dd") of every stored period of the account sets 1 and 2.
    std::vector<std::string> StoredStarts() {
        const znserver::TCallResult r =
            server->Call(1, "MOVRTANIK_MOVRTANIK_LIST", R"(<Params FundID="1,2" BeginDate="" EndDate=""/>)");
        EXPECT_FALSE(r.Failed()) << r.error;
        std::vector<std::string> starts;
        RecordsetPtr rs = ReadRowsetXml(r.xml);
        for (int i = 0; rs && i < rs->RecordCount(); ++i)
            starts.push_back(rs->ValueAt(i, rs->FieldIndex("L_ZTBH")).ToString() + ":" +
                             DateToStr(rs->ValueAt(i, rs->FieldIndex("D_KSRQ")).ToDate()));
        return starts;
    }
};

// Types a date into a picker as the user would: the focus on it, the first part chosen, the digits.
inline void TypeDate(TznpDateTimePicker* picker, const std::string& digits) {
    picker->SetFocus();
    for (int i = 0; i < 3; ++i)
        vcltest::PressKey(VK_LEFT);
    vcltest::Type(digits);
}

// Chooses the item `index` rows below the current one with the arrow key.
inline void ChooseDown(TWinControl* combo, int rows) {
    combo->SetFocus();
    for (int i = 0; i < rows; ++i)
        vcltest::PressKey(VK_DOWN);
}

} // namespace pdtest
