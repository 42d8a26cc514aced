// The business server's rules as the module meets them: calls through the host's transport, in each
// demo user's name, on a store of its own (an SQLite file, a PostgreSQL database).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include <pqxx/pqxx>
#include <sstream>

#include "data/RowsetXml.h"
#include "RemoteServer.h"
#include "TestService.h"
#include "TestStores.h"
#include "vcl/TestDriver.h"
#include "zn/MsgBoxForm.h"
#include "ZnHostServices.h"

namespace fs = std::filesystem;
using namespace std::chrono;

// libpq keeps one result of a session that the server ended and never frees it, once per lost
// connection; ours still show.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its fixed name when it starts, hence the C linkage,
    // the default visibility and the attribute that keeps it although nothing here calls it. The
    // pattern drops leaks with that libpq function in their allocation stack.
    return "leak:PQmakeEmptyPGresult\n";
}
#endif

namespace {

// One row of an answer as "field=value" texts in field order (dates "yyyy-mm-dd"), nulls left out.
std::vector<std::string> RowTexts(const std::string& xml) {
    // Turns an answer into plain texts that can be compared whole, such as "L_ZTBH=1
    // D_KSRQ=0001-01-01 ...". An answer that cannot be read marks the test as failed and gives an
    // empty list, so it cannot pass for an answer without rows.
    std::vector<std::string> out;
    RecordsetPtr rs = ReadRowsetXml(xml);
    if (!rs) {
        ADD_FAILURE() << "no rowset: " << xml;
        return out;
    }
    for (int i = 0; i < rs->RecordCount(); ++i) {
        std::string row;
        for (int f = 0; f < rs->FieldCount(); ++f) {
            Variant v = rs->ValueAt(i, f);
            // A null field vanishes from the text, so an expected row names just the fields that
            // have values.
            if (v.IsNull()) continue;
            // Dates are cut to their first ten characters, the day, so that a time of day does not
            // enter the comparison.
            row += (row.empty() ? "" : " ") + rs->Field(f).name + "=" +
                   (v.VarType() == varDate ? DateTimeToIso(v.ToDate()).substr(0, 10) : v.ToString());
        }
        out.push_back(row);
    }
    return out;
}

// One call that must fail; `reason` is a part of the error text, not the whole of it.
struct TRefusal {
    const char* method;
    std::string xml;
    const char* reason;
};

enum class TTransport { InProcess, Https };
using TCallsParam = std::tuple<teststores::TKind, TTransport>;

// Test names may hold only letters, digits and underscores, so the transport is joined to the
// store's name with an underscore.
std::string CallsName(const ::testing::TestParamInfo<TCallsParam>& info) {
    std::ostringstream name;
    teststores::PrintTo(std::get<0>(info.param), &name);
    name << (std::get<1>(info.param) == TTransport::Https ? "_Https" : "_InProcess");
    return name.str();
}

// Each test runs on each store, through the embedded server and through znserver over HTTPS, a
// desktop logged in per demo user: the same answers and the same refusals either way.
class ServerCalls : public ::testing::TestWithParam<TCallsParam> {
protected:
    void SetUp() override {
        ZN_REQUIRE_STORE(store);
        dir = fs::temp_directory_path() / ("zn-server-calls-" + std::to_string(getpid()));
        fs::create_directories(dir);
        THostPaths paths{dir.string() + "/", (dir / "znhost.ini").string(), (dir / "export").string(),
                         (dir / "print").string()};
        // A fixed day keeps the answers repeatable; it comes back as D_LRSJ=2011-12-14 in the
        // periods added below.
        const znserver::Day day = sys_days{year{2011} / December / 14};
        if (std::get<1>(GetParam()) == TTransport::InProcess) {
            // All hosts share this one server and differ in the user number they pass. User 99
            // gets a host as well, so that the store's own refusal of an unknown user can be
            // tested.
            server = std::make_unique<znserver::TBusinessServer>(store.Location());
            znserver::SeedDemoData(*server, day, true);
            for (int user : {1, 2, 3, 4, NoSuchUser})
                hosts[user] = std::make_unique<TZnHostServices>(*server, user, paths, "GB18030");
            return;
        }
        service = std::make_unique<testservice::TRunningService>(testservice::TestOptions(store.Location()));
        znserver::SeedDemoData(service->Service().Store(), day, true);
        // The passwords must be stored before the logins below can succeed.
        znserver::SeedDemoPasswords(service->Service().Store());
        for (const znserver::TDemoLogin& login : znserver::DemoLogins) {
            auto desktop = std::make_unique<TRemoteServer>(
                TRemoteOptions{service->Url(), testservice::Certificates().caFile});
            // Login returns an error text, so an empty one means success.
            ASSERT_EQ(desktop->Login(std::to_string(login.userId), login.password), "");
            // The host works through the desktop object itself. Moving the unique_ptr into the
            // list afterwards does not move that object, so it stays where the host expects it.
            hosts[login.userId] = std::make_unique<TZnHostServices>(*desktop, login.userId, paths, "GB18030");
            desktops.push_back(std::move(desktop));
        }
        // No one of that code logs in: its desktop calls without a session.
        auto desktop = std::make_unique<TRemoteServer>(
            TRemoteOptions{service->Url(), testservice::Certificates().caFile});
        // The refused login is part of the set-up: this desktop is left without a session, and its
        // calls must be turned away by the service.
        EXPECT_EQ(desktop->Login(std::to_string(NoSuchUser), "no-such-password"), "用户名或密码错误");
        hosts[NoSuchUser] = std::make_unique<TZnHostServices>(*desktop, NoSuchUser, paths, "GB18030");
        desktops.push_back(std::move(desktop));
    }
    static constexpr int NoSuchUser = 99;
    bool OverHttps() const { return std::get<1>(GetParam()) == TTransport::Https; }

    void TearDown() override {
        // Users go before what they use: hosts call through desktops or the embedded server, and
        // desktops call the service. Another order would leave an object working through one
        // already destroyed.
        hosts.clear();
        desktops.clear();
        service.reset();
        server.reset();
        // The folder is named after the store check in SetUp, so an empty path means that there is
        // nothing to remove.
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Goes through the user's own host, as the module's calls do. A user without a host makes at()
    // throw, which fails the test.
    TBusinessReply Call(int user, const std::string& method, const std::string& xml) {
        return hosts.at(user)->CallBusiness(method, xml);
    }
    // Every stored period, as the administrator lists them.
    std::vector<std::string> AllPeriods() {
        // Asked as user 1 whoever is being tested, so that a change in a set which the tested user
        // cannot see is noticed too.
        TBusinessReply r = Call(1, "MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1,2,3\"/>");
        EXPECT_GE(r.Status, 0) << r.ErrorText;
        return RowTexts(r.ResultXml);
    }

    // Each call is refused with its reason and leaves every stored row as it was.
    void ExpectRefused(int user, const std::vector<TRefusal>& cases) {
        for (const TRefusal& c : cases) {
            SCOPED_TRACE(std::string(c.method) + " " + c.xml);
            // Read anew for each case, so that a change made by one call is not blamed on the
            // next.
            const std::vector<std::string> before = AllPeriods();
            TBusinessReply r = Call(user, c.method, c.xml);
            // A negative Status is a refusal; the tests take zero and above as success.
            EXPECT_LT(r.Status, 0);
            EXPECT_NE(r.ErrorText.find(c.reason), std::string::npos) << r.ErrorText;
            EXPECT_EQ(AllPeriods(), before);
        }
    }

    // Declared first and so destroyed last, after the server and the service that work on it.
    teststores::TStore store{std::get<0>(GetParam())};
    fs::path dir;
    std::unique_ptr<znserver::TBusinessServer> server;
    std::unique_ptr<testservice::TRunningService> service;
    std::vector<std::unique_ptr<TRemoteServer>> desktops;
    std::map<int, std::unique_ptr<TZnHostServices>> hosts;
};

} // namespace

TEST_P(ServerCalls, DatesAtBothEndsOfTheRangeAreKeptAndGivenBack) {
    // 0001-01-01 is a Monday; 9999-11-01 a Monday whose month ends on a Tuesday.
    struct {
        // With pl 1 an add makes monthly periods and with pl 2 weekly ones, and the last period
        // runs its full length past EndDate. Weeks from 9999-12-01 to 9999-12-24 start on the 1st,
        // 8th, 15th and 22nd, and the last ends on the 28th; a start on the 29th would lie after
        // EndDate. User 2 makes the calls, hence VC_LLR=2.
        std::string xml;
        std::vector<std::string> rows;
    } adds[] = {
        {"<param ztbh=\"1\" BeginDate=\"0001-01-01\" EndDate=\"0001-01-01\" pl=\"1\"/>",
         {"L_ZTBH=1 D_KSRQ=0001-01-01 D_JSRQ=0001-01-31 L_PL=1 L_JSRQMS=1 state=2 VC_LLR=2 "
          "D_LRSJ=2011-12-14"}},
        {"<param ztbh=\"1\" BeginDate=\"9999-11-01\" EndDate=\"9999-11-30\" pl=\"1\"/>",
         {"L_ZTBH=1 D_KSRQ=9999-11-01 D_JSRQ=9999-11-30 L_PL=1 L_JSRQMS=1 state=2 VC_LLR=2 "
          "D_LRSJ=2011-12-14"}},
        {"<param ztbh=\"1\" BeginDate=\"9999-12-01\" EndDate=\"9999-12-24\" pl=\"2\"/>",
         {"L_ZTBH=1 D_KSRQ=9999-12-01 D_JSRQ=9999-12-07 L_PL=2 L_JSRQMS=1 state=2 VC_LLR=2 D_LRSJ=2011-12-14",
          "L_ZTBH=1 D_KSRQ=9999-12-08 D_JSRQ=9999-12-14 L_PL=2 L_JSRQMS=1 state=2 VC_LLR=2 D_LRSJ=2011-12-14",
          "L_ZTBH=1 D_KSRQ=9999-12-15 D_JSRQ=9999-12-21 L_PL=2 L_JSRQMS=1 state=2 VC_LLR=2 D_LRSJ=2011-12-14",
          "L_ZTBH=1 D_KSRQ=9999-12-22 D_JSRQ=9999-12-28 L_PL=2 L_JSRQMS=1 state=2 VC_LLR=2 "
          "D_LRSJ=2011-12-14"}},
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(a.xml);
        TBusinessReply r = Call(2, "MOVRTANIK_MOVRTANIK_ADD", a.xml);
        ASSERT_GE(r.Status, 0) << r.ErrorText;
        EXPECT_EQ(RowTexts(r.ResultXml), a.rows);
    }

    // Lists and views read those days back; days compare as days at both ends.
    struct {
        // A list returns the periods that overlap the given days, both ends included: 9999-12-28
        // to 9999-12-31 finds the week of 9999-12-22 by its last day alone. A bound left out
        // leaves that side open, so BeginDate 9999-11-30 finds the month ending that day and the
        // four weeks after it. A view asks for the exact start.
        std::string method;
        std::string xml;
        std::vector<std::string> starts;
    } reads[] = {
        {"MOVRTANIK_MOVRTANIK_LIST",
         "<param FundID=\"1\" BeginDate=\"0001-01-01\" EndDate=\"0001-01-01\"/>",
         {"0001-01-01"}},
        {"MOVRTANIK_MOVRTANIK_LIST",
         "<param FundID=\"1\" BeginDate=\"9999-12-28\" EndDate=\"9999-12-31\"/>",
         {"9999-12-22"}},
        {"MOVRTANIK_MOVRTANIK_LIST",
         "<param FundID=\"1\" BeginDate=\"9999-11-30\"/>",
         {"9999-11-01", "9999-12-01", "9999-12-08", "9999-12-15", "9999-12-22"}},
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" EndDate=\"0001-12-31\"/>", {"0001-01-01"}},
        {"MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"1\" BeginDate=\"0001-01-01\"/>", {"0001-01-01"}},
        {"MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"1\" BeginDate=\"9999-12-22\"/>", {"9999-12-22"}},
    };
    for (const auto& q : reads) {
        SCOPED_TRACE(q.xml);
        TBusinessReply r = Call(1, q.method, q.xml);
        ASSERT_GE(r.Status, 0) << r.ErrorText;
        std::vector<std::string> starts;
        // Takes the ten characters of the date that follow the seven of "D_KSRQ=", so "L_ZTBH=1
        // D_KSRQ=0001-01-01 ..." gives 0001-01-01.
        for (const std::string& row : RowTexts(r.ResultXml))
            starts.push_back(row.substr(row.find("D_KSRQ=") + 7, 10));
        EXPECT_EQ(starts, q.starts);
    }

    // Deleting at both ends.
    for (const char* begin : {"0001-01-01", "9999-12-22"}) {
        SCOPED_TRACE(begin);
        TBusinessReply r = Call(1, "MOVRTANIK_MOVRTANIK_DEL",
                                std::string("<Params ztbh=\"1\" BeginDate=\"") + begin + "\"/>");
        ASSERT_GE(r.Status, 0) << r.ErrorText;
        r = Call(1, "MOVRTANIK_MOVRTANIK_VIEW",
                 std::string("<Params FundID=\"1\" BeginDate=\"") + begin + "\"/>");
        // The view must still answer with a readable rowset, one without rows; RowTexts fails the
        // test otherwise.
        EXPECT_TRUE(RowTexts(r.ResultXml).empty());
    }
}

TEST_P(ServerCalls, DaysOutsideTheRangeAreRefusedWholeAndNamed) {
    // Weeks from 9999-12-01 to 9999-12-31 start last on the 29th, and six days later is
    // 10000-01-04, so the four weeks that would fit are refused along with it. Year 0000 can be
    // read as a date and is reported as out of range, even for 0000-02-29, as that year counts as
    // a leap year. A year of five digits is a format error instead. The form without dashes,
    // 00001231, is read as a date as well.
    std::vector<TRefusal> cases = {
        // A monthly add from the last day would end in year 10000; so would the last of these weeks.
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"1\" BeginDate=\"9999-12-31\" EndDate=\"9999-12-31\" pl=\"1\"/>",
         "开始日期为9999-12-31的运作期将结束于10000-01-31，超出日期范围（0001-01-01至9999-12-31）"},
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"1\" BeginDate=\"9999-12-01\" EndDate=\"9999-12-31\" pl=\"2\"/>",
         "开始日期为9999-12-29的运作期将结束于10000-01-04"},
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"1\" BeginDate=\"0000-12-31\" EndDate=\"0001-01-31\" pl=\"1\"/>",
         "开始日期超出日期范围（0001-01-01至9999-12-31）：0000-12-31"},
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"1\" BeginDate=\"9999-12-01\" EndDate=\"10000-01-01\" pl=\"1\"/>",
         "结束日期格式错误：10000-01-01"},
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" BeginDate=\"0000-01-01\"/>",
         "开始日期超出日期范围（0001-01-01至9999-12-31）：0000-01-01"},
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" EndDate=\"00001231\"/>", "结束日期超出日期范围"},
        {"MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"1\" BeginDate=\"0000-02-29\"/>",
         "开始日期超出日期范围"},
        {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"0000-12-01\"/>", "开始日期超出日期范围"},
    };
    ExpectRefused(1, cases);
}

TEST_P(ServerCalls, AParameterGivenTwiceInAnyLetterCaseIsRefused) {
    // Otherwise the second spelling would win: this delete would hit the period of 2011-12-01.
    std::vector<TRefusal> cases = {
        {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"2011-11-01\" begindate=\"2011-12-01\"/>",
         "参数重复：BeginDate与begindate是同一个参数"},
        {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" ZTBH=\"2\" BeginDate=\"2011-12-01\"/>",
         "参数重复：ztbh与ZTBH"},
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" fundid=\"2\"/>", "参数重复：FundID与fundid"},
        {"MOVRTANIK_MOVRTANIK_VIEW",
         "<Params FundID=\"1\" BeginDate=\"2011-12-01\" BEGINDATE=\"2011-12-01\"/>",
         "参数重复：BeginDate与BEGINDATE"},
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"1\" BeginDate=\"2012-06-01\" EndDate=\"2012-06-01\" pl=\"1\" PL=\"2\"/>",
         "参数重复：pl与PL"},
        {"GetZTMC_List_Trade", "<param ZTBH=\"1\" Ztbh=\"2\"/>", "参数重复：ZTBH与Ztbh"},
        {"GetDictionary", "<param name=\"用户账套\" Name=\"用户列表\"/>", "参数重复：name与Name"},
        {"GetDatabaseDate", "<param a=\"1\" A=\"1\"/>", "参数重复：a与A"},
    };
    ExpectRefused(1, cases);
}

TEST_P(ServerCalls, RefusesBadInputAndMissingRightsWithAReason) {
    // A period to clash with and to delete: set 1, the week from Monday 2030-01-07.
    ASSERT_GE(Call(1, "MOVRTANIK_MOVRTANIK_ADD",
                   "<param ztbh=\"1\" BeginDate=\"2030-01-07\" EndDate=\"2030-01-07\" pl=\"2\"/>")
                  .Status,
              0);
    // 1 may do everything; 2 edits and deletes on sets 1 to 3; 3 only reviews them.
    const struct {
        // The clash case would make weeks starting 2029-12-24, 2029-12-31, 2030-01-07 and
        // 2030-01-14. The third is taken, so the first two must not stay behind either. The weeks
        // from 2011-01-01 to 2040-01-01 would number 1514, above the limit of 1000. A delete
        // matches the start exactly: 2030-01-08 lies inside the stored week but names no period.
        int user;
        TRefusal refusal;
    } cases[] = {
        {1, {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=", "参数XML格式错误"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" FundID=\"2\"/>",
          "参数XML格式错误（the attribute 'FundID' stands twice"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/><param FundID=\"2\"/>",
          "参数XML格式错误（a second root element"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"&one;\"/>",
          "参数XML格式错误（the undefined entity '&one;'"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" x=\"<\"/>",
          "参数XML格式错误（a '<' in an attribute value"}},
        {1, {"NO_SUCH_METHOD", "<param/>", "未知的业务方法：NO_SUCH_METHOD"}},
        // In the embedded server the host names a user the store does not know; over HTTPS no
        // session is one's.
        {NoSuchUser,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>",
          OverHttps() ? "未登录，请先登录" : "用户不存在：99"}},
        {1, {"MOVRTANIK_MOVRTANIK_LIST", "<param/>", "未指定账套"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1; DROP TABLE period\"/>",
          "账套编号无效：1; DROP TABLE period"}},
        {1, {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1,,2\"/>", "账套编号无效："}},
        {1, {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"7\"/>", "账套不存在或无权查看：7"}},
        {2, {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1,4\"/>", "账套不存在或无权查看：4"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" BeginDate=\"2011-12-32\"/>",
          "开始日期格式错误：2011-12-32"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\" BeginDate=\"2011-12-02\" EndDate=\"2011-12-01\"/>",
          "开始日期不能大于结束日期"}},
        {1, {"MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"1\"/>", "未指定开始日期"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_ADD",
          "<param ztbh=\"4\" BeginDate=\"2030-01-01\" EndDate=\"2030-01-01\" pl=\"1\"/>",
          "账套4不是货币基金账套"}},
        {3,
         {"MOVRTANIK_MOVRTANIK_ADD",
          "<param ztbh=\"1\" BeginDate=\"2030-02-01\" EndDate=\"2030-02-01\" pl=\"1\"/>",
          "无权在账套1中新增运作期"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_ADD",
          "<param ztbh=\"1\" BeginDate=\"2030-02-01\" EndDate=\"2030-02-01\" pl=\"3\"/>", "频率无效：3"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_ADD",
          "<param ztbh=\"1\" BeginDate=\"2030-02-01\" EndDate=\"2030-01-01\" pl=\"1\"/>",
          "开始日期不能大于结束日期"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_ADD", "<param ztbh=\"1\" EndDate=\"2030-01-01\" pl=\"1\"/>",
          "未指定开始日期"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_ADD",
          "<param ztbh=\"1\" BeginDate=\"2011-01-01\" EndDate=\"2040-01-01\" pl=\"2\"/>",
          "一次最多生成1000个运作期"}},
        // Nothing is stored, not even the weeks before the clash.
        {1,
         {"MOVRTANIK_MOVRTANIK_ADD",
          "<param ztbh=\"1\" BeginDate=\"2029-12-24\" EndDate=\"2030-01-14\" pl=\"2\"/>",
          "账套1已有开始日期为2030-01-07的运作期"}},
        {3,
         {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"2030-01-07\"/>",
          "无权删除账套1的运作期"}},
        {1,
         {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"2030-01-08\"/>",
          "账套1没有开始日期为2030-01-08的运作期"}},
        {1, {"GetDictionary", "<param name=\"无此字典\"/>", "字典不存在：无此字典"}},
    };
    // One call per case, since ExpectRefused takes a single user for its whole list.
    for (const auto& c : cases)
        ExpectRefused(c.user, {c.refusal});
}

TEST_P(ServerCalls, AccountSetsAreNamedOnlyToUsersWhoSeeThem) {
    // Keeps the first field of each row, the set's number, by cutting at the first space; a row
    // with a single field has no space and is kept whole.
    auto values = [&](int user, const std::string& method, const std::string& xml) {
        TBusinessReply r = Call(user, method, xml);
        EXPECT_GE(r.Status, 0) << r.ErrorText;
        std::vector<std::string> out;
        for (const std::string& row : RowTexts(r.ResultXml))
            out.push_back(row.substr(0, row.find(' ')));
        return out;
    };
    using V = std::vector<std::string>;
    // 1 sees every set, 2 and 3 the money-market sets 1 to 3, 4 only set 3.
    struct {
        // The fund and management lists together make up the user's list. For `names` the sets 1
        // to 4, 90 and 91 are asked for by everyone: this method leaves out what the user may not
        // see, where the period list refuses the whole call.
        int user;
        V userSets, fundSets, managementSets, names;
    } cases[] = {
        {1,
         {"VC_VALUE=1", "VC_VALUE=2", "VC_VALUE=3", "VC_VALUE=4", "VC_VALUE=90"},
         {"VC_VALUE=1", "VC_VALUE=2", "VC_VALUE=3", "VC_VALUE=4"},
         {"VC_VALUE=90"},
         {"l_ztbh=1", "l_ztbh=2", "l_ztbh=3", "l_ztbh=4", "l_ztbh=90"}},
        {2,
         {"VC_VALUE=1", "VC_VALUE=2", "VC_VALUE=3"},
         {"VC_VALUE=1", "VC_VALUE=2", "VC_VALUE=3"},
         {},
         {"l_ztbh=1", "l_ztbh=2", "l_ztbh=3"}},
        {3,
         {"VC_VALUE=1", "VC_VALUE=2", "VC_VALUE=3"},
         {"VC_VALUE=1", "VC_VALUE=2", "VC_VALUE=3"},
         {},
         {"l_ztbh=1", "l_ztbh=2", "l_ztbh=3"}},
        {4, {"VC_VALUE=3"}, {"VC_VALUE=3"}, {}, {"l_ztbh=3"}},
    };
    for (const auto& c : cases) {
        // Names the user in a failure message, as the comparisons alone would not.
        SCOPED_TRACE(c.user);
        EXPECT_EQ(values(c.user, "GetDictionary", "<param name=\"用户账套\"/>"), c.userSets);
        EXPECT_EQ(values(c.user, "GetDictionary", "<param name=\"基金账套\"/>"), c.fundSets);
        EXPECT_EQ(values(c.user, "GetDictionary", "<param name=\"管理账套\"/>"), c.managementSets);
        EXPECT_EQ(values(c.user, "GetZTMC_List_Trade", "<param ZTBH=\"1,2,3,4,90,91\"/>"), c.names);
    }

    // A set the user does not see is refused before anything about it is told, its type included.
    std::vector<TRefusal> cases4 = {
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"3,1\"/>", "账套不存在或无权查看：1"},
        {"MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"4\" BeginDate=\"2011-12-01\"/>",
         "账套不存在或无权查看：4"},
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"4\" BeginDate=\"2012-06-01\" EndDate=\"2012-06-01\" pl=\"1\"/>",
         "账套不存在或无权查看：4"},
        {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"2011-12-01\"/>",
         "账套不存在或无权查看：1"},
        {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"3\" BeginDate=\"2011-12-12\"/>", "无权删除账套3的运作期"},
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"3,91\"/>", "账套不存在或无权查看：91"},
    };
    ExpectRefused(4, cases4);
}

// Two stores times two transports make four runs of each TEST_P above.
INSTANTIATE_TEST_SUITE_P(Stores, ServerCalls,
                         ::testing::Combine(::testing::Values(teststores::TKind::Sqlite,
                                                              teststores::TKind::PostgreSql),
                                            ::testing::Values(TTransport::InProcess, TTransport::Https)),
                         CallsName);

// The server restarted under the host (its session ended): the account-set chooser says the
// connection was lost, as a list does, and the next try connects again.
TEST(ServerCallsPostgreSql, TheAccountSetChooserSaysALostConnectionAndWorksAtTheNextTry) {
    teststores::TStore store(teststores::TKind::PostgreSql);
    ZN_REQUIRE_STORE(store);
    znserver::TBusinessServer server(store.Location());
    znserver::SeedDemoData(server, sys_days{year{2011} / December / 14}, true);
    TZnHostServices host(server, 1, THostPaths{}, "GB18030");
    vcltest::TTestApplication app;
    // Puts the host's database session to use before it is ended below. The five sets are 1, 2, 3,
    // 4 and 90, which user 1 sees.
    ASSERT_EQ(host.AccountSets().size(), 5u);

    {
        // A connection of its own does the ending, and the filter on the application name picks
        // out the host's sessions. The block closes this connection before the host is asked
        // again.
        pqxx::connection admin(teststores::AdminUri(store));
        pqxx::nontransaction n(admin);
        n.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'znhost'");
    }
    std::string said;
    // Queued before the call, because AccountSets does not return until its message box is closed;
    // the handler notes the text and then presses Return.
    vcltest::QueueModalHandler([&](TCustomForm& box) {
        // The cast to a reference throws if some other form has come up, instead of reading the
        // wrong window.
        said = dynamic_cast<TznMsgBoxForm&>(box).lblText->Caption();
        vcltest::PressKey(VK_RETURN);
    });
    // The lost connection gives an empty list together with the box; the call is not repeated
    // silently.
    EXPECT_TRUE(host.AccountSets().empty());
    // A search for the text at position 0 tests that the message starts with it, whatever follows.
    EXPECT_EQ(said.rfind("与数据库的连接已断开，本次操作没有完成，请重试", 0), 0u) << said;
    EXPECT_EQ(host.AccountSets().size(), 5u);
    // None left over means that the queued handler did run and the box was really shown.
    EXPECT_EQ(app.App()->PendingModalHandlers(), 0u);
}

// A store lost under the server is told to the desktop in the user's terms, as a call that was not
// done (the session goes on); the engine's words, which name the database's host and port, reach
// the server's log only.
TEST(ServerCallsPostgreSql, AStoreLostUnderZnserverIsToldWithoutItsDetails) {
    teststores::TStore store(teststores::TKind::PostgreSql);
    ZN_REQUIRE_STORE(store);
    {
        // Lives in a block of its own, so that this server is gone before the service opens the
        // same store.
        znserver::TBusinessServer seed(store.Location());
        znserver::SeedDemoData(seed, sys_days{year{2011} / December / 14}, true);
        // Set before the passwords are seeded, so that they are made at the minimum cost and the
        // login stays quick.
        seed.SetLoginSettings({znserver::TPasswordCost::Minimum(), hours{8}, {}});
        znserver::SeedDemoPasswords(seed);
    }
    znservice::TServiceOptions options = testservice::TestOptions(store.Location());
    // With a single connection the two calls below have a fixed course: the first finds it ended,
    // the second has to open a new one. Spare connections would make the order of the two messages
    // uncertain.
    options.storeConnections = 1;
    // The service's threads may write the log while the test goes on, hence the lock. Both
    // variables stand before the service, so they outlive the callback that refers to them.
    std::mutex mutex;
    std::string log;
    options.log = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        log += line + "\n";
    };
    testservice::TRunningService service(options);
    TRemoteServer desktop({service.Url(), testservice::Certificates().caFile});
    // The login comes before the database is closed off, as it needs the store itself.
    ASSERT_EQ(desktop.Login("1", "admin-demo-1"), "");

    // No one may connect any more, and the server's connection is ended.
    const std::string& uri = store.Location();
    // The database's name is what follows the last slash of the URI: ".../zn_test_1" gives
    // zn_test_1. The same URI ending in postgres leads to the administration database, from where
    // the sessions of the other one can be ended without ending this one.
    const std::string name = uri.substr(uri.rfind('/') + 1);
    auto admin = znserver::OpenStore(uri.substr(0, uri.rfind('/') + 1) + "postgres");
    // The ban comes first, since it does not touch sessions already open. The other way round the
    // service could connect again between the two statements.
    admin->Exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
    admin->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'");
    // Found lost, then no new connection made.
    for (const char* says : {"与数据库的连接已断开，本次操作没有完成，请重试", "无法连接数据库"}) {
        const znserver::TCallResult r = desktop.Call("MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>");
        // The whole text is compared, not a part, so a host, port or engine message added to it
        // would fail the test.
        EXPECT_EQ(r.error, says);
        // A lost store must not cost the user the login: the second call goes out in the same
        // session.
        EXPECT_FALSE(desktop.SessionEnded());
    }
    admin->Exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
    // The service is still running and may log at any time, so the text is read under the lock
    // too.
    std::lock_guard lock(mutex);
    // The address missing from the desktop's message must be found here, which shows that the
    // engine's words were kept in the log and not dropped.
    EXPECT_NE(log.find("127.0.0.1"), std::string::npos) << log;
}
