// The main window with the fake host: showing it builds the tree and the posted message selects the
// first leaf, whose frame is made once and wired; the chooser and the dates refresh it; the host's
// messages; the tree's rules; and the action rules over the selected records.
#include <filesystem>

#include "../zn/TestOutput.h"
#include "module/ZnMOVRTANIK_PLUS_list.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "ModuleFixture.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/HostContract.h"
#include "zn/MsgBox.h"
#include "zn/RepExport.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

int g_factoryCalls = 0;
bool g_factoryGivesNothing = false;

// The real list factory, counted; or none at all when asked.
TFrame* CountingFactory(TWinControl* parent, int32_t number, TParamXmlFunc callback, intptr_t userData) {
    ++g_factoryCalls;
    if (g_factoryGivesNothing) return nullptr;
    return SHOW_MOVRTANIK_PLUS_LIST(parent, number, callback, userData);
}

struct MainWindowTest : ModuleTest {
    TFrmMOVRTANIK_PLUS* window = nullptr;

    void SetUp() override {
        g_factoryCalls = 0;
        g_factoryGivesNothing = false;
        int32_t result = -1;
        window = static_cast<TFrmMOVRTANIK_PLUS*>(SHOW_MOVRTANIK_PLUS(nullptr, 0, &result));
        window->Show();
    }
    TYwlbNode* Leaf() const { return window->FirstLeaf(); }
    TFramMOVRTANIK_PLUS_List* Frame() const {
        return dynamic_cast<TFramMOVRTANIK_PLUS_List*>(Leaf()->ListFrame);
    }
    size_t Lists() const { return host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(); }
    // Shown, first leaf selected, account set 1 chosen by the host: the list shows `rows`.
    void ShowList() {
        window->cbztbh->ReloadBooks(); // the rights as the test set them
        vcltest::ProcessMessages();
        SendMessage(window, WM_SELECT_BOOK, 9999, 1);
        vcltest::RunIdle();
    }
    // Rows (1-based, in the grid's order) selected with a plain click and Ctrl clicks.
    void SelectRows(std::initializer_list<int> screenRows) {
        TDBGridEh* grid = Frame()->DBGridEh1;
        TShiftState shift = 0;
        for (int r : screenRows) {
            const TRect cell = grid->CellRect(3, r);
            vcltest::Click(grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2, mbLeft, shift);
            shift = ssCtrl;
        }
        vcltest::RunIdle();
    }
    Variant Select(const std::string& act) {
        Variant selects;
        window->SelectForAction(Frame(), selects, act);
        return selects;
    }
    Variant RowKey(int row) const {
        return Key(rows[static_cast<size_t>(row - 1)].ztbh, rows[static_cast<size_t>(row - 1)].start);
    }
    // A click (or double click) on the middle of a node's text, as the user would.
    void ClickNode(const TTreeNode* node, bool twice = false) const {
        const TRect r = node->DisplayRect(true);
        ASSERT_FALSE(r.IsEmpty()) << node->Text() << " is not shown";
        const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        if (twice)
            vcltest::DblClick(window->tvYwlb, x, y);
        else
            vcltest::Click(window->tvYwlb, x, y);
    }
    void DblClickNode(const TTreeNode* node) const { ClickNode(node, true); }
};

TEST_F(MainWindowTest, ShowingBuildsTheTreeAndThePostedMessageMakesTheFirstFrameOnceAndWiresIt) {
    EXPECT_FALSE(window->Panel1->Visible());
    ASSERT_EQ(window->tvYwlb->Items().Count(), 1);
    TYwlbNode* leaf = Leaf();
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->Text(), "短期理财运作期");
    EXPECT_EQ(leaf->ImageIndex(), 2);
    EXPECT_EQ(leaf->SelectedIndex(), 3);
    EXPECT_EQ(leaf->LeafID, 1);
    // Nothing is selected until the posted message is handled.
    EXPECT_EQ(window->tvYwlb->Selected(), nullptr);
    vcltest::ProcessMessages();
    EXPECT_EQ(window->tvYwlb->Selected(), leaf);
    TFramMOVRTANIK_PLUS_List* frame = Frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Owner(), window);
    EXPECT_EQ(frame->Parent(), window);
    EXPECT_EQ(frame->ParamCallback(), &TFrmMOVRTANIK_PLUS::GetListParams);
    EXPECT_EQ(frame->CallbackData(), reinterpret_cast<intptr_t>(window));

    using W = TFrmMOVRTANIK_PLUS;
    EXPECT_EQ(frame->acOpen->OnUpdate, TNotifyEvent(window, &W::OpenActionUpdate));
    EXPECT_EQ(frame->acAdd->OnUpdate, TNotifyEvent(window, &W::AddActionUpdate));
    EXPECT_EQ(frame->acDel->OnUpdate, TNotifyEvent(window, &W::DelActionUpdate));
    EXPECT_EQ(frame->actExcel->OnUpdate, TNotifyEvent(window, &W::ExportActionUpdate));
    EXPECT_EQ(frame->MultiSelectAction(), TMultiSelectAction(window, &W::SelectForAction));
    EXPECT_EQ(frame->actExcel->ImageIndex(), 9);
    const std::pair<TToolButton*, TBasicAction*> bound[] = {{window->BtnOpen, frame->acOpen},
                                                            {window->btnAdd, frame->acAdd},
                                                            {window->btnDel, frame->acDel},
                                                            {window->btnRefresh, frame->acRefresh},
                                                            {window->btnClose, frame->acClose},
                                                            {window->btnExcel, frame->actExcel},
                                                            {window->btnPrint, window->actReportPrint}};
    for (const auto& [button, action] : bound)
        EXPECT_EQ(button->Action(), action) << button->Name();
    EXPECT_EQ(window->actReportPrint->ExportSource(), frame);
    EXPECT_EQ(window->actReportPrint->ReportTitle(), "短期理财运作期");
    EXPECT_EQ(window->actExportExcel->ExportSource(), frame);
    // No account set is chosen yet: the refresh is declined without a message.
    EXPECT_EQ(Lists(), 0u);
    EXPECT_TRUE(host.Boxes.empty());
    // The dates start at the working date, the host's database date.
    EXPECT_EQ(window->dtBeginDate->DateValue(), Variant::FromDate(databaseDate));
    EXPECT_EQ(window->dtEndDate->DateValue(), Variant::FromDate(databaseDate));
    EXPECT_EQ(window->ImageList->Count(), 21);
    EXPECT_EQ(window->ilTreeView->Count(), 4);
}

TEST_F(MainWindowTest, EveryChangeOfAccountSetOrDateRefreshesOnceWithTheWindowsParameters) {
    vcltest::ProcessMessages();
    SendMessage(window, WM_SELECT_BOOK, 9999, 2);
    EXPECT_EQ(window->cbztbh->SelectedCode(), "2");
    ASSERT_EQ(Lists(), 1u);
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST")[0].ParamXml,
              "<param FundID=\"2\" BeginDate=\"2011-12-10\" EndDate=\"2011-12-10\"/>");
    EXPECT_EQ(Frame()->ADODataSet1->RecordCount(), 5);

    // The user steps the end date's day up.
    vcltest::Click(window->dtEndDate, 20, -1);
    vcltest::PressKey(VK_RIGHT);
    vcltest::PressKey(VK_RIGHT);
    vcltest::PressKey(VK_UP);
    ASSERT_EQ(Lists(), 2u);
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST")[1].ParamXml,
              "<param FundID=\"2\" BeginDate=\"2011-12-10\" EndDate=\"2011-12-11\"/>");
    // The host's message with another word does nothing; with 9999 it chooses the set.
    SendMessage(window, WM_SELECT_BOOK, 9998, 1);
    EXPECT_EQ(window->cbztbh->SelectedCode(), "2");
    EXPECT_EQ(Lists(), 2u);
    SendMessage(window, WM_SELECT_BOOK, 9999, 3);
    EXPECT_EQ(window->cbztbh->SelectedCode(), "3");
    EXPECT_EQ(Lists(), 3u);
}

TEST_F(MainWindowTest, TheHostChoosesAnAccountSetByNumber) {
    host.Books.push_back({15, "第十五", "货币基金", 7});
    window->cbztbh->ReloadBooks();
    SendMessage(window, WM_SELECT_BOOK, 9999, 15);
    EXPECT_EQ(window->cbztbh->SelectedCode(), "15");
    SendMessage(window, WM_SELECT_BOOK, 1, 1);
    EXPECT_EQ(window->cbztbh->SelectedCode(), "15");
}

TEST_F(MainWindowTest, FoldersAreNeverSelectedNorCollapsedAndPathsReuseFolders) {
    vcltest::ProcessMessages();
    window->AddLeaf(" A|B ", "甲", 2, &CountingFactory);
    window->AddLeaf("A|B", "乙", 3, &CountingFactory);
    // The first piece is looked for at any depth: "B" is the folder inside "A".
    window->AddLeaf("B", "丙", 4, &CountingFactory);
    window->AddLeaf("A", "无", 5, nullptr);
    TTreeNodes& nodes = window->tvYwlb->Items();
    ASSERT_EQ(nodes.RootCount(), 2);
    TTreeNode* a = nodes.GetFirstNode()->GetNextSibling();
    ASSERT_EQ(a->Text(), "A");
    EXPECT_EQ(a->ImageIndex(), 1);
    ASSERT_EQ(a->Count(), 1);
    TTreeNode* b = a->Item(0);
    EXPECT_EQ(b->Text(), "B");
    ASSERT_EQ(b->Count(), 3);
    EXPECT_EQ(b->Item(2)->Text(), "丙");
    EXPECT_EQ(window->FirstLeaf(), nodes.GetFirstNode());

    // The panel stays hidden while the tree has one leaf; shown here so that the user can reach it.
    window->Panel1->Show();
    a->Expand(true);
    vcltest::ProcessMessages();
    // A double click on a folder would fold it: it stays open.
    DblClickNode(a);
    EXPECT_TRUE(a->Expanded());
    TTreeNode* before = window->tvYwlb->Selected();
    ClickNode(b);
    EXPECT_EQ(window->tvYwlb->Selected(), before);

    // A leaf's frame is made once, however often it is selected; a factory that gives none is
    // tried again at the next selection.
    ClickNode(b->Item(0));
    ASSERT_EQ(window->tvYwlb->Selected(), b->Item(0));
    ClickNode(before);
    ClickNode(b->Item(0));
    EXPECT_EQ(g_factoryCalls, 1);
    // The list shown took the focus; a click on the leaf gives it back to the tree. Up from the
    // folder's first leaf lands on the folder, which is refused; down goes to the next leaf.
    ClickNode(b->Item(0));
    ASSERT_TRUE(window->tvYwlb->Focused());
    vcltest::PressKey(VK_UP);
    EXPECT_EQ(window->tvYwlb->Selected(), b->Item(0));
    g_factoryGivesNothing = true;
    vcltest::PressKey(VK_DOWN);
    EXPECT_EQ(window->tvYwlb->Selected(), b->Item(1));
    ClickNode(before);
    ClickNode(b->Item(1));
    EXPECT_EQ(g_factoryCalls, 3);
    EXPECT_EQ(static_cast<TYwlbNode*>(b->Item(1))->ListFrame, nullptr);
}

TEST(ActionRules, AllowedFollowsRightsStateAndWhoEnteredIt) {
    // Verification on, every right: what each state allows, for the user who entered it (own) and
    // for another user.
    const struct {
        int state;
        const char* own;   // acts allowed when the current user entered it: e(dit) u(ndo) d(elete) v(erify)
        const char* other; // ... when another user did
    } states[] = {{0, "e", "e"},   {1, "ed", "ed"}, {2, "eu", "ev"},
                  {3, "eu", "ev"}, {4, "u", "v"},   {5, "", ""}};
    const std::pair<const char*, char> acts[] = {
        {"edit", 'e'}, {"undo", 'u'}, {"delete", 'd'}, {"verify", 'v'}};
    for (const auto& s : states)
        for (bool own : {true, false})
            for (const auto& [act, letter] : acts) {
                SCOPED_TRACE(std::string(act) + " state " + std::to_string(s.state) +
                             (own ? " own" : " other"));
                const TRecordFacts r{7, true, s.state, true, own};
                EXPECT_EQ(Allowed(act, r, true),
                          std::string(own ? s.own : s.other).find(letter) != std::string::npos);
            }
    // Each act needs its right; without verification edit and delete need nothing else, undo and
    // verify still need a state and the entered-by field.
    const struct {
        const char* act;
        int right;
    } rights[] = {{"edit", 1}, {"undo", 1}, {"delete", 2}, {"verify", 4}};
    for (const auto& r : rights) {
        SCOPED_TRACE(r.act);
        const bool own = std::string(r.act) == "undo";
        EXPECT_TRUE(Allowed(r.act, {r.right, true, 2, true, own}, std::string(r.act) != "delete"));
        EXPECT_FALSE(Allowed(r.act, {7 & ~r.right, true, 2, true, own}, false));
    }
    EXPECT_TRUE(Allowed("edit", {1, false, 0, false, false}, false));
    EXPECT_TRUE(Allowed("delete", {2, false, 0, false, false}, false));
    EXPECT_FALSE(Allowed("edit", {1, false, 0, false, false}, true));
    EXPECT_FALSE(Allowed("undo", {1, true, 2, false, false}, true));
    EXPECT_FALSE(Allowed("verify", {4, false, 0, true, false}, true));
    EXPECT_FALSE(Allowed("print", {7, true, 1, true, true}, true));
}

TEST_F(MainWindowTest, DeletingOffersTheSelectedRecordsTheUserMayDeleteInSelectionOrder) {
    // Account set 2 may only be edited: rows 2 and 5 (set 2) and 3 (set 3, no rights) cannot go.
    host.Books[1].Rights = 1;
    host.Books[2].Rights = 0;
    ShowList();
    SelectRows({4, 2, 1, 3, 5});
    const Variant selects = Select("DELETE");
    ASSERT_TRUE(selects.IsArray());
    EXPECT_EQ(selects.ArrayLowBound(), 0);
    EXPECT_EQ(selects.ArrayHighBound(), 5);
    EXPECT_EQ(selects[0], Variant(2));
    EXPECT_EQ(selects[1], RowKey(4));
    EXPECT_EQ(selects[2], RowKey(1));
    for (int i = 3; i <= 5; ++i)
        EXPECT_TRUE(selects[i].IsEmpty()) << i;
    // Review display is off in this list: undo and verify never, anything unknown never.
    EXPECT_TRUE(Select("undo").IsNull());
    EXPECT_TRUE(Select("verify").IsNull());
    EXPECT_TRUE(Select("close").IsNull());
    // Several selected: view is disabled, delete enabled.
    EXPECT_FALSE(Frame()->acOpen->Enabled());
    EXPECT_TRUE(Frame()->acDel->Enabled());

    // After a change of the selection each record is still tested on its own facts, whether it
    // stands where it stood, moved up after one that left, or is new.
    SelectRows({1, 4, 2});
    ASSERT_TRUE(Select("delete").IsArray());
    SelectRows({4, 2, 1, 3});
    const Variant again = Select("delete");
    ASSERT_TRUE(again.IsArray());
    EXPECT_EQ(again[0], Variant(2));
    EXPECT_EQ(again[1], RowKey(4));
    EXPECT_EQ(again[2], RowKey(1));

    // The user deletes through the tool bar: one of the two selected may go, so the single question.
    SelectRows({2, 1});
    EXPECT_FALSE(Frame()->acOpen->Enabled());
    host.AnswerBoxes({znmb::IdOK});
    vcltest::Click(window->btnDel);
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "请确认是否删除当前所选的记录？");
    ASSERT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_DEL").size(), 1u);
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_DEL")[0].ParamXml,
              "<Params ztbh=\"1\" BeginDate=\"" + DateToStr(rows[0].start) + "\"/>");

    // One selected that may not go: delete disabled, view enabled.
    SelectRows({2});
    EXPECT_TRUE(Frame()->acOpen->Enabled());
    EXPECT_FALSE(Frame()->acDel->Enabled());
}

TEST_F(MainWindowTest, ARecordGoneFromTheRowsIsNotTestedUnderTheKeyOfAnother) {
    ShowList();
    SelectRows({1, 2, 3});
    // Record 2 leaves the rows without a refresh pruning the selection.
    Frame()->ADODataSet1->SetRecNo(2);
    Frame()->ADODataSet1->Delete();
    const Variant selects = Select("delete");
    ASSERT_TRUE(selects.IsArray());
    EXPECT_EQ(selects[0], Variant(2));
    EXPECT_EQ(selects[1], RowKey(1));
    EXPECT_EQ(selects[2], RowKey(3));
    EXPECT_TRUE(selects[3].IsEmpty());
}

TEST_F(MainWindowTest, TheKeptAnswerFollowsSelectionRowsRightsAndReviewSetting) {
    host.Books[1].Rights = 1;
    ShowList();
    SelectRows({1});
    EXPECT_TRUE(Frame()->acDel->Enabled());
    // The selection: a record of set 2, which may not be deleted.
    SelectRows({2});
    EXPECT_FALSE(Frame()->acDel->Enabled());
    // The rights: set 2 may now be deleted.
    host.Books[1].Rights = 3;
    window->cbztbh->ReloadBooks();
    vcltest::RunIdle();
    EXPECT_TRUE(Frame()->acDel->Enabled());
    // The review setting: with it on, only reviewed records (state 1) go; row 2 is in state 1.
    Frame()->SetVerifyEnabled(true);
    vcltest::RunIdle();
    EXPECT_TRUE(Frame()->acDel->Enabled());
    rows[1].state = 2;
    Frame()->RefreshData();
    vcltest::RunIdle();
    EXPECT_FALSE(Frame()->acDel->Enabled());
    // The rows changed in place: the record is reviewed again.
    Frame()->ADODataSet1->Recordset()->Locate("L_ZTBH;D_KSRQ", RowKey(2));
    Frame()->ADODataSet1->Recordset()->SetValue(Frame()->ADODataSet1->Recordset()->FieldIndex("state"),
                                                Variant(1));
    vcltest::RunIdle();
    EXPECT_TRUE(Frame()->acDel->Enabled());
}

TEST_F(MainWindowTest, OnlyTheSelectedLeafsFrameIsAnswered) {
    ShowList();
    SelectRows({1});
    auto* other = static_cast<TFramMOVRTANIK_PLUS_List*>(SHOW_MOVRTANIK_PLUS_LIST(
        window, 1, &TFrmMOVRTANIK_PLUS::GetListParams, reinterpret_cast<intptr_t>(window)));
    other->RefreshData();
    Variant selects = Variant(1);
    window->SelectForAction(other, selects, "delete");
    EXPECT_TRUE(selects.IsNull());
    window->SelectForAction(nullptr, selects, "delete");
    EXPECT_TRUE(selects.IsNull());
    EXPECT_FALSE(Select("delete").IsNull());
    // The update handlers leave what is not an action alone and disable the other frame's actions.
    window->OpenActionUpdate(other->acOpen);
    EXPECT_FALSE(other->acOpen->Enabled());
    window->OpenActionUpdate(window);
}

// What a user sees from the wiring above: each tool button, clicked, does what its action does,
// and is greyed where its action's update handler disables it.
TEST_F(MainWindowTest, EachToolButtonDoesWhatItsActionDoesForTheUser) {
    ShowList();
    EXPECT_FALSE(window->BtnOpen->Enabled()) << "nothing is selected yet";
    EXPECT_FALSE(window->btnDel->Enabled());
    EXPECT_TRUE(window->btnAdd->Enabled());
    SelectRows({2});
    vcltest::RunIdle();
    EXPECT_TRUE(window->BtnOpen->Enabled());
    EXPECT_TRUE(window->btnDel->Enabled());

    const struct {
        TToolButton* button;
        const char* dialog; // the caption of the modal form it opens
    } opening[] = {
        {window->BtnOpen, "短期理财运作期－查看"},
        {window->btnAdd, "短期理财运作期－新建"},
    };
    for (const auto& c : opening) {
        SCOPED_TRACE(c.button->Name());
        std::string shown;
        vcltest::QueueModalHandler([&](TCustomForm& f) {
            shown = f.Caption();
            f.SetModalResult(mrCancel);
        });
        vcltest::Click(c.button);
        EXPECT_EQ(shown, c.dialog);
    }

    host.AnswerBoxes({znmb::IdCancel});
    vcltest::Click(window->btnDel);
    ASSERT_FALSE(host.Boxes.empty());
    EXPECT_EQ(host.Boxes.back().Caption, "确认删除");
    EXPECT_TRUE(host.CallsOf("MOVRTANIK_MOVRTANIK_DEL").empty()) << "declined";

    const size_t lists = Lists();
    vcltest::Click(window->btnRefresh);
    EXPECT_EQ(Lists(), lists + 1);

    host.ExportFolder = std::nullopt;
    vcltest::Click(window->btnExcel);
    ASSERT_EQ(host.ExportQuestions.size(), 1u);
    EXPECT_NE(host.ExportQuestions[0].FileName.find("短期理财运作期"), std::string::npos);

    // Without the delete right on the sets, the delete button is greyed and a click does nothing.
    for (TAccountSet& book : host.Books)
        book.Rights = kRightEdit;
    window->cbztbh->ReloadBooks();
    vcltest::RunIdle();
    EXPECT_FALSE(window->btnDel->Enabled());
    const size_t boxes = host.Boxes.size();
    vcltest::Click(window->btnDel);
    EXPECT_EQ(host.Boxes.size(), boxes);
}

TEST_F(MainWindowTest, ThePrintButtonPrintsTheListUnderTheLeafsText) {
    const fs::path dir = FreshTestDir("main-print");
    host.PrintDir = dir.string();
    ShowList();
    vcltest::Click(window->btnPrint);
    bool printed = false;
    for (const auto& entry : fs::directory_iterator(dir))
        printed = printed || entry.path().filename().string().find("短期理财运作期") != std::string::npos;
    EXPECT_TRUE(printed);
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheGridHasTheFocusAndCtrlTabReachesTheChooserAndThePickers) {
    ShowList();
    TDBGridEh* grid = Frame()->DBGridEh1;
    EXPECT_TRUE(grid->Focused()) << (window->ActiveControl() ? window->ActiveControl()->ClassName() : "none");
    struct Step {
        Word key;
        TShiftState shift;
        TWinControl* focus;
    };
    const Step steps[] = {
        {VK_TAB, 0, grid}, // the grid keeps Tab while it has cells
        {VK_TAB, ssCtrl, window->cbztbh},
        {VK_TAB, 0, window->dtBeginDate},
        {VK_TAB, 0, window->dtEndDate},
        {VK_TAB, 0, grid},
        {VK_TAB, ssCtrl | ssShift, window->dtEndDate},
        {VK_TAB, ssShift, window->dtBeginDate},
        {VK_TAB, ssShift, window->cbztbh},
        {VK_TAB, ssShift, grid},
    };
    for (const Step& s : steps) {
        vcltest::PressKey(s.key, s.shift);
        EXPECT_EQ(window->ActiveControl(), s.focus) << s.key << " " << s.shift;
    }
}

TEST_F(MainWindowTest, DeleteInsertAndEnterInTheChooserAndPickersRunNoAction) {
    ShowList();
    // A form that opens is recorded and cancelled.
    std::vector<std::string> forms;
    vcltest::QueueModalHandler([&](TCustomForm& f) {
        forms.push_back(f.ClassName());
        f.SetModalResult(mrCancel);
    });
    for (TWinControl* field : std::initializer_list<TWinControl*>{window->cbztbh, window->dtBeginDate}) {
        field->SetFocus();
        for (Word key : {VK_DELETE, VK_INSERT, VK_RETURN})
            vcltest::PressKey(key);
    }
    EXPECT_TRUE(forms.empty());
    EXPECT_TRUE(host.Boxes.empty());
    EXPECT_EQ(window->cbztbh->SelectedCode(), "1");
    // Back in the grid, Insert is "新建" again.
    Frame()->DBGridEh1->SetFocus();
    vcltest::PressKey(VK_INSERT);
    EXPECT_EQ(forms, (std::vector<std::string>{"TFrmMOVRTANIK_PLUS_Edit"}));
}

} // namespace
