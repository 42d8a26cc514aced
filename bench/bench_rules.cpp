// The main window's delete rule as the idle-time update runs it: over a list of many periods with
// many of them selected, an idle cycle in which nothing changed, and a cycle right after the
// selection changed. The floor tests the same selected records from facts read beforehand into
// plain vectors in selection order: no implementation can do less than consult each record's
// rights and test it once. A cycle after a change must not grow with the rows: its time at
// 100,000 rows is also shown over its time at 25,000 with as many selected.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/ADODB.h"
#include "entry/Exports.h"
#include "fixtures/PeriodRecordset.h"
#include "host/znPubUtils.h"
#include "module/ZnMOVRTANIK_PLUS_list.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "vcl/TestDriver.h"
#include "zn/ComboBook.h"
#include "zn/FakeHost.h"
#include "zn/VariantList.h"

#include "Ratio.h"

namespace {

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
    // The facts of each selected record in selection order, read by walking the rows once.
    struct TSelectedFacts {
        std::vector<Variant> NodeIDs;
        std::vector<int> Books, States;
    };
    TSelectedFacts ReadSelectedFacts() const {
        const Recordset& rs = *frame->ADODataSet1->Recordset();
        const int book = rs.FieldIndex("L_ZTBH"), start = rs.FieldIndex("D_KSRQ"),
                  state = rs.FieldIndex("state");
        const TVariantList& s = *frame->Selections();
        TSelectedFacts f;
        f.NodeIDs.resize(static_cast<size_t>(s.Count()));
        f.Books.resize(f.NodeIDs.size());
        f.States.resize(f.NodeIDs.size());
        for (int p = 0; p < rs.RecordCount(); ++p) {
            const int k = s.IndexOf(Variant::ArrayOf({rs.ValueAt(p, book), rs.ValueAt(p, start)}));
            if (k < 0) continue;
            f.NodeIDs[static_cast<size_t>(k)] = s.Get(k);
            f.Books[static_cast<size_t>(k)] = rs.ValueAt(p, book).ToInt();
            f.States[static_cast<size_t>(k)] = rs.ValueAt(p, state).ToInt();
        }
        return f;
    }
    // The floor's pass: each record's rights consulted and the rule tested, the node IDs of those
    // that may be deleted collected.
    std::vector<Variant> FloorPass(const TSelectedFacts& f) const {
        std::vector<Variant> allowed;
        allowed.reserve(f.NodeIDs.size());
        const bool verify = frame->VerifyEnabled();
        for (size_t k = 0; k < f.NodeIDs.size(); ++k) {
            TRecordFacts facts;
            facts.Rights = window->cbztbh->GetBookGrant(f.Books[k]);
            facts.HasState = true;
            facts.State = f.States[k];
            if (Allowed("delete", facts, verify)) allowed.push_back(f.NodeIDs[k]);
        }
        return allowed;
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

// An idle cycle in which nothing changed: the kept answer.
void BM_DelUpdateIdle(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), selected = static_cast<int>(state.range(1));
    TRuleBench bench(rows, selected);
    bench.DelEnabled();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.DelEnabled());
}
BENCHMARK(BM_DelUpdateIdle)->Args({100000, 10000})->Unit(benchmark::kMicrosecond);

// A cycle right after the selection changed: the rule over every selected record, linear in the
// selected records, not in the rows.
void BM_DelUpdateAfterChange(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), selected = static_cast<int>(state.range(1));
    TRuleBench bench(rows, selected);
    for (auto _ : state) {
        state.PauseTiming();
        bench.TouchSelection();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench.DelEnabled());
    }
    state.SetComplexityN(selected);
}

// The floor: the same rule over the same selected records, their facts at hand.
void BM_DelRuleFloor(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), selected = static_cast<int>(state.range(1));
    TRuleBench bench(rows, selected);
    const TRuleBench::TSelectedFacts facts = bench.ReadSelectedFacts();
    size_t allowed = 0;
    for (auto _ : state) {
        const std::vector<Variant> ids = bench.FloorPass(facts);
        allowed = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    if (static_cast<int>(allowed) != bench.OurCount()) state.SkipWithError("the floor and the rule disagree");
}

} // namespace

int main(int argc, char** argv) {
    // Each size's cycle beside its floor, taking turns, so that both see the same load.
    const std::pair<int, int> sizes[] = {{25000, 10000}, {100000, 2500}, {100000, 10000}};
    for (const auto& [rows, selected] : sizes) {
        benchmark::RegisterBenchmark("BM_DelUpdateAfterChange", BM_DelUpdateAfterChange)
            ->Args({rows, selected})
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_DelRuleFloor", BM_DelRuleFloor)
            ->Args({rows, selected})
            ->Unit(benchmark::kMicrosecond);
        const std::string suffix = "/" + std::to_string(rows) + "/" + std::to_string(selected);
        bench::CompareTo("BM_DelUpdateAfterChange" + suffix, "BM_DelRuleFloor" + suffix);
    }
    bench::CompareTo("BM_DelUpdateIdle/100000/10000", "BM_DelRuleFloor/100000/10000");
    // Independent of the rows: four times the rows, as many selected.
    bench::CompareTo("BM_DelUpdateAfterChange/100000/10000", "BM_DelUpdateAfterChange/25000/10000", 1.2);
    return bench::RunWithRatios(argc, argv);
}
