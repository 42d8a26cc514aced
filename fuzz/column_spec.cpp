// Column specs and key-field texts (LookField) as a concrete list or a settings file gives them:
// a spec never raises and leaves a usable column; a LookField text only ever leads to the data
// layer's own error when node IDs are read, and the list still refreshes.
#include "data/ADODB.h"
#include "data/DataErrors.h"
#include "fixtures/PeriodRecordset.h"
#include "FuzzCheck.h"
#include "listframe/Base_ListFrame.h"
#include "vcl/TestDriver.h"

namespace {
std::vector<zntest::Period> FivePeriods() {
    std::vector<zntest::Period> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back(
            {i % 3 + 1, EncodeDate(2011, 12, i), EncodeDate(2012, 1, i), "期" + std::to_string(i), i % 2});
    return rows;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vcltest::TTestApplication app;
    std::string_view rest = FuzzText(data, size);
    const std::string spec(TakeLine(rest));
    const std::string lookField(rest);

    TForm* form = new TForm(Application);
    form->SetBounds(0, 0, 700, 400);
    auto* frame = new TBaseListFrame(form);
    frame->SetParent(form);
    frame->SetAlign(alClient);
    auto* ado = new TADODataSet(form);
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        ado->SetRecordset(zntest::PeriodRecordset(FivePeriods()));
        ds = ado;
    }));
    NoOtherException("a column spec", [&] {
        TColumnEh* column = frame->FindColumn("VC_NAME", true);
        TBaseListFrame::ApplyColumnSpec(column, spec);
        TBaseListFrame::ApplyColumnSpec(frame->FindColumn(spec, true), spec);
        frame->SetLookField(lookField);
    });
    form->Show();
    try {
        frame->RefreshData();
        (void)frame->GetCurrentNodeID();
        frame->SetMultiSelect(true);
        frame->RefreshData();
    } catch (const EDatabaseError&) {
        // a key field the data set lacks: the data layer's own error
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string("the list threw ") + e.what());
    }
    NoOtherException("painting", [&] { form->Repaint(); });
    delete form;
    return 0;
}
