// The list frame with many rows and a large selection: painting one screen, a refresh that keeps
// the selection, select all, a Shift range and the idle-time update of the select actions, each
// shown against the number of rows (and painting against the number of selected entries too),
// each beside a baseline that does the same reading without the frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "data/ADODB.h"
#include "fixtures/PeriodRecordset.h"
#include "host/znPubUtils.h"
#include "listframe/Base_ListFrame.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"
#include "zn/VariantList.h"

namespace {

constexpr int kMinRows = 12500;
constexpr int kMaxRows = 200000;

// Node ID parts of row i: unique pairs of account set and start date.
int Ztbh(int i) {
    return i % 97;
}
TDateTime Start(int i) {
    return 40000.0 + i / 97;
}
Variant KeyOf(int i) {
    return Variant::ArrayOf({Variant(Ztbh(i)), Variant::FromDate(Start(i))});
}

// A new recordset of `rows` periods, as each refresh gets one from the server.
RecordsetPtr MakeRows(int rows) {
    RecordsetPtr rs = Recordset::Create(zntest::PeriodFields());
    for (int i = 0; i < rows; ++i)
        zntest::AppendPeriod(*rs, {Ztbh(i), Start(i), Start(i) + 30, "期" + std::to_string(i), i % 6});
    return rs;
}

// One shared recordset per size for the benchmarks that do not refresh.
RecordsetPtr SharedRows(int rows) {
    static std::map<int, RecordsetPtr> cache;
    RecordsetPtr& rs = cache[rows];
    if (!rs) rs = MakeRows(rows);
    return rs;
}

// A shown list frame with multi-selection over an ADO data set.
class TBenchList {
public:
    explicit TBenchList(int rows, bool multiSelect = true) {
        OpenSharedBlock(static_cast<HWND>(0x38000000 + getpid() % 0x100000));
        form = new TForm(Application);
        form->SetBounds(0, 0, 900, 600);
        frame = new TBaseListFrame(form);
        frame->SetParent(form);
        frame->SetBounds(0, 0, 880, 560);
        ado = new TADODataSet(form);
        for (const char* field : {"L_ZTBH", "D_KSRQ", "VC_NAME", "state"})
            frame->FindColumn(field, true);
        frame->SetLookField("l_ztbh;d_ksrq");
        frame->SetOnRefresh(TRefreshEvent::FromCallable([this](TDataSet*& ds) {
            ado->SetRecordset(next ? next : ado->Recordset());
            next.reset();
            ds = ado;
        }));
        next = SharedRows(rows);
        frame->RefreshData();
        frame->SetVerifyEnabled(true);
        frame->SetMultiSelect(multiSelect);
        form->Show();
    }
    ~TBenchList() {
        form->Free();
        CloseSharedBlock();
    }
    // Selects every `step`-th row.
    void SelectEvery(int rows, int step) {
        frame->Selections()->Clear();
        for (int i = 0; i < rows; i += step)
            frame->Selections()->Add(KeyOf(i));
    }

    vcltest::TTestApplication app;
    TForm* form{nullptr};
    TBaseListFrame* frame{nullptr};
    TADODataSet* ado{nullptr};
    RecordsetPtr next; // the recordset the next refresh hands over
};

void RowsArgs(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(2)->Range(kMinRows, kMaxRows);
}

// ---- painting one screen ----

void PaintScreen(benchmark::State& state, TBenchList& list, TDBGridEh* grid) {
    list.ado->SetRecNo(list.ado->RecordCount() / 2);
    TRecordingCanvas canvas({grid->Width(), grid->Height()});
    for (auto _ : state) {
        canvas.Clear();
        grid->PaintTo(canvas);
        benchmark::DoNotOptimize(canvas.Records.data());
    }
}

// A screen of the frame's grid with a tenth of the rows selected: constant in the number of rows.
void BM_PaintScreen(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchList list(rows);
    list.SelectEvery(rows, 10);
    PaintScreen(state, list, list.frame->DBGridEh1);
    state.SetComplexityN(rows);
}
BENCHMARK(BM_PaintScreen)->Apply(RowsArgs)->Complexity(benchmark::o1);

// The same screen with 100,000 rows and a growing selection: constant in the selected entries.
void BM_PaintScreenBySelected(benchmark::State& state) {
    const int selected = static_cast<int>(state.range(0));
    TBenchList list(100000);
    list.frame->Selections()->Clear();
    for (int i = 0; i < selected; ++i)
        list.frame->Selections()->Add(KeyOf(i * (100000 / std::max(selected, 1))));
    PaintScreen(state, list, list.frame->DBGridEh1);
    state.SetComplexityN(selected);
}
BENCHMARK(BM_PaintScreenBySelected)->RangeMultiplier(4)->Range(625, 40000)->Complexity(benchmark::o1);

// Baseline: a bare grid on the same data set, without the frame's cell handlers.
void BM_PaintScreenBareGrid(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchList list(rows);
    auto* grid = new TDBGridEh(list.form);
    grid->SetParent(list.form);
    grid->SetBounds(0, 0, 880, 560);
    grid->SetDataSource(list.frame->dsData);
    PaintScreen(state, list, grid);
    state.SetComplexityN(rows);
}
BENCHMARK(BM_PaintScreenBareGrid)->Apply(RowsArgs)->Complexity(benchmark::o1);

// ---- refresh ----

void Refresh(benchmark::State& state, bool multiSelect) {
    const int rows = static_cast<int>(state.range(0));
    TBenchList list(rows, multiSelect);
    for (auto _ : state) {
        state.PauseTiming();
        // Each refresh gets new rows from the server, whose key index is yet to be built.
        list.next = MakeRows(rows);
        if (multiSelect) list.SelectEvery(rows, 10);
        state.ResumeTiming();
        list.frame->RefreshData();
    }
    if (multiSelect && list.frame->Selections()->Count() != (rows + 9) / 10)
        state.SkipWithError("selection lost");
    state.SetComplexityN(rows);
}

// A refresh that keeps a tenth of the rows selected (PruneSelection over every entry).
void BM_RefreshKeepingSelection(benchmark::State& state) {
    Refresh(state, true);
}
BENCHMARK(BM_RefreshKeepingSelection)
    ->Apply(RowsArgs)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Baseline: the same refresh without multi-selection.
void BM_RefreshWithoutSelection(benchmark::State& state) {
    Refresh(state, false);
}
BENCHMARK(BM_RefreshWithoutSelection)
    ->Apply(RowsArgs)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// ---- select all and ranges ----

// Select all from the check-box column's title, over every row.
void BM_SelectAll(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchList list(rows);
    TColumnEh* select = list.frame->FindColumn("_Select", false);
    for (auto _ : state) {
        list.frame->Selections()->Clear();
        list.frame->GridTitleClick(select);
    }
    if (list.frame->Selections()->Count() != rows) state.SkipWithError("not all selected");
    state.SetComplexityN(rows);
}
BENCHMARK(BM_SelectAll)->Apply(RowsArgs)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A Shift click from the first row to the middle one: a range over half of the rows.
void BM_ShiftRange(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchList list(rows);
    TDBGridEh* grid = list.frame->DBGridEh1;
    list.SelectEvery(rows, 10);
    list.ado->SetRecNo(rows / 2);
    const TRect cell =
        grid->CellRect(list.frame->FindColumn("VC_NAME", false)->Index() + 1, grid->CurrentScreenRow());
    for (auto _ : state) {
        list.frame->AnchorRecNo = 1;
        list.frame->GridMouseDown(grid, mbLeft, ssShift | ssLeft, (cell.Left + cell.Right) / 2,
                                  (cell.Top + cell.Bottom) / 2);
    }
    if (list.frame->Selections()->Count() != rows / 2) state.SkipWithError("range not selected");
    state.SetComplexityN(rows);
}
BENCHMARK(BM_ShiftRange)->Apply(RowsArgs)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// Baseline of both: reading the node IDs of the same number of rows into a plain vector.
void BM_ReadNodeIDs(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RecordsetPtr rs = SharedRows(rows);
    for (auto _ : state) {
        std::vector<Variant> ids;
        ids.reserve(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i)
            ids.push_back(Variant::ArrayOf({rs->ValueAt(i, 0), rs->ValueAt(i, 1)}));
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_ReadNodeIDs)->Apply(RowsArgs)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// ---- idle-time updates ----

// The update of the view, edit and delete actions, as every idle cycle runs it.
void BM_SelectUpdate(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchList list(rows);
    list.SelectEvery(rows, 10);
    for (auto _ : state) {
        list.frame->acOpen->Update();
        list.frame->acEdit->Update();
        list.frame->acDel->Update();
    }
    if (!list.frame->acDel->Enabled()) state.SkipWithError("not enabled");
    state.SetComplexityN(rows);
}
BENCHMARK(BM_SelectUpdate)->Apply(RowsArgs)->Complexity(benchmark::o1);

// Baseline: three actions whose update handler only enables them.
void BM_TrivialUpdate(benchmark::State& state) {
    vcltest::TTestApplication app;
    TForm* form = new TForm(Application);
    std::vector<TAction*> actions;
    for (int i = 0; i < 3; ++i) {
        TAction* a = new TAction(form);
        a->OnUpdate = TNotifyEvent::FromCallable([a](TObject*) { a->SetEnabled(true); });
        actions.push_back(a);
    }
    for (auto _ : state)
        for (TAction* a : actions)
            a->Update();
    form->Free();
}
BENCHMARK(BM_TrivialUpdate);

} // namespace

BENCHMARK_MAIN();
