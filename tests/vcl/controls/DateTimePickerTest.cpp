// The date-time picker and month calendar: check box, the lone-apostrophe format, parts edited
// by keys, the drop-down calendar, kinds and formats, typed input.
#include <gtest/gtest.h>

#include "vcl/ComCtrls.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

struct PickerTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TDateTimePicker* dtp = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        form->SetBounds(0, 0, 400, 400);
        dtp = new TDateTimePicker(form);
        dtp->SetParent(form);
        dtp->SetBounds(10, 10, 186, 21);
        dtp->SetDateTime(EncodeDate(2024, 5, 6) + EncodeTime(13, 45, 30, 0));
        dtp->OnChange = TNotifyEvent::FromCallable(
            [this](TObject*) { log.push_back("change " + DateTimeToStr(dtp->DateTime())); });
        dtp->OnDropDown = TNotifyEvent::FromCallable([this](TObject*) { log.push_back("dropdown"); });
        dtp->OnCloseUp = TNotifyEvent::FromCallable([this](TObject*) { log.push_back("closeup"); });
        form->Show();
        dtp->SetFocus();
    }
    using Log = std::vector<std::string>;
};

TEST_F(PickerTest, TheCheckBoxTogglesByClickAndSpaceAndRaisesOnChange) {
    dtp->SetShowCheckbox(true);
    EXPECT_TRUE(dtp->Checked());
    Click(dtp, 10, 10); // the box
    EXPECT_FALSE(dtp->Checked());
    EXPECT_EQ(log, Log{"change 2024-05-06 13:45:30"});
    // While the box is clear the parts rest.
    PressKey(VK_UP);
    Type("7");
    EXPECT_EQ(dtp->Date(), EncodeDate(2024, 5, 6));
    PressKey(VK_SPACE);
    EXPECT_TRUE(dtp->Checked());
    EXPECT_EQ(log.size(), 2u);
    // By program nothing is raised.
    dtp->SetChecked(false);
    dtp->SetDate(EncodeDate(2020, 1, 1));
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(dtp->DateTime(), EncodeDate(2020, 1, 1) + EncodeTime(13, 45, 30, 0)); // the time stays
}

TEST_F(PickerTest, ALoneApostropheFormatShowsNoText) {
    dtp->SetShowCheckbox(true);
    EXPECT_EQ(dtp->DisplayText(), "2024-05-06");
    // The loader's pattern: an empty value clears the box and hides the text; ticking shows it.
    dtp->SetChecked(false);
    dtp->SetFormat("'");
    EXPECT_EQ(dtp->DisplayText(), "");
    TRecordingCanvas canvas;
    dtp->PaintTo(canvas);
    EXPECT_TRUE(canvas.Texts().empty());
    ASSERT_EQ(canvas.Of(TCanvasOp::CheckBox).size(), 1u);
    EXPECT_FALSE(canvas.Of(TCanvasOp::CheckBox)[0].checked);
    dtp->OnChange =
        TNotifyEvent::FromCallable([this](TObject*) { dtp->SetFormat(dtp->Checked() ? "" : "'"); });
    Click(dtp, 10, 10);
    EXPECT_EQ(dtp->DisplayText(), "2024-05-06");
    EXPECT_EQ(dtp->Date(), EncodeDate(2024, 5, 6));
    // Quoted literals and a doubled quote.
    dtp->SetFormat("'Day' d 'of' MMMM yyyy, 'it''s' dddd");
    EXPECT_EQ(dtp->DisplayText(), "Day 6 of 五月 2024, it's 星期一");
}

TEST_F(PickerTest, TheKeysStepAndTypeTheParts) {
    EXPECT_EQ(dtp->FocusedPart(), 0);
    PressKey(VK_UP); // the year
    EXPECT_EQ(dtp->DisplayText(), "2025-05-06");
    PressKey(VK_RIGHT);
    PressKey(VK_DOWN, 0); // the month, wrapping within the year
    for (int i = 0; i < 4; ++i)
        PressKey(VK_DOWN);
    EXPECT_EQ(dtp->DisplayText(), "2025-12-06");
    PressKey(VK_HOME);
    Type("2023");
    EXPECT_EQ(dtp->DisplayText(), "2023-12-06");
    EXPECT_EQ(dtp->FocusedPart(), 1); // on to the month
    Type("1");                        // could still become 10..12: waits
    EXPECT_EQ(dtp->DisplayText(), "2023-01-06");
    Type("1");
    EXPECT_EQ(dtp->DisplayText(), "2023-11-06");
    EXPECT_EQ(dtp->FocusedPart(), 2);
    Type("31"); // November has 30 days: "3" waits, "31" is too big and starts again with "1"
    EXPECT_EQ(dtp->DisplayText(), "2023-11-01");
    EXPECT_EQ(log.back(), "change 2023-11-01 13:45:30");
    dtp->SetDate(EncodeDate(2024, 1, 31));
    PressKey(VK_HOME);
    PressKey(VK_RIGHT);
    PressKey(VK_UP); // February: the day is cut to the month
    EXPECT_EQ(dtp->Date(), EncodeDate(2024, 2, 29));
}

TEST_F(PickerTest, TheDropDownCalendarTakesAClickedDay) {
    Click(dtp, 175, 10); // the button
    EXPECT_EQ(log, Log{"dropdown"});
    TMonthCalendar* cal = dtp->Calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->Visible());
    EXPECT_EQ(cal->Parent(), form);
    EXPECT_EQ(cal->Left(), 10);
    EXPECT_EQ(cal->Top(), 31);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 5, 6));
    // May 2024 starts on a Wednesday: the 15th is in the third row, fourth column.
    EXPECT_EQ(cal->CellDate(2, 3), EncodeDate(2024, 5, 15));
    const TRect cell = cal->CellRect(2, 3);
    Click(cal, cell.Left + cell.Width() / 2, cell.Top + cell.Height() / 2);
    EXPECT_EQ(log, (Log{"dropdown", "closeup", "change 2024-05-15 13:45:30"}));
    EXPECT_FALSE(dtp->DroppedDown());
    EXPECT_FALSE(cal->Visible());
    // Keys: F4 opens, the arrows move the calendar's day, Enter takes it; Escape takes nothing.
    log.clear();
    PressKey(VK_F4);
    PressKey(VK_RIGHT);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_EQ(dtp->Date(), EncodeDate(2024, 5, 23));
    PressKey(VK_DOWN, ssAlt);
    PressKey(VK_NEXT);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(dtp->Date(), EncodeDate(2024, 5, 23));
    EXPECT_EQ(log, (Log{"dropdown", "closeup", "change 2024-05-23 13:45:30", "dropdown", "closeup"}));
}

TEST_F(PickerTest, TheCalendarOpensWhereItFitsWholeInTheForm) {
    // The calendar is a child of the form: below the picker when it fits there, else above, else
    // flush with the form's foot; moved left when it would reach past the form's right edge; so
    // that its last row and column of days can still be clicked.
    PressKey(VK_F4);
    const int w = dtp->Calendar()->Width(), h = dtp->Calendar()->Height();
    PressKey(VK_ESCAPE);
    const struct {
        const char* what;
        int formHeight, pickerTop, pickerLeft, calendarTop, calendarLeft;
    } cases[] = {
        {"room below", 400, 10, 10, 31, 10},
        {"room above only", h + 60, h + 20, 10, 20, 10},
        {"room on neither side", h + 30, 50, 10, 30, 10},
        {"near the right edge", 400, 10, 300, 31, 400 - w},
    };
    form->SetClientWidth(400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->SetClientHeight(c.formHeight);
        dtp->SetBounds(c.pickerLeft, c.pickerTop, 90, 21);
        PressKey(VK_F4);
        TMonthCalendar* cal = dtp->Calendar();
        ASSERT_TRUE(cal && cal->Visible());
        EXPECT_EQ(cal->Top(), c.calendarTop);
        EXPECT_EQ(cal->Left(), c.calendarLeft);
        PressKey(VK_ESCAPE);
    }
}

TEST_F(PickerTest, ChoosingFromTheCalendarTicksTheBox) {
    dtp->SetShowCheckbox(true);
    dtp->SetChecked(false);
    PressKey(VK_F4);
    PressKey(VK_RETURN); // the same day: the box is ticked all the same
    EXPECT_TRUE(dtp->Checked());
    EXPECT_EQ(log, (Log{"dropdown", "closeup", "change 2024-05-06 13:45:30"}));
}

TEST_F(PickerTest, KindsAndFormats) {
    const struct {
        TDateTimeKind kind;
        TDTDateFormat format;
        const char* text;
    } cases[] = {
        {dtkDate, dfShort, "2024-05-06"},
        {dtkDate, dfLong, "2024年5月6日"},
        {dtkTime, dfShort, "13:45:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dtp->SetKind(c.kind);
        dtp->SetDateFormat(c.format);
        EXPECT_EQ(dtp->DisplayText(), c.text);
    }
    PressKey(VK_UP); // the hour of a time picker
    EXPECT_EQ(dtp->DisplayText(), "14:45:30");
    dtp->SetTime(EncodeTime(8, 5, 0, 0));
    EXPECT_EQ(dtp->Date(), EncodeDate(2024, 5, 6));
    dtp->SetFormat("h:mm tt");
    EXPECT_EQ(dtp->DisplayText(), "8:05 上午");
    dtp->SetDateMode(dmUpDown);
    Click(dtp, 175, 6); // the upper arrow steps the focused part
    EXPECT_EQ(dtp->DisplayText(), "9:05 上午");
    EXPECT_FALSE(dtp->DroppedDown());
}

TEST_F(PickerTest, TypedInputIsParsedOnlyWhenAllowed) {
    PressKey(VK_F2);
    EXPECT_FALSE(dtp->Parsing());
    dtp->SetParseInput(true);
    PressKey(VK_F2);
    ASSERT_TRUE(dtp->Parsing());
    for (int i = 0; i < 10; ++i)
        PressKey(VK_BACK);
    Type("2023-12-25");
    PressKey(VK_RETURN);
    EXPECT_FALSE(dtp->Parsing());
    EXPECT_EQ(dtp->DateTime(), EncodeDate(2023, 12, 25) + EncodeTime(13, 45, 30, 0));
    PressKey(VK_F2);
    Type("x");
    PressKey(VK_RETURN); // not a date: nothing changes
    EXPECT_EQ(dtp->Date(), EncodeDate(2023, 12, 25));
    dtp->OnUserInput = TDTParseInputEvent(+[](TObject*, const std::string& s, TDateTime& d, bool& allow) {
        allow = s.find("today") != std::string::npos;
        d = EncodeDate(2000, 1, 1);
    });
    PressKey(VK_F2);
    Type(" today");
    PressKey(VK_RETURN);
    EXPECT_EQ(dtp->Date(), EncodeDate(2000, 1, 1));
    EXPECT_EQ(log.size(), 2u);
}

TEST(MonthCalendarTest, ChoosesByClickAndKeys) {
    TTestApplication app;
    TForm* form = new TForm(Application);
    form->SetBounds(0, 0, 300, 300);
    auto* cal = new TMonthCalendar(form);
    cal->SetParent(form);
    cal->SetBounds(10, 10, 185, 152);
    cal->SetDate(EncodeDate(2024, 2, 10));
    int clicks = 0;
    cal->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    form->Show();
    const TRect next = cal->NextButtonRect();
    Click(cal, next.Left + 4, next.Top + 4);
    EXPECT_EQ(cal->ViewMonth(), 3);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 2, 10)); // looking is not choosing
    const TRect cell = cal->CellRect(0, 5);          // March 2024 begins on a Friday
    Click(cal, cell.Left + 3, cell.Top + 3);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 3, 1));
    PressKey(VK_LEFT);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(cal->ViewMonth(), 2);
    PressKey(VK_NEXT);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 3, 29));
    EXPECT_EQ(clicks, 3);
    TRecordingCanvas canvas;
    cal->PaintTo(canvas);
    ASSERT_NE(canvas.FindText("2024年3月"), nullptr);
    ASSERT_NE(canvas.FindText("29"), nullptr);
    EXPECT_EQ(canvas.FindText("29")->font.Color, clGrayText); // February's 29th leads the grid
}

} // namespace
