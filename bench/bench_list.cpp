// The list of periods from the store to the grid, as znhost runs it: the business call through the
// host's services (the server's query and rowset XML, the transport of the answer), the module's
// reading of the answer into a recordset, the list frame over it.
// - BM_ListEndToEnd/ROWS: the call and the read, against BM_ListFloor_Sqlite3Text/ROWS, the same
//   SELECT stepped by SQLite and written out as text the way the sqlite3 shell writes it (columns
//   separated by "|", a line per row); BM_ListPart_Call and BM_ListPart_Read time its two parts and
//   BM_ListPart_Write the writing within the call;
// - before the benchmarks, for 100,000 and 1,000,000 periods, where the memory of each listed row
//   goes: the answer text and its copies, the reader's peak, the recordset, the list frame's view,
//   the selection after select all and the sort keys of a sort by a column; and what a refresh
//   holds at its peak on top of the list it replaces.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "BusinessServer.h"
#include "data/ADODB.h"
#include "data/RowsetXml.h"
#include "host/znPubUtils.h"
#include "listframe/Base_ListFrame.h"
#include "vcl/TestDriver.h"
#include "zn/Business.h"
#include "zn/HostServices.h"
#include "ZnHostServices.h"
// After the project headers, which declare __dso_handle before Ratio.h's statics need it.
#include "HeapCount.h"
#include "HostMemory.h"
#include "Ratio.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kListMethod = "MOVRTANIK_MOVRTANIK_LIST";
constexpr const char* kListParams = "<param FundID=\"1\"/>";
// The query the list runs for those parameters (one account set, every date).
constexpr const char* kListQuery =
    "SELECT l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj FROM period "
    "WHERE l_ztbh = 1 AND d_jsrq >= '0001-01-01' AND d_ksrq <= '9999-12-31' ORDER BY d_ksrq";

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A store whose account set 1 holds `rows` daily periods from 1800-01-01, the server over it and
// the host's services that the module's business calls go through.
struct TListStore {
    explicit TListStore(int rows) : rowCount(rows) {
        file = fs::temp_directory_path() /
               ("zn-bench-list-" + std::to_string(getpid()) + "-" + std::to_string(rows) + ".db");
        fs::remove(file);
        server = std::make_unique<znserver::TBusinessServer>(file.string());
        server->AddAccountSet(1, "稳盈货币市场基金", "货币基金");
        server->AddUser(1, "系统管理员", 7);
        server->Grant(1, 1, 7);
        sqlite3* db = nullptr;
        Check(sqlite3_open(file.c_str(), &db), db);
        Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(
                  db,
                  "INSERT INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, "
                  "vc_fhr, d_lrsj) VALUES (1, date('1800-01-01', ?1 || ' days'), "
                  "date('1800-01-01', ?1 || ' days'), 2, 1, 2, '1', NULL, '2011-12-14T09:30:00')",
                  -1, &insert, nullptr),
              db);
        for (int i = 0; i < rows; ++i) {
            sqlite3_bind_int(insert, 1, i);
            Check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        services =
            std::make_unique<TZnHostServices>(*server, 1, THostPaths{"./", "", "/tmp", "/tmp"}, "GB18030");
    }
    ~TListStore() {
        services.reset();
        server.reset();
        fs::remove(file);
    }

    int rowCount;
    fs::path file;
    std::unique_ptr<znserver::TBusinessServer> server;
    std::unique_ptr<TZnHostServices> services;
};

TListStore& Store(int rows) {
    static std::unique_ptr<TListStore> store;
    if (!store || store->rowCount != rows) {
        store.reset();
        store = std::make_unique<TListStore>(rows);
    }
    return *store;
}

// The module's refresh up to its recordset: the business call, then the answer read.
RecordsetPtr ListThroughTheModule() {
    Variant result;
    std::string error;
    if (BussinessMethod(kListMethod, kListParams, result, error) < 0) throw std::runtime_error(error);
    RecordsetPtr rows;
    XmlToRecordSet(std::move(result).ToString(), rows); // as the period list does: no copy
    return rows;
}

void BM_ListEndToEnd(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TListStore& store = Store(rows);
    THostServicesScope scope(store.services.get());
    for (auto _ : state) {
        RecordsetPtr rs = ListThroughTheModule();
        if (!rs || rs->RecordCount() != rows) throw std::runtime_error("wrong row count");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}
BENCHMARK(BM_ListEndToEnd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parts of the subject: the call alone (the server's query and XML, the transport), and the
// read alone of the same answer.
void BM_ListPart_Call(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TListStore& store = Store(rows);
    for (auto _ : state) {
        TBusinessReply reply = store.services->CallBusiness(kListMethod, kListParams);
        if (reply.Status != rows) throw std::runtime_error("wrong row count");
        benchmark::DoNotOptimize(reply.ResultXml.data());
    }
}
BENCHMARK(BM_ListPart_Call)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListPart_Read(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TListStore& store = Store(rows);
    const std::string answer = store.services->CallBusiness(kListMethod, kListParams).ResultXml;
    for (auto _ : state) {
        RecordsetPtr rs = ReadRowsetXml(answer);
        if (!rs || rs->RecordCount() != rows) throw std::runtime_error("wrong row count");
    }
    state.counters["answer_B_per_row"] = static_cast<double>(answer.size()) / rows;
}
BENCHMARK(BM_ListPart_Read)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Of the call, the writing of the answer alone: the listed rows written again as rowset XML.
void BM_ListPart_Write(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TListStore& store = Store(rows);
    const RecordsetPtr rs = ReadRowsetXml(store.services->CallBusiness(kListMethod, kListParams).ResultXml);
    for (auto _ : state) {
        std::string xml = WriteRowsetXml(*rs);
        benchmark::DoNotOptimize(xml.data());
    }
}
BENCHMARK(BM_ListPart_Write)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor: the same SELECT on its own connection, each row written as the sqlite3 shell writes it.
void BM_ListFloor_Sqlite3Text(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TListStore& store = Store(rows);
    sqlite3* db = nullptr;
    Check(sqlite3_open(store.file.c_str(), &db), db);
    sqlite3_stmt* list = nullptr;
    Check(sqlite3_prepare_v2(db, kListQuery, -1, &list, nullptr), db);
    for (auto _ : state) {
        std::string out;
        int count = 0;
        while (sqlite3_step(list) == SQLITE_ROW) {
            for (int c = 0; c < 9; ++c) {
                if (c) out += '|';
                if (const unsigned char* text = sqlite3_column_text(list, c))
                    out.append(reinterpret_cast<const char*>(text),
                               static_cast<size_t>(sqlite3_column_bytes(list, c)));
            }
            out += '\n';
            ++count;
        }
        sqlite3_reset(list);
        if (count != rows) throw std::runtime_error("floor: wrong row count");
        benchmark::DoNotOptimize(out.data());
    }
    sqlite3_finalize(list);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
}
BENCHMARK(BM_ListFloor_Sqlite3Text)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

const bool kRatios =
    bench::CompareTo("BM_ListEndToEnd/100000/iterations:3", "BM_ListFloor_Sqlite3Text/100000/iterations:3") &&
    bench::CompareTo("BM_ListEndToEnd/1000000/iterations:3", "BM_ListFloor_Sqlite3Text/1000000/iterations:3",
                     1.5);

// ---- where the memory of a listed row goes ----

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void MemoryReport(int rows) {
    TListStore& store = Store(rows);
    THostServicesScope scope(store.services.get());
    vcltest::TTestApplication app;
    OpenSharedBlock(static_cast<HWND>(0x39000000 + getpid() % 0x100000));
    const double n = rows;
    const auto perRow = [&](int64_t bytes) { return static_cast<double>(bytes) / n; };
    const long residentBefore = ResidentBytes();
    const int64_t base = bench::HeapLive();

    // The call, step by step as the module's refresh makes it: the reply's text moved into the
    // call's result, taken from it for the read, dropped once read.
    bench::MarkHeapPeak();
    TBusinessReply reply = store.services->CallBusiness(kListMethod, kListParams);
    const int64_t answer = bench::HeapLive() - base;
    const int64_t callPeak = bench::HeapPeak() - base;
    int64_t copies, readPeak;
    RecordsetPtr rows1;
    {
        Variant result(std::move(reply.ResultXml)); // BussinessMethod's result
        std::string().swap(reply.ResultXml);
        const std::string text = std::move(result).ToString(); // the refresh's argument to XmlToRecordSet
        copies = bench::HeapLive() - base - answer;
        const int64_t beforeRead = bench::HeapLive();
        bench::MarkHeapPeak();
        rows1 = ReadRowsetXml(text);
        readPeak = bench::HeapPeak() - beforeRead;
    }
    const int64_t recordset = bench::HeapLive() - base;

    // The list frame over it, as the period list shows it.
    TForm* form = new TForm(Application);
    form->SetBounds(0, 0, 900, 600);
    auto* frame = new TBaseListFrame(form);
    frame->SetParent(form);
    frame->SetBounds(0, 0, 880, 560);
    auto* ado = new TADODataSet(form);
    for (const char* field : {"L_ZTBH", "D_KSRQ", "D_JSRQ", "L_STATE", "VC_LLR"})
        frame->FindColumn(field, true);
    frame->SetLookField("l_ztbh;d_ksrq");
    RecordsetPtr next = rows1;
    rows1.reset();
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        if (next) ado->SetRecordset(next);
        next.reset();
        ds = ado;
    }));
    frame->SetMultiSelect(true);
    form->Show();
    int64_t mark = bench::HeapLive();
    frame->RefreshData();
    const int64_t view = bench::HeapLive() - mark;
    mark = bench::HeapLive();
    frame->GridTitleClick(frame->FindColumn("_Select", false));
    const int64_t selection = bench::HeapLive() - mark;
    mark = bench::HeapLive();
    SortGridByField(frame->DBGridEh1, "D_JSRQ");
    ado->First();
    const int64_t sortKeys = bench::HeapLive() - mark;
    const int64_t listed = bench::HeapLive() - base;
    const long resident = ResidentBytes() - residentBefore;

    // A second refresh: the new list read while the old one stays, then handed over.
    const int64_t beforeRefresh = bench::HeapLive();
    bench::MarkHeapPeak();
    next = ListThroughTheModule();
    frame->RefreshData();
    const int64_t refreshPeak = bench::HeapPeak() - beforeRefresh;
    const int64_t afterRefresh = bench::HeapLive() - base;

    std::printf("memory %d rows, bytes per listed row:\n", rows);
    std::printf("  answer text from the server       %7.1f (the call's peak %.1f)\n", perRow(answer),
                perRow(callPeak));
    std::printf("  copies of it on the way           %7.1f\n", perRow(copies));
    std::printf("  reader's peak while reading       %7.1f\n", perRow(readPeak));
    std::printf("  recordset, kept                   %7.1f\n", perRow(recordset));
    std::printf("  list frame's view after refresh   %7.1f\n", perRow(view));
    std::printf("  selection after select all        %7.1f\n", perRow(selection));
    std::printf("  sort keys of a sort by a column   %7.1f\n", perRow(sortKeys));
    std::printf("  held by the list in all           %7.1f (resident grew by %.1f)\n", perRow(listed),
                static_cast<double>(resident) / n);
    std::printf("  a refresh's peak above the list   %7.1f; held after it %.1f\n", perRow(refreshPeak),
                perRow(afterRefresh));
    form->Free();
    CloseSharedBlock();
}

} // namespace

int main(int argc, char** argv) {
    UseHostAllocatorSettings();
    for (int rows : {100000, 1000000})
        MemoryReport(rows);
    return bench::RunWithRatios(argc, argv);
}
