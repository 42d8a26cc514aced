// Painting one screen of the grid: a data set of 100,000 rows against one of 100 rows, the current
// record in the middle of each. Only the rows on screen are prepared and read, so both cost the same.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/ADODB.h"
#include "grid/DBGridEh.h"
#include "vcl/Forms.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"

namespace {

RecordsetPtr MakeRows(int count) {
    std::vector<RecordsetField> fields(4);
    fields[0].name = "L_ZTBH";
    fields[0].type = adInteger;
    fields[1].name = "D_KSRQ";
    fields[1].type = adDBTimeStamp;
    fields[2].name = "VC_NAME";
    fields[2].type = adVarWChar;
    fields[3].name = "state";
    fields[3].type = adSmallInt;
    RecordsetPtr rs = Recordset::Create(fields);
    for (int i = 0; i < count; ++i)
        rs->AppendRow({Variant(i % 97), Variant::FromDate(40000.0 + i), Variant("账套" + std::to_string(i)),
                       Variant(i % 6)});
    return rs;
}

void PaintScreen(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    vcltest::TTestApplication app;
    auto* form = new TForm(Application);
    form->SetBounds(0, 0, 800, 600);
    auto* ds = new TADODataSet(form);
    auto* source = new TDataSource(form);
    auto* grid = new TDBGridEh(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 800, 600);
    for (const char* name : {"L_ZTBH", "D_KSRQ", "VC_NAME", "state"}) {
        TColumnEh* c = grid->Columns().Add();
        c->SetFieldName(name);
        c->SetWidth(150);
    }
    grid->Columns()[3]->KeyList().SetCommaText("0,1,2,3,4,5");
    grid->Columns()[3]->PickList().SetCommaText("未复核,复核,新增,修改,删除,作废");
    // What the list frame does per cell: read the record's state and colour the row.
    grid->OnGetCellParams = TGetCellEhParamsEvent::FromCallable(
        [ds](TObject*, TColumnEh*, TFont& font, TColor& background, TGridDrawState) {
            background = ds->RecNo() % 2 == 0 ? clSilver : clWhite;
            font.Color = ds->FieldByName("state")->AsInteger() == 1 ? clBlack : clRed;
        });
    source->SetDataSet(ds);
    grid->SetDataSource(source);
    ds->SetRecordset(MakeRows(rows));
    ds->SetRecNo(rows / 2);
    TRecordingCanvas canvas({800, 600});
    for (auto _ : state) {
        canvas.Clear();
        grid->PaintTo(canvas);
        benchmark::DoNotOptimize(canvas.Records.data());
    }
    state.counters["rows_on_screen"] = grid->VisibleDataRowCount();
}
BENCHMARK(PaintScreen)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
