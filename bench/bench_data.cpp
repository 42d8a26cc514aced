// Data layer benchmarks, each against its floor in the same run (the ratios are printed at the end):
// - reading a 100,000-row rowset (about 11 MB) into a recordset, in several shapes a server writes,
//   against pugixml's own parse plus a walk of every attribute of the same bytes;
// - sorting the 100,000 rows by a date field, against std::sort of (date, row) pairs of the same
//   dates;
// - locating by a two-field key (account set, start date): the first locate on a fresh recordset,
//   the second, and the following ones, against a scan of the two key columns as plain vectors.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/ADODB.h"
#include "data/RowsetXml.h"
// After the project headers, which declare __dso_handle before Ratio.h's statics need it.
#include "Ratio.h"

namespace {

constexpr int kRows = 100000;
constexpr int kLocates = 10000;

struct Lcg {
    uint64_t state{0x2545F4914F6CDD1DULL};
    uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
};

struct Row {
    int ztbh;
    int days; // days since 1899-12-30
    int seconds;
    int millis;
    int state;
    int name;
    int rate; // millionths
};

// Rows of a period list: many periods per account set, start dates spread over ten years.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        out.reserve(kRows);
        Lcg rng;
        for (int i = 0; i < kRows; ++i) {
            Row r;
            r.ztbh = static_cast<int>(rng.Next() % 500) + 1;
            r.days = 40544 + static_cast<int>(rng.Next() % 3650); // from 2011-01-01
            r.seconds = static_cast<int>(rng.Next() % 86400);
            r.state = static_cast<int>(rng.Next() % 6);
            r.name = static_cast<int>(rng.Next() % 100000);
            r.rate = static_cast<int>(rng.Next() % 9000000);
            r.millis = static_cast<int>(rng.Next() % 1000);
            out.push_back(r);
        }
        return out;
    }();
    return rows;
}

std::string IsoDate(int days) {
    // Civil date from days since 1899-12-30 (days since 1970-01-01 plus 25569).
    int z = days - 25569 + 719468;
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int y = yoe + era * 400;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    int d = doy - (153 * mp + 2) / 5 + 1;
    int m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// ---- the shapes of a rowset ----

// What a document looks like beyond its values. The friendly shape has column names of seven bytes
// or less (matched a word at a time), whole seconds, no nulls and attributes in column order;
// each other shape departs from it in one way, as some server or table does.
struct Shape {
    const char* name;
    bool longNames;  // names of eight bytes or more
    bool millis;     // date-times with milliseconds
    bool nulls;      // about one nullable cell in four left out
    bool outOfOrder; // the attributes of a row in another order than the columns
    bool chinese;    // longer Chinese texts
};

constexpr Shape kShapes[] = {
    {"friendly", false, false, false, false, false},    {"long_names", true, false, false, false, false},
    {"msec_dates", false, true, false, false, false},   {"nulls", false, false, true, false, false},
    {"out_of_order", false, false, false, true, false}, {"chinese_text", false, false, false, false, true},
};

std::string MakeDocument(const Shape& shape) {
    const char* const shortNames[] = {"L_ZTBH", "D_KSRQ", "D_JSRQ", "state", "VC_NAME", "N_RATE"};
    const char* const longNames[] = {"L_ZTBH_ACCOUNT", "D_KSRQ_START",    "D_JSRQ_END",
                                     "L_STATE_FLAG",   "VC_NAME_PRODUCT", "N_RATE_YIELD"};
    const char* const* names = shape.longNames ? longNames : shortNames;
    std::string out = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                      "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                      "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                      "\txmlns:z='#RowsetSchema'>\n"
                      "<s:Schema id='RowsetSchema'>\n"
                      "\t<s:ElementType name='row' content='eltOnly'>\n";
    const char* const types[] = {
        "<s:datatype dt:type='int' dt:maxLength='4'/>",
        "<s:datatype dt:type='dateTime' rs:dbtype='timestamp'/>",
        "<s:datatype dt:type='date'/>",
        "<s:datatype dt:type='i2'/>",
        "<s:datatype dt:type='string' dt:maxLength='60'/>",
        "<s:datatype dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='6'/>",
    };
    for (int c = 0; c < 6; ++c)
        out += std::string("\t\t<s:AttributeType name='") + names[c] + "' rs:number='" +
               std::to_string(c + 1) + "'" + (c >= 2 ? " rs:nullable='true'" : "") + ">" + types[c] +
               "</s:AttributeType>\n";
    out += "\t\t<s:extends type='rs:rowbase'/>\n"
           "\t</s:ElementType>\n"
           "</s:Schema>\n"
           "<rs:data>\n";
    out.reserve(16u << 20);
    std::string cells[6];
    Lcg rng;
    for (const Row& r : Rows()) {
        char buf[160];
        cells[0] = std::to_string(r.ztbh);
        std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d", IsoDate(r.days).c_str(), r.seconds / 3600,
                      r.seconds / 60 % 60, r.seconds % 60);
        cells[1] = buf;
        if (shape.millis) {
            std::snprintf(buf, sizeof buf, ".%03d", r.millis);
            cells[1] += buf;
        }
        cells[2] = IsoDate(r.days + 30);
        cells[3] = std::to_string(r.state);
        if (shape.chinese)
            std::snprintf(buf, sizeof buf, "华夏现金增利货币市场理财产品第%04d期（%s）", r.name % 10000,
                          r.state % 2 ? "稳健型" : "进取型");
        else
            std::snprintf(buf, sizeof buf, "理财%04d", r.name % 10000);
        cells[4] = buf;
        std::snprintf(buf, sizeof buf, "%d.%06d", r.rate / 1000000, r.rate % 1000000);
        cells[5] = buf;
        static constexpr int kInOrder[] = {0, 1, 2, 3, 4, 5};
        static constexpr int kOtherOrder[] = {4, 0, 5, 3, 1, 2};
        const int* order = shape.outOfOrder ? kOtherOrder : kInOrder;
        out += "\t<z:row";
        for (int k = 0; k < 6; ++k) {
            const int c = order[k];
            if (shape.nulls && c >= 2 && rng.Next() % 4 == 0) continue;
            out += ' ';
            out += names[c];
            out += "='";
            out += cells[c];
            out += '\'';
        }
        out += "/>\n";
    }
    out += "</rs:data>\n</xml>\n";
    return out;
}

const std::string& Document(const Shape& shape) {
    static std::string docs[std::size(kShapes)];
    std::string& doc = docs[&shape - kShapes];
    if (doc.empty()) doc = MakeDocument(shape);
    return doc;
}

const std::string& Document() {
    return Document(kShapes[0]);
}

// ---- reading ----

void ReadRowset(benchmark::State& state, const Shape* shape) {
    const std::string& doc = Document(*shape);
    for (auto _ : state) {
        RecordsetPtr rs = ReadRowsetXml(doc);
        if (!rs || rs->RecordCount() != kRows) throw std::runtime_error("wrong row count");
        benchmark::DoNotOptimize(rs.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["MB"] = static_cast<double>(doc.size()) / (1 << 20);
}

// Floor: pugixml parses the same bytes and every attribute of every row is visited.
void PugixmlParseAndWalk(benchmark::State& state, const Shape* shape) {
    const std::string& doc = Document(*shape);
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
    for (const Shape& shape : kShapes) {
        const std::string read = std::string("BM_ReadRowset/") + shape.name;
        const std::string floor = std::string("BM_ReadRowset_PugixmlParseAndWalk/") + shape.name;
        benchmark::RegisterBenchmark(read.c_str(), ReadRowset, &shape)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(floor.c_str(), PugixmlParseAndWalk, &shape)
            ->Unit(benchmark::kMillisecond);
        bench::CompareTo(read, floor, 1.3);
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

int main(int argc, char** argv) {
    // Big blocks stay with the process between iterations, for the readers and their floors alike,
    // so that neither pays for the system zeroing fresh pages each round.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return bench::RunWithRatios(argc, argv);
}
