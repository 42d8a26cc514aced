#pragma once
// A shown form with a grid bound to an ADO data set of generated rows:
// ID = row number (1-based), NAME = "N<ID>", STATE = (ID - 1) % 3, FLAG = ID is odd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ADODB.h"
#include "grid/DBGridEh.h"
#include "vcl/Forms.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"

inline RecordsetPtr MakeRows(int count) {
    std::vector<RecordsetField> fields(4);
    fields[0].name = "ID";
    fields[0].type = adInteger;
    fields[1].name = "NAME";
    fields[1].type = adVarWChar;
    fields[1].definedSize = 20;
    fields[2].name = "STATE";
    fields[2].type = adInteger;
    fields[3].name = "FLAG";
    fields[3].type = adBoolean;
    RecordsetPtr rs = Recordset::Create(fields);
    for (int i = 1; i <= count; ++i)
        rs->AppendRow(
            {Variant(i), Variant("N" + std::to_string(i)), Variant((i - 1) % 3), Variant(i % 2 == 1)});
    return rs;
}

struct GridFixture : ::testing::Test {
    vcltest::TTestApplication app;
    TForm* form = new TForm(Application);
    TADODataSet* ds = new TADODataSet(form);
    TDataSource* source = new TDataSource(form);
    TDBGridEh* grid = new TDBGridEh(form);

    // Geometry of the default options with the recording canvas: a 1-pixel border, the indicator
    // 11 pixels and a line, lines of 1 pixel, rows and titles from the font's line height.
    int lineHeight = 0;
    int rowHeight = 0, pitch = 0, titleHeight = 0, dataTop = 0;

    void SetUp() override {
        form->SetBounds(0, 0, 640, 480);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 200);
        source->SetDataSet(ds);
        grid->SetDataSource(source);
        form->Show();
        lineHeight = grid->Font().PixelHeight() + 3;
        rowHeight = lineHeight + 4;
        pitch = rowHeight + 1;
        titleHeight = lineHeight + 4;
        dataTop = 1 + titleHeight + 1;
    }

    // Four columns: ID 40, NAME 80, STATE 50 (key-pick list), FLAG 30 (check boxes).
    void AddColumns() {
        auto add = [&](const char* name, int width) {
            TColumnEh* c = grid->Columns().Add();
            c->SetFieldName(name);
            c->SetWidth(width);
            return c;
        };
        add("ID", 40);
        add("NAME", 80);
        TColumnEh* state = add("STATE", 50);
        state->KeyList().SetCommaText("0,1,2");
        state->PickList().SetCommaText("Zero,One,Two");
        add("FLAG", 30)->SetCheckboxes(true);
    }

    void Load(int rows) { ds->SetRecordset(MakeRows(rows)); }

    // Left edge of the data column at `index` in a grid with the first columns' widths.
    int ColumnLeft(const std::vector<int>& widths, int index) const {
        int x = 1 + TDBGridEh::IndicatorWidth + 1;
        for (int i = 0; i < index; ++i)
            x += widths[static_cast<size_t>(i)] + 1;
        return x;
    }
    int RowTop(int screenRow) const { return dataTop + (screenRow - 1) * pitch; }

    TRecordingCanvas Paint() {
        TRecordingCanvas canvas({grid->Width(), grid->Height()});
        grid->PaintTo(canvas);
        return canvas;
    }
    int CurrentId() const { return ds->FieldByName("ID")->AsInteger(); }
};
