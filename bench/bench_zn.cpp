// TVariantList.IndexOf on a selection of node IDs (pairs of account-set number and start date)
// against the linear scan that a plain list of variants would need.
#include <benchmark/benchmark.h>

#include <vector>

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
} // namespace

BENCHMARK_MAIN();
