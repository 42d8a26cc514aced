// One keystroke in the searching combo box that filters its own 100,000 rows on two list fields:
// the key goes through the form to the box, which filters, lists at most ViewRecordCount rows and
// opens the list. The floor scans the same two fields' texts for the typed text (letter case
// ignored, as the filter's LIKE does) and builds the same captions. The keystrokes: "1" into an
// empty box (two rows in three match) and "3" after "12" (600 rows match).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "controls/znComboBoxValueEn.h"
#include "vcl/Forms.h"
#include "vcl/TestDriver.h"

#include "Ratio.h"

namespace {

constexpr int kRows = 100000;
constexpr int kListed = 100;

std::string Code(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%06d", i);
    return buf;
}
std::string Name(int i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "理财产品%05d号", (i * 7919) % kRows);
    return buf;
}

RecordsetPtr Rows() {
    std::vector<RecordsetField> f(2);
    f[0].name = "CODE";
    f[0].definedSize = 20;
    f[1].name = "NAME";
    f[1].definedSize = 40;
    RecordsetPtr rs = Recordset::Create(f);
    for (int i = 0; i < kRows; ++i)
        rs->AppendRow({Variant(Code(i)), Variant(Name(i))});
    return rs;
}

// The text in the box before the key, and the key.
struct Keystroke {
    const char* before;
    const char* key;
};
const Keystroke kKeys[] = {{"", "1"}, {"12", "3"}};

void BM_SearchKeystroke(benchmark::State& state) {
    const Keystroke& k = kKeys[state.range(0)];
    vcltest::TTestApplication app;
    auto* form = new TForm(Application);
    form->SetBounds(0, 0, 400, 300);
    auto* box = new TznComboBoxValueEn(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 200, 21);
    box->KeyField = "CODE";
    box->ListFields = {"CODE", "NAME"};
    box->SetConnecttDBQuery(false);
    box->SearchData()->SetRecordset(Rows());
    box->SourceReady = 1;
    form->Show();
    box->SetFocus();
    const std::string expected = std::string(k.before) + k.key;
    for (auto _ : state) {
        box->SetText(k.before);
        box->SetSelStart(static_cast<int>(expected.size()));
        vcltest::Type(k.key);
        benchmark::DoNotOptimize(box->Items().Count());
    }
    if (box->Text() != expected || box->Items().Count() != kListed)
        state.SkipWithError("the search went wrong");
    state.counters["matching"] = box->SearchData()->RecordCount();
}

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool ContainsFolded(std::string_view text, std::string_view folded) {
    return std::search(text.begin(), text.end(), folded.begin(), folded.end(),
                       [](char a, char b) { return Fold(a) == b; }) != text.end();
}

// The rows holding the folded pattern in either text, and the captions of the first of them.
[[gnu::noinline]] std::vector<std::string> ScanAndList(const std::vector<std::string>& codes,
                                                       const std::vector<std::string>& names,
                                                       const std::string& pattern, size_t& matching) {
    std::vector<int> rows;
    // A pattern without letters folds to itself: string_view::find, the faster search, answers the
    // same question then.
    const bool letters =
        std::any_of(pattern.begin(), pattern.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (letters) {
        for (int i = 0; i < kRows; ++i)
            if (ContainsFolded(codes[i], pattern) || ContainsFolded(names[i], pattern)) rows.push_back(i);
    } else {
        for (int i = 0; i < kRows; ++i)
            if (std::string_view(codes[i]).find(pattern) != std::string_view::npos ||
                std::string_view(names[i]).find(pattern) != std::string_view::npos)
                rows.push_back(i);
    }
    std::vector<std::string> captions;
    for (size_t n = 0; n < rows.size() && n < kListed; ++n)
        captions.push_back(codes[rows[n]] + " " + names[rows[n]]);
    matching = rows.size();
    return captions;
}

void BM_SearchKeystroke_SubstringScan(benchmark::State& state) {
    const Keystroke& k = kKeys[state.range(0)];
    std::vector<std::string> codes, names;
    codes.reserve(kRows);
    names.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        codes.push_back(Code(i));
        names.push_back(Name(i));
    }
    std::string pattern = std::string(k.before) + k.key;
    std::transform(pattern.begin(), pattern.end(), pattern.begin(), Fold);
    size_t matching = 0;
    for (auto _ : state) {
        const std::vector<std::string> captions = ScanAndList(codes, names, pattern, matching);
        benchmark::DoNotOptimize(captions.data());
    }
    state.counters["matching"] = static_cast<double>(matching);
}

} // namespace

int main(int argc, char** argv) {
    // Big blocks stay with the process between iterations, for the search and its floor alike, so
    // that neither pays for the system zeroing fresh pages each round.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Each search beside its floor, taking turns, so that both see the same load.
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        const auto arg = static_cast<int64_t>(i);
        benchmark::RegisterBenchmark("BM_SearchKeystroke", BM_SearchKeystroke)
            ->Arg(arg)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SearchKeystroke_SubstringScan", BM_SearchKeystroke_SubstringScan)
            ->Arg(arg)
            ->Unit(benchmark::kMillisecond);
        const std::string suffix = "/" + std::to_string(i);
        bench::CompareTo("BM_SearchKeystroke" + suffix, "BM_SearchKeystroke_SubstringScan" + suffix, 1.5);
    }
    return bench::RunWithRatios(argc, argv);
}
