// Painting one screen of the grid: a data set of 100,000 rows against one of 100 rows, the current
// record in the middle of each, on the recording canvas (the toolkit's own cost) and on the
// cairo/pango canvas (what a user waits for). Only the rows on screen are prepared and read, so
// both sizes should cost the same: the printed ratio of 100,000 rows to 100 is about 1.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "data/ADODB.h"
#include "grid/DBGridEh.h"
#include "render/CairoCanvas.h"
#include "vcl/Forms.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"
// After the project headers, which declare __dso_handle before Ratio.h's statics need it.
#include "Ratio.h"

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

enum class Target { Recording, Cairo };

void PaintScreen(benchmark::State& state, Target target) {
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
    if (target == Target::Recording) {
        TRecordingCanvas canvas({800, 600});
        for (auto _ : state) {
            canvas.Clear();
            grid->PaintTo(canvas);
            benchmark::DoNotOptimize(canvas.Records.data());
        }
    } else {
        // A screen-sized image as the window backend paints into; the canvas is made per frame, as
        // each paint of a window makes one.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
        cairo_t* cr = cairo_create(surface);
        for (auto _ : state) {
            TCairoCanvas canvas(cr, {800, 600});
            grid->PaintTo(canvas);
            cairo_surface_flush(surface);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.counters["rows_on_screen"] = grid->VisibleDataRowCount();
}
BENCHMARK_CAPTURE(PaintScreen, recording, Target::Recording)
    ->Arg(100)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PaintScreen, cairo, Target::Cairo)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

const bool kRatios = bench::CompareTo("PaintScreen/recording/100000", "PaintScreen/recording/100") &&
                     bench::CompareTo("PaintScreen/cairo/100000", "PaintScreen/cairo/100");

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv);
}
