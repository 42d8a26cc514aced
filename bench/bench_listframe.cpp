// The list frame with many rows and a large selection: painting one screen, a refresh that keeps
// the selection, select all, a Shift range and the idle-time update of the select actions, each
// shown against the number of rows (and painting against the number of selected entries too),
// each beside a baseline that does the same reading without the frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/ADODB.h"
#include "dialogs/BaseListFrame_Select.h"
#include "fixtures/PeriodRecordset.h"
#include "host/znPubUtils.h"
#include "listframe/Base_ListFrame.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"
#include "zn/ComboBoxValue.h"
#include "zn/VariantList.h"
// After the project headers, which declare __dso_handle before Ratio.h's statics need it.
#include "Ratio.h"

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

// A fixed number of iterations: the new rows are made outside the timing, and a refresh that keeps
// no selection takes a few microseconds, so a timed minimum would make them tens of thousands of times.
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
    ->Iterations(50)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Baseline: the same refresh without multi-selection.
void BM_RefreshWithoutSelection(benchmark::State& state) {
    Refresh(state, false);
}
BENCHMARK(BM_RefreshWithoutSelection)
    ->Apply(RowsArgs)
    ->Iterations(50)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Floor of a refresh that keeps a selection: the least per-row work it must do. The new rows come
// with no index, so each row's key (account set, start date) is looked at once and looked up in a
// ready open-addressing table of the selected keys (the selection keeps such an index already);
// nothing is kept or painted. The keys are handed over as plain vectors read from the new rows
// outside the timing, where the subject reads its columns itself.
void BM_RefreshFloor_ProbeEachRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto keyOf = [](int ztbh, double start) {
        return std::bit_cast<uint64_t>(start) ^ static_cast<uint64_t>(ztbh);
    };
    std::vector<uint64_t> table(std::bit_ceil(static_cast<size_t>(rows / 10 + 1) * 2), 0); // 0: free
    const uint64_t mask = table.size() - 1;
    const int shift = 64 - std::countr_zero(table.size());
    // Fibonacci hashing: the product's top bits depend on every bit of the key.
    const auto slotOf = [shift](uint64_t key, uint64_t) { return key * 0x9E3779B97F4A7C15ULL >> shift; };
    size_t selected = 0;
    for (int i = 0; i < rows; i += 10, ++selected) {
        const uint64_t key = keyOf(Ztbh(i), Start(i));
        uint64_t s = slotOf(key, mask);
        while (table[s] != 0)
            s = (s + 1) & mask;
        table[s] = key;
    }
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Plain vectors of the new rows' keys, made anew each time as a fresh recordset's columns are.
        RecordsetPtr rs = MakeRows(rows);
        std::vector<int> ztbh(static_cast<size_t>(rows));
        std::vector<double> start(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            ztbh[static_cast<size_t>(i)] = rs->ValueAt(i, 0).ToInt();
            start[static_cast<size_t>(i)] = rs->ValueAt(i, 1).ToDate();
        }
        state.ResumeTiming();
        kept = 0;
        for (size_t i = 0; i < start.size(); ++i) {
            const uint64_t key = keyOf(ztbh[i], start[i]);
            for (uint64_t s = slotOf(key, mask); table[s] != 0; s = (s + 1) & mask)
                if (table[s] == key) {
                    ++kept;
                    break;
                }
        }
        benchmark::DoNotOptimize(kept);
    }
    if (kept != selected) state.SkipWithError("keys lost");
    state.SetComplexityN(rows);
}
BENCHMARK(BM_RefreshFloor_ProbeEachRow)
    ->Apply(RowsArgs)
    ->Iterations(50)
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

// Select all at 100,000 and at 1,000,000 rows: linear work costs ten times as much at the larger.
void BM_SelectAllScale(benchmark::State& state) {
    BM_SelectAll(state);
}
BENCHMARK(BM_SelectAllScale)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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

// ---- the record filter ----

// `rows` records whose kind alternates "甲", "乙", as each refresh gets them from the server.
RecordsetPtr MakeKindRows(int rows) {
    std::vector<RecordsetField> f(3);
    f[0].name = "L_ZTBH";
    f[0].type = adInteger;
    f[1].name = "VC_NAME";
    f[1].definedSize = 40;
    f[2].name = "VC_KIND";
    f[2].definedSize = 10;
    RecordsetPtr rs = Recordset::Create(f);
    for (int i = 0; i < rows; ++i)
        rs->AppendRow({Variant(Ztbh(i)), Variant("期" + std::to_string(i)), Variant(i % 2 ? "甲" : "乙")});
    return rs;
}

// The find action on `rows` records with the condition 种类 等于 "甲", chosen in the dialog: half of
// the records are deleted, walking from the last. Beside it, in the same run, the floor: a plain
// loop over the same field texts applying the same test and keeping the indices that pass. The
// counter "ratio" is the filter's time over the floor's; "floor_ms" the floor's time.
void BM_FilterHalf(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int rows = static_cast<int>(state.range(0));
    vcltest::TTestApplication app;
    OpenSharedBlock(static_cast<HWND>(0x38000000 + getpid() % 0x100000));
    TForm* form = new TForm(Application);
    form->SetBounds(0, 0, 900, 600);
    auto* frame = new TBaseListFrame(form);
    frame->SetParent(form);
    frame->SetBounds(0, 0, 880, 560);
    auto* ado = new TADODataSet(form);
    TBaseListFrame::ApplyColumnSpec(frame->FindColumn("L_ZTBH", true), "title=账套");
    TBaseListFrame::ApplyColumnSpec(frame->FindColumn("VC_NAME", true), "title=名称");
    TBaseListFrame::ApplyColumnSpec(frame->FindColumn("VC_KIND", true), "title=种类");
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        ado->SetRecordset(MakeKindRows(rows));
        ds = ado;
    }));
    form->Show();
    double filterSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frame->RefreshData();
        vcltest::QueueModalHandler([](TCustomForm& f) {
            auto& dlg = static_cast<TSelectForm&>(f);
            dlg.FieldChooser(1)->SetItemIndex(2);
            dlg.SetupRow("1");
            dlg.OperatorChooser(1)->SetValue("0");
            dlg.TextEditor(1)->SetText("甲");
            dlg.SetModalResult(mrOk);
        });
        state.ResumeTiming();

        const Clock::time_point t0 = Clock::now();
        frame->acFind->Execute();
        const Clock::time_point t1 = Clock::now();

        state.PauseTiming();
        // The floor reads the same records' texts from a fresh copy of the same rows.
        const RecordsetPtr copy = MakeKindRows(rows);
        const Recordset& rs = *copy;
        std::vector<int> kept;
        kept.reserve(static_cast<size_t>(rows));
        const Clock::time_point t2 = Clock::now();
        for (int i = 0; i < rows; ++i)
            if (frame->MatchCondition("甲", rs.TextAt(i, 2), "0", false)) kept.push_back(i);
        const Clock::time_point t3 = Clock::now();
        benchmark::DoNotOptimize(kept.data());
        if (static_cast<int>(kept.size()) != ado->RecordCount() || ado->RecordCount() != rows / 2)
            throw std::runtime_error("the filter and its floor disagree");
        filterSeconds += std::chrono::duration<double>(t1 - t0).count();
        floorSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorSeconds * 1000 / n;
    state.counters["ratio"] = floorSeconds > 0 ? filterSeconds / floorSeconds : 0;
    state.SetComplexityN(rows);
    form->Free();
    CloseSharedBlock();
}
BENCHMARK(BM_FilterHalf)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Each operation at 131,072 rows beside its floor; the filter prints its own (counter "ratio").
const bool kRatios = bench::CompareTo("BM_PaintScreen/131072", "BM_PaintScreenBareGrid/131072") &&
                     bench::CompareTo("BM_RefreshKeepingSelection/131072/iterations:50",
                                      "BM_RefreshFloor_ProbeEachRow/131072/iterations:50") &&
                     bench::CompareTo("BM_SelectAll/131072", "BM_ReadNodeIDs/131072") &&
                     bench::CompareTo("BM_SelectAllScale/1000000", "BM_SelectAllScale/100000", 10.5) &&
                     bench::CompareTo("BM_ShiftRange/131072", "BM_ReadNodeIDs/131072") &&
                     bench::CompareTo("BM_SelectUpdate/131072", "BM_TrivialUpdate");

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv);
}
