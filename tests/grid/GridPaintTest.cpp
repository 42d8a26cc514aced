// What the grid paints, and the cell events it raises while painting, read from the recording canvas.
#include "GridFixture.h"
#include "rtl/Scope.h"

#include <map>
#include <optional>

#include "vcl/StdCtrls.h"

namespace {

// Widths of ID, NAME, STATE and FLAG in that order. ColumnLeft turns them into pixel positions for
// the title checks, so they must stay equal to the widths AddColumns gives the columns.
const std::vector<int> kWidths{40, 80, 50, 30};

// What the handler saw during one call. The values are copied at once, because the dataset's
// record number and the SumList position change as painting goes from row to row.
struct CellCall {
    std::string field;
    int recNo, id, sumRecNo;
    TGridDrawState state;
};

// The cursor stays on record 3 while rows from far down are painted. The handler reads the record
// through the dataset itself, so this checks that painting makes the dataset show the painted
// row's record and then puts the cursor's record back.
TEST_F(GridFixture, CellEventsRunOncePerVisibleCellWithThatRowsRecord) {
    AddColumns();
    Load(1000);
    ds->SetRecNo(3);
    grid->SetTopRecord(500);
    std::vector<CellCall> calls;
    grid->OnGetCellParams = TGetCellEhParamsEvent::FromCallable(
        [&](TObject*, TColumnEh* column, TFont&, TColor&, TGridDrawState state) {
            calls.push_back({column->FieldName(), ds->RecNo(), CurrentId(), grid->SumList().RecNo(), state});
        });
    int drawn = 0;
    grid->OnDrawColumnCell = TDrawColumnEhCellEvent::FromCallable(
        [&](TObject*, const TRect&, int, TColumnEh*, TGridDrawState) { ++drawn; });
    Paint();
    // Division rounded up, so a row cut off at the bottom counts as well. With 100 pixels of room
    // and a pitch of 18 it gives (100 + 17) / 18 = 6: five whole rows and a part of the sixth.
    const int rowsOnScreen = (199 - dataTop + pitch - 1) / pitch;
    ASSERT_EQ(static_cast<int>(calls.size()), rowsOnScreen * 4);
    EXPECT_EQ(drawn, rowsOnScreen * 4);
    for (size_t i = 0; i < calls.size(); ++i) {
        // TopRecord counts from 0 and RecNo from 1. With the top at 500 the first row is record
        // 501. Calls come row by row with four columns in each, so call 5 has 5 / 4 = 1 and 5 % 4
        // = 1: record 502, NAME.
        const int expectedRecNo = grid->TopRecord() + 1 + static_cast<int>(i / 4);
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].field, (std::vector<std::string>{"ID", "NAME", "STATE", "FLAG"})[i % 4]);
        EXPECT_EQ(calls[i].recNo, expectedRecNo);
        EXPECT_EQ(calls[i].id, expectedRecNo);
        EXPECT_EQ(calls[i].sumRecNo, expectedRecNo);
        // Record 3 is far above the painted rows, so no painted cell may claim to be the current
        // one.
        EXPECT_EQ(calls[i].state & gdCurrent, 0);
    }
    // The cursor never moved, and outside painting the record number is the cursor's again.
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(grid->SumList().RecNo(), 3);
    EXPECT_EQ(CurrentId(), 3);
}

TEST_F(GridFixture, TheCurrentRowIsReportedSelectedWithRowHighlight) {
    AddColumns();
    Load(5);
    ds->SetRecNo(2);
    // Keyed by record and field, so the second Paint overwrites what the first one stored and the
    // later checks read the newer states.
    std::map<std::pair<int, std::string>, TGridDrawState> states;
    auto at = [&](int recNo, const char* field) { return states[std::make_pair(recNo, std::string(field))]; };
    grid->OnGetCellParams = TGetCellEhParamsEvent::FromCallable(
        [&](TObject*, TColumnEh* column, TFont&, TColor&, TGridDrawState state) {
            states[std::make_pair(ds->RecNo(), column->FieldName())] = state;
        });
    grid->SetOptionsEh(grid->OptionsEh() | dghRowHighlight);
    Paint();
    // With the row highlight on, a cell of the current row is selected although the cursor's
    // column is another one. The neighbouring records 1 and 3 must stay unselected.
    EXPECT_TRUE(at(2, "NAME") & gdSelected);
    EXPECT_TRUE(at(2, "NAME") & gdCurrent);
    EXPECT_FALSE(at(1, "NAME") & gdSelected);
    EXPECT_FALSE(at(3, "ID") & gdSelected);

    // Clearing the option bit narrows the selection to one cell. No key has been pressed, so the
    // current column is still the first, ID, and NAME in the same row loses gdSelected.
    grid->SetOptionsEh(grid->OptionsEh() & ~dghRowHighlight);
    grid->SetFocus();
    Paint();
    // Only the focused cell of the current row, highlighted because of dghHighlightFocus.
    EXPECT_EQ(at(2, "ID") & (gdSelected | gdFocused), gdSelected | gdFocused);
    EXPECT_FALSE(at(2, "NAME") & gdSelected);
}

// The handler gets the font and background by reference. The test follows its changes to two
// places: the grid's own text and fill, and the canvas brush and font that OnDrawColumnCell finds
// afterwards.
TEST_F(GridFixture, CellsUseTheBackgroundAndFontTheEventLeft) {
    AddColumns();
    Load(4);
    grid->OnGetCellParams = TGetCellEhParamsEvent::FromCallable(
        [&](TObject*, TColumnEh*, TFont& font, TColor& background, TGridDrawState) {
            // Records 1 and 3 become aqua, 2 and 4 yellow, so neighbouring rows differ and a
            // colour carried over from the row before would show.
            background = ds->RecNo() % 2 == 0 ? clYellow : clAqua;
            font.Color = clRed;
            if (ds->RecNo() == 3) font.Style = fsBold;
        });
    std::vector<std::pair<TColor, TColor>> seenByDraw;
    grid->OnDrawColumnCell =
        TDrawColumnEhCellEvent::FromCallable([&](TObject*, const TRect&, int, TColumnEh*, TGridDrawState) {
            seenByDraw.push_back({grid->Canvas().Brush.Color, grid->Canvas().Font.Color});
        });
    TRecordingCanvas canvas = Paint();
    const TCanvasRecord* n2 = canvas.FindText("N2");
    const TCanvasRecord* n3 = canvas.FindText("N3");
    // FindText gives null when the text was not drawn. The assertion ends the test before the
    // pointers are used.
    ASSERT_TRUE(n2 && n3);
    EXPECT_EQ(n2->font.Color, clRed);
    EXPECT_EQ(n3->font.Style, fsBold);
    // The cell of "N2" was filled with its background first.
    const TRect cell2 = grid->CellRect(2, 2);
    bool filled = false;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::FillRect))
        if (r.rect == cell2 && r.brushColor == clYellow) filled = true;
    EXPECT_TRUE(filled);
    // Four records by four columns. Entry 0 is the ID cell of record 1 and entry 4 the ID cell of
    // record 2, hence aqua first and yellow later.
    ASSERT_EQ(seenByDraw.size(), 16u);
    EXPECT_EQ(seenByDraw[0], (std::pair<TColor, TColor>{clAqua, clRed}));
    EXPECT_EQ(seenByDraw[4], (std::pair<TColor, TColor>{clYellow, clRed}));
}

TEST_F(GridFixture, OwnerDrawingComesAfterTheGridsOwnDrawing) {
    AddColumns();
    Load(2);
    // Points to the canvas being painted on while the order of the records is checked. While it is
    // null the handler just draws, as in the last part, where Paint makes a canvas of its own.
    TRecordingCanvas* target = nullptr;
    std::vector<size_t> marks;
    grid->OnDrawColumnCell = TDrawColumnEhCellEvent::FromCallable(
        [&](TObject*, const TRect& rect, int dataCol, TColumnEh* column, TGridDrawState) {
            // dataCol counts the data columns from 0 without the indicator, so 1 is NAME, the same
            // column that CellRect calls 2.
            if (dataCol != 1) return;
            EXPECT_EQ(column->FieldName(), "NAME");
            if (target) {
                EXPECT_EQ(&grid->Canvas(), target);
                EXPECT_EQ(grid->Canvas().Handle(), static_cast<void*>(target));
                // The number of records so far is also the index of the next one, so the mark
                // points at the "owner" text drawn just below.
                marks.push_back(target->Records.size());
            }
            TRect r = rect;
            grid->Canvas().DrawText("owner", r, DT_SINGLELINE);
        });
    // Built here instead of through Paint, because the handler needs the canvas's address before
    // painting starts.
    TRecordingCanvas canvas({grid->Width(), grid->Height()});
    target = &canvas;
    grid->PaintTo(canvas);
    ASSERT_EQ(marks.size(), 2u);
    // "N1" stands in the records before the first owner drawing, "owner" right after it.
    size_t n1 = 0;
    for (size_t i = 0; i < canvas.Records.size(); ++i)
        if (canvas.Records[i].text == "N1" && canvas.Records[i].op == TCanvasOp::TextLine) n1 = i;
    EXPECT_LT(n1, marks[0]);
    EXPECT_EQ(canvas.Records[marks[0]].text, "owner");
    // With default drawing off, only the background is the grid's.
    target = nullptr;
    // The handler is still called with default drawing off: "N1" disappears from the records while
    // "owner" stays.
    grid->SetDefaultDrawing(false);
    TRecordingCanvas plain = Paint();
    EXPECT_EQ(plain.FindText("N1"), nullptr);
    EXPECT_NE(plain.FindText("owner"), nullptr);
}

TEST_F(GridFixture, TheFocusedCellIsFramedAfterTheOwnersDrawingOnlyWhileTheGridHasTheFocus) {
    AddColumns();
    Load(3);
    grid->SetOptionsEh(grid->OptionsEh() | dghRowHighlight);
    // The owner paints every cell over, as the list frame does.
    grid->OnDrawColumnCell = TDrawColumnEhCellEvent::FromCallable(
        [&](TObject*, const TRect& rect, int, TColumnEh*, TGridDrawState) {
            grid->Canvas().Brush.Color = clYellow;
            grid->Canvas().FillRect(rect);
        });
    // Gives the focus somewhere else to go inside the same form, so that the grid can be painted
    // without it. As usual in the VCL, the form passed as owner frees the control.
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(0, 300, 80, 21);
    edit->SetFocus();
    // Paints once and returns the rectangles recorded after the owner's first yellow fill.
    // Rectangles drawn earlier are left out, so a frame that the owner's drawing would cover does
    // not count.
    auto frames = [&] {
        TRecordingCanvas canvas = Paint();
        std::vector<TCanvasRecord> out;
        bool afterOwner = false;
        for (const TCanvasRecord& r : canvas.Records) {
            if (r.op == TCanvasOp::FillRect && r.brushColor == clYellow) afterOwner = true;
            if (r.op == TCanvasOp::Rectangle && afterOwner) out.push_back(r);
        }
        return out;
    };
    EXPECT_TRUE(frames().empty());
    grid->SetFocus();
    // From the first cell, Down goes to record 2 and Tab to NAME. In grid coordinates this is cell
    // (2, 2), where the frame is expected one pixel inside the edges.
    vcltest::PressKey(VK_DOWN);
    vcltest::PressKey(VK_TAB);
    const std::vector<TCanvasRecord> shown = frames();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rect, grid->CellRect(2, 2).Inflated(-1, -1));
    EXPECT_EQ(shown[0].penColor, clBlack); // dark dots on the owner's yellow
    // Light ones on a dark cell.
    grid->OnDrawColumnCell = TDrawColumnEhCellEvent::FromCallable(
        [&](TObject*, const TRect& rect, int, TColumnEh*, TGridDrawState) {
            grid->Canvas().Brush.Color = clNavy;
            grid->Canvas().FillRect(rect);
            grid->Canvas().Brush.Color = clYellow; // marks the owner's drawing for frames()
            // An empty rectangle covers no pixels but is still recorded with the yellow brush,
            // which is what frames() looks for. Without it the navy fill alone would leave
            // afterOwner false and the result empty.
            grid->Canvas().FillRect({0, 0, 0, 0});
            // The brush goes back to navy so that the colour left on the canvas matches the cell.
            // The pen expected here is white, where the yellow brush gave black.
            grid->Canvas().Brush.Color = clNavy;
        });
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0].penColor, clWhite);
    // Another form active: no focus is shown here.
    auto* other = new TForm(Application);
    other->Show();
    EXPECT_TRUE(frames().empty());
    other->Hide();
    // The focus was never moved inside the first form, so hiding the other one is enough to bring
    // the frame back without another SetFocus.
    EXPECT_EQ(frames().size(), 1u);
    // Without records there is no cell: the data area is framed instead, while focused.
    Load(0);
    // Takes the rectangles without waiting for a yellow fill. With no records there is no cell and
    // so no owner drawing, and frames() would return nothing here.
    auto areaFrames = [&] {
        TRecordingCanvas canvas = Paint();
        return canvas.Of(TCanvasOp::Rectangle);
    };
    ASSERT_EQ(areaFrames().size(), 1u);
    EXPECT_EQ(areaFrames()[0].rect, Rect(2, dataTop + 1, grid->Width() - 2, grid->Height() - 2));
    edit->SetFocus();
    EXPECT_TRUE(areaFrames().empty());
}

// The position of the stored value in KeyList selects the caption at the same position in
// PickList. Record 2 stores 1 and shows "One"; record 1 stores 0, so "Zero" is on the same line as
// "N1".
TEST_F(GridFixture, KeyPickListShowsTheCaptionOfTheValue) {
    AddColumns();
    Load(4);
    TColumnEh* state = grid->Columns()[2];
    EXPECT_EQ(state->GetColumnType(), ctKeyPickList);
    ds->SetRecNo(2);
    EXPECT_EQ(state->DisplayText(), "One");
    TRecordingCanvas canvas = Paint();
    EXPECT_EQ(canvas.FindText("Zero")->rect.Top, canvas.FindText("N1")->rect.Top);
    EXPECT_NE(canvas.FindText("Two"), nullptr);
    EXPECT_EQ(canvas.FindText("0"), nullptr); // the stored code is not shown
    // A value the key list lacks shows nothing; a pick list alone keeps the field's text.
    state->KeyList().SetCommaText("0,2");
    // The keys are now 0 and 2, so the 1 stored in record 2 has no position in the list and the
    // text is empty instead of the bare code.
    state->PickList().SetCommaText("Zero,Two");
    EXPECT_EQ(state->DisplayText(), "");
    state->KeyList().Clear();
    // The column type follows the lists as they are now: once the keys are gone the column is a
    // plain pick list and shows the field's own "1".
    EXPECT_EQ(state->GetColumnType(), ctPickList);
    EXPECT_EQ(state->DisplayText(), "1");
}

TEST_F(GridFixture, ColumnsAreDrawnInTheirOrderAndIndexMovesThem) {
    AddColumns();
    Load(1);
    TColumnEh* flag = grid->Columns()[3];
    std::vector<std::string> moved;
    grid->OnColumnMoved =
        TDBGridClickEvent::FromCallable([&](TColumnEh* c) { moved.push_back(c->FieldName()); });
    // ID, NAME, STATE, FLAG becomes FLAG, ID, NAME, STATE. Three columns shift by one place, but
    // the event names just the one whose index was set.
    flag->SetIndex(0);
    EXPECT_EQ(flag->Index(), 0);
    EXPECT_EQ(grid->Columns()[1]->FieldName(), "ID");
    EXPECT_EQ(grid->Columns()[3]->FieldName(), "STATE");
    EXPECT_EQ(moved, (std::vector<std::string>{"FLAG"}));
    TRecordingCanvas canvas = Paint();
    const TCanvasRecord* idTitle = canvas.FindText("ID");
    ASSERT_NE(idTitle, nullptr);
    // ID now starts behind FLAG's 30 pixels and its title must begin before a further 40 are used
    // up, so these bounds hold only if painting uses the new order.
    EXPECT_GE(idTitle->rect.Left, ColumnLeft({30}, 1));
    EXPECT_LT(idTitle->rect.Left, ColumnLeft({30, 40}, 2));
    EXPECT_EQ(grid->MouseCoord(ColumnLeft({30}, 0) + 2, RowTop(1)), (TGridCoord{1, 1}));
    // Fields counts the grid's columns from 0 in their present order, so 1 is ID after the move.
    EXPECT_EQ(grid->Fields(1), ds->FieldByName("ID"));
    // The index is the place the column ends up in. ID goes from 1 to 3, and the columns in
    // between move one place to the left.
    grid->Columns()[1]->SetIndex(3);
    EXPECT_EQ(grid->Columns()[3]->FieldName(), "ID");
}

TEST_F(GridFixture, TitlesShowCaptionsSortMarkersAndSharedUpperLevels) {
    AddColumns();
    Load(1);
    grid->Columns()[0]->Title().SetCaption("Key");
    grid->Columns()[1]->Title().SetCaption("Person|Name");
    grid->Columns()[2]->Title().SetCaption("Person|State");
    grid->Columns()[1]->Title().SetSortMarker(smeUp);
    grid->Columns()[1]->Title().SetAlignment(taCenter);
    TRecordingCanvas flat = Paint();
    EXPECT_NE(flat.FindText("Person|Name"), nullptr); // without multi-level titles the bar is text
    EXPECT_NE(flat.FindText("FLAG"), nullptr);        // no caption set: the field's label

    grid->SetUseMultiTitle(true);
    // The longest caption has two parts, so the title is two levels high, even over the columns
    // with one-part captions.
    EXPECT_EQ(grid->TitleHeight(), 2 * titleHeight);
    TRecordingCanvas canvas = Paint();
    int persons = 0;
    for (const std::string& t : canvas.Texts())
        persons += t == "Person";
    // NAME and STATE both begin with "Person". Adjacent equal upper parts must be merged into one
    // band, so the text is drawn once, not twice.
    EXPECT_EQ(persons, 1);
    const TCanvasRecord* person = canvas.FindText("Person");
    const TCanvasRecord* name = canvas.FindText("Name");
    const TCanvasRecord* key = canvas.FindText("Key");
    ASSERT_TRUE(person && name && key);
    EXPECT_LT(person->rect.Top, name->rect.Top);
    EXPECT_GT(key->rect.Top, person->rect.Top); // a one-level title spans both levels, centred
    // The band spans NAME and STATE: its text is centred across both.
    const int bandLeft = ColumnLeft(kWidths, 1), bandRight = ColumnLeft(kWidths, 3) - 1;
    // The tolerance of one pixel allows for halves lost when the text is centred in whole pixels.
    EXPECT_NEAR((person->rect.Left + person->rect.Right) / 2.0, (bandLeft + bandRight) / 2.0, 1.0);
    // The sort marker takes the right end of NAME's title: something dark is drawn there.
    const TRect nameTitle = grid->CellRect(2, 0);
    bool marker = false;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::FillRect))
        if (r.brushColor == clBtnText && r.rect.Left >= nameTitle.Right - 12 &&
            r.rect.Right <= nameTitle.Right)
            marker = true;
    EXPECT_TRUE(marker);
    // This point lies in the lower level of the title. Both levels still count as row 0, so mouse
    // code must not expect a row number for each level.
    EXPECT_EQ(grid->MouseCoord(ColumnLeft(kWidths, 1) + 3, titleHeight + 3), (TGridCoord{2, 0}));
}

TEST_F(GridFixture, OnlyTheVisibleRowsArePrepared) {
    AddColumns();
    Load(100000);
    int calls = 0;
    grid->OnGetCellParams = TGetCellEhParamsEvent::FromCallable(
        [&](TObject*, TColumnEh*, TFont&, TColor&, TGridDrawState) { ++calls; });
    // Moving the cursor to the end brings the last record into view. The handler calls must match
    // the rows on screen, not the 100000 records loaded.
    ds->Last();
    TRecordingCanvas canvas = Paint();
    EXPECT_EQ(calls, grid->VisibleDataRowCount() * 4);
    EXPECT_NE(canvas.FindText("N100000"), nullptr);
    // "N100000" was drawn and begins with "N1", so this check relies on FindText comparing whole
    // texts.
    EXPECT_EQ(canvas.FindText("N1"), nullptr);
}

TEST_F(GridFixture, IndicatorMarksTheCurrentRow) {
    AddColumns();
    Load(5);
    ds->SetRecNo(3);
    TRecordingCanvas canvas = Paint();
    const int top = RowTop(3);
    bool arrow = false, elsewhere = false;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::FillRect)) {
        // Keeps the text-coloured fills that end inside the indicator column, which starts one
        // pixel from the grid's edge. Fills further right belong to the data cells.
        if (r.brushColor != clWindowText || r.rect.Right > 1 + TDBGridEh::IndicatorWidth) continue;
        // The arrow may consist of several fills. Each one kept must lie between the top and
        // bottom of record 3's row, otherwise it counts as elsewhere.
        if (r.rect.Top >= top && r.rect.Bottom <= top + rowHeight)
            arrow = true;
        else
            elsewhere = true;
    }
    EXPECT_TRUE(arrow);
    EXPECT_FALSE(elsewhere);
}

TEST_F(GridFixture, AutoFitStretchesOnlyTheColumnsThatAllowIt) {
    AddColumns();
    Load(3);
    grid->Columns()[0]->SetAutoFitColWidth(false);
    grid->SetAutoFitColWidths(true);
    // True when the last column, its one-pixel line and the grid's one-pixel border end exactly at
    // the grid's width. At a width of 300 the cell's right edge must be 298, since 298 + 1 = 300 -
    // 1.
    auto fills = [&] {
        const TRect last = grid->CellRect(4, 1);
        return last.Right + 1 == grid->Width() - 1;
    };
    EXPECT_EQ(grid->Columns()[0]->Width(), 40);
    EXPECT_TRUE(fills());
    EXPECT_GT(grid->Columns()[1]->Width(), 80);
    const int nameWidth = grid->Columns()[1]->Width();
    // The widths are worked out again on a resize: NAME gives back space while ID, which is
    // excluded from fitting, keeps its 40.
    grid->SetWidth(300);
    EXPECT_TRUE(fills());
    EXPECT_LT(grid->Columns()[1]->Width(), nameWidth);
    EXPECT_EQ(grid->Columns()[0]->Width(), 40);
    EXPECT_FALSE(grid->HorzScrollBarVisible());
}

TEST_F(GridFixture, TitleAndFooterFontsFollowTheGridUntilSet) {
    AddColumns();
    Load(2);
    TFont big = grid->Font();
    big.Height = -20;
    grid->SetFont(big);
    EXPECT_EQ(grid->TitleFont().Height, -20);
    TFont title = big;
    title.Style = fsBold;
    // Setting the title font ends its link to the grid's font. After the next SetFont the title
    // keeps its height of -20, while the footer, never set, goes to -14.
    grid->SetTitleFont(title);
    big.Height = -14;
    grid->SetFont(big);
    EXPECT_EQ(grid->TitleFont().Height, -20);
    EXPECT_EQ(grid->FooterFont().Height, -14);
    // A negative font height is the character height in pixels. The row height was recomputed from
    // the new font: 14 + 3 + 4 = 21.
    EXPECT_EQ(grid->RowHeight(), 14 + 3 + 4);

    grid->SetFooterRowCount(1);
    grid->SetFooterColor(clCream);
    grid->Columns()[1]->Footer().SetValue("total");
    TRecordingCanvas canvas = Paint();
    const TCanvasRecord* total = canvas.FindText("total");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->font.Height, -14);
    EXPECT_GT(total->rect.Top, grid->CellRect(1, 2).Bottom);
    EXPECT_EQ(canvas.FindText("N1")->font.Height, -14);
    EXPECT_EQ(canvas.FindText("NAME")->font.Style, fsBold);
}

// ---- check boxes ----

struct BoxCase {
    // Names the case in the failure message through SCOPED_TRACE, since one test body runs through
    // the whole table.
    const char* what;
    int width, rowHeight;
    TRect expected; // relative to the cell
    bool data3D{false};
};

TEST_F(GridFixture, CheckBoxesAre13PixelsCentredOrSpanANarrowCell) {
    // Check boxes are recorded as such only while the painter draws them itself.
    TValueRollback noCache(UseButtonsBitmapCache, false);
    // The box starts 6 pixels, half of 13 rounded down, before the cell's centre. In a 30 x 17
    // cell the centre is (15, 8) and the box {9, 2, 22, 15}. A side shorter than 13 is spanned
    // from edge to edge, independently of the other side.
    const BoxCase cases[] = {
        {"wide cell", 30, 17, {15 - 6, 8 - 6, 15 - 6 + 13, 8 - 6 + 13}},
        {"odd width", 31, 18, {15 - 6, 9 - 6, 15 - 6 + 13, 9 - 6 + 13}},
        {"narrow cell", 10, 17, {0, 8 - 6, 10, 8 - 6 + 13}},
        {"low row", 30, 10, {15 - 6, 0, 15 - 6 + 13, 10}},
        // 3-D cells: placed in the cell shrunk by its 1-pixel edges, here 12 x 12, which the box spans.
        {"3-D cell", 14, 14, {1, 1, 13, 13}, true},
        {"the same cell without 3-D edges", 14, 14, {7 - 6, 7 - 6, 7 - 6 + 13, 7 - 6 + 13}},
    };
    TColumnEh* flag = grid->Columns().Add();
    flag->SetFieldName("FLAG");
    flag->SetCheckboxes(true);
    Load(2);
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        flag->SetWidth(c.width);
        grid->SetRowHeight(c.rowHeight);
        // Sets or clears the 3-D bit for each case, because the grid is shared by the loop and the
        // option would otherwise stay on for the case after the 3-D one.
        grid->SetOptionsEh(c.data3D ? grid->OptionsEh() | dghData3D : grid->OptionsEh() & ~dghData3D);
        TRecordingCanvas canvas = Paint();
        const std::vector<TCanvasRecord> boxes = canvas.Of(TCanvasOp::CheckBox);
        ASSERT_EQ(boxes.size(), 2u);
        const TRect cell = grid->CellRect(1, 1);
        EXPECT_EQ(boxes[0].rect, c.expected.Offset(cell.Left, cell.Top));
        EXPECT_TRUE(boxes[0].checked); // ID 1 is odd
        EXPECT_FALSE(boxes[1].checked);
        EXPECT_TRUE(boxes[0].enabled);
    }
}

TEST_F(GridFixture, CheckBoxStateComesFromTheColumnsCellParameterHandler) {
    TValueRollback noCache(UseButtonsBitmapCache, false);
    TColumnEh* select = grid->Columns().Add();
    select->SetFieldName("_Select");
    select->SetCheckboxes(true);
    select->SetWidth(30);
    std::vector<int> asked;
    // This handler belongs to the column, not to the grid. It answers with a state worked out from
    // the record number, so the boxes show the handler's answer.
    select->OnGetCellParams =
        TGetColCellParamsEventEh::FromCallable([&](TObject* sender, bool, TColCellParamsEh* p) {
            EXPECT_EQ(sender, select);
            asked.push_back(ds->RecNo());
            p->SetCheckboxState(ds->RecNo() == 2 ? cbChecked : cbUnchecked);
        });
    Load(3);
    TRecordingCanvas canvas = Paint();
    const std::vector<TCanvasRecord> boxes = canvas.Of(TCanvasOp::CheckBox);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_FALSE(boxes[0].checked);
    EXPECT_TRUE(boxes[1].checked);
    // Painting asks once per row and in row order. The list is compared before FillColCellParams
    // below, which is a further request.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    // Filled for the current record outside painting too.
    ds->SetRecNo(2);
    TColCellParamsEh params;
    select->FillColCellParams(params);
    EXPECT_EQ(params.CheckboxState(), cbChecked);
}

TEST_F(GridFixture, TextFollowsAlignmentAndWordWrap) {
    AddColumns();
    Load(1);
    TColumnEh* name = grid->Columns()[1];
    name->SetAlignment(taRightJustify);
    TRecordingCanvas canvas = Paint();
    std::optional<TCanvasRecord> call;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::DrawText))
        if (r.text == "N1") call = r;
    ASSERT_TRUE(call.has_value());
    // The mask picks out the flags that alignment and wrapping decide, so other flags in the call
    // do not matter. Unwrapped text is one line, centred vertically.
    EXPECT_EQ(call->flags & (DT_RIGHT | DT_CENTER | DT_WORDBREAK | DT_SINGLELINE | DT_VCENTER),
              DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    const TRect cell = grid->CellRect(2, 1);
    // The text gets the cell less 2 pixels on each side, and right-aligned text must end at that
    // inner edge.
    EXPECT_EQ(call->rect, (TRect{cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom - 2}));
    EXPECT_EQ(canvas.FindText("N1")->rect.Right, cell.Right - 2);

    name->SetWordWrap(true);
    name->SetAlignment(taCenter);
    TRecordingCanvas wrapped = Paint();
    for (const TCanvasRecord& r : wrapped.Of(TCanvasOp::DrawText))
        if (r.text == "N1") {
            // Wrapping replaces DT_SINGLELINE with DT_WORDBREAK. DT_VCENTER is left out of this
            // mask, as it has an effect only together with DT_SINGLELINE.
            EXPECT_EQ(r.flags & (DT_CENTER | DT_WORDBREAK | DT_SINGLELINE), DT_CENTER | DT_WORDBREAK);
        }
}

} // namespace
