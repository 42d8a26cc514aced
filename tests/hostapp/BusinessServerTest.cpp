// The business server's methods on each store: add, list, view and delete, refusals with reasons,
// dictionaries, users and rights, the demo data, and odd stored values sent repaired.
#include <gtest/gtest.h>

#include <map>

#include "BusinessServer.h"
#include "data/RowsetXml.h"
#include "TestStores.h"

using namespace znserver;
using namespace std::chrono;

namespace {

Day D(int y, unsigned m, unsigned d) {
    // The year, month and day form a calendar date that converts to Day. Added to hours as
    // sys_seconds, as in SetUp, it stands for midnight.
    return Day{year{y} / month{m} / day{d}};
}

using Row = std::map<std::string, std::string>;

// The rows of a rowset document read back through the data layer, each value as text (date-times
// "yyyy-mm-ddThh:nn:ss"); a null value has no entry.
std::vector<Row> Rows(const std::string& xml) {
    RecordsetPtr rs = ReadRowsetXml(xml);
    std::vector<Row> rows;
    if (!rs) {
        // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in
        // a function that returns one. The test is marked as failed and goes on with no rows.
        ADD_FAILURE() << "no rowset: " << xml;
        return rows;
    }
    for (int i = 0; i < rs->RecordCount(); ++i) {
        Row r;
        for (int f = 0; f < rs->FieldCount(); ++f) {
            Variant v = rs->ValueAt(i, f);
            // Leaving nulls out lets a test tell null from an empty text: count() is 0 for null,
            // and at() throws if a value was expected.
            if (v.IsNull()) continue;
            r[rs->Field(f).name] = v.VarType() == varDate ? DateTimeToIso(v.ToDate()) : v.ToString();
        }
        rows.push_back(r);
    }
    return rows;
}

// Start dates of period rows, "yyyy-mm-dd".
std::vector<std::string> Starts(const std::vector<Row>& rows) {
    std::vector<std::string> starts;
    for (const Row& r : rows)
        starts.push_back(r.at("L_ZTBH") + ":" + r.at("D_KSRQ").substr(0, 10));
    return starts;
}

// Users: 1 all rights on sets 1, 2 and 4; 2 edit only on set 1; 3 sees set 1 without rights. Every
// test runs on each store.
class HostBusinessServer : public ::testing::TestWithParam<teststores::TKind> {
protected:
    void SetUp() override {
        ZN_REQUIRE_STORE(store);
        server = std::make_unique<TBusinessServer>(store.Location());
        server->AddAccountSet(1, "稳盈货币市场基金", "货币基金");
        // Holds characters that XML must escape, so a test can check that the name comes back
        // unchanged after writing and parsing.
        server->AddAccountSet(2, "安鑫<现金>&\"增利\"", "货币基金");
        server->AddAccountSet(4, "恒信纯债债券基金", "债券基金");
        // Nobody is granted set 90 here. The dictionary test relies on that: it first finds the
        // set missing, then grants it.
        server->AddAccountSet(90, "公司自有资金", "自有资金", true);
        // The last number is the user's own rights, which FormGrant returns. Rights on an account
        // set are given separately by Grant and read by BookGrant.
        server->AddUser(1, "系统管理员", 7);
        server->AddUser(2, "张敏", 1);
        server->AddUser(3, "王芳", 0);
        for (int set : {1, 2, 4})
            server->Grant(1, set, 7);
        server->Grant(2, 1, GrantEdit);
        // A grant of 0 is not the same as no grant: the set becomes visible to user 3, who can
        // view its periods.
        server->Grant(3, 1, 0);
        // Fixes the server's time, so that entry times such as D_LRSJ can be compared exactly.
        server->SetDatabaseDate(sys_seconds{D(2011, 12, 10)} + hours{10});
    }

    // Sends the values as a client would, through the named call. They go into the attributes as
    // they are, so they must not contain quotes, < or &.
    TCallResult Add(int user, const std::string& ztbh, const std::string& begin, const std::string& end,
                    const std::string& pl) {
        return server->Call(user, "MOVRTANIK_MOVRTANIK_ADD",
                            "<param ztbh=\"" + ztbh + "\" BeginDate=\"" + begin + "\" EndDate=\"" + end +
                                "\" pl=\"" + pl + "\"/>");
    }
    // An empty date is sent as an empty attribute, which leaves that end of the range open.
    TCallResult List(int user, const std::string& fund, const std::string& begin, const std::string& end) {
        return server->Call(user, "MOVRTANIK_MOVRTANIK_LIST",
                            "<param FundID=\"" + fund + "\" BeginDate=\"" + begin + "\" EndDate=\"" + end +
                                "\"/>");
    }

    // Declared before the server, because members are destroyed in reverse order: the server must
    // be gone before the store it works on.
    teststores::TStore store{GetParam()};
    std::unique_ptr<TBusinessServer> server;
};

} // namespace

TEST_P(HostBusinessServer, AddListViewDeleteRoundTrip) {
    TCallResult added = Add(2, "1", "2011-12-01", "2012-02-01", "1");
    ASSERT_FALSE(added.Failed()) << added.error;
    // The code of a successful add is the number of periods made. The starts run from 1 December
    // to 1 February, so there are three: December, January and February.
    EXPECT_EQ(added.code, 3);

    TCallResult listed = List(1, "1", "2011-12-01", "2012-12-31");
    ASSERT_FALSE(listed.Failed()) << listed.error;
    std::vector<Row> rows = Rows(listed.xml);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("D_KSRQ"), "2011-12-01T00:00:00");
    // The end moves on to Monday, 2 January, while the next period still starts on 1 January, so
    // the two overlap. 29 February 2012 is a Wednesday and stays.
    EXPECT_EQ(rows[0].at("D_JSRQ"), "2012-01-02T00:00:00"); // 31 December is a Saturday
    EXPECT_EQ(rows[2].at("D_JSRQ"), "2012-02-29T00:00:00");
    EXPECT_EQ(rows[0].at("L_PL"), "1");
    EXPECT_EQ(rows[0].at("state"), "2");
    EXPECT_EQ(rows[0].at("VC_LLR"), "2");
    EXPECT_EQ(rows[0].count("VC_FHR"), 0u); // not reviewed: null
    EXPECT_EQ(rows[0].at("D_LRSJ"), "2011-12-10T10:00:00");

    // User 3 sees set 1 without any rights on it, and that is enough for viewing. The root element
    // is Params here and param elsewhere; both are accepted.
    TCallResult viewed =
        server->Call(3, "MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"1\" BeginDate=\"2012-01-01\"/>");
    ASSERT_FALSE(viewed.Failed()) << viewed.error;
    rows = Rows(viewed.xml);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("D_JSRQ"), "2012-01-31T00:00:00");

    // The start date is the key within an account set, so this removes the January period alone,
    // although the December one also covers 1 January.
    TCallResult deleted =
        server->Call(1, "MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"2012-01-01\"/>");
    ASSERT_FALSE(deleted.Failed()) << deleted.error;
    EXPECT_EQ(Starts(Rows(List(1, "1", "", "").xml)),
              (std::vector<std::string>{"1:2011-12-01", "1:2012-02-01"}));
    // Viewing a period that is gone still answers with a rowset, just an empty one. Rows would
    // report a failure if there were none.
    EXPECT_TRUE(
        Rows(server->Call(1, "MOVRTANIK_MOVRTANIK_VIEW", "<Params FundID=\"1\" BeginDate=\"2012-01-01\"/>")
                 .xml)
            .empty());
}

TEST_P(HostBusinessServer, ListFiltersByAccountSetsAndOverlapWithTheRange) {
    server->StorePeriod(1, D(2011, 11, 1), D(2011, 11, 30), 1, 1, "1", "3");
    server->StorePeriod(1, D(2011, 12, 1), D(2012, 1, 2), 1, 2, "1", "");
    server->StorePeriod(2, D(2011, 12, 5), D(2011, 12, 12), 2, 2, "1", "");
    // Has the same dates as the row of set 2, but no call below asks for set 4. It would turn up
    // in the results if the FundID filter were lost.
    server->StorePeriod(4, D(2011, 12, 5), D(2011, 12, 12), 2, 2, "1", "");

    // A period is listed if it shares at least one day with the range. 10 December lies within 1
    // December to 2 January, while the November period is already over.
    EXPECT_EQ(Starts(Rows(List(1, "1", "2011-12-10", "2011-12-10").xml)),
              (std::vector<std::string>{"1:2011-12-01"}));
    // Both ends of the range count: 30 November is the last day of the first period and 5 December
    // the first day of set 2's. The ids may have a space after the comma, and the rows come sorted
    // by set, not in the order asked.
    EXPECT_EQ(Starts(Rows(List(1, "2, 1", "2011-11-30", "2011-12-05").xml)),
              (std::vector<std::string>{"1:2011-11-01", "1:2011-12-01", "2:2011-12-05"}));
    EXPECT_EQ(Starts(Rows(List(1, "1", "2011-12-13", "").xml)), (std::vector<std::string>{"1:2011-12-01"}));
    // A date value as a date-time text reads by its day.
    EXPECT_EQ(Starts(Rows(List(1, "2", "2011-12-12T23:59:59", "2011-12-31T00:00:00").xml)),
              (std::vector<std::string>{"2:2011-12-05"}));
    TCallResult none = List(1, "2", "2012-01-01", "2012-01-31");
    ASSERT_FALSE(none.Failed());
    // Finding nothing is a success with code 0, which callers must keep apart from a failure.
    EXPECT_EQ(none.code, 0);
    RecordsetPtr empty = ReadRowsetXml(none.xml); // the schema is there without rows
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_GE(empty->FieldIndex("D_KSRQ"), 0);
}

TEST_P(HostBusinessServer, AccountSetNamesComeEscapedAndOnlyForVisibleSets) {
    // Asking for a set the user does not see is no error; the set is just missing from the answer.
    TCallResult r = server->Call(2, "GetZTMC_List_Trade", "<param ZTBH=\"1,2\"/>");
    ASSERT_FALSE(r.Failed()) << r.error;
    std::vector<Row> rows = Rows(r.xml);
    ASSERT_EQ(rows.size(), 1u); // user 2 does not see set 2
    EXPECT_EQ(rows[0].at("vc_name"), "稳盈货币市场基金");
    rows = Rows(server->Call(1, "GetZTMC_List_Trade", "<param ZTBH=\"2\"/>").xml);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("vc_name"), "安鑫<现金>&\"增利\"");
}

TEST_P(HostBusinessServer, DictionariesUsersAndRights) {
    // Joins value and text as "1=name", so that one comparison covers the contents and the order
    // of a dictionary.
    auto texts = [&](int user, const char* name) {
        std::vector<std::string> out;
        for (const TDictionaryItem& i : server->Dictionary(user, name))
            out.push_back(i.value + "=" + i.text);
        return out;
    };
    EXPECT_EQ(texts(2, "用户账套"), (std::vector<std::string>{"1=稳盈货币市场基金"}));
    EXPECT_EQ(texts(1, "基金账套").size(), 3u);
    EXPECT_TRUE(texts(1, "管理账套").empty()); // user 1 was never granted set 90
    // Even a grant without rights makes the set appear in the dictionary, since the lists go by
    // visibility.
    server->Grant(1, 90, 0);
    EXPECT_EQ(texts(1, "管理账套"), (std::vector<std::string>{"90=公司自有资金"}));
    EXPECT_EQ(texts(1, "用户列表"), (std::vector<std::string>{"1=系统管理员", "2=张敏", "3=王芳"}));

    std::vector<Row> rows = Rows(server->Call(2, "GetDictionary", "<param name=\"用户账套\"/>").xml);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("VC_VALUE"), "1");
    EXPECT_EQ(rows[0].at("VC_TEXT"), "稳盈货币市场基金");

    EXPECT_EQ(server->BookGrant(2, 1), GrantEdit);
    // No grant reads as 0, just like a grant without rights, so this number cannot tell whether a
    // user sees the set.
    EXPECT_EQ(server->BookGrant(2, 2), 0);
    EXPECT_EQ(server->FormGrant(1), 7);
    EXPECT_EQ(server->AccountSets(1, "货币基金").size(), 2u);
    // An empty kind means no filter by kind, so user 3 gets the one set granted.
    EXPECT_EQ(server->AccountSets(3, "").size(), 1u);
}

TEST_P(HostBusinessServer, DatabaseDateIsTheFixedDateOrTheClock) {
    std::vector<Row> rows = Rows(server->Call(1, "GetDatabaseDate", "<param/>").xml);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("D_DATE"), "2011-12-10T10:00:00");
    // Without a fixed date the server goes by the clock, so from here on only whole days can be
    // compared.
    server->SetDatabaseDate(std::nullopt);
    auto now = floor<days>(system_clock::now());
    auto db = floor<days>(server->DatabaseDate());
    EXPECT_LE(std::chrono::abs(db - now), days{1}); // local and universal days differ by at most one
}

TEST_P(HostBusinessServer, DemoDataShowsOnePeriodPerMoneyMarketSetToday) {
    // The fixture's store already holds sets and users from SetUp, and this test has to start from
    // an empty one.
    teststores::TStore fresh(GetParam());
    TBusinessServer seeded(fresh.Location());
    ASSERT_TRUE(seeded.IsEmpty());
    SeedDemoData(seeded, D(2011, 12, 14), true);
    EXPECT_FALSE(seeded.IsEmpty());
    EXPECT_EQ(seeded.AccountSets(1, "货币基金").size(), 3u);
    TCallResult r = seeded.Call(1, "MOVRTANIK_MOVRTANIK_LIST",
                                "<param FundID=\"1,2,3\" BeginDate=\"2011-12-14\" EndDate=\"2011-12-14\"/>");
    ASSERT_FALSE(r.Failed()) << r.error;
    // The starts differ, yet each period covers 14 December. The one-day range therefore finds
    // exactly one for each of the three sets.
    EXPECT_EQ(Starts(Rows(r.xml)),
              (std::vector<std::string>{"1:2011-12-01", "2:2011-11-15", "3:2011-12-12"}));
    EXPECT_EQ(Rows(seeded.Call(1, "GetDatabaseDate", "<param/>").xml).at(0).at("D_DATE"),
              "2011-12-14T09:30:00");
}

// A value the answer cannot carry as stored, put there behind the server's back, spoils neither
// the list nor the names: a text is sent with U+FFFD for what XML refuses, an integer beyond 32
// bits as null, a period whose start is no day in range (its key) is left out, each logged with
// the row's key.
TEST_P(HostBusinessServer, OddStoredValuesAreSentRepairedOrLeftOutAndLogged) {
    std::vector<std::string> log;
    server->SetLog([&](const std::string& line) { log.push_back(line); });
    // SQLite stores the bytes of a text unchecked, while PostgreSQL refuses a NUL or broken UTF-8.
    // The row with such values can therefore be tested on SQLite alone.
    const bool sqlite = GetParam() == teststores::TKind::Sqlite;
    {
        // A connection of its own writes past the server's checks. The surrounding block closes
        // it, with its statement, before the server is asked to read.
        auto raw = OpenStore(store.Location());
        TStatement insert(raw->Prepare("INSERT INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, "
                                       "vc_llr, vc_fhr) VALUES (1, $1, $2, $3, 1, $4, $5, $6)"));
        struct TOdd {
            const char* start;
            int64_t pl, state;
            std::string enteredBy, reviewedBy;
        };
        // The literal is split after \x01 because a hex escape takes every hex digit that follows:
        // "\x01b" would be read as one escape with the b inside it.
        std::vector<TOdd> rows{{"2011-12-05", 2, 2,
                                "a\x01"
                                "b",
                                "3"},
                               {"2011-12-12", 2, 2, "2", ""}};
        // Out-of-range starts as each engine stores them.
        std::vector<const char*> outOfRange{"-infinity", "4713-01-01 BC"};
        if (sqlite) {
            // 1 << 31 is 2147483648, one more than a signed 32-bit integer can hold. The text is
            // built with its length of 4, as it would otherwise end at the NUL.
            rows.push_back(
                {"2011-12-19", int64_t{1} << 31, int64_t{1} << 40, std::string("n\0ul", 4), "\xFF\xFE"});
            outOfRange = {"0000-01-01", "10000-01-01", "-infinity"};
        }
        for (const TOdd& r : rows)
            insert.Bind(1, r.start)
                .Bind(2, "2011-12-31")
                .Bind(3, r.pl)
                .Bind(4, r.state)
                .Bind(5, r.enteredBy)
                .BindOrNull(6, r.reviewedBy)
                .Run();
        // Apart from the start the values are ordinary, so the start alone can be the reason why
        // these rows are left out.
        for (const char* start : outOfRange)
            insert.Bind(1, start).Bind(2, "2011-12-31").Bind(3, 2).Bind(4, 2).Bind(5, "2").BindNull(6).Run();
        TStatement(raw->Prepare("UPDATE account_set SET vc_name = $1 WHERE l_ztbh = 2"))
            .Bind(1, "安\x07鑫")
            .Run();
    }

    // Both dates are left empty, so no date range can be what removes the rows with impossible
    // starts.
    TCallResult listed = List(1, "1", "", "");
    ASSERT_FALSE(listed.Failed()) << listed.error;
    // Repairs go to the log only; the caller gets a normal success without a message.
    EXPECT_TRUE(listed.error.empty());
    const std::vector<Row> rows = Rows(listed.xml);
    std::vector<std::string> expected{"1:2011-12-05", "1:2011-12-12"};
    if (sqlite) expected.push_back("1:2011-12-19");
    ASSERT_EQ(Starts(rows), expected);
    EXPECT_EQ(rows[0].at("VC_LLR"), "a\uFFFDb");
    EXPECT_EQ(rows[0].at("state"), "2");
    if (sqlite) {
        EXPECT_EQ(rows[2].count("L_PL"), 0u);
        EXPECT_EQ(rows[2].count("state"), 0u);
        // One U+FFFD stands for each refused character or byte: one for the NUL here, two for the
        // broken bytes in VC_FHR.
        EXPECT_EQ(rows[2].at("VC_LLR"), "n\uFFFDul");
        EXPECT_EQ(rows[2].at("VC_FHR"), "\uFFFD\uFFFD");
    }
    const TCallResult names = server->Call(1, "GetZTMC_List_Trade", "<param ZTBH=\"1,2\"/>");
    ASSERT_FALSE(names.Failed()) << names.error;
    EXPECT_EQ(Rows(names.xml).at(1).at("vc_name"), "安\uFFFD鑫");
    const TCallResult userSets = server->Call(1, "ZnUserSets", "<param/>");
    ASSERT_FALSE(userSets.Failed()) << userSets.error;
    EXPECT_EQ(Rows(userSets.xml).at(1).at("VC_NAME"), "安\uFFFD鑫");

    // Looks for a part of a line, so the checks do not depend on the rest of the wording. The log
    // writes the odd bytes as escapes such as \x01, which is why the expected texts double the
    // backslash.
    const auto logged = [&](const std::string& part) {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("account set 1, period starting '2011-12-05': VC_LLR 'a\\x01b'"));
    EXPECT_TRUE(logged("account set 1, period starting '-infinity': the start is no day"));
    EXPECT_TRUE(logged("row 2: vc_name '安\\x07鑫'"));
    if (sqlite) {
        EXPECT_TRUE(logged("account set 1, period starting '10000-01-01': the start is no day"));
        EXPECT_TRUE(
            logged("account set 1, period starting '2011-12-19': state 1099511627776 is out of its range"));
        EXPECT_TRUE(logged("VC_FHR '\\xFF\\xFE'"));
    } else {
        EXPECT_TRUE(logged("account set 1, period starting '4713-01-01 BC': the start is no day"));
    }
}

// A failing store is said in the user's terms: what did not happen and why, no word of the
// store's own code.
TEST(HostBusinessServerSqlite, AFailedDeleteSaysWhatFailedInTheUsersTerms) {
    // A plain TEST with a fixed store kind, because the trigger below is written in SQLite's own
    // syntax.
    teststores::TStore store(teststores::TKind::Sqlite);
    TBusinessServer server(store.Location());
    server.AddAccountSet(1, "稳盈货币市场基金", "货币基金");
    server.AddUser(1, "系统管理员", 7);
    server.Grant(1, 1, 7);
    server.StorePeriod(1, D(2011, 12, 5), D(2011, 12, 11), 2, 2, "1", "");
    // The trigger makes the delete fail inside the database after the server has accepted the
    // call. SQLite reports RAISE(ABORT) as a constraint error, hence the reason expected below,
    // and the text 'kept' must not reach the user.
    OpenStore(store.Location())
        ->Exec("CREATE TRIGGER keep BEFORE DELETE ON period BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const TCallResult r =
        server.Call(1, "MOVRTANIK_MOVRTANIK_DEL", "<param ztbh=\"1\" BeginDate=\"2011-12-05\"/>");
    EXPECT_TRUE(r.Failed());
    // The whole text is compared, so any addition from the store, such as its own message or an
    // error number, makes the test fail.
    EXPECT_EQ(r.error, "删除运作期失败：数据不符合数据库的约束");
}

// Runs the parameterised tests once per store kind. A new kind has to be added to this list to be
// covered.
INSTANTIATE_TEST_SUITE_P(Stores, HostBusinessServer,
                         ::testing::Values(teststores::TKind::Sqlite, teststores::TKind::PostgreSql),
                         teststores::KindName);
