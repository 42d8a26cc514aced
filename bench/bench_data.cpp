// Data layer benchmarks, each against its floor in the same run (the ratios are printed at the end):
// - reading a rowset of 10,000, 100,000 and 1,000,000 rows (about 11 MB at 100,000) into a
//   recordset, in several shapes a server writes, against pugixml's parse alone and its parse plus
//   a walk of every attribute of the same bytes, with the read's peak memory over the document;
// - sorting the 100,000 rows by a date field, against std::sort of (date, row) pairs of the same
//   dates;
// - locating by a two-field key (account set, start date): the first locate on a fresh recordset,
//   the second, and the following ones, against a scan of the two key columns as plain vectors.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/ADODB.h"
#include "data/RowsetReference.h"
#include "data/RowsetXml.h"
#include "fixtures/RowsetShapes.h"
// After the project headers, which declare __dso_handle before Ratio.h's statics need it.
#include "HeapCount.h"
#include "HostMemory.h"
#include "Ratio.h"

namespace {

constexpr int kRows = 100000;
constexpr int kLocates = 10000;

using rowset_shapes::kShapes;
using rowset_shapes::Lcg;
using rowset_shapes::Shape;

constexpr int kSizes[] = {10000, kRows, 1000000};

// The documents of up to 100,000 rows stay made; of the million-row ones (about 115 to 200 MB
// each) only the last asked for, so that the run's memory stays near one of them.
const std::string& Document(const Shape& shape, int rowCount = kRows) {
    static std::map<std::pair<const Shape*, int>, std::string> small;
    static std::pair<const Shape*, int> bigKey{nullptr, 0};
    static std::string big;
    if (rowCount > kRows) {
        if (bigKey != std::pair(&shape, rowCount)) {
            big.clear();
            big.shrink_to_fit();
            big = rowset_shapes::MakeDocument(shape, rowCount);
            bigKey = {&shape, rowCount};
        }
        return big;
    }
    std::string& doc = small[{&shape, rowCount}];
    if (doc.empty()) doc = rowset_shapes::MakeDocument(shape, rowCount);
    return doc;
}

const std::string& Document() {
    return Document(kShapes[0]);
}

// ---- reading ----

struct ReadCase {
    const Shape* shape;
    int rows;
};

void ReadRowset(benchmark::State& state, ReadCase c) {
    const std::string& doc = Document(*c.shape, c.rows);
    // Peak memory of one read, over the document's size, measured once outside the timing.
    {
        const int64_t before = bench::HeapLive();
        bench::MarkHeapPeak();
        RecordsetPtr rs = ReadRowsetXml(doc);
        const double peak = static_cast<double>(bench::HeapPeak() - before);
        state.counters["peak_over_doc"] = peak / static_cast<double>(doc.size());
        state.counters["B_per_row"] = peak / c.rows;
    }
    for (auto _ : state) {
        RecordsetPtr rs = ReadRowsetXml(doc);
        if (!rs || rs->RecordCount() != c.rows) throw std::runtime_error("wrong row count");
        benchmark::DoNotOptimize(rs.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["MB"] = static_cast<double>(doc.size()) / (1 << 20);
}

// The earlier reader (pugixml's DOM, then the rows read from it), kept in test support as the
// reference: the figures before the one-pass reader, in the same run.
void ReadRowsetReference(benchmark::State& state, ReadCase c) {
    const std::string& doc = Document(*c.shape, c.rows);
    for (auto _ : state) {
        RecordsetPtr rs = ReadRowsetXmlReference(doc);
        if (!rs || rs->RecordCount() != c.rows) throw std::runtime_error("wrong row count");
        benchmark::DoNotOptimize(rs.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// Floor: pugixml's parse of the same bytes with the options of the well-formedness checks the
// earlier reader relied on (references left for the checks, document type and content beside the
// root kept to be refused), as load_buffer makes it: its own copy of the bytes, parsed in place.
void PugixmlParse(benchmark::State& state, ReadCase c) {
    const std::string& doc = Document(*c.shape, c.rows);
    constexpr unsigned kOptions =
        (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype | pugi::parse_fragment;
    for (auto _ : state) {
        pugi::xml_document xml;
        if (!xml.load_buffer(doc.data(), doc.size(), kOptions, pugi::encoding_utf8))
            throw std::runtime_error("parse failed");
        benchmark::DoNotOptimize(xml.first_child().internal_object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// Floor: pugixml parses the same bytes (default options) and every attribute of every row is visited.
void PugixmlParseAndWalk(benchmark::State& state, ReadCase c) {
    const std::string& doc = Document(*c.shape, c.rows);
    for (auto _ : state) {
        pugi::xml_document xml;
        if (!xml.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_auto))
            throw std::runtime_error("parse failed");
        size_t total = 0;
        for (pugi::xml_node part : xml.document_element().children())
            for (pugi::xml_node row : part.children())
                for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute())
                    total += std::strlen(a.value()) + static_cast<unsigned char>(a.name()[0]);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

const bool kReadBenchmarks = [] {
    for (int rows : kSizes)
        for (const Shape& shape : kShapes) {
            const std::string suffix = std::string(shape.name) + "/" + std::to_string(rows);
            const std::string read = "BM_ReadRowset/" + suffix;
            const std::string parse = "BM_ReadRowset_PugixmlParse/" + suffix;
            const std::string walk = "BM_ReadRowset_PugixmlParseAndWalk/" + suffix;
            const ReadCase c{&shape, rows};
            benchmark::RegisterBenchmark(read.c_str(), ReadRowset, c)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(parse.c_str(), PugixmlParse, c)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(walk.c_str(), PugixmlParseAndWalk, c)->Unit(benchmark::kMillisecond);
            bench::CompareTo(read, parse, 1.0);
            bench::CompareTo(read, walk);
            if (rows <= kRows) {
                const std::string before = "BM_ReadRowsetReference/" + suffix;
                benchmark::RegisterBenchmark(before.c_str(), ReadRowsetReference, c)
                    ->Unit(benchmark::kMillisecond);
                bench::CompareTo(before, parse);
            }
        }
    return true;
}();

// ---- sorting ----

// Sorting by the start date, ascending and descending. Each sort starts from the server's order,
// where the dates are unordered, as the floor's does; re-sorting the previous result would flatter.
void BM_SortByDate(benchmark::State& state) {
    const bool descending = state.range(0) != 0;
    RecordsetPtr rs = ReadRowsetXml(Document());
    for (auto _ : state) {
        state.PauseTiming();
        rs->SetSort("");
        state.ResumeTiming();
        rs->SetSort(descending ? "D_KSRQ DESC" : "D_KSRQ ASC");
        benchmark::DoNotOptimize(rs->BookmarkAt(0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SortByDate)->ArgName("desc")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor: the same dates in storage order, as (date, row) pairs sorted by std::sort (the row breaks
// ties, so the order is the recordset's stable one), then the row order read out.
void BM_SortByDate_StdSortPairs(benchmark::State& state) {
    const bool descending = state.range(0) != 0;
    RecordsetPtr rs = ReadRowsetXml(Document());
    const int col = rs->FieldIndex("D_KSRQ");
    std::vector<double> dates(kRows);
    for (int i = 0; i < kRows; ++i)
        dates[static_cast<size_t>(i)] = rs->ValueAt(i, col).ToDate();
    std::vector<std::pair<double, uint32_t>> pairs(kRows);
    std::vector<uint32_t> order(kRows);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; ++i)
            pairs[i] = {dates[i], i};
        if (descending)
            std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
                return x.first != y.first ? x.first > y.first : x.second < y.second;
            });
        else
            std::sort(pairs.begin(), pairs.end());
        for (size_t i = 0; i < pairs.size(); ++i)
            order[i] = pairs[i].second;
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SortByDate_StdSortPairs)->ArgName("desc")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Floor: the same dates as the 64-bit keys whose unsigned order is theirs (descending: inverted),
// made outside the timing, paired with their rows and sorted by a plain LSD radix sort a byte at a
// time (one counting pass for all bytes, bytes every key shares passed over), the rows read out.
// Any sort of a fixed-width column must at least order such pairs; this one is spared reading the
// column and its nulls.
void BM_SortByDate_RadixPairs(benchmark::State& state) {
    const bool descending = state.range(0) != 0;
    RecordsetPtr rs = ReadRowsetXml(Document());
    const int col = rs->FieldIndex("D_KSRQ");
    struct Item {
        uint64_t key;
        uint32_t row;
    };
    std::vector<uint64_t> keys(kRows);
    for (int i = 0; i < kRows; ++i) {
        const uint64_t bits = std::bit_cast<uint64_t>(rs->ValueAt(i, col).ToDate()); // all positive
        keys[static_cast<size_t>(i)] = descending ? ~bits : bits;
    }
    std::vector<Item> items(kRows), scratch(kRows);
    std::vector<uint32_t> order(kRows);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRows; ++i)
            items[i] = {keys[i], i};
        uint32_t counts[8][256] = {};
        for (const Item& item : items)
            for (int b = 0; b < 8; ++b)
                ++counts[b][(item.key >> (8 * b)) & 0xFF];
        Item* src = items.data();
        Item* dst = scratch.data();
        for (int b = 0; b < 8; ++b) {
            if (counts[b][(src[0].key >> (8 * b)) & 0xFF] == kRows) continue;
            uint32_t offset = 0;
            for (uint32_t& c : counts[b])
                offset += std::exchange(c, offset);
            for (size_t i = 0; i < kRows; ++i)
                dst[counts[b][(src[i].key >> (8 * b)) & 0xFF]++] = src[i];
            std::swap(src, dst);
        }
        for (size_t i = 0; i < kRows; ++i)
            order[i] = src[i].row;
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SortByDate_RadixPairs)->ArgName("desc")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const bool kSortRatios = bench::CompareTo("BM_SortByDate/desc:0", "BM_SortByDate_RadixPairs/desc:0", 1.0) &&
                         bench::CompareTo("BM_SortByDate/desc:1", "BM_SortByDate_RadixPairs/desc:1", 1.0) &&
                         bench::CompareTo("BM_SortByDate/desc:0", "BM_SortByDate_StdSortPairs/desc:0") &&
                         bench::CompareTo("BM_SortByDate/desc:1", "BM_SortByDate_StdSortPairs/desc:1");

// ---- locating by a two-field key ----

// 10,000 node IDs of records spread over the rows, as (account set, start date) arrays, and the
// same keys as plain values for the floor.
struct LocateKeys {
    std::vector<Variant> nodeIDs;
    std::vector<std::pair<int64_t, double>> plain;
};

const LocateKeys& Keys() {
    static const LocateKeys keys = [] {
        RecordsetPtr rs = ReadRowsetXml(Document());
        LocateKeys k;
        Lcg rng;
        for (int i = 0; i < kLocates; ++i) {
            int p = static_cast<int>(rng.Next() % static_cast<uint32_t>(rs->RecordCount()));
            k.nodeIDs.push_back(Variant::ArrayOf({rs->ValueAt(p, 0), rs->ValueAt(p, 1)}));
            k.plain.emplace_back(rs->ValueAt(p, 0).ToInt64(), rs->ValueAt(p, 1).ToDate());
        }
        return k;
    }();
    return keys;
}

// The first locate on a fresh recordset, as the list frame makes after each refresh to keep the
// current record. Each iteration reads a new recordset and drops the old one outside the timing,
// then locates one key; with `warm`, one locate of another key comes first, so that the one timed
// is the second.
void LocateOnFresh(benchmark::State& state, bool warm) {
    const LocateKeys& keys = Keys();
    std::unique_ptr<TADODataSet> ds;
    size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ds.reset();
        ds = std::make_unique<TADODataSet>(nullptr);
        ds->SetRecordset(ReadRowsetXml(Document()));
        if (warm)
            ds->Locate("L_ZTBH;D_KSRQ", keys.nodeIDs[(k + 1) % keys.nodeIDs.size()], {loCaseInsensitive});
        state.ResumeTiming();
        if (!ds->Locate("L_ZTBH;D_KSRQ", keys.nodeIDs[k++ % keys.nodeIDs.size()], {loCaseInsensitive}))
            throw std::runtime_error("a key was not found");
    }
}
void BM_LocateFirst(benchmark::State& state) {
    LocateOnFresh(state, false);
}
BENCHMARK(BM_LocateFirst)->Unit(benchmark::kMicrosecond)->Iterations(100);
void BM_LocateSecond(benchmark::State& state) {
    LocateOnFresh(state, true);
}
BENCHMARK(BM_LocateSecond)->Unit(benchmark::kMicrosecond)->Iterations(100);

// The locates that follow, as pruning a selection or keeping it across a refresh makes them: one
// iteration is one locate.
void BM_LocateFollowing(benchmark::State& state) {
    const LocateKeys& keys = Keys();
    TADODataSet ds(nullptr);
    ds.SetRecordset(ReadRowsetXml(Document()));
    ds.Locate("L_ZTBH;D_KSRQ", keys.nodeIDs[0], {loCaseInsensitive});
    ds.Locate("L_ZTBH;D_KSRQ", keys.nodeIDs[1], {loCaseInsensitive});
    size_t k = 0;
    for (auto _ : state)
        if (!ds.Locate("L_ZTBH;D_KSRQ", keys.nodeIDs[k++ % keys.nodeIDs.size()], {loCaseInsensitive}))
            throw std::runtime_error("a key was not found");
}
BENCHMARK(BM_LocateFollowing)->Unit(benchmark::kMicrosecond);

// Floor: the two key columns as plain vectors of the same values, scanned for the key up to the
// first row that holds it. Each iteration makes new vectors and then reads a new recordset, both
// outside the timing, so that the vectors are as new to the caches as a fresh recordset's columns
// (vectors kept across iterations would stay cached as reused data).
void BM_LocateFloor_TypedScan(benchmark::State& state) {
    const LocateKeys& keys = Keys();
    std::vector<int64_t> ztbhSource(kRows);
    std::vector<double> startSource(kRows);
    RecordsetPtr rs = ReadRowsetXml(Document());
    for (int i = 0; i < kRows; ++i) {
        ztbhSource[static_cast<size_t>(i)] = rs->ValueAt(i, 0).ToInt64();
        startSource[static_cast<size_t>(i)] = rs->ValueAt(i, 1).ToDate();
    }
    size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rs.reset();
        std::vector<int64_t> ztbh(ztbhSource);
        std::vector<double> start(startSource);
        rs = ReadRowsetXml(Document());
        state.ResumeTiming();
        const auto& [z, d] = keys.plain[k++ % keys.plain.size()];
        size_t r = 0;
        while (r < ztbh.size() && !(ztbh[r] == z && start[r] == d))
            ++r;
        if (r == ztbh.size()) throw std::runtime_error("a key was not found");
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        ztbh = {};
        start = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LocateFloor_TypedScan)->Unit(benchmark::kMicrosecond)->Iterations(100);

const bool kLocateRatios =
    bench::CompareTo("BM_LocateFirst/iterations:100", "BM_LocateFloor_TypedScan/iterations:100", 1.0) &&
    bench::CompareTo("BM_LocateSecond/iterations:100", "BM_LocateFloor_TypedScan/iterations:100") &&
    bench::CompareTo("BM_LocateFollowing", "BM_LocateFloor_TypedScan/iterations:100");

} // namespace

// The allocator runs with the settings znhost runs with (HostMemory.h), so that readers and floors
// meet the same fresh pages as the product does.
int main(int argc, char** argv) {
    UseHostAllocatorSettings();
    return bench::RunWithRatios(argc, argv);
}
