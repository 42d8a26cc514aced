// The business server: listing 100,000 periods of one account set as rowset XML against the same
// query stepped with its values read and nothing written, and adding 1,000 weekly periods in one
// call against the same rows inserted in one transaction through a prepared statement. Each pair
// runs on the same database file; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "BusinessServer.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using znserver::Day;

namespace {

constexpr int kListed = 100000;
constexpr int kAdded = 1000;
constexpr Day kFirstStart{year{1800} / January / 6}; // a Monday

// The query the list runs, with the same parameters.
constexpr const char* kListQuery =
    "SELECT l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj FROM period "
    "WHERE l_ztbh = ?1 AND d_jsrq >= ?2 AND d_ksrq <= ?3 ORDER BY d_ksrq";
constexpr const char* kInsert =
    "INSERT INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj) "
    "VALUES (?1, ?2, ?3, 2, 1, 2, '1', NULL, '2011-12-14T09:30:00')";

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

class TSqliteFile {
public:
    explicit TSqliteFile(const std::string& path) { Check(sqlite3_open(path.c_str(), &m_db), m_db); }
    ~TSqliteFile() { sqlite3_close(m_db); }
    void Exec(const char* sql) { Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db); }
    // Inserts `count` weekly periods of `set` from `first` in one transaction.
    void InsertWeekly(int set, Day first, int count) {
        Exec("BEGIN");
        sqlite3_stmt* q = nullptr;
        Check(sqlite3_prepare_v2(m_db, kInsert, -1, &q, nullptr), m_db);
        for (int i = 0; i < count; ++i) {
            const std::string start = znserver::DayToText(first + weeks{i});
            const std::string end = znserver::DayToText(first + weeks{i} + days{6});
            sqlite3_bind_int(q, 1, set);
            sqlite3_bind_text(q, 2, start.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 3, end.c_str(), -1, SQLITE_TRANSIENT);
            Check(sqlite3_step(q), m_db);
            sqlite3_reset(q);
        }
        sqlite3_finalize(q);
        Exec("COMMIT");
    }
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db{nullptr};
};

// A database file with sets 1 (100,000 weekly periods) and 2 (empty), both money market, user 1
// holding every right on them.
struct TBenchStore {
    fs::path file;
    std::unique_ptr<znserver::TBusinessServer> server;

    TBenchStore() {
        file = fs::temp_directory_path() / ("zn-bench-server-" + std::to_string(getpid()) + ".db");
        fs::remove(file);
        server = std::make_unique<znserver::TBusinessServer>(file.string());
        server->AddAccountSet(1, "稳盈货币市场基金", "货币基金");
        server->AddAccountSet(2, "安鑫现金增利货币基金", "货币基金");
        server->AddUser(1, "系统管理员", 7);
        server->Grant(1, 1, 7);
        server->Grant(1, 2, 7);
        server->SetDatabaseDate(sys_seconds{Day{year{2011} / December / 14}} + hours{9} + minutes{30});
        TSqliteFile(file.string()).InsertWeekly(1, kFirstStart, kListed);
    }
    ~TBenchStore() {
        server.reset();
        fs::remove(file);
    }
};

TBenchStore& Store() {
    static TBenchStore store;
    return store;
}

void BM_ListPeriods_RowsetXml(benchmark::State& state) {
    TBenchStore& store = Store();
    for (auto _ : state) {
        znserver::TCallResult r = store.server->Call(1, "MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>");
        if (r.code != kListed) state.SkipWithError(("list: " + r.error).c_str());
        benchmark::DoNotOptimize(r.xml.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListed);
}
BENCHMARK(BM_ListPeriods_RowsetXml)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Floor: the same query on its own connection, every value read as its type, nothing written.
void BM_ListPeriods_QueryFloor(benchmark::State& state) {
    TBenchStore& store = Store();
    TSqliteFile db(store.file.string());
    sqlite3_stmt* q = nullptr;
    Check(sqlite3_prepare_v2(db.Handle(), kListQuery, -1, &q, nullptr), db.Handle());
    for (auto _ : state) {
        sqlite3_bind_int(q, 1, 1);
        sqlite3_bind_text(q, 2, "0001-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 3, "9999-12-31", -1, SQLITE_STATIC);
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c : {0, 3, 4, 5})
                bytes += static_cast<size_t>(sqlite3_column_int64(q, c));
            for (int c : {1, 2, 6, 7, 8}) {
                benchmark::DoNotOptimize(sqlite3_column_text(q, c));
                bytes += static_cast<size_t>(sqlite3_column_bytes(q, c));
            }
            ++rows;
        }
        sqlite3_reset(q);
        if (rows != kListed) state.SkipWithError("floor: wrong row count");
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListed);
}
BENCHMARK(BM_ListPeriods_QueryFloor)->Unit(benchmark::kMillisecond)->Repetitions(3);

// 1,000 weekly periods of set 2 in one call; they are removed again outside the timing.
void BM_AddWeeklyPeriods_Call(benchmark::State& state) {
    TBenchStore& store = Store();
    TSqliteFile db(store.file.string());
    const std::string last = znserver::DayToText(kFirstStart + weeks{kAdded - 1});
    const std::string xml =
        "<param ztbh=\"2\" BeginDate=\"" + znserver::DayToText(kFirstStart) + "\" EndDate=\"" + last + "\" pl=\"2\"/>";
    for (auto _ : state) {
        znserver::TCallResult r = store.server->Call(1, "MOVRTANIK_MOVRTANIK_ADD", xml);
        if (r.code != kAdded) state.SkipWithError(("add: " + r.error).c_str());
        state.PauseTiming();
        db.Exec("DELETE FROM period WHERE l_ztbh = 2");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAdded);
}
BENCHMARK(BM_AddWeeklyPeriods_Call)->Unit(benchmark::kMillisecond);

// Floor: the same rows inserted in one transaction through one prepared statement.
void BM_AddWeeklyPeriods_InsertFloor(benchmark::State& state) {
    TBenchStore& store = Store();
    TSqliteFile db(store.file.string());
    for (auto _ : state) {
        db.InsertWeekly(2, kFirstStart, kAdded);
        state.PauseTiming();
        db.Exec("DELETE FROM period WHERE l_ztbh = 2");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAdded);
}
BENCHMARK(BM_AddWeeklyPeriods_InsertFloor)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration beside the console output, for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of repetitions when there are several, else the one run.
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
                m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const std::string& what, const std::string& measured, const std::string& floor,
                    double goal) const {
        auto m = m_times.find(measured), f = m_times.find(floor);
        if (m == m_times.end() || f == m_times.end() || f->second <= 0) return;
        const double ratio = m->second / f->second;
        std::printf("%s: %.2f x the floor%s\n", what.c_str(), ratio,
                    goal > 0 ? (ratio <= goal ? " (goal <= 2 x: met)" : " (goal <= 2 x: missed)") : "");
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("list of 100,000 periods as rowset XML", "BM_ListPeriods_RowsetXml",
                        "BM_ListPeriods_QueryFloor", 2.0);
    reporter.PrintRatio("add of 1,000 weekly periods", "BM_AddWeeklyPeriods_Call", "BM_AddWeeklyPeriods_InsertFloor",
                        0);
    benchmark::Shutdown();
    return 0;
}
