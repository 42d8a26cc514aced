// Node IDs, the record actions with their menu, keys and enabling rules, and the double click.
#include "ListFrameFixture.h"

#include <stdexcept>

#include "data/DataErrors.h"

using namespace lftest;

namespace {

TEST_F(ListFrameTest, ActionsMenuAndHintsAsDelivered) {
    struct Expected {
        TAction* action;
        const char* caption;
        TShortCut shortCut;
        int image;
        bool visible;
    } expected[] = {
        {frame->acAdd, "新建", VK_INSERT, 15, true},
        {frame->acOpen, "查看", VK_RETURN, 17, false},
        {frame->acEdit, "编辑", 0, 8, true},
        {frame->acDel, "删除", VK_DELETE, 0, true},
        {frame->acUndo, "撤销", 0, 0, false},
        {frame->acVerify, "复核", 0, 1, false},
        {frame->acUnVerify, "取消复核", 0, 2, false},
        {frame->acRefresh, "刷新", VK_F5, 20, true},
        {frame->acFind, "查找", ShortCut('F', ssCtrl), 17, true},
        {frame->acClose, "关闭", 0, 3, true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.caption);
        EXPECT_EQ(e.action->Caption(), e.caption);
        EXPECT_EQ(e.action->Hint(), e.caption);
        EXPECT_EQ(e.action->ShortCut(), e.shortCut);
        EXPECT_EQ(e.action->ImageIndex(), e.image);
        EXPECT_EQ(e.action->Visible(), e.visible);
        EXPECT_EQ(e.action->ActionList(), frame->ActionList1);
    }
    EXPECT_FALSE(frame->acUndo->Enabled());
    EXPECT_FALSE(frame->acVerify->Enabled());
    EXPECT_FALSE(frame->acUnVerify->Enabled());

    std::vector<std::string> names, captions;
    TMenuItem* top = frame->PopupMenu1->Items();
    for (int i = 0; i < top->Count(); ++i) {
        names.push_back(top->Items(i)->Name());
        captions.push_back(top->Items(i)->Caption());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"NacOpen", "NacVerify", "Nac_Sep1", "NacAdd", "NacEdit",
                                               "NacDel", "NacUndo", "Nac_SepCheck", "NacUnVerify", "Nac_Sep2",
                                               "NacRefresh", "NacFind"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"查看", "复核", "-", "新建", "编辑", "删除", "撤回", "-",
                                                  "取消复核", "-", "刷新", "查找"}));
    EXPECT_TRUE(frame->NacOpen->Default());
    EXPECT_FALSE(frame->Nac_Sep1->Visible());
    EXPECT_EQ(frame->NacEdit->ShortCut(), VK_F2);
    // The items' own caption and shortcut survive their actions' updates.
    frame->acUndo->SetCaption("撤消");
    vcltest::RunIdle();
    EXPECT_EQ(frame->NacUndo->Caption(), "撤回");
    EXPECT_EQ(frame->NacEdit->ShortCut(), VK_F2);
    EXPECT_EQ(grid->PopupMenu(), frame->PopupMenu1);
    EXPECT_TRUE(frame->ShowHint());
}

TEST_F(ListFrameTest, NodeIDsArePlainForOneKeyAndArraysForSeveral) {
    SetUpPeriodColumns();
    EXPECT_TRUE(frame->GetCurrentNodeID().IsNull());
    frame->RefreshData();
    ado->SetRecNo(2);
    EXPECT_EQ(frame->GetCurrentNodeID(), Key(2, Day(2)));
    EXPECT_EQ(frame->GetCurrentNodeID().ArrayLowBound(), 0);
    frame->SetLookField("VC_NAME");
    const Variant single = frame->GetCurrentNodeID();
    EXPECT_FALSE(single.IsArray());
    EXPECT_EQ(single, Variant("期2"));
    // A key field the data set lacks: the data set's error.
    frame->SetLookField("NOPE");
    EXPECT_THROW(frame->GetCurrentNodeID(), EDatabaseError);
    // An empty data set has no current record.
    frame->SetLookField("L_ZTBH");
    rows.clear();
    frame->RefreshData();
    EXPECT_TRUE(frame->GetCurrentNodeID().IsNull());
}

TEST_F(ListFrameTest, KeysFromTheRecordsetForHiddenAndWideExactColumns) {
    // The key "K" is a hidden column (no field of the data set), "AMT" an exact numeric of scale 6.
    std::vector<RecordsetField> f(3);
    f[0].name = "K";
    f[0].type = adVarWChar;
    f[0].hidden = true;
    f[1].name = "AMT";
    f[1].type = adNumeric;
    f[1].precision = 18;
    f[1].numericScale = 6;
    f[2].name = "VC_NAME";
    RecordsetPtr rs = Recordset::Create(f);
    Decimal d1, d2;
    ASSERT_TRUE(Decimal::TryParse("1.123456", d1));
    ASSERT_TRUE(Decimal::TryParse("1.123457", d2));
    rs->AppendRow({Variant("b"), Variant(d1), Variant("x")});
    rs->AppendRow({Variant("a"), Variant(d2), Variant("y")});
    const std::string xml = WriteRowsetXml(*rs);
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        ado->SetRecordset(ReadRowsetXml(xml));
        ds = ado;
    }));
    frame->SetSortEnabled(true);
    frame->SetLookField("K");
    frame->RefreshData();
    EXPECT_TRUE(frame->KeyFromRecordset);
    EXPECT_EQ(ado->FindField("K"), nullptr);
    ado->SetSort("VC_NAME DESC");
    ado->First();
    EXPECT_EQ(frame->GetCurrentNodeID(), Variant("a"));
    frame->RefreshData();
    EXPECT_EQ(ado->FieldByName("VC_NAME")->AsString(), "y");

    // The data set rounds exact values to four places; the recordset keeps them apart.
    frame->SetLookField("AMT");
    frame->RefreshData();
    EXPECT_TRUE(frame->KeyFromRecordset);
    ado->Last();
    EXPECT_EQ(frame->GetCurrentNodeID(), Variant(d1));
    EXPECT_NE(frame->GetCurrentNodeID(), Variant(d2));

    frame->SetLookField("VC_NAME");
    frame->RefreshData();
    EXPECT_FALSE(frame->KeyFromRecordset);
}

TEST_F(ListFrameTest, WithoutKeyFieldsTheFirstFieldDecidesWhereKeysAreRead) {
    // Before any key field is named, a first field that is an exact numeric of more than four
    // decimals makes keys come from the recordset; one of two decimals does not.
    for (const auto& [scale, fromRecordset] : {std::pair{6, true}, std::pair{2, false}}) {
        SCOPED_TRACE(scale);
        auto* fresh = new TBaseListFrame(form);
        std::vector<RecordsetField> f(2);
        f[0].name = "AMT";
        f[0].type = adNumeric;
        f[0].precision = 18;
        f[0].numericScale = scale;
        f[1].name = "VC_NAME";
        RecordsetPtr rs = Recordset::Create(f);
        Decimal d;
        ASSERT_TRUE(Decimal::TryParse("1.5", d));
        rs->AppendRow({Variant(d), Variant("x")});
        auto* data = new TADODataSet(form);
        fresh->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
            data->SetRecordset(rs);
            ds = data;
        }));
        fresh->RefreshData();
        EXPECT_EQ(fresh->KeyFromRecordset, fromRecordset);
        EXPECT_EQ(fresh->LookField(), "AMT");
        EXPECT_EQ(fresh->GetCurrentNodeID(), Variant(d));
        delete fresh;
        delete data;
    }
}

TEST_F(ListFrameTest, KeysReachTheNodeEvents) {
    SetUpPeriodColumns();
    NodeLog log;
    frame->SetOnOpenNode(log.Handler("open", true));
    frame->SetOnEditNode(log.Handler("edit", false));
    frame->SetOnDelNode(log.Handler("del", false));
    frame->RefreshData();
    ado->SetRecNo(2);
    grid->SetFocus();
    const std::string second = "2/" + DateToStr(Day(2));
    vcltest::KeyDown(VK_RETURN);
    vcltest::KeyDown(VK_DELETE);
    vcltest::KeyDown(VK_F2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:" + second, "del:" + second, "edit:" + second}));
    // Viewing never refreshes, whatever the handler answers.
    EXPECT_EQ(refreshes, 1);
    // Ctrl+F runs the find action, which leaves the list alone.
    vcltest::KeyDown('F', ssCtrl);
    EXPECT_EQ(ado->RecordCount(), 5);
}

TEST_F(ListFrameTest, ANodeEventThatChangedDataRefreshesToItsRecord) {
    SetUpPeriodColumns();
    frame->RefreshData();
    // Adding: the handler names the new record, which becomes current.
    frame->SetOnAddNode(TAddNodeEvent::FromCallable([&](Variant& id) {
        EXPECT_TRUE(id.IsNull());
        rows.push_back({3, Day(50), Day(80), "新增期", 2});
        id = Key(3, Day(50));
        return true;
    }));
    grid->SetFocus();
    vcltest::KeyDown(VK_INSERT);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(CurrentName(), "新增期");

    // Without a node ID the current record stays.
    ado->SetRecNo(2);
    frame->SetOnAddNode(TAddNodeEvent::FromCallable([&](Variant&) { return true; }));
    frame->acAdd->Execute();
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(CurrentName(), "期2");

    // A false answer refreshes nothing.
    frame->SetOnAddNode(TAddNodeEvent::FromCallable([&](Variant&) { return false; }));
    frame->acAdd->Execute();
    EXPECT_EQ(refreshes, 3);

    // Deleting: the record's node ID is gone afterwards; the row position stays.
    frame->SetOnDelNode(TEditNodeEvent::FromCallable([&](const Variant& id) {
        EXPECT_EQ(id, Key(2, Day(2)));
        rows.erase(rows.begin() + 1);
        return true;
    }));
    frame->acDel->Execute();
    EXPECT_EQ(refreshes, 4);
    EXPECT_EQ(CurrentName(), "期3");

    // An error of the event passes on and nothing is refreshed.
    frame->SetOnEditNode(
        TEditNodeEvent::FromCallable([&](const Variant&) -> bool { throw std::runtime_error("no"); }));
    EXPECT_THROW(frame->acEdit->Execute(), std::runtime_error);
    EXPECT_EQ(refreshes, 4);
}

TEST_F(ListFrameTest, ReviewActionsPassTheRecordAndRefresh) {
    SetUpPeriodColumns();
    NodeLog log;
    frame->SetOnVerifyNode(log.Handler("verify", true));
    frame->SetOnUndoNode(log.Handler("undo", false));
    frame->SetOnUnVerifyNode(log.Handler("unverify", true));
    frame->RefreshData();
    ado->SetRecNo(3);
    // Enabling them is the owner's business.
    for (TAction* a : {frame->acVerify, frame->acUndo, frame->acUnVerify})
        a->SetEnabled(true);
    frame->acVerify->Execute();
    frame->acUndo->Execute();
    frame->acUnVerify->Execute();
    const std::string third = "3/" + DateToStr(Day(3));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"verify:" + third, "undo:" + third, "unverify:" + third}));
    EXPECT_EQ(refreshes, 3);
    EXPECT_EQ(CurrentName(), "期3");
}

TEST_F(ListFrameTest, TheRecordOfAnActionWithMultiSelection) {
    SetUpPeriodColumns();
    NodeLog log;
    frame->SetOnOpenNode(log.Handler("open", false));
    frame->SetOnEditNode(log.Handler("edit", false));
    frame->SetOnDelNode(log.Handler("del", false));
    frame->RefreshData();
    frame->SetMultiSelect(true);
    // An owner's update handler that never disables: the execute handlers decide alone.
    const TNotifyEvent always =
        TNotifyEvent::FromCallable([&](TObject* a) { static_cast<TAction*>(a)->SetEnabled(true); });
    for (TAction* a : {frame->acOpen, frame->acEdit, frame->acDel})
        a->OnUpdate = always;

    ado->SetRecNo(4);
    frame->Selections()->Clear();
    frame->acOpen->Execute();
    frame->acEdit->Execute();
    frame->acDel->Execute();
    const std::string fourth = "1/" + DateToStr(Day(4));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:" + fourth, "edit:" + fourth}));

    log.calls.clear();
    for (int i : {3, 1, 5})
        frame->Selections()->Add(KeyOf(rows[static_cast<size_t>(i - 1)]));
    frame->acOpen->Execute();
    frame->acDel->Execute();
    const std::string third = "3/" + DateToStr(Day(3));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:" + third, "del:" + third}));
}

TEST_F(ListFrameTest, SelectAndFindActionsAreEnabledByTheData) {
    SetUpPeriodColumns();
    frame->SetOnOpenNode(TEditNodeEvent::FromCallable([&](const Variant&) { return false; }));
    vcltest::RunIdle();
    for (TAction* a : {frame->acOpen, frame->acEdit, frame->acDel, frame->acFind})
        EXPECT_FALSE(a->Enabled()) << a->Name();
    frame->RefreshData();
    vcltest::RunIdle();
    for (TAction* a : {frame->acOpen, frame->acEdit, frame->acDel, frame->acFind})
        EXPECT_TRUE(a->Enabled()) << a->Name();
    // Multi-selection with nothing selected.
    frame->SetMultiSelect(true);
    frame->Selections()->Clear();
    vcltest::RunIdle();
    for (TAction* a : {frame->acOpen, frame->acEdit, frame->acDel})
        EXPECT_FALSE(a->Enabled()) << a->Name();
    EXPECT_TRUE(frame->acFind->Enabled());
    // Without its handler the find action stays off.
    frame->SetFindEnabled(false);
    EXPECT_FALSE(frame->FindEnabled());
    vcltest::RunIdle();
    EXPECT_FALSE(frame->acFind->Enabled());
    frame->SetFindEnabled(true);
    vcltest::RunIdle();
    EXPECT_TRUE(frame->acFind->Enabled());
    // An empty data set.
    rows.clear();
    frame->RefreshData();
    vcltest::RunIdle();
    EXPECT_FALSE(frame->acFind->Enabled());
    // An action without an execute handler is never enabled by the select rule.
    frame->acEdit->OnExecute.Clear();
    rows = Periods(2);
    frame->RefreshData();
    vcltest::RunIdle();
    EXPECT_FALSE(frame->acEdit->Enabled());
}

TEST_F(ListFrameTest, AssigningAnOpenHandlerShowsTheOpenAction) {
    frame->NacEdit->SetDefault(true);
    frame->SetOnOpenNode(TEditNodeEvent::FromCallable([&](const Variant&) { return false; }));
    EXPECT_TRUE(frame->acOpen->Visible());
    EXPECT_TRUE(frame->NacOpen->Visible());
    EXPECT_TRUE(frame->Nac_Sep1->Visible());
    EXPECT_TRUE(frame->NacOpen->Default());
    EXPECT_FALSE(frame->NacEdit->Default());
    // Clearing it hides nothing.
    frame->SetOnOpenNode(TEditNodeEvent());
    EXPECT_TRUE(frame->acOpen->Visible());
}

TEST_F(ListFrameTest, DoubleClickOnADataRowViewsIt) {
    SetUpPeriodColumns();
    NodeLog log;
    frame->SetOnOpenNode(log.Handler("open", false));
    frame->SetOnEditNode(log.Handler("edit", false));
    frame->RefreshData();
    TPoint p = Centre(Cell("VC_NAME", 3));
    vcltest::DblClick(grid, p.x, p.y);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:3/" + DateToStr(Day(3))}));

    // The title row and the space below the last row do nothing.
    log.calls.clear();
    p = Centre(Cell("VC_NAME", 0));
    vcltest::DblClick(grid, p.x, p.y);
    const TRect last = Cell("VC_NAME", 5);
    vcltest::DblClick(grid, (last.Left + last.Right) / 2, last.Bottom + 20);
    EXPECT_TRUE(log.calls.empty());

    // The indicator column counts as a cell.
    const TRect indicator = grid->CellRect(0, 2);
    vcltest::DblClick(grid, (indicator.Left + indicator.Right) / 2, (indicator.Top + indicator.Bottom) / 2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open:2/" + DateToStr(Day(2))}));

    // With the edit item as the default, a double click edits; a disabled action does nothing.
    log.calls.clear();
    frame->NacEdit->SetDefault(true);
    p = Centre(Cell("VC_NAME", 1));
    vcltest::DblClick(grid, p.x, p.y);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"edit:1/" + DateToStr(Day(1))}));
    log.calls.clear();
    frame->acEdit->OnUpdate =
        TNotifyEvent::FromCallable([&](TObject* a) { static_cast<TAction*>(a)->SetEnabled(false); });
    vcltest::DblClick(grid, p.x, p.y);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(ListFrameTest, CloseClosesTheFormItSitsOn) {
    frame->acClose->Execute();
    EXPECT_FALSE(form->Visible());
    // On no form, nothing happens.
    auto* loose = new TBaseListFrame(form);
    loose->acClose->Execute();
}

TEST_F(ListFrameTest, TheContextMenuShowsTheActionsState) {
    SetUpPeriodColumns();
    frame->RefreshData();
    const TPoint p = Centre(Cell("VC_NAME", 2));
    vcltest::RightClick(grid, p.x, p.y);
    ASSERT_EQ(vcltest::OpenPopupMenu(), frame->PopupMenu1);
    EXPECT_EQ(frame->PopupMenu1->PopupComponent(), grid);
    EXPECT_TRUE(frame->NacDel->Enabled());
    EXPECT_FALSE(frame->NacOpen->Visible());
    EXPECT_FALSE(frame->NacUndo->Visible());
    // The right click moved to the row it was made on.
    EXPECT_EQ(CurrentName(), "期2");
    int refreshed = refreshes;
    vcltest::ClickMenuItem(frame->NacRefresh);
    EXPECT_EQ(refreshes, refreshed + 1);
}

} // namespace
