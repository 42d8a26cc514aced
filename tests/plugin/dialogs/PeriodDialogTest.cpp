// The operating-period dialog driven through simulated input while it runs modally.
#include "PeriodDialogFixture.h"

using namespace pdtest;

namespace {

// WhenShown takes the checks before the dialog exists; they run once the NewPeriod call further
// down has opened it. The registration therefore has to come first, and a ModalResult set inside
// the checks decides what NewPeriod returns.
TEST_F(PeriodDialogTest, NewDialogOpensOnTheCodeAndTheWorkingDate) {
    WhenShown([&](TDialog& d) {
        EXPECT_EQ(d.Caption(), "短期理财运作期－新建");
        EXPECT_EQ(d.LabelDesc->Caption(), "维护短期理财运作期记录");
        EXPECT_EQ(d.ClientWidth(), 392);
        EXPECT_EQ(d.ClientHeight(), 237);
        EXPECT_EQ(d.cbbZtbh->SelectedCode(), "2");
        EXPECT_EQ(d.cbbZtbh->EntryID(), 1);
        EXPECT_EQ(DateToStr(d.dtpBegin->DateValue().ToDate()), "2011-12-09");
        EXPECT_EQ(DateToStr(d.dtpEnd->DateValue().ToDate()), "2011-12-09");
        EXPECT_EQ(d.cbPl->Text(), "1: 按月");
        EXPECT_EQ(d.cbJsrqms->Text(), "1: 遇节假日顺延至下一交易日");
        EXPECT_TRUE(d.BBtnOK->Visible());
        EXPECT_EQ(d.BBtnCancel->Caption(), "取消");
        EXPECT_TRUE(d.Bevel2->Visible());
        EXPECT_FALSE(d.VerifyPanel->Visible());
        EXPECT_EQ(d.Label3->Caption(), "＊账        套    ");
    });
    // The node starts with a recognisable value because a NewPeriod that ends without OK must
    // leave the caller's node as it was; an empty Variant could not show an overwrite.
    Variant node("untouched");
    EXPECT_FALSE(NewPeriod("2", node));
    EXPECT_EQ(node.ToString(), "untouched");
    EXPECT_TRUE(host.CallsOf(kView).empty());
    EXPECT_TRUE(host.CallsOf(kAdd).empty());
    EXPECT_TRUE(StoredStarts().empty());
}

// One OK stores a whole series of periods. Starts step from the begin date by month or by week,
// and a start that falls on the end date still counts: monthly from 2011-12-09 to 2012-02-09 gives
// three. Weekly gives nine, the last on 2012-02-03, because the next would be 2012-02-10, past the
// end.
TEST_F(PeriodDialogTest, NewPeriodsAreAddedAndTheNodeIdIsTheSetAndTheStartWhateverTheFrequency) {
    const struct {
        int frequencyRow; // rows below the first item
        const char* pl;
        std::vector<std::string> stored;
    } cases[] = {
        {0, "1", {"1:2011-12-09", "1:2012-01-09", "1:2012-02-09"}},
        {1,
         "2",
         {"1:2011-12-09", "1:2011-12-16", "1:2011-12-23", "1:2011-12-30", "1:2012-01-06", "1:2012-01-13",
          "1:2012-01-20", "1:2012-01-27", "1:2012-02-03"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pl);
        // The framework has already run SetUp once and runs TearDown once more after the body.
        // Tearing down first keeps the pairs balanced and gives each case a new fixture, so starts
        // stored for the monthly case cannot appear in the weekly one.
        TearDown();
        SetUp();
        WhenShown([&](TDialog& d) {
            // From account set 2 up to 1 with the arrow key, dates typed, the frequency chosen.
            ChooseDown(d.cbbZtbh, 0);
            vcltest::PressKey(VK_UP);
            TypeDate(d.dtpBegin, "20111209");
            TypeDate(d.dtpEnd, "20120209");
            ChooseDown(d.cbPl, c.frequencyRow);
            vcltest::Click(d.BBtnOK);
            EXPECT_EQ(d.ModalResult(), mrOk);
        });
        Variant node;
        ASSERT_TRUE(NewPeriod("2", node));
        ASSERT_EQ(host.CallsOf(kAdd).size(), 1u);
        // The request carries bare codes: the set chosen in the dialog, not the "2" passed to
        // NewPeriod, and the frequency's number without its text.
        EXPECT_EQ(host.CallsOf(kAdd)[0].ParamXml,
                  std::string(R"(<param ztbh="1" BeginDate="2011-12-09" EndDate="2012-02-09" pl=")") + c.pl +
                      R"("/>)");
        ASSERT_TRUE(node.IsArray());
        EXPECT_EQ(node.ArrayLowBound(), 0);
        EXPECT_EQ(node.ArrayHighBound(), 1);
        // The types matter as well as the values: the set is a string and the start a date, the
        // same two-part key that ViewPeriod takes. The start is that of the first period in the
        // series, not of a later one.
        EXPECT_TRUE(node[0].IsStr());
        EXPECT_EQ(node[0].ToString(), "1");
        EXPECT_EQ(node[1].VarType(), varDate);
        EXPECT_EQ(DateToStr(node[1].ToDate()), "2011-12-09");
        EXPECT_EQ(StoredStarts(), c.stored);
        EXPECT_TRUE(host.Boxes.empty());
    }
}

// A TDateTime counts days, with the time of day as its fraction, so 0.75 is 18:00 and 0.25 is
// 06:00. Compared raw, the second case would have its start after its end; cut to whole days, both
// are 2011-12-09 and the input is accepted.
TEST_F(PeriodDialogTest, StartAndEndAreComparedByWholeDays) {
    const struct {
        const char* what;
        double beginTime, endTime; // times of day on 2011-12-09
    } cases[] = {
        {"equal dates", 0, 0},
        {"the same day, the start later in it", 0.75, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        WhenShown([&](TDialog& d) {
            const TDateTime day = EncodeDate(2011, 12, 9);
            d.dtpBegin->SetDateTime(day + c.beginTime);
            d.dtpEnd->SetDateTime(day + c.endTime);
            // Enter on the focused button takes the keyboard's way to OK, where other tests click
            // it.
            d.BBtnOK->SetFocus();
            vcltest::PressKey(VK_RETURN);
            EXPECT_EQ(d.ModalResult(), mrOk);
        });
        Variant node;
        EXPECT_TRUE(NewPeriod("1", node));
        EXPECT_TRUE(host.Boxes.empty());
        // One start is stored, since the next step of any frequency lies beyond an end on the same
        // day.
        EXPECT_EQ(StoredStarts(), std::vector<std::string>{"1:2011-12-09"});
    }
}

TEST_F(PeriodDialogTest, AStartAfterTheEndIsRefusedWithTheFocusOnTheStart) {
    WhenShown([&](TDialog& d) {
        // Only the start is typed. The end keeps the working date 2011-12-09 it opened with, so a
        // start of 2011-12-10 is one day too late.
        TypeDate(d.dtpBegin, "20111210");
        vcltest::Click(d.BBtnOK);
        // mrNone keeps the modal dialog running, so the user can correct the date in place.
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_EQ(Screen->ActiveControl(), d.dtpBegin);
    });
    Variant node;
    EXPECT_FALSE(NewPeriod("1", node));
    // The count is asserted, not just expected, because the lines after it index the first box.
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "开始日期不能大于结束日期");
    EXPECT_EQ(host.Boxes[0].Caption, "提示");
    EXPECT_EQ(host.Boxes[0].Flags, 48);
    EXPECT_TRUE(host.CallsOf(kAdd).empty());
}

TEST_F(PeriodDialogTest, AMissingAccountSetIsAskedForByItsLabel) {
    WhenShown([&](TDialog& d) {
        EXPECT_EQ(d.cbbZtbh->SelectedCode(), "");
        vcltest::Click(d.BBtnOK);
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_EQ(Screen->ActiveControl(), d.cbbZtbh);
    });
    Variant node;
    // Account set 3 is not one the user may edit: nothing is chosen.
    EXPECT_FALSE(NewPeriod("3", node));
    ASSERT_EQ(host.Boxes.size(), 1u);
    // The message takes its field name from the label's caption "＊账        套    ": the leading
    // mark and the trailing blanks are dropped, the blanks inside stay.
    EXPECT_EQ(host.Boxes[0].Text, "请输入『账        套』");
    EXPECT_TRUE(host.CallsOf(kAdd).empty());
}

// An add is all or nothing. The weekly starts are 11-11, 11-18, 11-25, 12-02 and 12-09, and the
// last equals a stored start, so the four before it must not be stored either.
TEST_F(PeriodDialogTest, ARefusedAddKeepsTheDialogOpenWithTheInputAndStoresNothing) {
    server->StorePeriod(1, D(2011, 12, 9), D(2012, 1, 8), 1, 1, "系统管理员", "系统管理员");
    WhenShown([&](TDialog& d) {
        // Weekly from 2011-11-11: the fifth start meets the stored period.
        TypeDate(d.dtpBegin, "20111111");
        // One row below the first item is the weekly frequency, code "2". It is not chosen again
        // for the second try, which relies on the refused dialog having kept it.
        ChooseDown(d.cbPl, 1);
        vcltest::Click(d.BBtnOK);
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_TRUE(d.Visible());
        EXPECT_EQ(d.cbbZtbh->SelectedCode(), "1");
        EXPECT_EQ(DateToStr(d.dtpBegin->DateValue().ToDate()), "2011-11-11");
        EXPECT_EQ(DateToStr(d.dtpEnd->DateValue().ToDate()), "2011-12-09");
        EXPECT_EQ(d.cbPl->Value(), "2");
        // The user moves the start on past the clash and tries again.
        TypeDate(d.dtpBegin, "20111210");
        TypeDate(d.dtpEnd, "20111217");
        vcltest::Click(d.BBtnOK);
        // The second try gives 2011-12-10 and 2011-12-17. Both lie inside the stored period, which
        // runs to 2012-01-08, yet they are accepted: equal starts clash, overlapping periods do
        // not.
        EXPECT_EQ(d.ModalResult(), mrOk);
    });
    Variant node;
    EXPECT_TRUE(NewPeriod("1", node));
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "账套1已有开始日期为2011-12-09的运作期");
    EXPECT_EQ(host.Boxes[0].Caption, "新增数据");
    EXPECT_EQ(host.Boxes[0].Flags, 48);
    // The node names the start of the successful try, not the refused 2011-11-11.
    EXPECT_EQ(DateToStr(node[1].ToDate()), "2011-12-10");
    EXPECT_EQ(StoredStarts(), (std::vector<std::string>{"1:2011-12-09", "1:2011-12-10", "1:2011-12-17"}));
}

TEST_F(PeriodDialogTest, ARefusalWithoutTextShowsNoBox) {
    // The business handler is taken away so that the scripted failure with an empty text is the
    // answer to the add.
    host.OnBusiness = nullptr;
    host.ScriptFailure(kAdd, "");
    WhenShown([&](TDialog& d) {
        vcltest::Click(d.BBtnOK);
        EXPECT_EQ(d.ModalResult(), mrNone);
    });
    Variant node;
    EXPECT_FALSE(NewPeriod("1", node));
    // One recorded call proves that the add was sent and refused; without it, the missing box
    // could also mean that OK had done nothing.
    EXPECT_EQ(host.CallsOf(kAdd).size(), 1u);
    EXPECT_TRUE(host.Boxes.empty());
}

TEST_F(PeriodDialogTest, TabWalksTheFieldsInScreenOrderAndEscapeCancels) {
    WhenShown([&](TDialog& d) {
        const std::vector<TWinControl*> expected = {d.cbbZtbh,  d.dtpBegin, d.dtpEnd,    d.cbPl,
                                                    d.cbJsrqms, d.BBtnOK,   d.BBtnCancel};
        d.cbbZtbh->SetFocus();
        // The walk begins with the control that really has the focus, not with the expected one,
        // so a failed SetFocus shows up in the comparison too.
        std::vector<TWinControl*> walked{Screen->ActiveControl()};
        for (size_t i = 1; i < expected.size(); ++i) {
            vcltest::PressKey(VK_TAB);
            walked.push_back(Screen->ActiveControl());
        }
        EXPECT_EQ(walked, expected);
        // Escape is pressed while the last control, Cancel, has the focus.
        vcltest::PressKey(VK_ESCAPE);
        EXPECT_EQ(d.ModalResult(), mrCancel);
    });
    Variant node;
    EXPECT_FALSE(NewPeriod("1", node));
    EXPECT_TRUE(host.CallsOf(kAdd).empty());
}

TEST_F(PeriodDialogTest, AStoredPeriodIsShownReadOnlyWithOnlyClose) {
    server->StorePeriod(2, D(2011, 12, 1), D(2011, 12, 30), 2, 1, "系统管理员", "系统管理员");
    WhenShown([&](TDialog& d) {
        EXPECT_EQ(d.Caption(), "短期理财运作期－查看");
        EXPECT_EQ(d.LabelDesc->Caption(), "查看短期理财运作期");
        EXPECT_EQ(d.cbbZtbh->EntryID(), 0);
        EXPECT_EQ(d.cbbZtbh->SelectedCode(), "2");
        EXPECT_EQ(DateToStr(d.dtpBegin->DateValue().ToDate()), "2011-12-01");
        EXPECT_EQ(DateToStr(d.dtpEnd->DateValue().ToDate()), "2011-12-30");
        // Frequency and end-date mode are not shown for a stored period.
        for (TznComboBoxValue* combo : {d.cbPl, d.cbJsrqms}) {
            // In the view the list has a blank row in front, with value "-1", and it is the one
            // selected. That makes three items: the blank one and the two frequencies.
            EXPECT_EQ(combo->ItemIndex(), 0);
            EXPECT_EQ(combo->Text(), "");
            EXPECT_EQ(combo->Value(), "-1");
        }
        EXPECT_EQ(d.cbPl->Items().Count(), 3);
        EXPECT_EQ(d.Label3->Caption(), "＊账        套    ");
        EXPECT_EQ(d.Label6->Caption(), "频        率");
        EXPECT_EQ(d.Label7->Caption(), "结束日期模式");
        EXPECT_FALSE(d.BBtnOK->Visible());
        EXPECT_EQ(d.BBtnCancel->Caption(), "关闭");
        EXPECT_TRUE(d.BBtnCancel->Enabled());
        // The five fields are of different classes, so they are held as TWinControl and ReadOnly
        // is read by its property name.
        for (TWinControl* c :
             std::vector<TWinControl*>{d.cbbZtbh, d.dtpBegin, d.dtpEnd, d.cbPl, d.cbJsrqms}) {
            EXPECT_FALSE(c->TabStop()) << c->Name();
            EXPECT_TRUE(GetPropValue(c, "ReadOnly").ToBool()) << c->Name();
            EXPECT_EQ(c->Color(), 0xF0F0F0u) << c->Name();
        }
        // Clicked and pressed, the account set and the dates stay as stored.
        vcltest::Click(d.cbbZtbh);
        vcltest::PressKey(VK_DOWN);
        vcltest::Click(d.dtpBegin);
        vcltest::PressKey(VK_UP);
        EXPECT_EQ(d.cbbZtbh->SelectedCode(), "2");
        EXPECT_EQ(DateToStr(d.dtpBegin->DateValue().ToDate()), "2011-12-01");
        // Tab has nowhere to go but the close button.
        d.BBtnCancel->SetFocus();
        // The fields are no tab stops and OK is hidden, so Tab comes round to the button it
        // started from.
        vcltest::PressKey(VK_TAB);
        EXPECT_EQ(Screen->ActiveControl(), d.BBtnCancel);
        vcltest::PressKey(VK_RETURN);
        // Closing counts as cancelling, which is why ViewPeriod returns false even after a
        // successful view.
        EXPECT_EQ(d.ModalResult(), mrCancel);
    });
    EXPECT_FALSE(ViewPeriod(Variant::ArrayOf({Variant("2"), Variant::FromDate(EncodeDate(2011, 12, 1))})));
    ASSERT_EQ(host.CallsOf(kView).size(), 1u);
    EXPECT_EQ(host.CallsOf(kView)[0].ParamXml, R"(<Params FundID="2" BeginDate="2011-12-01"/>)");
    EXPECT_TRUE(host.Boxes.empty());
}

// Whether the record is absent or the request refused, the dialog still opens in its view form
// with no account set chosen. A message box appears only when the refusal brings a text.
TEST_F(PeriodDialogTest, AViewThatFindsNothingOpensTheDialogUnloaded) {
    server->StorePeriod(1, D(2011, 12, 1), D(2011, 12, 30), 2, 1, "系统管理员", "系统管理员");
    const struct {
        const char* what;
        std::function<void()> arrange;
        Variant node;
        std::vector<std::string> boxes;
    } cases[] = {
        {"no such period",
         [] {},
         Variant::ArrayOf({Variant("1"), Variant::FromDate(EncodeDate(2011, 12, 2))}),
         {}},
        {"an account set the user may not see",
         [] {},
         Variant::ArrayOf({Variant("3"), Variant::FromDate(EncodeDate(2011, 12, 1))}),
         {"获取记录"}},
        {"a refusal without text",
         [this] {
             host.OnBusiness = nullptr;
             host.ScriptFailure(kView, "");
         },
         Variant::ArrayOf({Variant("1"), Variant::FromDate(EncodeDate(2011, 12, 1))}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The arrangement is a function run at this point because it changes the host, and has to
        // do so after SetUp has prepared the fixture for this case.
        c.arrange();
        WhenShown([&](TDialog& d) {
            EXPECT_EQ(d.cbbZtbh->SelectedCode(), "");
            EXPECT_EQ(d.BBtnCancel->Caption(), "关闭");
        });
        EXPECT_FALSE(ViewPeriod(c.node));
        EXPECT_EQ(host.CallsOf(kView).size(), 1u);
        // This must stop the test on a mismatch, as the loop below uses the expected count to
        // index the boxes actually shown.
        ASSERT_EQ(host.Boxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(host.Boxes[i].Caption, c.boxes[i]);
            EXPECT_EQ(host.Boxes[i].Flags, 48);
            // The wording is left open here; it just must not be empty.
            EXPECT_FALSE(host.Boxes[i].Text.empty());
        }
    }
}

} // namespace
