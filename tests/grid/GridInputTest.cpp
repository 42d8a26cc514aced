// Geometry, mouse and keyboard of the grid, driven through simulated input.
#include <climits>

#include "GridFixture.h"

#include "rtl/Classes.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "vcl/StdCtrls.h"

using namespace vcltest;

namespace {

// Repeats the widths set by AddColumns, and the two must change together. With the 1-pixel border,
// the 11-pixel indicator and its line, the columns start at x = 13, 54, 135 and 186.
const std::vector<int> kWidths{40, 80, 50, 30};

// One point in the grid's client coordinates with the cell it must map to; `what` names the case
// in a failure message.
struct CoordCase {
    const char* what;
    int x, y;
    TGridCoord expected;
};

TEST_F(GridFixture, MouseCoordCountsTheIndicatorAndTheTitleRow) {
    AddColumns();
    Load(5);
    // Index 4 sums the four widths and their lines: 186 + 30 + 1 = 217, the first pixel past FLAG.
    // A higher index would read beyond the end of kWidths.
    const int afterLast = ColumnLeft(kWidths, 4);
    // Column 0 is the indicator and row 0 the title, so data starts at {1, 1}. The axes fail
    // separately inside the grid: below the rows the column is still reported, and right of the
    // columns the row is. On the border or outside the grid both are -1.
    const CoordCase cases[] = {
        {"indicator title", 5, 5, {0, 0}},
        {"first title", ColumnLeft(kWidths, 0) + 2, 5, {1, 0}},
        {"last title", ColumnLeft(kWidths, 3) + 2, titleHeight - 1, {4, 0}},
        {"indicator of row 1", 5, RowTop(1) + 1, {0, 1}},
        {"first cell", ColumnLeft(kWidths, 0), RowTop(1), {1, 1}},
        {"line right of a cell belongs to it", ColumnLeft(kWidths, 1) - 1, RowTop(2), {1, 2}},
        {"third row, second column", ColumnLeft(kWidths, 1) + 10, RowTop(3) + rowHeight - 1, {2, 3}},
        {"last record row", ColumnLeft(kWidths, 2) + 1, RowTop(5) + 2, {3, 5}},
        {"below the last row", ColumnLeft(kWidths, 0) + 5, RowTop(6) + 2, {1, -1}},
        {"right of the last column", afterLast + 5, RowTop(2), {-1, 2}},
        {"outside the grid", 500, 5, {-1, -1}},
        {"on the border", 0, 0, {-1, -1}},
    };
    for (const CoordCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(grid->MouseCoord(c.x, c.y), c.expected);
    }
}

TEST_F(GridFixture, MouseCoordWithoutTitlesAndIndicatorStartsAtZero) {
    AddColumns();
    Load(3);
    // Without these two options nothing is counted before the data, so the first record and the
    // first column are both 0 and cells start right after the border.
    grid->SetOptions(grid->Options() & ~(dgTitles | dgIndicator));
    EXPECT_EQ(grid->MouseCoord(2, 2), (TGridCoord{0, 0}));
    // x = 47 lies 5 pixels into NAME, which now starts at 1 + 40 + 1 = 42; y is just inside the
    // second row.
    EXPECT_EQ(grid->MouseCoord(1 + 40 + 1 + 5, 1 + pitch + 2), (TGridCoord{1, 1}));
    // Three rows take up 3 * pitch pixels, so this point is just below the last one: the column is
    // known, the row is not.
    EXPECT_EQ(grid->MouseCoord(5, 1 + 3 * pitch + 1), (TGridCoord{0, -1}));
}

TEST_F(GridFixture, HiddenColumnsKeepTheirPlaceInTheCoordinates) {
    AddColumns();
    Load(3);
    grid->Columns()[1]->SetVisible(false);
    // STATE now stands where NAME stood; its coordinate still names its own index.
    EXPECT_EQ(grid->MouseCoord(ColumnLeft(kWidths, 1) + 2, RowTop(1)), (TGridCoord{3, 1}));
    // A coordinate is the column's index plus one for the indicator, so 3 stands for index 2 even
    // though only one visible column is to its left.
    EXPECT_EQ(grid->Columns()[3 - 1]->FieldName(), "STATE");
}

TEST_F(GridFixture, AClickMakesTheRecordCurrentBeforeTheMouseDownEvent) {
    AddColumns();
    Load(20);
    // What the handler saw during the event. The values are copied because the next click moves
    // the record again.
    struct Seen {
        TMouseButton button;
        int recNo, id;
        TGridCoord cell;
    };
    std::vector<Seen> seen;
    grid->OnMouseDown = TMouseEvent::FromCallable([&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        seen.push_back({b, ds->RecNo(), CurrentId(), grid->MouseCoord(x, y)});
    });
    // NAME has index 1 and the indicator counts as column 0, so the cell seen here is {2, 4}.
    Click(grid, ColumnLeft(kWidths, 1) + 5, RowTop(4) + 3);
    RightClick(grid, ColumnLeft(kWidths, 3) + 5, RowTop(2) + 3);
    Click(grid, 5, RowTop(6) + 3); // the indicator column
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].recNo, 4);
    EXPECT_EQ(seen[0].id, 4);
    EXPECT_EQ(seen[0].cell, (TGridCoord{2, 4}));
    EXPECT_EQ(seen[1].button, mbRight);
    EXPECT_EQ(seen[1].recNo, 2);
    EXPECT_EQ(seen[2].recNo, 6);
    EXPECT_EQ(grid->SelectedIndex(), 3); // the right click selected FLAG; the indicator left it
    EXPECT_EQ(grid->SelectedField(), ds->FieldByName("FLAG"));
}

TEST_F(GridFixture, ClicksOnTitlesAndBelowTheRowsMoveNothing) {
    AddColumns();
    Load(5);
    // Starting on a middle record makes a jump to either end visible as well.
    ds->SetRecNo(3);
    Click(grid, ColumnLeft(kWidths, 0) + 5, 5);
    Click(grid, ColumnLeft(kWidths, 0) + 5, RowTop(7));
    EXPECT_EQ(ds->RecNo(), 3);
}

TEST_F(GridFixture, DoubleClickReportsTheCellUnderTheMouse) {
    AddColumns();
    Load(5);
    TGridCoord seen;
    // A notify event carries no position, so the handler takes the cursor's screen position and
    // converts it to the grid's client coordinates before asking for the cell.
    grid->OnDblClick = TNotifyEvent::FromCallable([&](TObject*) {
        const TPoint p = grid->ScreenToClient(GetCursorPos());
        seen = grid->MouseCoord(p.x, p.y);
    });
    DblClick(grid, ColumnLeft(kWidths, 1) + 3, RowTop(2) + 3);
    EXPECT_EQ(seen, (TGridCoord{2, 2}));
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(GridFixture, KeysMoveTheCurrentRecordAndKeepItVisible) {
    AddColumns();
    Load(100);
    grid->SetFocus();
    // The number of rows that fit depends on the font's height, so the expectations below are
    // written in terms of it.
    const int rows = grid->VisibleDataRowCount();
    // With more than three rows in view, the two Down presses reach record 3 without scrolling,
    // which the later check of screen row 2 relies on.
    ASSERT_GT(rows, 3);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(ds->RecNo(), 3);
    PressKey(VK_UP);
    EXPECT_EQ(ds->RecNo(), 2);
    PressKey(VK_NEXT);
    // A page moves by the number of visible rows, from 2 to 2 + rows. The view moves by as much,
    // so the record stays on screen row 2.
    EXPECT_EQ(ds->RecNo(), 2 + rows);
    EXPECT_EQ(grid->CurrentScreenRow(), 2); // a page keeps the row's place on screen
    PressKey(VK_END, ssCtrl);
    EXPECT_EQ(ds->RecNo(), 100);
    // TopRecord counts from zero while RecNo counts from one: a top of 100 - rows shows records
    // 100 - rows + 1 to 100, with the current one on the last row.
    EXPECT_EQ(grid->TopRecord(), 100 - rows);
    EXPECT_EQ(grid->CurrentScreenRow(), rows);
    PressKey(VK_PRIOR);
    EXPECT_EQ(ds->RecNo(), 100 - rows);
    PressKey(VK_HOME, ssCtrl);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(grid->TopRecord(), 0);
    PressKey(VK_UP); // already first
    EXPECT_EQ(ds->RecNo(), 1);
}

TEST_F(GridFixture, KeyDownEventComesFirstAndCanSwallowTheKey) {
    AddColumns();
    Load(10);
    grid->SetFocus();
    std::vector<int> recNos;
    grid->OnKeyDown = TKeyEvent::FromCallable([&](TObject*, Word& key, TShiftState) {
        recNos.push_back(ds->RecNo());
        // Clearing the key stops the grid from acting on it. The first press comes at record 1 and
        // passes; the second comes at record 2 and is swallowed, so the record stays there.
        if (key == VK_DOWN && ds->RecNo() == 2) key = 0;
    });
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    // The handler runs before the move, so it sees the record that is being left.
    EXPECT_EQ(recNos, (std::vector<int>{1, 2}));
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(GridFixture, TabMovesBetweenCellsAndWrapsToTheNextRecord) {
    AddColumns();
    Load(3);
    grid->SetFocus();
    std::vector<int> cols;
    for (int i = 0; i < 5; ++i) {
        // The index is noted before the key is pressed, so the fifth press still acts and leaves
        // the selection on column 1 of record 2.
        cols.push_back(grid->SelectedIndex());
        PressKey(VK_TAB);
    }
    EXPECT_EQ(cols, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(ds->RecNo(), 2);
    // From column 1 of record 2, the first press goes to column 0 and the second wraps back to the
    // last column of record 1.
    PressKey(VK_TAB, ssShift);
    PressKey(VK_TAB, ssShift);
    EXPECT_EQ(grid->SelectedIndex(), 3);
    EXPECT_EQ(ds->RecNo(), 1);
    // Without Ctrl, Home moves between the cells.
    PressKey(VK_HOME);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    PressKey(VK_RIGHT);
    EXPECT_EQ(grid->SelectedIndex(), 1);
}

TEST_F(GridFixture, CtrlTabLeavesTheGridAndAnEmptyGridNeverKeepsTab) {
    auto* before = new TEdit(form);
    before->SetParent(form);
    before->SetBounds(0, 300, 80, 21);
    auto* after = new TEdit(form);
    after->SetParent(form);
    after->SetBounds(0, 330, 80, 21);
    // Puts the grid between the two edits in the tab order, so that leaving forwards and leaving
    // backwards end on different controls.
    grid->SetTabOrder(1);
    AddColumns();
    // One key press and the control that must hold the focus afterwards. selectedIndex is compared
    // only when that control is the grid; in the other rows its 0 has no effect.
    struct Case {
        int rows;
        Word key;
        TShiftState shift;
        TWinControl* focus;
        int selectedIndex;
    };
    const Case cases[] = {
        {3, VK_TAB, 0, grid, 1},                  // kept: the next cell
        {3, VK_TAB, ssShift, grid, 0},            // the first cell of the first record: stays
        {3, VK_TAB, ssCtrl, after, 0},            // out, forwards
        {3, VK_TAB, ssCtrl | ssShift, before, 0}, // out, backwards
        {0, VK_TAB, 0, after, 0},                 // no cells: Tab goes on
        {0, VK_TAB, ssShift, before, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, shift " + std::to_string(c.shift));
        // The rows, the selected cell and the focus are set again for every case, because the case
        // before may have left the focus in an edit.
        Load(c.rows);
        grid->SetSelectedIndex(0);
        grid->SetFocus();
        PressKey(c.key, c.shift);
        EXPECT_EQ(form->ActiveControl(), c.focus);
        if (c.focus == grid) {
            EXPECT_EQ(grid->SelectedIndex(), c.selectedIndex);
        }
    }
}

TEST_F(GridFixture, TheContextMenuKeysOpenTheMenuAtTheFocusedCell) {
    AddColumns();
    Load(30);
    auto* menu = new TPopupMenu(form);
    grid->SetPopupMenu(menu);
    // Moves the form off the screen's origin, so a popup point left in client coordinates would no
    // longer match.
    form->SetBounds(30, 40, 640, 480);
    grid->SetFocus();
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_TAB);
    // Two Downs and a Tab lead to record 3 and column index 1, which is {2, 3} once the indicator
    // is counted.
    const TRect cell = grid->CellRect(2, 3);
    ASSERT_FALSE(cell.IsEmpty());
    const TPoint centre = grid->ClientToScreen({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2});
    // The first pair spells out its type, from which the list's element type is deduced; the
    // second then needs only braces.
    for (const auto& [key, shift] : {std::pair<Word, TShiftState>{VK_F10, ssShift}, {VK_APPS, 0}}) {
        SCOPED_TRACE(key);
        PressKey(key, shift);
        ASSERT_EQ(OpenPopupMenu(), menu);
        EXPECT_EQ(menu->PopupPoint(), centre);
        // Closed before the next key, so that the menu found in the next round was opened by that
        // key.
        menu->CloseMenu();
    }
    // With the current row scrolled away, the grid's centre.
    grid->SetTopRecord(10);
    // With a top of 10 the first visible record is 11, so record 3 has no cell on screen to open
    // the menu at.
    PressKey(VK_APPS);
    ASSERT_EQ(OpenPopupMenu(), menu);
    EXPECT_EQ(menu->PopupPoint(), grid->ClientToScreen({grid->Width() / 2, grid->Height() / 2}));
    menu->CloseMenu();
}

TEST_F(GridFixture, WheelScrollsTheViewWithoutMovingTheRecord) {
    AddColumns();
    Load(100);
    grid->SetFocus();
    // The wheel's delta is a signed 16-bit value in the high word of wParam. Going through
    // uint16_t keeps the sign of -240 from spreading above that word. One notch is 120, so this is
    // two notches down at 3 rows each, from top 0 to 6.
    SendMessage(grid, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-240)) << 16, 0);
    EXPECT_EQ(grid->TopRecord(), 6);
    EXPECT_EQ(ds->RecNo(), 1);
    // Half a notch is kept until the second message completes it; the two together scroll 3 rows
    // up, from 6 to 3.
    SendMessage(grid, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(60)) << 16, 0);
    SendMessage(grid, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(60)) << 16, 0);
    EXPECT_EQ(grid->TopRecord(), 3); // two half notches make one
    // A key brings the current record back into view.
    PressKey(VK_DOWN);
    EXPECT_EQ(ds->RecNo(), 2);
    // At top 3 the first row shown is record 4. Moving to record 2 scrolls just far enough to make
    // it the first row, which is top 1.
    EXPECT_EQ(grid->TopRecord(), 1);
}

TEST_F(GridFixture, VerticalScrollBarAppearsWhenRowsExceedTheViewAndScrolls) {
    AddColumns();
    Load(5);
    EXPECT_FALSE(grid->VertScrollBarVisible());
    Load(50);
    ASSERT_TRUE(grid->VertScrollBarVisible());
    // The middle of the bar, which lies inside the 1-pixel border on the right.
    const int barX = grid->Width() - 1 - TDBGridEh::ScrollBarSize / 2;
    const int rows = grid->VisibleDataRowCount();
    Click(grid, barX, grid->Height() - 1 - 4); // down arrow
    EXPECT_EQ(grid->TopRecord(), 1);
    Click(grid, barX, 4); // up arrow
    EXPECT_EQ(grid->TopRecord(), 0);
    // Just above the down arrow. The view is at the top, so the thumb is at the other end and the
    // click lands on the track, which scrolls one page.
    Click(grid, barX, grid->Height() - 1 - TDBGridEh::ScrollBarSize - 3); // track below the thumb
    EXPECT_EQ(grid->TopRecord(), rows);
    // A point over the bar belongs to no cell, even at the height of a data row.
    EXPECT_EQ(grid->MouseCoord(barX, RowTop(2)), (TGridCoord{-1, -1}));
    // Scrolling with the bar moves the view only.
    EXPECT_EQ(ds->RecNo(), 1);
}

TEST_F(GridFixture, FrozenColumnsStayInPlaceWhenTheOthersScroll) {
    // One column of 40 and seven of 70, with their lines, take 41 + 7 * 71 = 538 pixels. That is
    // more than the 400-pixel grid holds, so it has to scroll sideways.
    for (int i = 0; i < 8; ++i) {
        TColumnEh* c = grid->Columns().Add();
        c->SetFieldName(i == 0 ? "ID" : "NAME");
        c->SetWidth(i == 0 ? 40 : 70);
    }
    Load(5);
    grid->SetFrozenCols(1);
    grid->SetFocus();
    const TRect frozenBefore = grid->CellRect(1, 1);
    const TRect secondBefore = grid->CellRect(2, 1);
    ASSERT_TRUE(grid->HorzScrollBarVisible());
    for (int i = 0; i < 7; ++i)
        PressKey(VK_TAB);
    // Seven Tabs from index 0 reach the last column, and the grid must scroll to show it.
    EXPECT_EQ(grid->SelectedIndex(), 7);
    EXPECT_GT(grid->LeftCol(), 0);
    EXPECT_EQ(grid->CellRect(1, 1), frozenBefore);
    EXPECT_TRUE(grid->CellRect(2, 1).IsEmpty()); // scrolled out of view
    // LeftCol counts the columns scrolled away behind the frozen one, so the column that many
    // places further on now stands where the second one stood.
    EXPECT_EQ(grid->CellRect(2 + grid->LeftCol(), 1).Left, secondBefore.Left);
    EXPECT_LE(grid->CellRect(8, 1).Right, grid->Width() - 1);
    EXPECT_EQ(grid->MouseCoord(frozenBefore.Left + 3, frozenBefore.Top + 3), (TGridCoord{1, 1}));

    // A negative count freezes nothing: the first column scrolls away too.
    grid->SetFrozenCols(-1);
    grid->SetLeftCol(2);
    EXPECT_TRUE(grid->CellRect(1, 1).IsEmpty());
}

TEST_F(GridFixture, HugeColumnWidthsAreBoundedAndTheLayoutStillScrolls) {
    // Widths a column spec may ask for: the sums of the layout must not wrap around.
    for (int i = 0; i < 3; ++i) {
        // Adding two widths of INT_MAX would overflow an int, so the limit has to be applied
        // before the layout sums them.
        TColumnEh* c = grid->Columns().Add();
        c->SetFieldName("NAME");
        c->SetWidth(i < 2 ? INT_MAX : 70);
    }
    Load(3);
    EXPECT_EQ(grid->Columns()[0]->Width(), TColumnEh::WidthLimit);
    EXPECT_TRUE(grid->HorzScrollBarVisible());
    grid->SetFocus();
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    // Index 2 is coordinate 3. It can be in view only if the two very wide columns before it have
    // been scrolled away.
    const TRect last = grid->CellRect(3, 1);
    EXPECT_FALSE(last.IsEmpty());
    EXPECT_LE(last.Right, grid->Width() - 1);
}

TEST_F(GridFixture, TitleButtonClicksArriveOnlyWhileTitlesAreButtons) {
    AddColumns();
    Load(3);
    std::vector<std::string> log;
    // Both handlers write to one log, so it shows the order of the two events as well as which of
    // them came. The column number passed here counts from zero without the indicator: NAME is 1.
    grid->OnTitleBtnClick =
        TTitleEhClickEvent::FromCallable([&](TObject* sender, int col, TColumnEh* column) {
            EXPECT_EQ(sender, grid);
            log.push_back("button " + std::to_string(col) + " " + column->FieldName());
        });
    grid->OnTitleClick = TDBGridClickEvent::FromCallable(
        [&](TColumnEh* column) { log.push_back("title " + column->FieldName()); });
    const int y = titleHeight / 2;
    Click(grid, ColumnLeft(kWidths, 1) + 10, y);
    EXPECT_EQ(log, (std::vector<std::string>{"title NAME"}));
    log.clear();

    // Applies to the columns that have no setting of their own.
    grid->ColumnDefValues().Title().SetTitleButton(true);
    Click(grid, ColumnLeft(kWidths, 1) + 10, y);
    grid->Columns()[2]->Title().SetTitleButton(false); // a column's own setting wins
    Click(grid, ColumnLeft(kWidths, 2) + 10, y);
    // NAME reports the button click first and the plain title click after it; STATE, switched off
    // by its own setting, reports only the plain one.
    EXPECT_EQ(log, (std::vector<std::string>{"button 1 NAME", "title NAME", "title STATE"}));
    log.clear();

    // Pressed on one title and released on another: no click.
    MouseDown(grid, ColumnLeft(kWidths, 0) + 5, y);
    MouseUp(grid, ColumnLeft(kWidths, 1) + 5, y);
    // The indicator's title is no column.
    Click(grid, 5, y);
    EXPECT_TRUE(log.empty());

    grid->ColumnDefValues().Title().SetTitleButton(false);
    // Drops the column's own setting so that it follows the default again, which is now off; only
    // the plain title click remains.
    grid->Columns()[2]->Title().RestoreDefaultTitleButton();
    Click(grid, ColumnLeft(kWidths, 2) + 10, y);
    EXPECT_EQ(log, (std::vector<std::string>{"title STATE"}));
}

TEST_F(GridFixture, AutoSortMarkingCyclesTheClickedColumnsMarker) {
    AddColumns();
    Load(3);
    grid->ColumnDefValues().Title().SetTitleButton(true);
    grid->SetOptionsEh(grid->OptionsEh() | dghAutoSortMarking);
    std::vector<TSortMarkerEh> seen;
    // The marker is read inside the handler, so it must already have changed when the event
    // arrives.
    grid->OnTitleBtnClick = TTitleEhClickEvent::FromCallable(
        [&](TObject*, int, TColumnEh* column) { seen.push_back(column->Title().SortMarker()); });
    const int y = titleHeight / 2;
    Click(grid, ColumnLeft(kWidths, 1) + 10, y);
    Click(grid, ColumnLeft(kWidths, 1) + 10, y);
    Click(grid, ColumnLeft(kWidths, 0) + 10, y);
    // The second click on NAME turns its marker from up to down. The click on ID starts at up
    // again and clears NAME, as the next check shows.
    EXPECT_EQ(seen, (std::vector<TSortMarkerEh>{smeUp, smeDown, smeUp}));
    EXPECT_EQ(grid->Columns()[1]->Title().SortMarker(), smeNone);
}

TEST_F(GridFixture, DoubleClickOnASeparatorFitsTheColumnToItsText) {
    AddColumns();
    Load(3);
    grid->SetOptionsEh(grid->OptionsEh() | dghDblClickOptimizeColWidth);
    // A record other than the first, so that a double click on the title row that moved it would
    // be noticed.
    ds->SetRecNo(2);
    int dblClicks = 0;
    grid->OnDblClick = TNotifyEvent::FromCallable([&](TObject*) { ++dblClicks; });
    // One pixel left of STATE, x = 134, is the line that closes NAME, so NAME is the column that
    // is fitted.
    DblClick(grid, ColumnLeft(kWidths, 2) - 1, titleHeight / 2);
    // "NAME" (4 characters) is wider than "N1".."N3"; both are measured in the recording metrics.
    const int charWidth = (grid->Font().PixelHeight() + 1) / 2;
    // Four characters plus 4 pixels. With a font height of 13, charWidth is (13 + 1) / 2 = 7 and
    // the width 4 * 7 + 4 = 32.
    EXPECT_EQ(grid->Columns()[1]->Width(), 4 * charWidth + 4);
    EXPECT_EQ(dblClicks, 1);
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(GridFixture, TitleClickHandlerMayFreeTheColumn) {
    AddColumns();
    Load(3);
    grid->ColumnDefValues().Title().SetTitleButton(true);
    bool titleClick = false;
    // Frees the column while the grid is still handling the click on it, so the grid must not use
    // its pointer once this handler returns.
    grid->OnTitleBtnClick =
        TTitleEhClickEvent::FromCallable([&](TObject*, int, TColumnEh* column) { delete column; });
    grid->OnTitleClick = TDBGridClickEvent::FromCallable([&](TColumnEh*) { titleClick = true; });
    Click(grid, ColumnLeft(kWidths, 1) + 10, titleHeight / 2);
    EXPECT_EQ(grid->Columns().Count(), 3);
    // The plain title click would normally follow with the same column. The column is gone, so the
    // event must be left out.
    EXPECT_FALSE(titleClick);
}

TEST_F(GridFixture, DraggingATitleSeparatorResizesWithinTheLimits) {
    AddColumns();
    Load(3);
    TColumnEh* name = grid->Columns()[1];
    name->SetMaxWidth(100);
    int changes = 0;
    grid->OnColWidthsChanged = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
    // The line right of NAME, at x = 134; dragging it changes the width of the column on its left.
    const int sep = ColumnLeft(kWidths, 2) - 1;
    const int y = titleHeight / 2;
    MouseDown(grid, sep, y);
    // The width follows the distance from the press: 80 + 15 = 95. The next move would give 80 +
    // 60 = 140 and stops at the maximum of 100.
    MouseMove(grid, sep + 15, y);
    EXPECT_EQ(name->Width(), 95);
    MouseMove(grid, sep + 60, y);
    EXPECT_EQ(name->Width(), 100);
    MouseUp(grid, sep + 60, y);
    // The width changed twice during the drag, but the event is counted once.
    EXPECT_EQ(changes, 1);
    // Without the option the separator is an ordinary title press.
    grid->SetOptions(grid->Options() & ~dgColumnResize);
    // NAME is now 100 wide, so its line has moved to x = 154. Two widths are enough here, since
    // only the columns before index 2 are summed.
    const int newSep = ColumnLeft({40, 100}, 2) - 1;
    MouseDown(grid, newSep, y);
    MouseMove(grid, newSep - 30, y);
    MouseUp(grid, newSep - 30, y);
    EXPECT_EQ(name->Width(), 100);
}

TEST_F(GridFixture, CurrentRecordMovedFromOutsideIsScrolledIntoView) {
    AddColumns();
    Load(200);
    ds->SetRecNo(150);
    const int rows = grid->VisibleDataRowCount();
    // The view scrolls no further than needed, so a record reached from above ends up on the last
    // visible row.
    EXPECT_EQ(grid->TopRecord(), 150 - rows);
    EXPECT_EQ(grid->CurrentScreenRow(), rows);
    ds->First();
    EXPECT_EQ(grid->TopRecord(), 0);
    // Filtering down to fewer rows than fit brings the top back.
    grid->SetTopRecord(100);
    // Leaves three records, so the old top of 100 would lie past the end. The filter text takes
    // effect once Filtered is set.
    ds->SetFilter("ID < 4");
    ds->SetFiltered(true);
    EXPECT_EQ(grid->TopRecord(), 0);
}

TEST_F(GridFixture, PublishedPropertiesAreReadByName) {
    // These calls find the property by its published name at run time, so renaming one breaks them
    // without a compile error.
    EXPECT_EQ(GetObjectProp(grid, "DataSource"), source);
    EXPECT_TRUE(IsPublishedProp(grid, "ReadOnly"));
    SetPropValue(grid, "ReadOnly", true);
    EXPECT_TRUE(grid->ReadOnly());
    SetPropValue(grid, "Color", static_cast<int>(clYellow));
    EXPECT_EQ(grid->Color(), clYellow);
    SetObjectProp(grid, "DataSource", nullptr);
    EXPECT_EQ(grid->DataSource(), nullptr);
}

TEST_F(GridFixture, AFreedDataSourceIsForgotten) {
    AddColumns();
    Load(10);
    // The form owns the source, but freeing it early is allowed: the grid has to drop its pointer.
    // The fixture's member is cleared too, so that it does not dangle.
    delete source;
    source = nullptr;
    EXPECT_EQ(grid->DataSource(), nullptr);
    // The columns stay and only lose their fields.
    EXPECT_EQ(grid->Columns()[0]->Field(), nullptr);
    TRecordingCanvas canvas = Paint();
    EXPECT_EQ(canvas.FindText("1"), nullptr);
    // With no records left, a point in the first data row still finds its column but has no row.
    EXPECT_EQ(grid->MouseCoord(ColumnLeft(kWidths, 0) + 2, RowTop(1)), (TGridCoord{1, -1}));
}

TEST_F(GridFixture, ColumnsFreedWhileInUseAreForgotten) {
    AddColumns();
    Load(5);
    grid->ColumnDefValues().Title().SetTitleButton(true);
    int clicks = 0;
    grid->OnTitleBtnClick = TTitleEhClickEvent::FromCallable([&](TObject*, int, TColumnEh*) { ++clicks; });
    MouseDown(grid, ColumnLeft(kWidths, 1) + 5, titleHeight / 2);
    // Frees the column between press and release. STATE moves into its place, so the release lands
    // on a title again, yet it must not count as a click on either column.
    delete grid->Columns()[1]; // pressed
    MouseUp(grid, ColumnLeft(kWidths, 1) + 5, titleHeight / 2);
    EXPECT_EQ(clicks, 0);
    // The remaining columns are ID, STATE and FLAG, so index 2 is the last one; deleting it sends
    // the selection back to 0.
    grid->SetSelectedIndex(2);
    grid->Columns().Delete(2); // selected
    EXPECT_EQ(grid->SelectedIndex(), 0);
    // The picture is not examined; painting once more exercises the layout after the deletions.
    Paint();
}

TEST_F(GridFixture, AFreedDataSetLeavesAnEmptyGrid) {
    AddColumns();
    Load(5);
    delete ds;
    ds = nullptr;
    EXPECT_EQ(grid->DataSet(), nullptr);
    // The summary list depends on the data set as well, and reports -1 without one.
    EXPECT_EQ(grid->SumList().RecNo(), -1);
    TRecordingCanvas canvas = Paint();
    EXPECT_EQ(canvas.FindText("N1"), nullptr);
    // Titles come from the columns, which outlive the data set, so they are still painted.
    EXPECT_NE(canvas.FindText("NAME"), nullptr);
}

TEST_F(GridFixture, DefaultColumnsFollowTheFieldsUntilCodeAddsOne) {
    // AddColumns is not called here, so the grid makes one column for each of the four fields.
    Load(3);
    ASSERT_EQ(grid->Columns().State(), csDefault);
    ASSERT_EQ(grid->Columns().Count(), 4);
    EXPECT_EQ(grid->Columns()[1]->FieldName(), "NAME");
    EXPECT_EQ(grid->Columns()[0]->Alignment(), taRightJustify); // a number
    // Adding a column from code keeps the four default ones and switches the collection to
    // customized, which makes five.
    TColumnEh* extra = grid->Columns().Add();
    // The generated rows have no field of this name, so the column stays without a field even
    // after the new recordset is set.
    extra->SetFieldName("_Select");
    EXPECT_EQ(grid->Columns().State(), csCustomized);
    EXPECT_EQ(grid->Columns().Count(), 5);
    ds->SetRecordset(MakeRows(2)); // customized columns stay as they are
    EXPECT_EQ(grid->Columns().Count(), 5);
    EXPECT_EQ(extra->Field(), nullptr);
    // Going back to the default state rebuilds the columns from the four fields. The added column
    // is dropped, so `extra` must not be used after this.
    grid->Columns().SetState(csDefault);
    EXPECT_EQ(grid->Columns().Count(), 4);
}

} // namespace
