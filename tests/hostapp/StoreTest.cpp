// The server's store under several desktops at once, and a PostgreSQL session that ends in the
// middle of a call.
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <latch>
#include <map>
#include <random>
#include <thread>

#include "BusinessServer.h"
#include "data/RowsetXml.h"
#include "Schema.h"
#include "TestStores.h"

using namespace znserver;
using namespace std::chrono;

// libpq keeps one result of a session that the server ended in the middle of a statement and
// never frees it (216 bytes and its 2 KiB block, once per lost connection); ours still show.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:PQmakeEmptyPGresult\n";
}
#endif

namespace {

constexpr const char* kAdd = "MOVRTANIK_MOVRTANIK_ADD";

// The start dates ("yyyy-mm-dd") of the period rows of an answer.
std::vector<std::string> StartsOf(const std::string& xml) {
    std::vector<std::string> starts;
    RecordsetPtr rs = ReadRowsetXml(xml);
    if (!rs) {
        ADD_FAILURE() << "no rowset: " << xml;
        return starts;
    }
    const int field = rs->FieldIndex("D_KSRQ");
    for (int i = 0; i < rs->RecordCount(); ++i)
        starts.push_back(DateTimeToIso(rs->ValueAt(i, field).ToDate()).substr(0, 10));
    return starts;
}

std::string AddXml(Day first, Day last) {
    return "<param ztbh=\"1\" BeginDate=\"" + DayToText(first) + "\" EndDate=\"" + DayToText(last) +
           "\" pl=\"2\"/>";
}

// Set 1, a money-market set, on which user 1 holds every right.
void Prepare(const std::string& location) {
    TBusinessServer setup(location);
    setup.AddAccountSet(1, "稳盈货币市场基金", "货币基金");
    setup.AddUser(1, "系统管理员", 7);
    setup.Grant(1, 1, 7);
    setup.SetDatabaseDate(sys_seconds{Day{year{2012} / January / 2}} + hours{9});
}

class ServerStore : public ::testing::TestWithParam<teststores::TKind> {
protected:
    teststores::TStore store{GetParam()};
};

} // namespace

TEST_P(ServerStore, DesktopsAddingAndDeletingAtOnceKeepEachStartOnceAndEachAddWhole) {
    ZN_REQUIRE_STORE(store);
    Prepare(store.Location());
    constexpr int kClients = 4, kRounds = 12;
    const Day monday{year{2012} / January / 2};
    const auto deadline = steady_clock::now() + seconds{60}; // a bound, not a measure

    // Each client adds overlapping ranges of weeks and deletes some of what it added, counting per
    // start: +1 for each period an add answered, -1 for each delete that succeeded.
    struct TLedger {
        std::map<std::string, int> count;
        int adds{0};
        std::vector<std::string> refusals;
    };
    std::vector<TLedger> ledgers(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            TBusinessServer desktop(store.Location()); // its own connection
            TLedger& ledger = ledgers[static_cast<size_t>(c)];
            std::minstd_rand random(static_cast<unsigned>(c + 1));
            std::vector<std::string> mine;
            for (int round = 0; round < kRounds && steady_clock::now() < deadline; ++round) {
                const int first = static_cast<int>(random() % 10),
                          weeksLong = 1 + static_cast<int>(random() % 3);
                TCallResult added = desktop.Call(
                    1, kAdd, AddXml(monday + weeks{first}, monday + weeks{first + weeksLong - 1}));
                if (added.Failed()) {
                    ledger.refusals.push_back(added.error);
                } else {
                    ++ledger.adds;
                    for (const std::string& start : StartsOf(added.xml)) {
                        ++ledger.count[start];
                        mine.push_back(start);
                    }
                }
                if (!mine.empty() && random() % 2 == 0) {
                    const size_t k = random() % mine.size();
                    TCallResult deleted = desktop.Call(1, "MOVRTANIK_MOVRTANIK_DEL",
                                                       "<Params ztbh=\"1\" BeginDate=\"" + mine[k] + "\"/>");
                    if (!deleted.Failed()) {
                        --ledger.count[mine[k]];
                        mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(k));
                    } else {
                        ledger.refusals.push_back(deleted.error);
                    }
                }
            }
        });
    for (std::thread& t : clients)
        t.join();

    std::map<std::string, int> expected;
    int adds = 0;
    for (const TLedger& ledger : ledgers) {
        adds += ledger.adds;
        for (const auto& [start, n] : ledger.count)
            expected[start] += n;
        // A refusal is a clash with a stored start, or a clash retried too often; never a failure.
        for (const std::string& reason : ledger.refusals)
            EXPECT_TRUE(reason.find("已有开始日期为") != std::string::npos ||
                        reason.find("数据库繁忙") != std::string::npos)
                << reason;
    }
    EXPECT_GT(adds, 0);

    TBusinessServer check(store.Location());
    TCallResult listed = check.Call(1, "MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>");
    ASSERT_FALSE(listed.Failed()) << listed.error;
    std::map<std::string, int> stored;
    for (const std::string& start : StartsOf(listed.xml))
        ++stored[start];
    // Each start is stored at most once, exactly when the successes leave it there; so no refused
    // add stored anything and no successful one lost a period.
    for (const auto& [start, n] : stored)
        EXPECT_EQ(n, 1) << start;
    for (auto& [start, n] : expected) {
        EXPECT_TRUE(n == 0 || n == 1) << start << " counted " << n;
        EXPECT_EQ(stored.count(start) ? 1 : 0, n) << start;
    }
    for (const auto& [start, n] : stored)
        EXPECT_EQ(expected[start], 1) << start << " stored without a successful add";
}

TEST_P(ServerStore, ASchemaNewerThanTheServerIsRefused) {
    ZN_REQUIRE_STORE(store);
    Prepare(store.Location());
    {
        TBusinessServer server(store.Location()); // opening again leaves the schema as it is
        EXPECT_EQ(server.AccountSets(1, "").size(), 1u);
    }
    auto raw = OpenStore(store.Location());
    TStatement(raw->Prepare("UPDATE schema_version SET l_version = $1"))
        .Bind(1, CurrentSchemaVersion() + 1)
        .Run();
    raw.reset();
    try {
        TBusinessServer server(store.Location());
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const EStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this server"), std::string::npos) << e.what();
    }
}

namespace {

// The rows of each seeded table, as one text to compare.
std::string TableCounts(const std::string& location) {
    auto raw = OpenStore(location);
    std::string counts;
    for (const char* table : {"app_user", "account_set", "user_grant", "holiday", "period", "sys_param"}) {
        TStatement q(raw->Prepare(std::string("SELECT COUNT(*) FROM ") + table));
        counts += std::string(table) + "=" + (q.Step() ? std::to_string(q.Int(0)) : "?") + " ";
    }
    return counts;
}

void SeedDemo(TBusinessServer& server) {
    SeedDemoData(server, Day{year{2011} / December / 14}, true);
}

} // namespace

TEST_P(ServerStore, FirstStartsAtOnceAllSucceedAndSeedTheStoreOnce) {
    ZN_REQUIRE_STORE(store);
    teststores::TStore reference(teststores::TKind::Sqlite);
    TBusinessServer(reference.Location()).SeedIfEmpty(SeedDemo);
    const std::string whole = TableCounts(reference.Location());

    // Each host opens the store, then all seed together, as hosts started at once do.
    constexpr int kHosts = 8;
    std::latch opened(kHosts);
    std::vector<std::future<std::string>> hosts;
    for (int i = 0; i < kHosts; ++i)
        hosts.push_back(std::async(std::launch::async, [&]() -> std::string {
            try {
                std::optional<TBusinessServer> server;
                try {
                    server.emplace(store.Location());
                } catch (...) {
                    opened.count_down();
                    throw;
                }
                opened.arrive_and_wait();
                const bool seeded = server->SeedIfEmpty(SeedDemo);
                if (!server->FindUser(1)) return "there is no user 1";
                return seeded ? "seeded" : "found";
            } catch (const std::exception& e) {
                return e.what();
            }
        }));
    int seeded = 0;
    for (auto& host : hosts) {
        const std::string outcome = host.get();
        EXPECT_TRUE(outcome == "seeded" || outcome == "found") << outcome;
        seeded += outcome == "seeded";
    }
    EXPECT_EQ(seeded, 1);
    EXPECT_EQ(TableCounts(store.Location()), whole);
}

TEST_P(ServerStore, ASeedThatDiesHalfWayLeavesTheStoreEmptyAndTheNextStartSeedsItWhole) {
    ZN_REQUIRE_STORE(store);
    {
        TBusinessServer server(store.Location());
        EXPECT_THROW(server.SeedIfEmpty([](TBusinessServer& s) {
            s.AddAccountSet(1, "稳盈货币市场基金", "货币基金");
            s.AddUser(1, "系统管理员", 7);
            throw std::runtime_error("killed");
        }),
                     std::runtime_error);
        EXPECT_TRUE(server.IsEmpty());
    }
    TBusinessServer server(store.Location());
    EXPECT_TRUE(server.SeedIfEmpty(SeedDemo));
    EXPECT_FALSE(server.SeedIfEmpty(SeedDemo)); // a seeded store is left as it is
    teststores::TStore reference(teststores::TKind::Sqlite);
    TBusinessServer(reference.Location()).SeedIfEmpty(SeedDemo);
    EXPECT_EQ(TableCounts(store.Location()), TableCounts(reference.Location()));
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerStore,
                         ::testing::Values(teststores::TKind::Sqlite, teststores::TKind::PostgreSql),
                         teststores::KindName);

TEST(ServerStorePostgreSql, ACallWhoseSessionEndsIsRefusedAndTheNextCallConnectsAgain) {
    teststores::TStore store(teststores::TKind::PostgreSql);
    ZN_REQUIRE_STORE(store);
    Prepare(store.Location());
    TBusinessServer server(store.Location());
    const std::string add = AddXml(Day{year{2012} / January / 2}, Day{year{2012} / January / 9});

    // Hold the period table so that the add waits inside its call, then end the add's session.
    pqxx::connection admin(teststores::AdminUri(store));
    pqxx::work holder(admin);
    holder.exec("LOCK TABLE period IN ACCESS EXCLUSIVE MODE");
    std::future<TCallResult> waiting =
        std::async(std::launch::async, [&] { return server.Call(1, kAdd, add); });
    pqxx::connection killer(teststores::AdminUri(store));
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) { // within the session's 10 s lock timeout
        pqxx::nontransaction n(killer);
        pqxx::result r = n.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                "WHERE application_name = 'znhost' AND wait_event_type = 'Lock'");
        ended = !r.empty() && r[0][0].as<bool>();
        if (!ended) std::this_thread::sleep_for(milliseconds{20});
    }
    ASSERT_TRUE(ended) << "the add never waited on the lock";
    TCallResult refused = waiting.get();
    holder.abort();
    EXPECT_TRUE(refused.Failed());
    EXPECT_NE(refused.error.find("与数据库的连接已断开，本次操作没有完成，请重试"), std::string::npos)
        << refused.error;

    // The host's own queries answer too, and the next call connects again and finds nothing stored.
    EXPECT_EQ(server.BookGrant(1, 1), 7);
    TCallResult listed = server.Call(1, "MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>");
    ASSERT_FALSE(listed.Failed()) << listed.error;
    EXPECT_TRUE(StartsOf(listed.xml).empty());
    TCallResult added = server.Call(1, kAdd, add);
    ASSERT_FALSE(added.Failed()) << added.error;
    EXPECT_EQ(StartsOf(added.xml), (std::vector<std::string>{"2012-01-02", "2012-01-09"}));
}

namespace {

// The backend process serving the server's session, as the cluster's superuser sees it.
int ServerBackend(const teststores::TStore& store) {
    pqxx::connection admin(teststores::AdminUri(store));
    pqxx::nontransaction n(admin);
    pqxx::result r = n.exec("SELECT pid FROM pg_stat_activity WHERE application_name = 'znhost'");
    return r.size() == 1 ? r[0][0].as<int>() : 0;
}

} // namespace

// A stopped backend still has its kernel answering: only the client's own bound ends the wait, by
// giving the connection up and saying so; the next call connects again.
TEST(ServerStorePostgreSql, AStoppedBackendIsGivenUpAtTheClientsBound) {
    teststores::TStore store(teststores::TKind::PostgreSql);
    ZN_REQUIRE_STORE(store);
    Prepare(store.Location());
    TBusinessServer server(OpenPostgreSqlStore(store.Location(), {seconds{2}, seconds{2}}));
    const std::string list = "<param FundID=\"1\"/>";
    ASSERT_FALSE(server.Call(1, "MOVRTANIK_MOVRTANIK_LIST", list).Failed());
    const int backend = ServerBackend(store);
    ASSERT_GT(backend, 0);

    ASSERT_EQ(kill(backend, SIGSTOP), 0);
    // Continued in any case, so that a client without a bound fails here rather than hangs.
    std::promise<void> done;
    std::thread resume([&, finished = done.get_future()] {
        finished.wait_for(seconds{20});
        kill(backend, SIGCONT);
    });
    const auto start = steady_clock::now();
    const TCallResult stuck = server.Call(1, "MOVRTANIK_MOVRTANIK_LIST", list);
    const auto waited = steady_clock::now() - start;
    done.set_value();
    resume.join();
    EXPECT_TRUE(stuck.Failed());
    EXPECT_NE(stuck.error.find("秒内没有应答，已断开与数据库的连接，本次操作没有完成，请重试"),
              std::string::npos)
        << stuck.error;
    EXPECT_LT(waited, seconds{15});

    const TCallResult again = server.Call(1, "MOVRTANIK_MOVRTANIK_LIST", list);
    EXPECT_FALSE(again.Failed()) << again.error;
}

// A listener that never answers, with a URI asking to wait for ever: the client's bound ends the
// connecting, and the refusal does not repeat the password.
TEST(ServerStorePostgreSql, ASilentListenerIsRefusedAtTheConnectBoundWithoutThePassword) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string uri = "postgresql://zn:s3cr%65t@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                            "/zn?connect_timeout=0";

    std::future<std::string> opened = std::async(std::launch::async, [&]() -> std::string {
        try {
            OpenPostgreSqlStore(uri, {seconds{2}, seconds{2}});
            return "opened";
        } catch (const EStoreLost& e) {
            return e.what();
        } catch (const std::exception& e) {
            return std::string("not as lost: ") + e.what();
        }
    });
    const bool bounded = opened.wait_for(seconds{15}) == std::future_status::ready;
    close(listener); // ends a wait without a bound, so that the test fails rather than hangs
    EXPECT_TRUE(bounded);
    const std::string said = opened.get();
    EXPECT_EQ(said.rfind("无法连接数据库：", 0), 0u) << said;
    EXPECT_EQ(said.find("s3cr"), std::string::npos) << said;
}

TEST(ServerStoreLocation, OnlyTheTwoLowerCaseSchemesArePostgreSqlAndOtherSchemesAreRefused) {
    const struct {
        const char* location;
        const char* refusal; // "" when it opens
    } cases[] = {
        {"POSTGRES://zn:pw1@127.0.0.1:1/zn", "不支持的数据库地址：POSTGRES://"},
        {"PostgreSQL://zn:pw1@127.0.0.1:1/zn", "不支持的数据库地址：PostgreSQL://"},
        {"mysql://zn:pw1@127.0.0.1/zn", "不支持的数据库地址：mysql://"},
        {"file://tmp/zn.db", "不支持的数据库地址：file://"},
        {":memory:", ""},
    };
    for (const auto& c : cases) {
        try {
            OpenStore(c.location);
            EXPECT_STREQ(c.refusal, "") << c.location;
        } catch (const EStoreError& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.rfind(c.refusal, 0), 0u) << c.location << ": " << said;
            EXPECT_NE(std::string(c.refusal), "") << said;
            EXPECT_EQ(said.find("pw1"), std::string::npos) << said;
        }
    }
    EXPECT_TRUE(IsPostgreSqlLocation("postgres://h/db"));
    EXPECT_TRUE(IsPostgreSqlLocation("postgresql://h/db"));
    EXPECT_FALSE(IsPostgreSqlLocation("Postgres://h/db"));
}

// Another program holding the file's write lock: a call waits once for the bound in all, its runs
// again included, and a start is refused in our words.
TEST(ServerStoreSqlite, LockWaitsHaveOneBoundForACallAndAStartIsRefusedInOurWords) {
    teststores::TStore store(teststores::TKind::Sqlite);
    Prepare(store.Location());
    TBusinessServer server(store.Location());
    auto holder = OpenStore(store.Location());
    holder->Begin(); // takes the write lock

    auto start = steady_clock::now();
    const TCallResult refused =
        server.Call(1, kAdd, AddXml(Day{year{2012} / January / 2}, Day{year{2012} / January / 9}));
    auto waited = steady_clock::now() - start;
    EXPECT_TRUE(refused.Failed());
    EXPECT_EQ(refused.error.rfind("数据库繁忙：", 0), 0u) << refused.error;
    EXPECT_GE(waited, kLockBound - milliseconds{100});
    EXPECT_LT(waited, kLockBound * 2);

    start = steady_clock::now();
    try {
        TBusinessServer starting(store.Location());
        ADD_FAILURE() << "started while the file was locked";
    } catch (const EStoreError& e) {
        EXPECT_STREQ(e.what(), "数据库被其他程序锁定，等待5秒仍未释放");
    }
    waited = steady_clock::now() - start;
    EXPECT_LT(waited, kLockBound * 2);
    holder->Rollback();
    EXPECT_FALSE(
        server.Call(1, kAdd, AddXml(Day{year{2012} / January / 2}, Day{year{2012} / January / 9})).Failed());
}
