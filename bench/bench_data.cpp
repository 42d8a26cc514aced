// Data layer benchmarks, each against a baseline in the same run:
// - reading a 100,000-row rowset (about 11 MB) into a recordset, against pugixml's own parse plus a
//   walk of every attribute of the same bytes (the floor for a reader built on that DOM);
// - sorting the 100,000 rows by a date field, against SQLite's in-memory ORDER BY on the same rows;
// - locating by a two-field key (account set, start date) through the recordset's hash index,
//   against a data set that scans its records for the same keys.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/ADODB.h"
#include "data/RowsetXml.h"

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

const std::string& Document() {
    static const std::string doc = [] {
        std::string out =
            "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
            "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
            "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
            "\txmlns:z='#RowsetSchema'>\n"
            "<s:Schema id='RowsetSchema'>\n"
            "\t<s:ElementType name='row' content='eltOnly'>\n"
            "\t\t<s:AttributeType name='L_ZTBH' rs:number='1'><s:datatype dt:type='int' "
            "dt:maxLength='4'/></s:AttributeType>\n"
            "\t\t<s:AttributeType name='D_KSRQ' rs:number='2'><s:datatype dt:type='dateTime' "
            "rs:dbtype='timestamp'/></s:AttributeType>\n"
            "\t\t<s:AttributeType name='D_JSRQ' rs:number='3'><s:datatype "
            "dt:type='date'/></s:AttributeType>\n"
            "\t\t<s:AttributeType name='state' rs:number='4'><s:datatype dt:type='i2'/></s:AttributeType>\n"
            "\t\t<s:AttributeType name='VC_NAME' rs:number='5'><s:datatype dt:type='string' "
            "dt:maxLength='60'/></s:AttributeType>\n"
            "\t\t<s:AttributeType name='N_RATE' rs:number='6'><s:datatype dt:type='number' "
            "rs:dbtype='numeric' rs:precision='18' rs:scale='6'/></s:AttributeType>\n"
            "\t\t<s:extends type='rs:rowbase'/>\n"
            "\t</s:ElementType>\n"
            "</s:Schema>\n"
            "<rs:data>\n";
        out.reserve(14u << 20);
        char buf[512];
        for (const Row& r : Rows()) {
            std::string start = IsoDate(r.days);
            std::string end = IsoDate(r.days + 30);
            std::snprintf(buf, sizeof buf,
                          "\t<z:row L_ZTBH='%d' D_KSRQ='%sT%02d:%02d:%02d' D_JSRQ='%s' state='%d' "
                          "VC_NAME='理财%04d' N_RATE='%d.%06d'/>\n",
                          r.ztbh, start.c_str(), r.seconds / 3600, r.seconds / 60 % 60, r.seconds % 60,
                          end.c_str(), r.state, r.name % 10000, r.rate / 1000000, r.rate % 1000000);
            out += buf;
        }
        out += "</rs:data>\n</xml>\n";
        return out;
    }();
    return doc;
}

// ---- reading ----

void BM_ReadRowset(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        RecordsetPtr rs = ReadRowsetXml(doc);
        if (!rs || rs->RecordCount() != kRows) throw std::runtime_error("wrong row count");
        benchmark::DoNotOptimize(rs.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["MB"] = static_cast<double>(doc.size()) / (1 << 20);
}
BENCHMARK(BM_ReadRowset)->Unit(benchmark::kMillisecond);

// Baseline: pugixml parses the same bytes and every attribute of every row is visited.
void BM_ReadRowset_PugixmlParseAndWalk(benchmark::State& state) {
    const std::string& doc = Document();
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
BENCHMARK(BM_ReadRowset_PugixmlParseAndWalk)->Unit(benchmark::kMillisecond);

// ---- sorting ----

void BM_SortByDate(benchmark::State& state) {
    RecordsetPtr rs = ReadRowsetXml(Document());
    bool descending = false;
    for (auto _ : state) {
        // Each sort starts from the server's order, where the dates are unordered, as SQLite's does;
        // re-sorting the previous result would flatter the number.
        state.PauseTiming();
        rs->SetSort("");
        state.ResumeTiming();
        rs->SetSort(descending ? "D_KSRQ DESC" : "D_KSRQ ASC");
        descending = !descending;
        benchmark::DoNotOptimize(rs->BookmarkAt(0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond);

// Baseline: the same rows in an in-memory SQLite table, read back in date order.
void BM_SortByDate_SqliteOrderBy(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE period(L_ZTBH INTEGER, D_KSRQ REAL, D_JSRQ REAL, state INTEGER, VC_NAME TEXT, "
                 "N_RATE TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO period VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
    char text[64];
    for (const Row& r : Rows()) {
        sqlite3_bind_int(insert, 1, r.ztbh);
        sqlite3_bind_double(insert, 2, r.days + r.seconds / 86400.0);
        sqlite3_bind_double(insert, 3, r.days + 30);
        sqlite3_bind_int(insert, 4, r.state);
        std::snprintf(text, sizeof text, "理财%04d", r.name % 10000);
        sqlite3_bind_text(insert, 5, text, -1, SQLITE_TRANSIENT);
        std::snprintf(text, sizeof text, "%d.%06d", r.rate / 1000000, r.rate % 1000000);
        sqlite3_bind_text(insert, 6, text, -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    sqlite3_stmt* asc = nullptr;
    sqlite3_stmt* desc = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM period ORDER BY D_KSRQ ASC", -1, &asc, nullptr);
    sqlite3_prepare_v2(db, "SELECT rowid FROM period ORDER BY D_KSRQ DESC", -1, &desc, nullptr);
    bool descending = false;
    for (auto _ : state) {
        sqlite3_stmt* q = descending ? desc : asc;
        descending = !descending;
        int64_t n = 0, sum = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            sum += sqlite3_column_int64(q, 0);
            ++n;
        }
        sqlite3_reset(q);
        if (n != kRows) throw std::runtime_error("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(asc);
    sqlite3_finalize(desc);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_SortByDate_SqliteOrderBy)->Unit(benchmark::kMillisecond);

// ---- locating by a two-field key ----

// A data set over a recordset that keeps the generic search: it walks its records comparing values.
class TScanningDataSet : public TDataSet {
public:
    TScanningDataSet(RecordsetPtr rs) : TDataSet(nullptr), m_rs(std::move(rs)) {}
    ~TScanningDataSet() override {
        Destroying();
        Close();
    }

protected:
    void InternalOpen() override {
        for (int i = 0; i < m_rs->FieldCount(); ++i)
            FieldDefs().Add(m_rs->Field(i).name, ftVariant);
    }
    void InternalClose() override {}
    int InternalRecordCount() const override { return m_rs->RecordCount(); }
    Variant InternalGetFieldValue(int index, const TField& field) const override {
        return m_rs->ValueAt(index, field.FieldNo() - 1);
    }

private:
    RecordsetPtr m_rs;
};

// Node IDs of 10,000 records spread over the rows, as (account set, start date) arrays.
std::vector<Variant> LocateKeys(const Recordset& rs) {
    std::vector<Variant> keys;
    keys.reserve(kLocates);
    Lcg rng;
    for (int i = 0; i < kLocates; ++i) {
        int p = static_cast<int>(rng.Next() % static_cast<uint32_t>(rs.RecordCount()));
        keys.push_back(Variant::ArrayOf({rs.ValueAt(p, 0), rs.ValueAt(p, 1)}));
    }
    return keys;
}

void BM_Locate10000ByTwoFields(benchmark::State& state) {
    TADODataSet ds(nullptr);
    ds.SetRecordset(ReadRowsetXml(Document()));
    std::vector<Variant> keys = LocateKeys(*ds.Recordset());
    for (auto _ : state) {
        int found = 0;
        for (const Variant& key : keys)
            found += ds.Locate("L_ZTBH;D_KSRQ", key, {loCaseInsensitive});
        if (found != kLocates) throw std::runtime_error("a key was not found");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLocates);
}
BENCHMARK(BM_Locate10000ByTwoFields)->Unit(benchmark::kMillisecond);

// Baseline: locating by walking the records, over the first 1,000 of the same keys (all 10,000 would
// take minutes); compare the locates per second.
void BM_LocateByTwoFields_LinearScan(benchmark::State& state) {
    RecordsetPtr rs = ReadRowsetXml(Document());
    TScanningDataSet ds(rs);
    ds.Open();
    std::vector<Variant> keys = LocateKeys(*rs);
    keys.resize(kLocates / 10);
    for (auto _ : state) {
        int found = 0;
        for (const Variant& key : keys)
            found += ds.Locate("L_ZTBH;D_KSRQ", key, {loCaseInsensitive});
        if (found != static_cast<int>(keys.size())) throw std::runtime_error("a key was not found");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_LocateByTwoFields_LinearScan)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Big blocks stay with the process between iterations, for the readers and their baselines
    // alike, so that neither pays for the system zeroing fresh pages each round.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
