#pragma once
// Value combo boxes on a shown headless form, their notifications logged in order; for the
// searching box, an owner that answers its queries from a table of rows as a server would.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "controls/znComboBoxValueEn.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/TestDriver.h"

namespace combotest {

using Log = std::vector<std::string>;

struct ComboTest : ::testing::Test {
    vcltest::TTestApplication app;
    TForm* form = new TForm(Application);
    Log log;

    void SetUp() override {
        form->SetBounds(0, 0, 400, 300);
        form->Show();
    }

    // A box at (10, 10), 145 × 21, whose change, click and drop-down notifications go to the log.
    template <class C> C* Make(TComboBoxStyle style) {
        auto* c = new C(form);
        c->SetParent(form);
        c->SetBounds(10, 10, 145, 21);
        c->SetStyle(style);
        c->OnChange = Note("change");
        c->OnClick = Note("click");
        c->OnDropDown = Note("dropdown");
        return c;
    }
    TNotifyEvent Note(std::string what) {
        return TNotifyEvent::FromCallable([this, what](TObject*) { log.push_back(what); });
    }
};

struct Row {
    std::string code, name;
};

inline RecordsetPtr RowsRecordset(const std::vector<Row>& rows) {
    std::vector<RecordsetField> f(2);
    f[0].name = "CODE";
    f[0].definedSize = 20;
    f[1].name = "NAME";
    f[1].definedSize = 40;
    RecordsetPtr rs = Recordset::Create(f);
    for (const Row& r : rows)
        rs->AppendRow({Variant(r.code), Variant(r.name)});
    return rs;
}

// A searching box with KeyField CODE and ListFields CODE and NAME, focused, whose OnQuery answers
// from `server`: mode 0 the rows whose code or name holds the text (letter case ignored), mode 1
// the row of that code. Every query is noted as text and mode.
struct SearchTest : ComboTest {
    TznComboBoxValueEn* box = nullptr;
    std::vector<Row> server{
        {"A01", "甲方"}, {"A02", "乙方"}, {"B01", "丙方"}, {"AB1", "甲乙"}, {"C01", "其他"}};
    std::vector<std::pair<std::string, int>> queries;

    void SetUp() override {
        ComboTest::SetUp();
        box = Make<TznComboBoxValueEn>(csDropDown);
        box->KeyField = "CODE";
        box->ListFields = {"CODE", "NAME"};
        box->OnQuery =
            TznQueryEvent::FromCallable([this](const std::string& text, int mode, RecordsetPtr& rs) {
                queries.emplace_back(text, mode);
                std::vector<Row> found;
                for (const Row& r : server)
                    if (mode == 1 ? r.code == text : ContainsText(r.code, text) || ContainsText(r.name, text))
                        found.push_back(r);
                rs = RowsRecordset(found);
            });
        box->SetFocus();
    }
    // Local searching: SearchData holds the whole table and is filtered as the user types.
    void UseLocalRows() {
        box->SetConnecttDBQuery(false);
        box->SearchData()->SetRecordset(RowsRecordset(server));
        box->SourceReady = 1;
    }
    std::vector<std::string> Items() const { return box->Items().ToVector(); }
    std::vector<std::string> Values() const { return box->Values().ToVector(); }
};

} // namespace combotest
