// Text in the user's order: sorting 100,000 Chinese names (a surname and one or two given-name
// characters, as a list of people or accounts holds them) by a text column, through the ICU
// collator of the Chinese locale with one collation key per name, against std::sort of the same
// names by code point (UTF-8 byte order): the floor of any sort of those strings, which cannot put
// them in pinyin order. Goal: at most 3 times the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data/Recordset.h"
#include "Ratio.h"

namespace {

constexpr int kNames = 100000;

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                  "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
        const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                               "杰", "娟", "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华"};
        std::mt19937 rng(7);
        std::vector<std::string> out;
        out.reserve(kNames);
        for (int i = 0; i < kNames; ++i) {
            std::string name = surnames[rng() % std::size(surnames)];
            name += given[rng() % std::size(given)];
            if (rng() % 3) name += given[rng() % std::size(given)];
            out.push_back(std::move(name));
        }
        return out;
    }();
    return names;
}

void BM_SortChineseNames_Collated(benchmark::State& state) {
    RecordsetField id, name;
    id.name = "ID";
    id.type = adInteger;
    name.name = "NAME";
    name.type = adVarWChar;
    RecordsetPtr rs = Recordset::Create({id, name});
    int n = 0;
    for (const std::string& s : Names())
        rs->AppendRow({++n, Variant(s)});
    for (auto _ : state) {
        rs->SetSort("NAME");
        benchmark::DoNotOptimize(rs->ValueAt(0, 0));
        state.PauseTiming();
        rs->SetSort(""); // each sort starts from the unordered rows
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
}
BENCHMARK(BM_SortChineseNames_Collated)->Unit(benchmark::kMillisecond);

void BM_SortChineseNames_CodePointFloor(benchmark::State& state) {
    std::vector<std::pair<std::string_view, uint32_t>> unordered;
    uint32_t row = 0;
    for (const std::string& s : Names())
        unordered.emplace_back(s, row++);
    for (auto _ : state) {
        state.PauseTiming();
        auto items = unordered;
        state.ResumeTiming();
        std::sort(items.begin(), items.end());
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNames);
}
BENCHMARK(BM_SortChineseNames_CodePointFloor)->Unit(benchmark::kMillisecond);

const bool kRatios =
    bench::CompareTo("BM_SortChineseNames_Collated", "BM_SortChineseNames_CodePointFloor", 3.0);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv);
}
