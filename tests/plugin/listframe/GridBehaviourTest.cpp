// Sorting by title click with its markers, Ctrl+C, the column-visibility submenu, and the frame
// brought to the front among other frames.
#include "ListFrameFixture.h"

#include "vcl/Clipbrd.h"

using namespace lftest;

namespace {

struct GridBehaviourTest : ListFrameTest {
    void SetUp() override {
        ListFrameTest::SetUp();
        SetUpPeriodColumns();
        frame->SetSortEnabled(true);
        frame->RefreshData();
    }
    void ClickTitle(const std::string& field) { ClickCell(field, 0); }
    std::string Markers() const {
        std::string s;
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            const TSortMarkerEh m = grid->Columns()[i]->Title().SortMarker();
            s += m == smeUp ? '^' : m == smeDown ? 'v' : '.';
        }
        return s;
    }
};

TEST_F(GridBehaviourTest, SortMarkerSequence) {
    ado->SetRecNo(2);
    const Variant current = frame->GetCurrentNodeID();
    // Columns: L_ZTBH, D_KSRQ (开始日期), D_JSRQ (结束日期), VC_NAME.
    struct Step {
        const char* title; // field clicked
        const char* sort;
        const char* markers;
    } steps[] = {
        {"D_KSRQ", "D_KSRQ ASC", ".^.."},   {"D_KSRQ", "D_KSRQ DESC", ".v.."},
        {"D_JSRQ", "D_JSRQ DESC", "..v."},  {"D_JSRQ", "D_JSRQ ASC", "..^."},
        {"VC_NAME", "VC_NAME ASC", "...^"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sort);
        ClickTitle(s.title);
        EXPECT_EQ(ado->Sort(), s.sort);
        EXPECT_EQ(Markers(), s.markers);
        // The current record stays current.
        EXPECT_EQ(frame->GetCurrentNodeID(), current);
    }
    // A refresh keeps the sort text but leaves the markers.
    frame->RefreshData();
    EXPECT_EQ(ado->Sort(), "VC_NAME ASC");
    EXPECT_EQ(Markers(), "...^");
}

TEST_F(GridBehaviourTest, ColumnsWithoutADataFieldNeverSort) {
    frame->SetMultiSelect(true);
    ClickTitle("D_KSRQ");
    const std::string markers = Markers();
    ClickTitle("_Select");
    EXPECT_EQ(ado->Sort(), "D_KSRQ ASC");
    EXPECT_EQ(Markers(), markers);
    // A column whose field the data set lacks.
    frame->FindColumn("NO_FIELD", true);
    ClickTitle("NO_FIELD");
    EXPECT_EQ(ado->Sort(), "D_KSRQ ASC");
}

TEST_F(GridBehaviourTest, SerialNumbersStopSortingAndTheIndicatorForGood) {
    frame->SetbShowSerialNO(true);
    ClickTitle("D_KSRQ");
    EXPECT_EQ(ado->Sort(), "");
    EXPECT_TRUE(frame->SortEnabled());
    EXPECT_FALSE(grid->Options() & dgIndicator);
    frame->SetbShowSerialNO(false);
    ClickTitle("D_KSRQ");
    EXPECT_EQ(ado->Sort(), "");
    EXPECT_FALSE(grid->Options() & dgIndicator);
    // Switching sorting off and on again brings the title buttons back.
    frame->SetSortEnabled(false);
    frame->SetSortEnabled(true);
    ClickTitle("D_KSRQ");
    EXPECT_EQ(ado->Sort(), "D_KSRQ ASC");
    frame->SetSortEnabled(false);
    ClickTitle("D_JSRQ");
    EXPECT_EQ(ado->Sort(), "D_KSRQ ASC");
}

TEST_F(GridBehaviourTest, SortGridByFieldNeedsAnActiveADODataSet) {
    SortGridByField(grid, "");
    EXPECT_EQ(ado->Sort(), "");
    SortGridByField(grid, "VC_NAME");
    EXPECT_EQ(ado->Sort(), "VC_NAME ASC");
    // A field the data set rejects raises its error.
    EXPECT_THROW(SortGridByField(grid, "NO_SUCH"), EDatabaseError);
    ado->Close();
    SortGridByField(grid, "D_KSRQ");
    SortGridByField(frame, "D_KSRQ"); // no "DataSource" published
    ado->Open();
    EXPECT_NE(ado->Sort(), "D_KSRQ ASC");
}

TEST_F(GridBehaviourTest, CtrlCCopiesTheCellsDisplayText) {
    TColumnEh* account = frame->FindColumn("L_ZTBH", false);
    account->KeyList().SetCommaText("1,2,3");
    account->PickList().SetCommaText("1_稳盈,2_添利,3_季季");
    ado->SetRecNo(2);
    grid->SetFocus();
    grid->SetSelectedIndex(account->Index());
    Clipboard()->Clear();
    vcltest::KeyDown('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "2_添利");
    grid->SetSelectedIndex(frame->FindColumn("VC_NAME", false)->Index());
    vcltest::KeyDown('C', ssCtrl | ssShift);
    EXPECT_EQ(Clipboard()->AsText(), "期2");
    // The numeric keypad's 3 has another key code; C alone copies nothing.
    Clipboard()->SetAsText("kept");
    vcltest::KeyDown(VK_NUMPAD3, ssCtrl);
    vcltest::KeyDown('C');
    EXPECT_EQ(Clipboard()->AsText(), "kept");
    // The key still reaches the grid: arrows keep moving.
    vcltest::KeyDown(VK_DOWN, ssCtrl);
    EXPECT_EQ(ado->RecNo(), 3);
}

TEST_F(GridBehaviourTest, ColumnVisibilitySubmenu) {
    int ownerPopups = 0;
    frame->PopupMenu1->OnPopup = TNotifyEvent::FromCallable([&](TObject*) { ++ownerPopups; });
    grid->Columns()[3]->Title().SetCaption("名称|简称");
    frame->SetColVisibility(true);
    const TPoint p = Centre(Cell("L_ZTBH", 1));
    vcltest::RightClick(grid, p.x, p.y);
    EXPECT_EQ(ownerPopups, 1);
    TMenuItem* top = frame->PopupMenu1->Items();
    TMenuItem* show = top->Find("显示");
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->Visible());
    EXPECT_EQ(show->MenuIndex(), top->Count() - 1);
    EXPECT_TRUE(top->Items(show->MenuIndex() - 1)->IsLine());
    ASSERT_EQ(show->Count(), 4);
    EXPECT_EQ(show->Items(0)->Caption(), "账套");
    EXPECT_TRUE(show->Items(0)->Checked());
    // A multi-level title is a nested submenu.
    TMenuItem* nested = show->Find("名称");
    ASSERT_TRUE(nested);
    ASSERT_TRUE(nested->Find("简称"));
    EXPECT_EQ(nested->Find("简称")->Tag(), 3);

    vcltest::ClickMenuItem(show->Items(1));
    EXPECT_FALSE(frame->FindColumn("D_KSRQ", false)->Visible());
    // Reopening brings the check marks up to date and adds no second separator or item.
    const int count = top->Count();
    vcltest::RightClick(grid, p.x, p.y);
    EXPECT_EQ(top->Count(), count);
    EXPECT_EQ(ownerPopups, 2);
    EXPECT_FALSE(show->Items(1)->Checked());
    vcltest::ClickMenuItem(show->Items(1));
    EXPECT_TRUE(frame->FindColumn("D_KSRQ", false)->Visible());

    // Hiding every column but one: the last visible column stays.
    for (int i : {0, 1, 2}) {
        vcltest::RightClick(grid, 5, 5);
        vcltest::ClickMenuItem(show->Items(i));
    }
    vcltest::RightClick(grid, 5, 5);
    vcltest::ClickMenuItem(nested->Find("简称"));
    EXPECT_TRUE(grid->Columns()[3]->Visible());

    // Switched off: the submenu and its separator are hidden, the owner's handler is back alone.
    frame->SetColVisibility(false);
    EXPECT_FALSE(show->Visible());
    EXPECT_FALSE(top->Items(show->MenuIndex() - 1)->Visible());
    grid->Columns()[0]->SetVisible(true);
    vcltest::RightClick(grid, p.x, p.y);
    EXPECT_EQ(ownerPopups, 7);
    EXPECT_FALSE(show->Visible());
}

// Generated columns that go leave no entry behind that could act on whatever column took their place.
TEST_F(GridBehaviourTest, ColumnVisibilityEntriesFollowTheColumnsThatExist) {
    frame->SetColVisibility(true);
    frame->SetMultiSelect(true);
    const TPoint p = Centre(Cell("L_ZTBH", 1));
    vcltest::RightClick(grid, p.x, p.y);
    TMenuItem* show = frame->PopupMenu1->Items()->Find("显示");
    ASSERT_TRUE(show);
    TMenuItem* select = show->Find("选择");
    ASSERT_TRUE(select);
    EXPECT_TRUE(select->Visible());

    frame->SetMultiSelect(false);
    vcltest::RightClick(grid, p.x, p.y);
    EXPECT_FALSE(select->Visible());
    EXPECT_EQ(select->Tag(), -1);
    EXPECT_TRUE(show->Find("账套")->Visible());
    EXPECT_EQ(show->Find("账套")->Tag(), 0);
    // Even reached some other way, the stale entry hides nothing.
    select->SetTag(0);
    select->Click();
    EXPECT_TRUE(frame->FindColumn("L_ZTBH", false)->Visible());

    // The column back, its entry is back and acts on it.
    frame->SetMultiSelect(true);
    vcltest::RightClick(grid, p.x, p.y);
    EXPECT_TRUE(select->Visible());
    vcltest::ClickMenuItem(select);
    EXPECT_FALSE(frame->FindColumn("_Select", false)->Visible());
}

// A title click that sorts puts the rows in another order, so the range anchor's record number
// would name another record: it starts afresh.
TEST_F(GridBehaviourTest, SortingByTitleResetsTheRangeAnchor) {
    frame->SetMultiSelect(true);
    ClickCell("VC_NAME", 2);
    EXPECT_EQ(frame->AnchorRecNo, 2);
    ClickTitle("D_KSRQ");
    EXPECT_EQ(frame->AnchorRecNo, -1);
    // A Shift click then only sets the anchor; the selection stays.
    const std::vector<Variant> before = Selected();
    ClickCell("VC_NAME", 4, ssShift);
    EXPECT_EQ(frame->AnchorRecNo, 4);
    EXPECT_EQ(Selected(), before);
}

TEST_F(GridBehaviourTest, MenuItemByPath) {
    TPopupMenu* menu = frame->PopupMenu1;
    EXPECT_EQ(MenuItemByPath(menu, "  ", true, TNotifyEvent()), nullptr);
    EXPECT_EQ(MenuItemByPath(nullptr, "a", true, TNotifyEvent()), nullptr);
    EXPECT_EQ(MenuItemByPath(menu, "甲|乙", false, TNotifyEvent()), nullptr);
    int clicks = 0;
    const TNotifyEvent click = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    TMenuItem* made = MenuItemByPath(menu, " 甲|乙 ", true, click);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Owner(), menu);
    EXPECT_EQ(made->Parent()->Caption(), "甲");
    // Found again ignoring case and "&"; the handler is replaced, also by none.
    EXPECT_EQ(MenuItemByPath(menu, "刷新", false, TNotifyEvent()), frame->NacRefresh);
    TMenuItem* word = MenuItemByPath(menu, "甲|&Word", true, click);
    EXPECT_EQ(MenuItemByPath(menu, "甲|word", false, TNotifyEvent()), word);
    EXPECT_FALSE(word->OnClick.IsAssigned());
}

TEST_F(GridBehaviourTest, TheFrameInFrontTakesTheFocusAndTheShortcuts) {
    auto* behind = new TBaseListFrame(form);
    behind->SetParent(form);
    behind->SetBounds(0, 0, 600, 300);
    int behindRefreshes = 0;
    behind->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        ++behindRefreshes;
        ds = ado;
    }));
    std::vector<TCustomActionList*>& lists = form->ActionLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], frame->ActionList1);

    behind->BringToFront();
    EXPECT_EQ(lists[0], behind->ActionList1);
    // The frame passes the focus on to its grid, which uses the keys.
    EXPECT_TRUE(behind->DBGridEh1->Focused());
    const int before = refreshes;
    vcltest::KeyDown(VK_F5);
    EXPECT_EQ(behindRefreshes, 1);
    EXPECT_EQ(refreshes, before);

    frame->BringToFront();
    EXPECT_EQ(lists[0], frame->ActionList1);
    EXPECT_TRUE(frame->DBGridEh1->Focused());
    vcltest::KeyDown(VK_F5);
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(behindRefreshes, 1);
    // Sent to the back, nothing moves in the list.
    frame->SendToBack();
    EXPECT_EQ(lists[0], frame->ActionList1);
}

} // namespace
