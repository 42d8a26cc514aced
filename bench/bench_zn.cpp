// TVariantList on a selection of node IDs (pairs of account-set number and start date):
// - IndexOf against the linear scan that a plain list of variants would need;
// - a Ctrl click's toggle anywhere in a 100,000-entry selection against the same toggle in a hash
//   set of the node IDs, which keeps membership but no order: the floor for an ordered list.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "Ratio.h"
#include "zn/VariantList.h"

namespace {
constexpr int kEntries = 100000;

Variant NodeID(int i) {
    return Variant::ArrayOf({Variant(i % 500), Variant::FromDate(40000.0 + i / 500)});
}

// Probes spread over the list, plus absent ones, so both finds and misses are measured.
std::vector<Variant> Probes() {
    std::vector<Variant> probes;
    for (int i = 0; i < 64; ++i)
        probes.push_back(NodeID((i * 7919) % kEntries));
    for (int i = 0; i < 16; ++i)
        probes.push_back(NodeID(kEntries + i * 500));
    return probes;
}

void BM_VariantListIndexOf(benchmark::State& state) {
    TVariantList list;
    for (int i = 0; i < kEntries; ++i)
        list.Add(NodeID(i));
    const std::vector<Variant> probes = Probes();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.IndexOf(probes[k]));
        k = (k + 1) % probes.size();
    }
}
BENCHMARK(BM_VariantListIndexOf);

void BM_LinearScanIndexOf(benchmark::State& state) {
    std::vector<Variant> list;
    for (int i = 0; i < kEntries; ++i)
        list.push_back(NodeID(i));
    const std::vector<Variant> probes = Probes();
    size_t k = 0;
    for (auto _ : state) {
        int found = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == probes[k]) {
                found = static_cast<int>(i);
                break;
            }
        benchmark::DoNotOptimize(found);
        k = (k + 1) % probes.size();
    }
}
BENCHMARK(BM_LinearScanIndexOf);

// A toggle as a click makes it: look the node up, remove it, add it back at the end.
void BM_VariantListToggle(benchmark::State& state) {
    TVariantList list;
    for (int i = 0; i < kEntries; ++i)
        list.Add(NodeID(i));
    int i = 0;
    for (auto _ : state) {
        const Variant id = NodeID(kEntries - 1 - (i++ % 100));
        const int at = list.IndexOf(id);
        if (at >= 0) list.Delete(at);
        list.Add(id);
    }
}
BENCHMARK(BM_VariantListToggle);

// Toggles of node IDs drawn at random from twice as many as are selected at the start: a selected one
// is removed wherever it stands, another one is added at the end, and the selection stays near
// 100,000 entries.
std::vector<int> ToggleSequence() {
    std::mt19937 rng(42);
    std::vector<int> ids(1 << 16);
    for (int& id : ids)
        id = static_cast<int>(rng() % (2 * kEntries));
    return ids;
}

void BM_VariantListToggleAnywhere(benchmark::State& state) {
    TVariantList list;
    for (int i = 0; i < 2 * kEntries; i += 2)
        list.Add(NodeID(i));
    const std::vector<int> ids = ToggleSequence();
    size_t k = 0;
    for (auto _ : state) {
        const Variant id = NodeID(ids[k++ & (ids.size() - 1)]);
        const int at = list.IndexOf(id);
        if (at >= 0)
            list.Delete(at);
        else
            list.Add(id);
    }
    state.counters["entries"] = list.Count();
}
BENCHMARK(BM_VariantListToggleAnywhere);

void BM_HashSetToggle(benchmark::State& state) {
    std::unordered_set<Variant, VariantHash, VariantEqual> set;
    for (int i = 0; i < 2 * kEntries; i += 2)
        set.insert(NodeID(i));
    const std::vector<int> ids = ToggleSequence();
    size_t k = 0;
    for (auto _ : state) {
        const Variant id = NodeID(ids[k++ & (ids.size() - 1)]);
        auto it = set.find(id);
        if (it != set.end())
            set.erase(it);
        else
            set.insert(id);
    }
    state.counters["entries"] = static_cast<double>(set.size());
}
BENCHMARK(BM_HashSetToggle);

const bool kRatios = bench::CompareTo("BM_VariantListIndexOf", "BM_LinearScanIndexOf") &&
                     bench::CompareTo("BM_VariantListToggleAnywhere", "BM_HashSetToggle");
} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv);
}
