// What the frame paints: colours of the host's block, the review state's font, text cells with
// their margins and flags, check boxes, serial numbers; and a picture of a real list.
#include "ListFrameFixture.h"

#include <cstdlib>
#include <filesystem>

#include "render/Renderer.h"
#include "render/Snapshot.h"
#include "vcl/RecordingCanvas.h"

using namespace lftest;

namespace {

struct PaintTest : ListFrameTest {
    TRecordingCanvas Paint() {
        TRecordingCanvas canvas({grid->Width(), grid->Height()});
        grid->PaintTo(canvas);
        return canvas;
    }
    // The last record of `op` that lies within the cell (what was drawn over the grid's own drawing).
    static const TCanvasRecord* LastIn(const TRecordingCanvas& canvas, TCanvasOp op, const TRect& cell) {
        const TCanvasRecord* found = nullptr;
        for (const TCanvasRecord& r : canvas.Records)
            if (r.op == op && r.rect.Left >= cell.Left && r.rect.Top >= cell.Top &&
                r.rect.Right <= cell.Right && r.rect.Bottom <= cell.Bottom)
                found = &r;
        return found;
    }
    TColor Background(const TRecordingCanvas& canvas, const std::string& field, int row) const {
        const TCanvasRecord* fill = LastIn(canvas, TCanvasOp::FillRect, Cell(field, row));
        return fill ? fill->brushColor : clNone;
    }
    // The frame's text drawing in a cell: the text as given, with the font and flags.
    const TCanvasRecord* Text(const TRecordingCanvas& canvas, const std::string& field, int row) const {
        return LastIn(canvas, TCanvasOp::DrawText, Cell(field, row));
    }
};

TEST_F(PaintTest, RowsTakeTheBlocksColoursAtEveryPaint) {
    SetUpPeriodColumns();
    frame->RefreshData();
    ado->SetRecNo(3);
    TRecordingCanvas canvas = Paint();
    for (const std::string field : {"L_ZTBH", "VC_NAME"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Background(canvas, field, 1), kRowColor);
        EXPECT_EQ(Background(canvas, field, 2), kEvenRowColor);
        EXPECT_EQ(Background(canvas, field, 3), kSelectedRowColor);
        EXPECT_EQ(Background(canvas, field, 4), kEvenRowColor);
    }
    EXPECT_EQ(Text(canvas, "VC_NAME", 3)->font.Color, clBlack);
    // The host changes a colour: the next paint shows it.
    colours.Set(kEvenRowColorOffset, clAqua);
    canvas = Paint();
    EXPECT_EQ(Background(canvas, "VC_NAME", 2), clAqua);
}

TEST_F(PaintTest, WithMultiSelectionOnlySelectedRowsAreMarked) {
    SetUpPeriodColumns();
    frame->RefreshData();
    frame->SetMultiSelect(true);
    ClickRow(2);
    ClickRow(5, ssCtrl);
    ado->SetRecNo(3);
    TRecordingCanvas canvas = Paint();
    EXPECT_EQ(Background(canvas, "VC_NAME", 1), kRowColor);
    EXPECT_EQ(Background(canvas, "VC_NAME", 2), kSelectedRowColor);
    // The focused row is not in the selection.
    EXPECT_EQ(Background(canvas, "VC_NAME", 3), kRowColor);
    EXPECT_EQ(Background(canvas, "VC_NAME", 4), kEvenRowColor);
    EXPECT_EQ(Background(canvas, "VC_NAME", 5), kSelectedRowColor);
    // Check boxes: 13 × 13, centred, checked for the selected rows.
    const TRect cell = Cell("_Select", 2);
    const TCanvasRecord* box = LastIn(canvas, TCanvasOp::CheckBox, cell);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->rect, (TRect{cell.Left + cell.Width() / 2 - 6, cell.Top + cell.Height() / 2 - 6,
                                cell.Left + cell.Width() / 2 + 7, cell.Top + cell.Height() / 2 + 7}));
    EXPECT_TRUE(box->checked);
    EXPECT_TRUE(box->enabled);
    EXPECT_FALSE(LastIn(canvas, TCanvasOp::CheckBox, Cell("_Select", 3))->checked);
    EXPECT_FALSE(UseButtonsBitmapCache);
}

TEST_F(PaintTest, ARefusedRecordsBoxIsDisabledAndUncheckedAndANarrowCellIsFilled) {
    SetUpPeriodColumns();
    frame->RefreshData();
    frame->SetMultiSelect(true);
    ClickRow(2, ssCtrl);
    frame->SetOnCanSelect(
        TCanSelectEvent::FromCallable([&](const Variant& id, bool& can) { can = id[0].ToInt() != 2; }));
    frame->FindColumn("_Select", false)->SetWidth(10);
    TRecordingCanvas canvas = Paint();
    const TCanvasRecord* refused = LastIn(canvas, TCanvasOp::CheckBox, Cell("_Select", 2));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->checked);
    EXPECT_FALSE(refused->enabled);
    // Still in the selection, so still marked as selected.
    EXPECT_EQ(Background(canvas, "VC_NAME", 2), kSelectedRowColor);
    const TRect narrow = Cell("_Select", 1);
    const TCanvasRecord* box = LastIn(canvas, TCanvasOp::CheckBox, narrow);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->checked);
    EXPECT_EQ(box->rect.Left, narrow.Left);
    EXPECT_EQ(box->rect.Right, narrow.Right);
    EXPECT_EQ(box->rect.Height(), 13);
}

TEST_F(PaintTest, UnreviewedRecordsUseTheBlocksFontColour) {
    SetUpPeriodColumns();
    rows[2].state.reset(); // empty counts as 0
    rows[3].state = 7;     // an unknown state stays black
    frame->RefreshData();
    ado->SetRecNo(5);
    frame->SetVerifyEnabled(true);
    TRecordingCanvas canvas = Paint();
    const TColor expected[] = {kUnreviewedFontColor, clBlack, kUnreviewedFontColor, clBlack,
                               kUnreviewedFontColor};
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        const TCanvasRecord* text = Text(canvas, "VC_NAME", row);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->font.Color, expected[row - 1]);
    }
    // The review column shows the labels of the codes.
    ASSERT_TRUE(Text(canvas, "state", 2));
    EXPECT_EQ(Text(canvas, "state", 1)->text, "未复核");
    EXPECT_EQ(Text(canvas, "state", 2)->text, "复核");
    // Without review display, every record is black.
    frame->SetVerifyEnabled(false);
    canvas = Paint();
    EXPECT_EQ(Text(canvas, "VC_NAME", 1)->font.Color, clBlack);
}

TEST_F(PaintTest, TextCellsAreDrawnWithMarginsAlignmentAndThePrefixRule) {
    SetUpPeriodColumns();
    rows[0].name = "A&B";
    frame->RefreshData();
    TRecordingCanvas canvas = Paint();
    const TRect cell = Cell("VC_NAME", 1);
    const TCanvasRecord* draw = LastIn(canvas, TCanvasOp::DrawText, cell);
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->rect, (TRect{cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom - 2}));
    EXPECT_EQ(draw->flags, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    const TCanvasRecord* line = LastIn(canvas, TCanvasOp::TextLine, cell);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "AB");
    EXPECT_EQ(line->underline, 1);
    EXPECT_EQ(LastIn(canvas, TCanvasOp::DrawText, Cell("D_KSRQ", 1))->flags,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    EXPECT_EQ(Text(canvas, "D_KSRQ", 1)->text, DateToStr(Day(1)));

    TBaseListFrame::ApplyColumnSpec(frame->FindColumn("VC_NAME", false), "wordwrap=true;align=right");
    grid->SetFlat(true);
    canvas = Paint();
    draw = LastIn(canvas, TCanvasOp::DrawText, cell);
    EXPECT_EQ(draw->flags, DT_RIGHT | DT_WORDBREAK);
    // Flat grids have one pixel less above and below.
    EXPECT_EQ(draw->rect, (TRect{cell.Left + 2, cell.Top + 1, cell.Right - 2, cell.Bottom - 1}));
}

TEST_F(PaintTest, SerialNumbersAreRecordNumbersBoldWhenSelected) {
    rows = Periods(40);
    SetUpPeriodColumns();
    frame->RefreshData();
    frame->SetbShowSerialNO(true);
    EXPECT_FALSE(grid->Options() & dgIndicator);
    ado->SetRecNo(12);
    grid->SetTopRecord(10);
    TRecordingCanvas canvas = Paint();
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        const TCanvasRecord* text = Text(canvas, "_SerialNO", row);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text, std::to_string(10 + row));
        EXPECT_EQ((text->font.Style & fsBold) != 0, row == 2);
        EXPECT_EQ(LastIn(canvas, TCanvasOp::DrawText, Cell("_SerialNO", row))->flags & DT_CENTER, DT_CENTER);
    }
}

// 0xAARRGGBB of a colour as the snapshot stores it.
uint32_t Argb(TColor c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Whether a rectangle of the picture holds a pixel near `c` (text is anti-aliased).
bool HasPixelNear(const TBitmap& picture, const TRect& r, TColor c, int tolerance) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const uint32_t p = picture.Pixel(x, y);
            const int dr = int((p >> 16) & 0xFF) - GetRValue(c), dg = int((p >> 8) & 0xFF) - GetGValue(c),
                      db = int(p & 0xFF) - GetBValue(c);
            if (std::abs(dr) <= tolerance && std::abs(dg) <= tolerance && std::abs(db) <= tolerance)
                return true;
        }
    return false;
}

struct SnapshotTest : PaintTest {
    void TearDown() override { DeactivateRenderer(); }
};

TEST_F(SnapshotTest, APictureOfAListShowsTheBlocksColours) {
    ActivateRenderer();
    frame->SetBounds(0, 0, 520, 190);
    rows = Periods(6);
    SetUpPeriodColumns();
    frame->RefreshData();
    frame->SetbShowSerialNO(true);
    frame->SetMultiSelect(true);
    frame->SetVerifyEnabled(true);
    // Rows 2 and 5 selected; the cursor on row 3, which is not.
    frame->Selections()->Clear();
    ClickRow(2);
    ClickRow(5, ssCtrl);
    ado->SetRecNo(3);

    const char* out = std::getenv("ZN_TEST_OUT");
    // Outside ctest the picture goes to the temporary folder, never into the working tree.
    const std::filesystem::path dir =
        (out ? std::filesystem::path(out) : std::filesystem::temp_directory_path()) / "listframe";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "list_frame.png").string();
    std::string error;
    ASSERT_TRUE(SnapshotToPng(*frame, path, &error)) << error;
    const TBitmap picture = LoadBitmapFromPng(path);
    ASSERT_EQ(picture.Width(), 520);
    ASSERT_EQ(picture.Height(), 190);

    // A point of a cell that no text reaches: the right end of the name column.
    auto background = [&](int row) {
        const TRect c = Cell("VC_NAME", row);
        return picture.Pixel(c.Right - 3, (c.Top + c.Bottom) / 2);
    };
    EXPECT_EQ(background(1), Argb(kRowColor));
    EXPECT_EQ(background(2), Argb(kSelectedRowColor));
    EXPECT_EQ(background(3), Argb(kRowColor));
    EXPECT_EQ(background(4), Argb(kEvenRowColor));
    EXPECT_EQ(background(5), Argb(kSelectedRowColor));
    EXPECT_EQ(background(6), Argb(kEvenRowColor));
    // Row 1 is not yet reviewed (state 0): its text is in the block's font colour; row 2 (state 1)
    // has none of it.
    EXPECT_TRUE(HasPixelNear(picture, Cell("VC_NAME", 1), kUnreviewedFontColor, 40));
    EXPECT_FALSE(HasPixelNear(picture, Cell("VC_NAME", 2), kUnreviewedFontColor, 40));
    EXPECT_TRUE(HasPixelNear(picture, Cell("VC_NAME", 2), clBlack, 60));
    // Inside its frame, the check box of a selected row has a dark check mark; that of an unselected
    // row has none.
    auto boxInside = [&](int row) {
        const TRect c = Cell("_Select", row);
        const int left = c.Left + c.Width() / 2 - 6, top = c.Top + c.Height() / 2 - 6;
        return TRect{left + 2, top + 2, left + 11, top + 11};
    };
    EXPECT_TRUE(HasPixelNear(picture, boxInside(2), clBlack, 80));
    EXPECT_FALSE(HasPixelNear(picture, boxInside(3), clBlack, 80));
}

} // namespace
