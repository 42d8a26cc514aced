// The record filter: one condition's table, the matching keys of a pick-list column, and the walk
// over the loaded records driven through the filter-condition dialog.
#include "FindFixture.h"

#include "data/DataErrors.h"
#include "zn/MsgBox.h"

using namespace lftest;

namespace {

const char* const kFiltering = "正在努力为您筛选数据，请稍候...";
const char* const kFiltered = "筛选数据成功";

// Operators by their position in a text row's operator chooser and in a number or date row's.
enum TTextOp { tBlank, tEqual, tDiffer, tBegins, tEnds, tContains, tLacks };
enum TOrderOp { oBlank, oEqual, oDiffer, oGreater, oLess };

TEST_F(FindTest, MatchConditionDecidesEachOperator) {
    struct Case {
        const char* value;
        const char* text;
        const char* code;
        bool isDate;
        bool expected;
    } cases[] = {
        {"abc", "abc", "0", false, true},
        {" abc ", "abc\t", "0", false, true}, // both trimmed
        {"abc", "ABC", "0", false, false},    // letter case counts
        {"", "", "0", false, true},
        {"", "x", "0", false, false},
        {"abc", "abd", "1", false, true},
        {"abc", "abc", "1", false, false},
        {"", "", "1", false, false},
        {"ab", "abc", "2", false, true},
        {"bc", "abc", "2", false, false},
        {"AB", "abc", "2", false, false},
        {"", "abc", "2", false, false}, // an empty value begins nothing
        {"", "", "2", false, false},
        {"bc", "abc", "3", false, true},
        {"名称", "期名称", "3", false, true},
        {"abcd", "bcd", "3", false, false}, // text shorter than the value
        {"", "abc", "3", false, true},      // ... but ends every text
        {"b", "abc", "4", false, true},
        {"B", "abc", "4", false, false},
        {"", "abc", "4", false, false},
        {"", "", "4", false, false},
        {"d", "abc", "5", false, true},
        {"b", "abc", "5", false, false},
        {"", "abc", "5", false, true},
        {"9.5", "10", "6", false, true},
        {"10", "9.5", "6", false, false},
        {"10", "10", "6", false, false},
        {"x", "10", "6", false, false}, // unreadable numbers: false
        {"1", "x", "6", false, false},
        {"", "10", "6", false, false},
        {"10", "9.5", "7", false, true},
        {"10", "abc", "7", false, false},
        {"1,000.00", "5", "7", false, false},
        {"2011-12-05", "20111205", "0", true, true}, // dates lose their "-"
        {"2011-12-05", "20111205", "0", false, false},
        {"2011-12-05", "2011-12-06", "1", true, true},
        {"2011-12-05", "2011-12-06", "6", true, true},
        {"2011-12-05", "2011-12-06", "7", true, false},
        {"2011-12-05", "2011-12-05 10:00:00", "6", true, false}, // a time makes it no number
        {"", "", "0", true, true}, // a cleared date box: only empty dates are equal
        {"", "2011-12-05", "0", true, false},
        {"x", "y", "99", false, true}, // blank operator
        {"x", "y", "", false, true},   // no operator chosen
        {"x", "y", "abc", false, true},
        {"x", "y", "8", false, true},
        {"x", "y", " 0", false, false}, // read as an integer, as the framework reads one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "' '" + c.text + "' op " + c.code +
                     (c.isDate ? " date" : ""));
        EXPECT_EQ(frame->MatchCondition(c.value, c.text, c.code, c.isDate), c.expected);
    }
}

TEST_F(FindTest, MatchingKeysOfThePickListCaptions) {
    frame->SetVerifyEnabled(true);
    TColumnEh* state = frame->FindColumn("state", false);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(frame->GetMatchingKeys(grid, state->Index(), "复核", "4"), "0;1;");
    EXPECT_EQ(frame->GetMatchingKeys(grid, state->Index(), "复核", "0"), "1;");
    EXPECT_EQ(frame->GetMatchingKeys(grid, state->Index(), "", "4"), "");
    EXPECT_EQ(frame->GetMatchingKeys(grid, state->Index(), "x", "99"), "0;1;2;3;4;5;");
    // A caption without a key gives nothing; a column out of range neither.
    state->KeyList().SetCommaText("0,1");
    EXPECT_EQ(frame->GetMatchingKeys(grid, state->Index(), "", "99"), "0;1;");
    EXPECT_EQ(frame->GetMatchingKeys(grid, 99, "", "99"), "");
}

TEST_F(FindTest, RowsJoinByAndKeepOrderAndARefreshBringsEveryRecordBack) {
    CreateIni();
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kName);
        Pick(dlg.OperatorChooser(1), tBegins);
        TypeInto(dlg.TextEditor(1), "Al");
        vcltest::Click(dlg.ToolButton1);
        // The new row offers the first field, a number: 账套 greater than 1.
        ASSERT_TRUE(dlg.NumberEditor(2)->Visible());
        Pick(dlg.OperatorChooser(2), oGreater);
        TypeInto(dlg.NumberEditor(2), "1");
        vcltest::Click(dlg.BBtnOK);
    }));
    // "ALPS" fails on letter case, "Alpha" (账套 1) on the second row.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpine", "Alps"}));
    EXPECT_EQ(ado->RecNo(), 1);
    EXPECT_EQ(CurrentName(), "Alpine");
    EXPECT_FALSE(ado->ControlsDisabled());
    ASSERT_EQ(host.WaitLog.size(), 3u);
    EXPECT_TRUE(host.WaitLog[0].Show);
    EXPECT_EQ(host.WaitLog[0].Text, kFiltering);
    EXPECT_TRUE(host.WaitLog[1].Show);
    EXPECT_EQ(host.WaitLog[1].Text, kFiltered);
    EXPECT_FALSE(host.WaitLog[2].Show);
    EXPECT_FALSE(host.WaitVisible);
    // The local copy only: nothing went to the server.
    EXPECT_TRUE(host.Calls.empty());
    EXPECT_EQ(grid->DataSource()->DataSet()->RecordCount(), 2);

    frame->RefreshData();
    EXPECT_EQ(Names().size(), 6u);
}

TEST_F(FindTest, EmptyValuesAndTheBlankOperator) {
    struct Case {
        int field;
        int op;
        const char* value;
        std::vector<std::string> kept;
    } cases[] = {
        {kName, tBlank, "zzz", {"Alpha", "beta", "Alpine", "ALPS", "Alps", "Gamma"}},
        {kName, tBegins, "", {}},
        {kName, tContains, "", {}},
        {kName, tEnds, "", {"Alpha", "beta", "Alpine", "ALPS", "Alps", "Gamma"}},
        {kName, tLacks, "", {"Alpha", "beta", "Alpine", "ALPS", "Alps", "Gamma"}},
        {kName, tEqual, "Alps", {"Alps"}},
        {kName, tDiffer, "Alps", {"Alpha", "beta", "Alpine", "ALPS", "Gamma"}},
        {kName, tEnds, "a", {"Alpha", "beta", "Gamma"}},
        {kName, tLacks, "l", {"beta", "ALPS", "Gamma"}},
        {kZtbh, oEqual, "2", {"beta", "Alps"}},
        {kZtbh, oLess, "2", {"Alpha", "ALPS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " op " + std::to_string(c.op) + " '" + c.value + "'");
        frame->RefreshData();
        host.WaitLog.clear();
        ASSERT_TRUE(Find([&](TSelectForm& dlg) {
            Pick(dlg.FieldChooser(1), c.field);
            Pick(dlg.OperatorChooser(1), c.op);
            if (*c.value)
                TypeInto(c.field == kName ? static_cast<TControl*>(dlg.TextEditor(1)) : dlg.NumberEditor(1),
                         c.value);
            vcltest::Click(dlg.BBtnOK);
        }));
        EXPECT_EQ(Names(), c.kept);
        // Also when no record passes, the closing text is shown.
        ASSERT_EQ(host.WaitLog.size(), 3u);
        EXPECT_EQ(host.WaitLog[1].Text, kFiltered);
        EXPECT_EQ(ado->IsEmpty(), c.kept.empty());
    }
}

TEST_F(FindTest, OkAtOnceKeepsRecordsWhoseFirstFieldEqualsTheEmptyText) {
    // A text field first: 名称 alone; an empty name is kept, the others go.
    frame->SetOnRefresh(TRefreshEvent::FromCallable([this](TDataSet*& ds) {
        RecordsetPtr rs = PeriodRecordset(rows);
        rs->SetAbsolutePosition(2);
        rs->SetValue(3, Variant("  "));
        ado->SetRecordset(rs);
        ds = ado;
    }));
    for (const char* field : {"L_ZTBH", "D_KSRQ", "D_JSRQ"})
        frame->FindColumn(field, false)->SetVisible(false);
    frame->RefreshData();
    ASSERT_TRUE(Find([](TSelectForm& dlg) { vcltest::Click(dlg.BBtnOK); }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"  "}));
}

TEST_F(FindTest, ReviewStatesMatchThroughTheirCaptions) {
    frame->SetVerifyEnabled(true);
    frame->RefreshData();
    // The review-state column comes first; its field is an integer with a pick list: a text row.
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.FieldChooser(1)->Items().Get(0), "状态");
        EXPECT_TRUE(dlg.TextEditor(1)->Visible());
        Pick(dlg.OperatorChooser(1), tContains);
        TypeInto(dlg.TextEditor(1), "复核");
        vcltest::Click(dlg.BBtnOK);
    }));
    // States 0 "未复核" and 1 "复核", though the field texts are the digits.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "beta"}));
}

TEST_F(FindTest, PickListKeysMatchOnlyWhole) {
    // 账套 shown through captions: keys 0 and 11 are "甲组"; 1 is "乙组".
    TColumnEh* ztbh = frame->FindColumn("L_ZTBH", false);
    ztbh->KeyList().SetCommaText("0,11,1,2,3");
    ztbh->PickList().SetCommaText("甲组,甲组,乙组,丙组,丁组");
    // Names as keys made of letters: "AB" is "选中", "B" is not.
    TColumnEh* name = frame->FindColumn("VC_NAME", false);
    name->KeyList().SetCommaText("AB,B,Gamma");
    name->PickList().SetCommaText("选中,未选,未选");
    rows[0].ztbh = 11;
    rows[1].name = "AB";
    rows[2].name = "B";
    frame->RefreshData();
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        TypeInto(dlg.TextEditor(1), "甲组"); // 账套 first, a text row through its pick list
        vcltest::Click(dlg.BBtnOK);
    }));
    // Of the keys 0;11; the record with 11 passes, those with 1 (a tail of 11) do not.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha"}));

    frame->RefreshData();
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kName);
        TypeInto(dlg.TextEditor(1), "选中");
        vcltest::Click(dlg.BBtnOK);
    }));
    // "B" is the tail of "AB" after a letter, yet not that key.
    EXPECT_EQ(Names(), (std::vector<std::string>{"AB"}));
}

TEST_F(FindTest, DatesCompareWithoutTheirDashesAndAClearedBoxKeepsEmptyDates) {
    frame->SetOnRefresh(TRefreshEvent::FromCallable([this](TDataSet*& ds) {
        RecordsetPtr rs = PeriodRecordset(rows);
        rs->SetAbsolutePosition(3);
        rs->SetValue(2, Variant::Null());
        ado->SetRecordset(rs);
        ds = ado;
    }));
    frame->RefreshData();
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kEnd);
        ASSERT_TRUE(dlg.DateEditor(1)->Checked());
        ClearDateBox(dlg.DateEditor(1));
        ASSERT_FALSE(dlg.DateEditor(1)->Checked());
        vcltest::Click(dlg.BBtnOK);
    }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpine"}));

    frame->RefreshData();
    ASSERT_TRUE(Find([this](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kStart);
        Pick(dlg.OperatorChooser(1), oGreater);
        dlg.DateEditor(1)->SetDateTime(rows[3].start); // as chosen from the calendar
        vcltest::Click(dlg.BBtnOK);
    }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alps", "Gamma"}));
}

TEST_F(FindTest, AListWithoutAnOfferedFieldSaysSoAndOpensNoDialog) {
    for (const char* field : {"L_ZTBH", "D_KSRQ", "D_JSRQ", "VC_NAME"})
        frame->FindColumn(field, false)->SetVisible(false);
    frame->FindColumn("NOT_IN_DATA", true); // visible, but the data set has no such field
    EXPECT_FALSE(Find([](TSelectForm&) {}));
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Caption, "提示");
    EXPECT_EQ(host.Boxes[0].Flags, 48);
    EXPECT_EQ(Names().size(), 6u);
}

TEST_F(FindTest, CancelChangesNothing) {
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.OperatorChooser(1), oLess);
        vcltest::Click(dlg.BBtnCancel);
    }));
    EXPECT_EQ(Names().size(), 6u);
    EXPECT_TRUE(host.WaitLog.empty());
}

TEST_F(FindTest, AnErrorDuringTheWalkReachesTheHandlerWithRepaintingOnAndTheWaitWindowClosed) {
    int deletions = 0;
    ado->SetBeforeDelete(TDataSetNotifyEvent::FromCallable([&](TDataSet*) {
        if (++deletions == 2) throw EDatabaseError("删除失败");
    }));
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kName);
        TypeInto(dlg.TextEditor(1), "Alps"); // 等于
        vcltest::Click(dlg.BBtnOK);
    }));
    ASSERT_FALSE(app.Messages().empty());
    EXPECT_NE(app.Messages().back().find("删除失败"), std::string::npos);
    EXPECT_FALSE(ado->ControlsDisabled());
    EXPECT_FALSE(host.WaitVisible);
    ASSERT_FALSE(host.WaitLog.empty());
    EXPECT_FALSE(host.WaitLog.back().Show);
    // "Gamma" went before the failing deletion of "Alps"'s neighbour.
    EXPECT_EQ(Names().size(), 5u);
}

} // namespace
