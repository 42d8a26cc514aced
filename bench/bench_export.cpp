// The export to Excel against the compression it cannot avoid: a workbook of a period list at
// 100,000 and 1,000,000 rows written by WriteXlsxFile, beside zlib deflating the same parts (read
// back from a workbook the writer made) at the level the writer uses. Variants of the table show
// where the writer's own time goes: text cells only (shared strings) and number cells only.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "zn/ExportTable.h"
// After the project headers, which declare __dso_handle before Ratio.h's statics need it.
#include "Ratio.h"

namespace {

constexpr int kLevel = 6; // the writer's deflate level

enum class Shape { Periods, TextOnly, NumbersOnly };

// A period list as the grid exports it: account set number and name (500 sets), start and end
// dates, the period's name, its state and a rate.
TExportTable MakeTable(int rows, Shape shape) {
    TExportTable t;
    t.Title = "短期理财运作期";
    t.Columns = {{"账套", 60, TExportAlignment::Right},
                 {"账套名称", 200},
                 {"开始日期", 80, TExportAlignment::Center},
                 {"结束日期", 80, TExportAlignment::Center},
                 {"运作期名称", 160},
                 {"状态", 60},
                 {"年化收益率", 80, TExportAlignment::Right}};
    t.Rows.reserve(static_cast<size_t>(rows));
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(seed >> 33);
    };
    for (int i = 0; i < rows; ++i) {
        const int set = static_cast<int>(next() % 500) + 1;
        const double start = 40544 + next() % 3650;
        const double rate = (next() % 90000) / 10000.0;
        std::vector<TExportCell> cells;
        switch (shape) {
        case Shape::Periods:
            cells = {TExportCell::OfNumber(set, std::to_string(set)),
                     TExportCell::OfText(std::to_string(set) + "_稳盈货币市场基金"),
                     TExportCell::OfDate(start, "2011-01-01"),
                     TExportCell::OfDate(start + 30, "2011-01-31"),
                     TExportCell::OfText("第" + std::to_string(i) + "期"),
                     TExportCell::OfText(i % 3 ? "已复核" : "未复核"),
                     TExportCell::OfNumber(rate)};
            break;
        case Shape::TextOnly:
            for (int c = 0; c < 7; ++c)
                cells.push_back(
                    TExportCell::OfText(std::to_string(set * 7 + c) + "_稳盈" + std::to_string(i % 1000)));
            break;
        case Shape::NumbersOnly:
            for (int c = 0; c < 7; ++c)
                cells.push_back(TExportCell::OfNumber(rate * c + set));
            break;
        }
        t.Rows.push_back(std::move(cells));
    }
    return t;
}

const TExportTable& Table(int rows, Shape shape) {
    static std::map<std::pair<int, Shape>, TExportTable> cache;
    auto it = cache.find({rows, shape});
    if (it == cache.end()) it = cache.emplace(std::make_pair(rows, shape), MakeTable(rows, shape)).first;
    return it->second;
}

std::string OutPath() {
    return (std::filesystem::temp_directory_path() /
            ("zn-bench-export-" + std::to_string(getpid()) + ".xlsx"))
        .string();
}

void Export(benchmark::State& state, Shape shape) {
    const TExportTable& table = Table(static_cast<int>(state.range(0)), shape);
    const std::string path = OutPath();
    std::string error;
    for (auto _ : state)
        if (!WriteXlsxFile(table, path, error)) state.SkipWithError(error.c_str());
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

// The uncompressed parts of a workbook the writer made from the same table.
std::vector<std::string> Parts(const TExportTable& table) {
    const std::string path = OutPath();
    std::string error;
    if (!WriteXlsxFile(table, path, error)) throw std::runtime_error(error);
    int zerr = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    if (!z) throw std::runtime_error("not a zip");
    std::vector<std::string> parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(static_cast<size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f || zip_fread(f, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
            throw std::runtime_error("unreadable part");
        zip_fclose(f);
        parts.push_back(std::move(data));
    }
    zip_close(z);
    std::filesystem::remove(path);
    return parts;
}

// Floor: raw deflate of every part at the writer's level into a buffer, as a zip holds them. Any
// workbook writer must at least compress what it writes; this one is handed the parts ready.
void ZlibFloor(benchmark::State& state, Shape shape) {
    const std::vector<std::string> parts = Parts(Table(static_cast<int>(state.range(0)), shape));
    std::vector<unsigned char> out(1 << 20);
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const std::string& part : parts) {
            z_stream z{};
            if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("deflateInit2");
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
            z.avail_in = static_cast<uInt>(part.size());
            int rc = Z_OK;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                rc = deflate(&z, Z_FINISH);
                total += out.size() - z.avail_out;
            } while (rc == Z_OK);
            deflateEnd(&z);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["MB"] = static_cast<double>(total) / 1e6;
}

const bool kRegistered = [] {
    const std::pair<const char*, Shape> shapes[] = {
        {"periods", Shape::Periods}, {"text_only", Shape::TextOnly}, {"numbers_only", Shape::NumbersOnly}};
    for (const auto& [name, shape] : shapes) {
        const std::string subject = std::string("BM_ExportXlsx/") + name;
        const std::string floor = std::string("BM_ExportXlsx_ZlibFloor/") + name;
        const Shape s = shape;
        benchmark::RegisterBenchmark(subject.c_str(), [s](benchmark::State& st) { Export(st, s); })
            ->Arg(100000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(floor.c_str(), [s](benchmark::State& st) { ZlibFloor(st, s); })
            ->Arg(100000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond);
        for (const char* rows : {"/100000", "/1000000"})
            bench::CompareTo(subject + rows, floor + rows, shape == Shape::Periods ? 1.5 : 0);
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv);
}
