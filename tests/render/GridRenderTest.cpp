// The data grid through the renderer: a PNG of a grid with Chinese titles, a sort marker, check
// boxes and coloured rows, checked at the pixels that matter, and the grid printed to PDF pages.
#include <gtest/gtest.h>

#include "data/ADODB.h"
#include "grid/DBGridEh.h"
#include "PdfTools.h"
#include "PixelTools.h"
#include "render/GridPrint.h"
#include "render/Renderer.h"
#include "render/Snapshot.h"
#include "vcl/TestDriver.h"

using namespace rt;

namespace {

// Rows named "短期理财运作期第N期", or all `name` when one is given.
RecordsetPtr PeriodRows(int count, const std::string& name = "") {
    std::vector<RecordsetField> fields(5);
    fields[0].name = "VC_ZTBH";
    fields[0].type = adVarWChar;
    fields[0].definedSize = 20;
    fields[1].name = "VC_YZQMC";
    fields[1].type = adVarWChar;
    fields[1].definedSize = 60;
    fields[2].name = "L_STATE";
    fields[2].type = adInteger;
    fields[3].name = "L_SELECT";
    fields[3].type = adBoolean;
    fields[4].name = "L_JE";
    fields[4].type = adInteger;
    RecordsetPtr rs = Recordset::Create(fields);
    for (int i = 1; i <= count; ++i)
        rs->AppendRow({Variant("00" + std::to_string(i % 3 + 1)),
                       Variant(name.empty() ? "短期理财运作期第" + std::to_string(i) + "期" : name),
                       Variant(i % 4 == 0 ? 1 : 0), Variant(i % 2 == 1), Variant(i * 1000)});
    return rs;
}

constexpr TColor kReviewedColor = 0xC0F0FF; // a pale yellow for reviewed rows

// A 13 x 13 check box (sunken or flat) with its top-left corner in r, or {-1, -1}.
TPoint FindCheckBox(const TBitmap& b, const TRect& r) {
    for (int y = r.Top; y + 13 <= r.Bottom; ++y)
        for (int x = r.Left; x + 13 <= r.Right; ++x) {
            if (b.Pixel(x, y) != Argb(clBtnShadow) || b.Pixel(x + 2, y + 2) != Argb(clWindow)) continue;
            const bool sunken = b.Pixel(x + 1, y + 1) == Argb(cl3DDkShadow) &&
                                b.Pixel(x + 12, y + 12) == Argb(clBtnHighlight);
            const bool flat =
                b.Pixel(x + 12, y + 12) == Argb(clBtnShadow) && b.Pixel(x + 1, y + 1) == Argb(clWindow);
            if (sunken || flat) return {x, y};
        }
    return {-1, -1};
}

} // namespace

class GridRenderTest : public testing::Test {
protected:
    void SetUp() override {
        ActivateRenderer();
        form = new TForm(Application);
        form->SetBounds(0, 0, 520, 300);
        form->SetFontName("宋体");
        form->SetFontHeight(-12);
        ds = new TADODataSet(form);
        source = new TDataSource(form);
        grid = new TDBGridEh(form);
        grid->SetParent(form);
        grid->SetBounds(8, 8, 504, 284);
        source->SetDataSet(ds);
        grid->SetDataSource(source);
        auto add = [&](const char* field, const char* title, int width) {
            TColumnEh* c = grid->Columns().Add();
            c->SetFieldName(field);
            c->Title().SetCaption(title);
            c->SetWidth(width);
            return c;
        };
        select = add("L_SELECT", "选择", 36);
        select->SetCheckboxes(true);
        add("VC_ZTBH", "账套", 50);
        name = add("VC_YZQMC", "运作期名称", 110);
        TColumnEh* state = add("L_STATE", "复核状态", 70);
        state->KeyList().SetCommaText("0,1");
        state->PickList().SetCommaText("未复核,复核");
        add("L_JE", "金额", 90);
        grid->OnGetCellParams = TGetCellEhParamsEvent::FromCallable(
            [this](TObject*, TColumnEh*, TFont&, TColor& background, TGridDrawState state) {
                if (!(state & gdSelected) && ds->FieldByName("L_STATE")->AsInteger() == 1)
                    background = kReviewedColor;
            });
        form->Show();
    }
    void TearDown() override { DeactivateRenderer(); }

    vcltest::TTestApplication app;
    TForm* form{nullptr};
    TADODataSet* ds{nullptr};
    TDataSource* source{nullptr};
    TDBGridEh* grid{nullptr};
    TColumnEh* select{nullptr};
    TColumnEh* name{nullptr};
};

TEST_F(GridRenderTest, SnapshotShowsTitlesMarkersCheckBoxesAndRowColours) {
    ds->SetRecordset(PeriodRows(12));
    name->Title().SetSortMarker(smeUp);
    const std::string path = (OutputDir() / "grid.png").string();
    std::string error;
    ASSERT_TRUE(SnapshotToPng(*form, path, &error)) << error;
    const TBitmap b = LoadBitmapFromPng(path);
    ASSERT_FALSE(b.Empty());
    const TPoint at = grid->ClientToParent({0, 0}, form);
    auto cell = [&](int col, int row) { return grid->CellRect(col, row).Offset(at.x, at.y); };

    // Columns: 0 indicator, 1 select, 2 account set, 3 name, 4 state, 5 amount; rows: 0 titles.
    // Title cells are grey faces with their caption inside.
    const TRect title = cell(3, 0);
    ASSERT_FALSE(title.IsEmpty());
    EXPECT_EQ(b.Pixel(title.Left + 2, title.Bottom - 2), Argb(clBtnFace));
    EXPECT_GT(InkCount(b, title), 30);
    // The indicator column is grey and marks the current (first) row.
    const TRect indicator = cell(0, 1);
    EXPECT_EQ(b.Pixel(indicator.Left + 1, indicator.Top + 1), Argb(clBtnFace));
    EXPECT_GT(InkCount(b, indicator), 3);
    EXPECT_EQ(InkCount(b, cell(0, 2)), 0);

    // Text lies inside its cell's margins, and the cell beside it starts clean.
    const TRect account = cell(2, 2);
    const TRect accountInk = InkBounds(b, account);
    ASSERT_FALSE(accountInk.IsEmpty());
    EXPECT_GE(accountInk.Left, account.Left + 1);
    EXPECT_LE(accountInk.Right, account.Right - 1);
    const TRect longName = cell(3, 2), besideName = cell(4, 2);
    EXPECT_GT(InkCount(b, longName), 60);
    EXPECT_EQ(InkCount(b, Rect(besideName.Left, besideName.Top, besideName.Left + 2, besideName.Bottom)), 0);

    // Row 4 (record 4) is reviewed: its cells take the colour; row 3 stays white.
    const TRect reviewed = cell(5, 4), plain = cell(5, 3);
    EXPECT_EQ(b.Pixel(reviewed.Left + 3, reviewed.Top + 2), 0xFF000000u | 0xFFF0C0u);
    EXPECT_EQ(b.Pixel(plain.Left + 3, plain.Top + 2), Argb(clWindow));

    // Check boxes: record 1 (row 1) is checked, record 2 (row 2) is not.
    const TPoint checked = FindCheckBox(b, cell(1, 1).Inflated(1, 1));
    ASSERT_NE(checked.x, -1);
    EXPECT_GT(InkCount(b, Bounds(checked.x + 2, checked.y + 2, 9, 9)), 8);
    const TPoint unchecked = FindCheckBox(b, cell(1, 2).Inflated(1, 1));
    ASSERT_NE(unchecked.x, -1);
    EXPECT_EQ(InkCount(b, Bounds(unchecked.x + 2, unchecked.y + 2, 9, 9)), 0);

    // The sort marker changes only the sorted column's title cell.
    name->Title().SetSortMarker(smeNone);
    const TBitmap bare = SnapshotToBitmap(*form);
    TRect changed{0, 0, 0, 0};
    int differing = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != bare.Pixel(x, y)) {
                changed = differing++ ? TRect{std::min(changed.Left, x), std::min(changed.Top, y),
                                              std::max(changed.Right, x + 1), std::max(changed.Bottom, y + 1)}
                                      : Bounds(x, y, 1, 1);
            }
    EXPECT_GT(differing, 5);
    EXPECT_EQ(changed.Intersect(title), changed);
}

TEST_F(GridRenderTest, ARowOfTheDefaultHeightShowsItsTextWhole) {
    // The underscore and the descenders sit in the last pixel row of a line: a cell's text box
    // (the row less its margins) that is shorter than a line cut them off.
    const std::string text = "1_稳盈货币gjp";
    ds->SetRecordset(PeriodRows(2, text));
    for (int height : {-12, -13}) {
        SCOPED_TRACE(height);
        TFont font = grid->Font();
        font.Height = height;
        grid->SetFont(font);
        const TBitmap b = SnapshotToBitmap(*form);
        const TPoint at = grid->ClientToParent({0, 0}, form);
        const TRect shown = InkBounds(b, grid->CellRect(3, 1).Offset(at.x, at.y), IsMark);

        TestSurface free(200, 40);
        free.Canvas().Font = font;
        free.Canvas().Brush.Style = TBrushStyle::bsClear;
        free.Canvas().TextOut(4, 4, text);
        const TRect whole = InkBounds(free.Bitmap(), Rect(0, 0, 200, 40), IsMark);
        ASSERT_FALSE(whole.IsEmpty());
        EXPECT_EQ(shown.Height(), whole.Height());
        EXPECT_EQ(shown.Width(), whole.Width());
    }
}

TEST_F(GridRenderTest, PrintsA150RowGridOnThreePages) {
    ds->SetRecordset(PeriodRows(150));
    ds->SetRecNo(7);
    const std::string path = (OutputDir() / "grid-print.pdf").string();
    const TPrintResult result = PrintGridToPdf(*grid, "短期理财运作期", path);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pages, 3);
    EXPECT_EQ(ds->RecNo(), 7); // the cursor stays
    const std::string info = Shell("pdfinfo '" + path + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3);
    const std::string first = Shell("pdftotext -layout -f 1 -l 1 '" + path + "' -");
    EXPECT_NE(first.find("短期理财运作期"), std::string::npos) << first.substr(0, 300);
    EXPECT_NE(first.find("运作期名称"), std::string::npos);
    EXPECT_NE(first.find("复核状态"), std::string::npos);
    EXPECT_NE(first.find("短期理财运作期第1期"), std::string::npos);
    EXPECT_NE(first.find("√"), std::string::npos);
    const std::string last = Shell("pdftotext -layout -f 3 -l 3 '" + path + "' -");
    EXPECT_NE(last.find("短期理财运作期第150期"), std::string::npos);
    EXPECT_NE(last.find("150000"), std::string::npos);
}

TEST_F(GridRenderTest, PrintTableFollowsTheGridsColumnsAndCells) {
    ds->SetRecordset(PeriodRows(4));
    grid->Columns()[1]->SetVisible(false);
    const TPrintTable table = GridToPrintTable(*grid, "运作期");
    ASSERT_EQ(table.Columns.size(), 4u);
    EXPECT_EQ(table.Columns[0].Caption, "选择");
    EXPECT_EQ(table.Columns[1].Caption, "运作期名称");
    EXPECT_EQ(table.Columns[1].Width, 83); // 110 pixels at 72 / 96
    EXPECT_EQ(table.Columns[3].Alignment, TPrintAlignment::Right);
    EXPECT_EQ(table.Font.Height, -9);
    ASSERT_EQ(table.Rows.size(), 4u);
    EXPECT_EQ(table.Rows[0].Cells, (std::vector<std::string>{"√", "短期理财运作期第1期", "未复核", "1000"}));
    EXPECT_EQ(table.Rows[1].Cells[0], "");
    EXPECT_EQ(table.Rows[3].Cells[2], "复核");
    EXPECT_TRUE(table.Rows[0].CellColors.empty());
    ASSERT_EQ(table.Rows[3].CellColors.size(), 4u);
    EXPECT_EQ(table.Rows[3].CellColors[1], kReviewedColor);
    // Without data: the titles alone.
    ds->Close();
    EXPECT_EQ(GridToPrintTable(*grid, "运作期").Rows.size(), 0u);
}
