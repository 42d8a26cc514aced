// Multi-selection driven by clicks: plain, Ctrl, Shift, other buttons, the check-box column and its
// title, the owner's veto, pruning after a refresh, and walks over a data set that is not ADO.
#include "ListFrameFixture.h"

#include <set>
#include <stdexcept>

using namespace lftest;

namespace {

// A data set over rows held in memory: not an ADO data set, so the frame walks it in place.
class TMemoryDataSet : public TDataSet {
public:
    explicit TMemoryDataSet(TComponent* owner) : TDataSet(owner) {}
    ~TMemoryDataSet() override {
        Destroying();
        Close();
    }
    std::vector<Period> Rows;

protected:
    void InternalOpen() override {
        FieldDefs().Clear();
        FieldDefs().Add("L_ZTBH", ftInteger);
        FieldDefs().Add("D_KSRQ", ftDate);
        FieldDefs().Add("VC_NAME", ftString, 40);
    }
    void InternalClose() override {}
    int InternalRecordCount() const override { return static_cast<int>(Rows.size()); }
    Variant InternalGetFieldValue(int index, const TField& field) const override {
        const Period& p = Rows[static_cast<size_t>(index)];
        switch (field.FieldNo()) {
        case 1:
            return Variant(p.ztbh);
        case 2:
            return Variant::FromDate(p.start);
        default:
            return Variant(p.name);
        }
    }
};

struct MultiSelectTest : ListFrameTest {
    void SetUp() override {
        ListFrameTest::SetUp();
        SetUpPeriodColumns();
        frame->RefreshData();
        frame->SetMultiSelect(true);
    }
    // Refuses the records of account set 2.
    void RefuseAccountSet2() {
        frame->SetOnCanSelect(TCanSelectEvent::FromCallable([&](const Variant& id, bool& can) {
            EXPECT_TRUE(can);
            if (id[0].ToInt() == 2) can = false;
        }));
    }
};

TEST_F(MultiSelectTest, SwitchingOnSelectsTheCurrentRecord) {
    EXPECT_EQ(Selected(), KeysOfRows({1}));
    EXPECT_EQ(grid->OnMouseDown, TMouseEvent(frame, &TBaseListFrame::GridMouseDown));
    EXPECT_EQ(grid->OnTitleClick, TDBGridClickEvent(frame, &TBaseListFrame::GridTitleClick));
    frame->SetMultiSelect(false);
    EXPECT_EQ(frame->Selections(), nullptr);
    EXPECT_FALSE(grid->OnMouseDown.IsAssigned());
    EXPECT_FALSE(grid->OnTitleClick.IsAssigned());
    // Another handler is left in place when switching off.
    frame->SetMultiSelect(true);
    const TMouseEvent owners =
        TMouseEvent::FromCallable([&](TObject*, TMouseButton, TShiftState, int, int) {});
    grid->OnMouseDown = owners;
    frame->SetMultiSelect(false);
    EXPECT_EQ(grid->OnMouseDown, owners);
    // Over an empty data set the selection starts empty.
    rows.clear();
    frame->RefreshData();
    frame->SetMultiSelect(true);
    EXPECT_TRUE(Selected().empty());
}

// What the user sees of that wiring: while multi-selection is on, clicks tick rows and the
// selection column's title selects all; switched off, neither selects anything, and switched on
// again both work once more.
TEST_F(MultiSelectTest, ClicksSelectOnlyWhileMultiSelectionIsOn) {
    ClickRow(3, ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({1, 3}));
    frame->SetMultiSelect(false);
    ClickRow(4, ssCtrl);
    EXPECT_EQ(frame->Selections(), nullptr);
    EXPECT_EQ(ado->RecNo(), 4) << "a plain grid click still moves the current row";
    frame->SetMultiSelect(true);
    EXPECT_EQ(Selected(), KeysOfRows({4}));
    ClickCell("_Select", 0);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected(), KeysOfRows({1, 2, 3, 4, 5}));
}

TEST_F(MultiSelectTest, PlainCtrlAndShiftClicks) {
    ClickRow(3);
    EXPECT_EQ(Selected(), KeysOfRows({3}));
    EXPECT_EQ(frame->AnchorRecNo, 3);
    ClickRow(5, ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({3, 5}));
    EXPECT_EQ(frame->AnchorRecNo, 5);
    ClickRow(3, ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({5}));
    // Shift selects from the anchor (row 3 now) to the clicked row, in the grid's order, replacing
    // the selection; the anchor stays.
    ClickRow(1, ssShift);
    EXPECT_EQ(Selected(), KeysOfRows({1, 2, 3}));
    EXPECT_EQ(frame->AnchorRecNo, 3);
    ClickRow(5, ssShift | ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({3, 4, 5}));
    // A plain click leaves exactly the clicked row.
    ClickRow(2);
    EXPECT_EQ(Selected(), KeysOfRows({2}));
}

// The second press of a double click is a plain click, Ctrl held or not: a Ctrl double click on a
// row leaves that row alone selected and views it, not the first of the earlier selection.
TEST_F(MultiSelectTest, ACtrlDoubleClickSelectsItsRowAloneAndViewsIt) {
    NodeLog log;
    frame->SetOnOpenNode(log.Handler("open", false));
    ClickRow(1);
    ClickRow(2, ssCtrl);
    const TPoint p = Centre(Cell("VC_NAME", 3));
    vcltest::DblClick(grid, p.x, p.y, ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({3}));
    EXPECT_EQ(frame->AnchorRecNo, 3);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:" + NodeLog::Text(KeysOfRows({3})[0])}));
    // A plain double click is a plain click too.
    log.calls.clear();
    const TPoint q = Centre(Cell("VC_NAME", 5));
    vcltest::DblClick(grid, q.x, q.y);
    EXPECT_EQ(Selected(), KeysOfRows({5}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:" + NodeLog::Text(KeysOfRows({5})[0])}));
}

TEST_F(MultiSelectTest, AShiftClickWithoutAnAnchorOnlySetsIt) {
    frame->SetMultiSelect(false);
    frame->SetMultiSelect(true);
    EXPECT_EQ(frame->AnchorRecNo, -1);
    ClickRow(2, ssShift);
    EXPECT_EQ(Selected(), KeysOfRows({1}));
    EXPECT_EQ(frame->AnchorRecNo, 2);
    ClickRow(4, ssShift);
    EXPECT_EQ(Selected(), KeysOfRows({2, 3, 4}));
}

TEST_F(MultiSelectTest, OtherButtonsAndTheCheckBoxColumn) {
    ClickRow(2);
    ClickRow(4, ssCtrl);
    // A right click outside the check-box column clears the anchor and keeps the selection.
    ClickRow(5, 0, mbRight);
    EXPECT_EQ(frame->AnchorRecNo, -1);
    EXPECT_EQ(Selected(), KeysOfRows({2, 4}));
    vcltest::OpenPopupMenu()->CloseMenu();
    // A right click in the check-box column toggles that row.
    ClickCell("_Select", 5, 0, mbRight);
    EXPECT_EQ(Selected(), KeysOfRows({2, 4, 5}));
    vcltest::OpenPopupMenu()->CloseMenu();
    // A left click there toggles too and leaves the anchor alone.
    ClickRow(3, ssCtrl);
    ClickCell("_Select", 2);
    EXPECT_EQ(Selected(), KeysOfRows({4, 5, 3}));
    EXPECT_EQ(frame->AnchorRecNo, 3);
    // The indicator column and the title row change nothing.
    const TRect indicator = grid->CellRect(0, 1);
    vcltest::Click(grid, indicator.Left + 2, indicator.Top + 2);
    ClickCell("VC_NAME", 0);
    EXPECT_EQ(Selected(), KeysOfRows({4, 5, 3}));
    EXPECT_EQ(frame->AnchorRecNo, 3);
}

TEST_F(MultiSelectTest, WithMultiSelectExPlainClicksToggle) {
    frame->SetMultiSelectEx(true);
    ClickRow(3);
    ClickRow(4);
    EXPECT_EQ(Selected(), KeysOfRows({1, 3, 4}));
    ClickRow(1);
    EXPECT_EQ(Selected(), KeysOfRows({3, 4}));
}

TEST_F(MultiSelectTest, TheOwnerMayRefuseOnEveryPath) {
    RefuseAccountSet2();
    ClickRow(2); // account set 2
    EXPECT_EQ(Selected(), KeysOfRows({1}));
    EXPECT_EQ(frame->AnchorRecNo, 2);
    ClickRow(5, ssCtrl); // account set 2
    ClickCell("_Select", 5);
    EXPECT_EQ(Selected(), KeysOfRows({1}));
    ClickRow(1);
    ClickRow(5, ssShift);
    EXPECT_EQ(Selected(), KeysOfRows({1, 3, 4}));
    // Select all from the check-box column's title: empty it first, then all accepted records.
    ClickCell("_Select", 0);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(frame->AnchorRecNo, -1);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected(), KeysOfRows({1, 3, 4}));
    // Pruning asks again: refused records leave the selection after a refresh.
    frame->SetOnCanSelect(
        TCanSelectEvent::FromCallable([&](const Variant& id, bool& can) { can = id[0].ToInt() != 3; }));
    frame->RefreshData();
    EXPECT_EQ(Selected(), KeysOfRows({1, 4}));
    // Switching on does not start the selection with a refused current record.
    frame->SetMultiSelect(false);
    ado->SetRecNo(3);
    frame->SetMultiSelect(true);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MultiSelectTest, KeysMoveTheRowToggleExtendAndSelectAllAsClicksDo) {
    grid->SetFocus();
    frame->AnchorRecNo = -1;
    struct Step {
        Word key;
        TShiftState shift;
        int current, anchor;
        std::vector<int> selected;
    };
    const Step steps[] = {
        {VK_DOWN, 0, 2, -1, {1}}, // arrows move the current row only
        {VK_DOWN, 0, 3, -1, {1}},
        {VK_SPACE, 0, 3, 3, {1, 3}}, // as Ctrl+click
        {VK_DOWN, ssShift, 4, 3, {3, 4}},
        {VK_DOWN, ssShift, 5, 3, {3, 4, 5}},
        {VK_UP, ssShift, 4, 3, {3, 4}},
        {VK_UP, 0, 3, 3, {3, 4}},
        {VK_UP, 0, 2, 3, {3, 4}},
        {VK_SPACE, 0, 2, 2, {3, 4, 2}},
        {VK_SPACE, 0, 2, 2, {3, 4}},
        {VK_SPACE, ssShift, 2, 2, {2}}, // the range from the anchor to here
        {'A', ssCtrl, 2, -1, {1, 2, 3, 4, 5}},
        {VK_UP, ssShift, 1, 2, {1, 2}}, // no anchor: the row just left is one
        {VK_DOWN, 0, 2, 2, {1, 2}},
        {VK_DOWN, 0, 3, 2, {1, 2}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key) + " shift " + std::to_string(s.shift));
        vcltest::PressKey(s.key, s.shift);
        EXPECT_EQ(ado->RecNo(), s.current);
        EXPECT_EQ(frame->AnchorRecNo, s.anchor);
        std::vector<Variant> expected;
        for (int r : s.selected)
            expected.push_back(KeysOfRows({r})[0]);
        EXPECT_EQ(Selected(), expected);
    }
    // Shift+Space without an anchor starts one at the current row.
    frame->AnchorRecNo = -1;
    vcltest::PressKey(VK_SPACE, ssShift);
    EXPECT_EQ(frame->AnchorRecNo, 3);
    EXPECT_EQ(Selected(), KeysOfRows({3}));
}

TEST_F(MultiSelectTest, KeysMeetTheOwnersRefusalAsClicksDo) {
    RefuseAccountSet2(); // rows 2 and 5
    grid->SetFocus();
    vcltest::PressKey(VK_DOWN);
    vcltest::PressKey(VK_SPACE);
    EXPECT_EQ(Selected(), KeysOfRows({1}));
    EXPECT_EQ(frame->AnchorRecNo, 2);
    vcltest::PressKey(VK_DOWN, ssShift);
    vcltest::PressKey(VK_DOWN, ssShift);
    vcltest::PressKey(VK_DOWN, ssShift);
    EXPECT_EQ(Selected(), KeysOfRows({3, 4}));
    vcltest::PressKey('A', ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({1, 3, 4}));
    // Without multi-selection Space and Ctrl+A leave everything alone.
    frame->SetMultiSelect(false);
    vcltest::PressKey(VK_SPACE);
    vcltest::PressKey('A', ssCtrl);
    EXPECT_EQ(frame->Selections(), nullptr);
    EXPECT_EQ(ado->RecNo(), 5);
}

TEST_F(MultiSelectTest, SelectAllGoesInTheServersOrderAndOtherTitlesDoNothing) {
    frame->SetSortEnabled(true);
    ClickCell("VC_NAME", 0); // sorted by name, ascending
    ClickCell("VC_NAME", 0); // descending: 期5 first
    EXPECT_EQ(ado->Sort(), "VC_NAME DESC");
    EXPECT_EQ(Selected(), KeysOfRows({1}));
    ClickCell("_Select", 0);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected(), KeysOfRows({1, 2, 3, 4, 5}));
    // A range follows the grid's order.
    ClickRow(1);
    ClickRow(3, ssShift);
    EXPECT_EQ(Selected(), KeysOfRows({5, 4, 3}));
    // The select-all records of a filtered data set are the shown ones.
    ado->SetFilter("L_ZTBH = 1");
    ado->SetFiltered(true);
    ClickCell("_Select", 0);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected(), KeysOfRows({1, 4}));
    // Unsorted, filtered or not, the shown records are taken as they stand.
    ado->SetSort("");
    ClickCell("_Select", 0);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected(), KeysOfRows({1, 4}));
    ado->SetFiltered(false);
    ClickCell("_Select", 0);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected(), KeysOfRows({1, 2, 3, 4, 5}));
}

TEST_F(MultiSelectTest, PruningKeepsTheOrderOfTheRemainingEntries) {
    for (int i : {4, 2, 5})
        ClickRow(i, ssCtrl);
    EXPECT_EQ(Selected(), KeysOfRows({1, 4, 2, 5}));
    const std::vector<Variant> keep = KeysOfRows({1, 2});
    rows.erase(rows.begin() + 4);
    rows.erase(rows.begin() + 3);
    frame->RefreshData();
    EXPECT_EQ(Selected(), keep);
    // Without key fields there is nothing to keep.
    frame->SetLookField("");
    frame->PruneSelection();
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MultiSelectTest, RangesAndSelectAllOverADataSetThatIsNotADO) {
    auto* memory = new TMemoryDataSet(form);
    memory->Rows = Periods(6);
    memory->Open();
    frame->dsData->SetDataSet(memory);
    frame->Selections()->Clear();
    memory->SetRecNo(2);
    ClickRow(2);
    ClickRow(5, ssShift);
    EXPECT_EQ(Selected(),
              (std::vector<Variant>{Key(2, Day(2)), Key(3, Day(3)), Key(1, Day(4)), Key(2, Day(5))}));
    // The walk went over the data set in place and came back.
    EXPECT_EQ(memory->RecNo(), 5);
    EXPECT_FALSE(memory->ControlsDisabled());
    ClickCell("_Select", 0);
    ClickCell("_Select", 0);
    EXPECT_EQ(Selected().size(), 6u);
    EXPECT_EQ(memory->RecNo(), 5);

    // An error of the owner's veto ends the walk and passes on; the position and repainting are back.
    frame->SetOnCanSelect(TCanSelectEvent::FromCallable([&](const Variant& id, bool&) {
        if (id[0].ToInt() == 3) throw std::runtime_error("refused loudly");
    }));
    ClickRow(1);
    EXPECT_EQ(app.Messages().size(), 0u);
    ClickRow(4, ssShift);
    EXPECT_EQ(memory->RecNo(), 4);
    EXPECT_FALSE(memory->ControlsDisabled());
    ASSERT_FALSE(app.Messages().empty());
    EXPECT_NE(app.Messages().back().find("refused loudly"), std::string::npos);
    EXPECT_EQ(Selected(), (std::vector<Variant>{Key(1, Day(1)), Key(2, Day(2))}));
}

TEST_F(MultiSelectTest, ClicksWithoutRowsAreIgnored) {
    rows.clear();
    frame->RefreshData();
    EXPECT_TRUE(Selected().empty());
    const TRect title = Cell("VC_NAME", 0);
    vcltest::Click(grid, (title.Left + title.Right) / 2, title.Bottom + 10);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(frame->AnchorRecNo, -1);
}

} // namespace
