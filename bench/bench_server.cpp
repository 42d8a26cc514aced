// The business server on each store: listing 100,000 periods of one account set as rowset XML
// against the same query stepped with its values read and nothing written, and adding 1,000 weekly
// periods in one call against the same rows inserted in one transaction through one prepared
// statement. Each pair runs on the same database; the ratios are printed at the end. PostgreSQL
// runs in a throw-away cluster the program starts itself, when PostgreSQL is installed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BusinessServer.h"
#include "PgCluster.h"
#include "Ratio.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using znserver::Day;

namespace {

constexpr int kListed = 100000;
constexpr int kAdded = 1000;
// Periods start every 7 days and end 6 days after their start, so neighbours touch without
// overlapping. The last of the 100,000 starts 699,993 days later, in the year 3716, still inside
// the 9999-12-31 bound both floors pass to the list query.
constexpr Day kFirstStart{year{1800} / January / 6}; // a Monday

// The query the list runs, with the same parameters, and the insert the add runs.
constexpr const char* kListQuery =
    "SELECT l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj FROM period "
    "WHERE l_ztbh = $1 AND d_jsrq >= $2 AND d_ksrq <= $3 ORDER BY d_ksrq";
// PostgreSQL binds $1 to $3 by number, while SQLite takes them as names and numbers them by first
// appearance. Both agree only while the parameters first appear in ascending order, here and in
// kListQuery.
constexpr const char* kInsert =
    "INSERT INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj) "
    "VALUES ($1, $2, $3, 2, 1, 2, '1', NULL, '2011-12-14T09:30:00')";

// The engine-side floors of one store, and the way to put rows behind the server's back.
class IFloor {
public:
    // TBenchStore deletes floors through this base, so the destructor must be virtual for
    // statements and connections to be released.
    virtual ~IFloor() = default;
    // Runs the list query once, reading every value; the number of rows.
    virtual int ListAll() = 0;
    // Inserts `count` weekly periods of `set` from `first` in one transaction.
    virtual void InsertWeekly(int set, Day first, int count) = 0;
    virtual void DeleteSet(int set) = 0;
};

// SQLITE_ROW and SQLITE_DONE are how sqlite3_step reports success. Call this right after the
// checked call, because sqlite3_errmsg describes the latest one on the connection.
void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

class TSqliteFloor : public IFloor {
public:
    // Preparing compiles against the schema, so the period table must exist already; SqliteStore
    // runs Fill first for that reason.
    explicit TSqliteFloor(const std::string& path) {
        Check(sqlite3_open(path.c_str(), &m_db), m_db);
        Check(sqlite3_prepare_v2(m_db, kListQuery, -1, &m_list, nullptr), m_db);
        Check(sqlite3_prepare_v2(m_db, kInsert, -1, &m_insert, nullptr), m_db);
    }
    ~TSqliteFloor() override {
        // Statements go before the connection: sqlite3_close refuses with SQLITE_BUSY while any is
        // still unfinalized.
        sqlite3_finalize(m_list);
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    int ListAll() override {
        sqlite3_bind_int(m_list, 1, 1);
        // The bounds are literals that live as long as the program, so SQLITE_STATIC spares SQLite
        // a copy. They are wide enough to keep every period of the set.
        sqlite3_bind_text(m_list, 2, "0001-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(m_list, 3, "9999-12-31", -1, SQLITE_STATIC);
        int rows = 0;
        size_t sum = 0;
        // An error ends this loop just as the last row does; it shows up as a short count, which
        // ListQueryFloor compares with kListed.
        while (sqlite3_step(m_list) == SQLITE_ROW) {
            // Result columns count from 0, unlike bind parameters, which count from 1. These four
            // are read as integers, the other five as text.
            for (int c : {0, 3, 4, 5})
                sum += static_cast<size_t>(sqlite3_column_int64(m_list, c));
            for (int c : {1, 2, 6, 7, 8}) {
                benchmark::DoNotOptimize(sqlite3_column_text(m_list, c));
                // The length is asked after the text, so it is that of the UTF-8 form just
                // fetched. A NULL vc_fhr gives a null pointer and 0 bytes.
                sum += static_cast<size_t>(sqlite3_column_bytes(m_list, c));
            }
            ++rows;
        }
        // Ends the read and rewinds the statement for the next call.
        sqlite3_reset(m_list);
        // Using the sum keeps the compiler from dropping the column reads, which are the work
        // being measured.
        benchmark::DoNotOptimize(sum);
        return rows;
    }
    void InsertWeekly(int set, Day first, int count) override {
        // One explicit transaction means one commit for all rows; without it each insert would
        // commit by itself.
        Exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            // From 1800-01-06, i = 0 gives 1800-01-06 to 1800-01-12 and i = 1 gives 1800-01-13 to
            // 1800-01-19.
            const std::string start = znserver::DayToText(first + weeks{i});
            const std::string end = znserver::DayToText(first + weeks{i} + days{6});
            sqlite3_bind_int(m_insert, 1, set);
            // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlives the strings, which
            // end with this pass of the loop.
            sqlite3_bind_text(m_insert, 2, start.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(m_insert, 3, end.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(m_insert), m_db);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(m_insert);
        }
        Exec("COMMIT");
    }
    void DeleteSet(int set) override {
        Exec(("DELETE FROM period WHERE l_ztbh = " + std::to_string(set)).c_str());
    }

private:
    void Exec(const char* sql) { Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db); }

    sqlite3* m_db{nullptr};
    sqlite3_stmt* m_list{nullptr};
    sqlite3_stmt* m_insert{nullptr};
};

class TPgFloor : public IFloor {
public:
    // Prepared statements belong to the connection, so these two names stay valid across all the
    // transactions later opened on it.
    explicit TPgFloor(const std::string& uri) : m_conn(uri) {
        m_conn.prepare("list", kListQuery);
        m_conn.prepare("insert", kInsert);
    }
    int ListAll() override {
        pqxx::nontransaction n(m_conn);
        // The whole result is in client memory when this returns; the loop below only reads it.
        pqxx::result r = n.exec_prepared("list", 1, "0001-01-01", "9999-12-31");
        size_t sum = 0;
        for (const pqxx::row& row : r) {
            for (int c : {0, 3, 4, 5}) {
                int64_t value = 0;
                const pqxx::field f = row[c];
                // Values arrive as text, so integers are parsed here. An empty field leaves value
                // at its initial 0.
                std::from_chars(f.c_str(), f.c_str() + f.size(), value);
                sum += static_cast<size_t>(value);
            }
            for (int c : {1, 2, 6, 7, 8}) {
                const pqxx::field f = row[c];
                benchmark::DoNotOptimize(f.c_str());
                sum += f.is_null() ? 0 : f.size();
            }
        }
        benchmark::DoNotOptimize(sum);
        return static_cast<int>(r.size());
    }
    void InsertWeekly(int set, Day first, int count) override {
        // Leaving before commit, for instance by an exception, rolls back every row of the batch.
        pqxx::transaction<pqxx::serializable> t(m_conn);
        for (int i = 0; i < count; ++i)
            t.exec_prepared("insert", set, znserver::DayToText(first + weeks{i}),
                            znserver::DayToText(first + weeks{i} + days{6}));
        t.commit();
    }
    void DeleteSet(int set) override {
        // Without a surrounding transaction the delete takes effect as soon as it has run.
        pqxx::nontransaction n(m_conn);
        n.exec_params("DELETE FROM period WHERE l_ztbh = $1", set);
    }

private:
    pqxx::connection m_conn;
};

// One store with sets 1 (100,000 weekly periods) and 2 (empty), both money market, user 1 holding
// every right on them, the server over it and the floors beside it.
struct TBenchStore {
    // A file path for SQLite, a connection URI for PostgreSQL. It must be set before Fill, which
    // opens the server on it.
    std::string location;
    std::unique_ptr<znserver::TBusinessServer> server;
    std::unique_ptr<IFloor> floor;
    // Cleanup run after everything is closed; left empty for PostgreSQL.
    std::function<void()> remove;

    void Fill() {
        server = std::make_unique<znserver::TBusinessServer>(location);
        server->AddAccountSet(1, "稳盈货币市场基金", "货币基金");
        server->AddAccountSet(2, "安鑫现金增利货币基金", "货币基金");
        server->AddUser(1, "系统管理员", 7);
        server->Grant(1, 1, 7);
        server->Grant(1, 2, 7);
        // The same moment as the d_lrsj literal in kInsert.
        server->SetDatabaseDate(sys_seconds{Day{year{2011} / December / 14}} + hours{9} + minutes{30});
    }
    ~TBenchStore() {
        // Members would otherwise be destroyed only after this body, so both are closed by hand
        // before remove deletes the file under them.
        floor.reset();
        server.reset();
        if (remove) remove();
    }
};

TBenchStore* SqliteStore() {
    // Built by the first benchmark that asks and shared by the rest, so the 100,000 rows are
    // loaded once. It is destroyed at program exit, which removes the file.
    static std::unique_ptr<TBenchStore> store = [] {
        auto s = std::make_unique<TBenchStore>();
        // The process ID keeps simultaneous runs apart; the removal below clears a leftover file
        // of the same name.
        const fs::path file =
            fs::temp_directory_path() / ("zn-bench-server-" + std::to_string(getpid()) + ".db");
        fs::remove(file);
        s->location = file.string();
        s->remove = [file] { fs::remove(file); };
        s->Fill();
        s->floor = std::make_unique<TSqliteFloor>(s->location);
        s->floor->InsertWeekly(1, kFirstStart, kListed);
        return s;
    }();
    return store.get();
}

teststores::TPgCluster& Cluster() {
    static teststores::TPgCluster cluster;
    return cluster;
}

// Null, with the reason, when PostgreSQL cannot be had.
TBenchStore* PgStore(std::string& why) {
    // The initializer below runs once even when it yields null. Keeping the reason static lets
    // every later benchmark report it without another start attempt.
    static std::string error;
    static std::unique_ptr<TBenchStore> store = []() -> std::unique_ptr<TBenchStore> {
        bool installed = true;
        if (!Cluster().Start(installed, error)) return nullptr;
        auto s = std::make_unique<TBenchStore>();
        s->location = Cluster().Uri(Cluster().NewDatabase());
        s->Fill();
        pqxx::connection c(s->location);
        pqxx::nontransaction n(c);
        // One statement generates the rows inside the server instead of sending 100,000 inserts.
        // Its dates and constants repeat kFirstStart and kInsert, so they must change together to
        // keep both stores alike.
        n.exec_params(
            "INSERT INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj) "
            "SELECT 1, d, d + 6, 2, 1, 2, '1', NULL, TIMESTAMP '2011-12-14 09:30:00' FROM "
            "(SELECT DATE '1800-01-06' + 7 * i AS d FROM generate_series(0, $1 - 1) AS i) AS starts",
            kListed);
        // Gives the planner statistics on the new rows at once, rather than whenever autovacuum
        // gets to them.
        n.exec("ANALYZE period");
        s->floor = std::make_unique<TPgFloor>(s->location);
        return s;
    }();
    why = error;
    return store.get();
}

using TStoreOf = std::function<TBenchStore*(std::string&)>;

void ListRowsetXml(benchmark::State& state, const TStoreOf& of) {
    std::string why;
    // Fetched before the timed loop, so building the store on first use is not measured.
    TBenchStore* store = of(why);
    if (!store) return state.SkipWithError(why.c_str());
    for (auto _ : state) {
        znserver::TCallResult r = store->server->Call(1, "MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>");
        // On success the code carries the number of rows listed.
        if (r.code != kListed) state.SkipWithError(("list: " + r.error).c_str());
        benchmark::DoNotOptimize(r.xml.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListed);
}

// Floor: the same query on its own connection, every value read, nothing written.
void ListQueryFloor(benchmark::State& state, const TStoreOf& of) {
    std::string why;
    TBenchStore* store = of(why);
    if (!store) return state.SkipWithError(why.c_str());
    for (auto _ : state)
        if (store->floor->ListAll() != kListed) state.SkipWithError("floor: wrong row count");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListed);
}

// 1,000 weekly periods of set 2 in one call; they are removed again outside the timing.
void AddCall(benchmark::State& state, const TStoreOf& of) {
    std::string why;
    TBenchStore* store = of(why);
    if (!store) return state.SkipWithError(why.c_str());
    // EndDate is the start of the last week, hence kAdded - 1: 999 weeks after 1800-01-06 is
    // 1819-03-01, and counting both ends gives 1,000 periods.
    const std::string xml = "<param ztbh=\"2\" BeginDate=\"" + znserver::DayToText(kFirstStart) +
                            "\" EndDate=\"" + znserver::DayToText(kFirstStart + weeks{kAdded - 1}) +
                            "\" pl=\"2\"/>";
    for (auto _ : state) {
        znserver::TCallResult r = store->server->Call(1, "MOVRTANIK_MOVRTANIK_ADD", xml);
        if (r.code != kAdded) state.SkipWithError(("add: " + r.error).c_str());
        state.PauseTiming();
        // Empties set 2 so that each iteration adds to the same starting state.
        store->floor->DeleteSet(2);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAdded);
}

// Floor: the same rows inserted in one transaction through one prepared statement.
void AddInsertFloor(benchmark::State& state, const TStoreOf& of) {
    std::string why;
    TBenchStore* store = of(why);
    if (!store) return state.SkipWithError(why.c_str());
    for (auto _ : state) {
        store->floor->InsertWeekly(2, kFirstStart, kAdded);
        state.PauseTiming();
        store->floor->DeleteSet(2);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAdded);
}

} // namespace

int main(int argc, char** argv) {
    // Each entry holds a function, not a store, so registering starts nothing; a store is built
    // when one of its benchmarks first runs.
    const std::pair<const char*, TStoreOf> stores[] = {
        {"SQLite", [](std::string&) { return SqliteStore(); }},
        {"PostgreSQL", [](std::string& why) { return PgStore(why); }},
    };
    for (const auto& [name, of] : stores) {
        const std::string suffix = std::string("/") + name;
        benchmark::RegisterBenchmark(("BM_ListPeriods_RowsetXml" + suffix).c_str(), ListRowsetXml, of)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ListPeriods_QueryFloor" + suffix).c_str(), ListQueryFloor, of)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_AddWeeklyPeriods_Call" + suffix).c_str(), AddCall, of)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_AddWeeklyPeriods_InsertFloor" + suffix).c_str(), AddInsertFloor, of)
            ->Unit(benchmark::kMillisecond);
        // Pairs are matched by name, so these strings must equal the registered ones, suffix
        // included.
        bench::CompareTo("BM_ListPeriods_RowsetXml" + suffix, "BM_ListPeriods_QueryFloor" + suffix, 2.0);
        bench::CompareTo("BM_AddWeeklyPeriods_Call" + suffix, "BM_AddWeeklyPeriods_InsertFloor" + suffix);
    }
    // Three repetitions unless the command line says how many: one run of a query is noisy.
    std::vector<char*> args(argv, argv + argc);
    // Must outlive the run, since args keeps a pointer into its buffer. It is inserted right after
    // the program name.
    std::string repetitions = "--benchmark_repetitions=3";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_repetitions");
        }))
        args.insert(args.begin() + 1, repetitions.data());
    int count = static_cast<int>(args.size());
    const int result = bench::RunWithRatios(count, args.data());
    // Stopped only after the last benchmark, as the PostgreSQL store is used until then.
    Cluster().Stop();
    return result;
}
