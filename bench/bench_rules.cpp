// The main window's delete rule as the idle-time update runs it: over a list of many periods with
// many of them selected, an idle cycle in which nothing changed, and a cycle right after the
// selection changed. Each is shown beside the naive rule in the same run, which locates every
// selected record by walking the rows; the counter "ratio" is the naive rule's time over ours.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "data/ADODB.h"
#include "entry/Exports.h"
#include "fixtures/PeriodRecordset.h"
#include "host/znPubUtils.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "module/ZnMOVRTANIK_PLUS_list.h"
#include "vcl/TestDriver.h"
#include "zn/ComboBook.h"
#include "zn/FakeHost.h"
#include "zn/VariantList.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBooks = 97;

// Unique node IDs: account sets 1..97 in turn, a day apart per round.
int Ztbh(int i) {
    return 1 + i % kBooks;
}
TDateTime Start(int i) {
    return 40000.0 + i / kBooks;
}
Variant KeyOf(int i) {
    return Variant::ArrayOf({Variant(Ztbh(i)), Variant::FromDate(Start(i))});
}

// The main window showing `rows` periods of which `selected`, spread evenly, are selected. Every
// third account set may not be deleted from.
class TRuleBench {
public:
    TRuleBench(int rows, int selected) : m_host(true) {
        OpenSharedBlock(static_cast<HWND>(0x3A000000 + getpid() % 0x100000));
        for (int b = 1; b <= kBooks; ++b)
            m_host.Books.push_back({b, "账套" + std::to_string(b), "货币基金", b % 3 ? 7 : 1});
        int32_t result = 0;
        window = static_cast<TFrmMOVRTANIK_PLUS*>(SHOW_MOVRTANIK_PLUS(nullptr, 0, &result));
        window->SetBounds(0, 0, 1044, 529);
        window->Show();
        vcltest::ProcessMessages();
        frame = dynamic_cast<TFramMOVRTANIK_PLUS_List*>(window->FirstLeaf()->ListFrame);
        if (!frame) throw std::runtime_error("no list frame");
        RecordsetPtr rs = Recordset::Create(zntest::PeriodFields());
        for (int i = 0; i < rows; ++i)
            zntest::AppendPeriod(*rs, {Ztbh(i), Start(i), Start(i) + 30, "期" + std::to_string(i), i % 6});
        frame->ADODataSet1->SetRecordset(rs);
        frame->Selections()->Clear();
        for (int k = 0; k < selected; ++k)
            frame->Selections()->Add(KeyOf(static_cast<int>(static_cast<int64_t>(k) * rows / selected)));
    }
    ~TRuleBench() {
        window->Free();
        CloseSharedBlock();
    }

    bool DelEnabled() {
        window->DelActionUpdate(frame->acDel);
        return frame->acDel->Enabled();
    }
    // A change of the selection that leaves it as it was: the last entry out and in again.
    void TouchSelection() {
        TVariantList& s = *frame->Selections();
        const Variant last = s.Get(s.Count() - 1);
        s.Delete(s.Count() - 1);
        s.Add(last);
    }
    // The naive rule: every selected record located by walking the rows, then tested. Answers the
    // count that may be deleted.
    int NaiveCount() const {
        const Recordset& rs = *frame->ADODataSet1->Recordset();
        const int book = rs.FieldIndex("L_ZTBH"), start = rs.FieldIndex("D_KSRQ"), state = rs.FieldIndex("state");
        const int rows = rs.RecordCount();
        const TVariantList& s = *frame->Selections();
        int n = 0;
        for (int k = 0; k < s.Count(); ++k) {
            const Variant& id = s.Get(k);
            for (int p = 0; p < rows; ++p) {
                if (!rs.ValueAt(p, book).Equals(id[0], false) || !rs.ValueAt(p, start).Equals(id[1], false)) continue;
                TRecordFacts facts;
                facts.Rights = window->cbztbh->GetBookGrant(rs.ValueAt(p, book).ToInt());
                facts.HasState = true;
                facts.State = rs.ValueAt(p, state).ToInt();
                n += Allowed("delete", facts, frame->VerifyEnabled());
                break;
            }
        }
        return n;
    }
    int OurCount() {
        Variant selects;
        window->SelectForAction(frame, selects, "delete");
        return selects.IsNull() ? 0 : selects[0].ToInt();
    }

    TFrmMOVRTANIK_PLUS* window{nullptr};
    TFramMOVRTANIK_PLUS_List* frame{nullptr};

private:
    vcltest::TTestApplication m_app;
    TFakeHostServices m_host;
};

// The naive rule's seconds for one cycle, once per size (it is slow), checked against ours.
double NaiveSeconds(TRuleBench& bench, int rows, int selected) {
    static std::map<std::pair<int, int>, double> measured;
    auto [it, fresh] = measured.try_emplace({rows, selected}, 0.0);
    if (fresh) {
        const Clock::time_point t0 = Clock::now();
        const int naive = bench.NaiveCount();
        it->second = std::chrono::duration<double>(Clock::now() - t0).count();
        if (naive != bench.OurCount()) throw std::runtime_error("the naive rule and ours disagree");
    }
    return it->second;
}

void Report(benchmark::State& state, double ourSeconds, double naiveSeconds) {
    const double n = static_cast<double>(state.iterations());
    state.counters["naive_ms"] = naiveSeconds * 1000;
    state.counters["ratio"] = ourSeconds > 0 ? naiveSeconds / (ourSeconds / n) : 0;
}

// An idle cycle in which nothing changed: the kept answer.
void BM_DelUpdateIdle(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), selected = static_cast<int>(state.range(1));
    TRuleBench bench(rows, selected);
    const double naive = NaiveSeconds(bench, rows, selected);
    bench.DelEnabled();
    double ours = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(bench.DelEnabled());
        ours += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    Report(state, ours, naive);
}
BENCHMARK(BM_DelUpdateIdle)->Args({100000, 10000})->Unit(benchmark::kMicrosecond);

// A cycle right after the selection changed: the rule over every selected record, each located in
// O(1); linear in the selected records, not in the rows.
void BM_DelUpdateAfterChange(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), selected = static_cast<int>(state.range(1));
    TRuleBench bench(rows, selected);
    const double naive = NaiveSeconds(bench, rows, selected);
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.TouchSelection();
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(bench.DelEnabled());
        ours += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    Report(state, ours, naive);
    state.SetComplexityN(selected);
}
BENCHMARK(BM_DelUpdateAfterChange)
    ->Args({25000, 10000})
    ->Args({100000, 2500})
    ->Args({100000, 10000})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
