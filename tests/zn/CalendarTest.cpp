// The host's date picker and month calendar: DateValue with and without a date, the check box, and
// which changes raise OnChange.
#include <gtest/gtest.h>

#include "rtl/DateTime.h"
#include "vcl/TestDriver.h"
#include "zn/Calendar.h"

using namespace vcltest;

namespace {
// Receiver for OnChange: the test binds the event to this object and reads how often it ran.
struct ChangeCounter {
    int count{0};
    void OnChange(TObject*) { ++count; }
};

// A form with a picker on it, not yet shown. Application owns the form and the form owns the
// picker, so nothing is freed here, and a TTestApplication has to exist first.
struct PickerForm {
    TForm* form;
    TznpDateTimePicker* picker;
    PickerForm() {
        form = NewForm<TForm>(Application);
        form->SetBounds(100, 100, 300, 200);
        picker = new TznpDateTimePicker(form);
        picker->SetParent(form);
        picker->SetBounds(10, 10, 94, 21);
    }
    // Simulated keys go to the focused control, so the picker is made active and the waiting
    // messages are run before a test presses a key.
    void Show() {
        form->Show();
        form->SetActiveControl(picker);
        ProcessMessages();
    }
};
} // namespace

TEST(ZnDateTimePicker, DateValueIsTheWholeDayOrNullWhileTheCheckBoxIsCleared) {
    TTestApplication app;
    PickerForm f;
    TznpDateTimePicker& p = *f.picker;
    const TDateTime d = EncodeDate(2011, 12, 10);
    // The time of day must not come through: 10:30 on 10 December goes in, and the bare day d
    // comes out.
    p.SetDateTime(d + EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(p.DateValue().VarType(), varDate);
    EXPECT_EQ(p.DateValue().ToDate(), d);
    EXPECT_EQ(p.GetDate(), d);
    p.SetShowCheckbox(true);
    p.SetChecked(false);
    EXPECT_TRUE(p.DateValue().IsNull());
    // Setting a date ticks the box again and setting Null clears it, so the box and DateValue keep
    // saying the same.
    p.SetDateValue(Variant::FromDate(d + 1));
    EXPECT_TRUE(p.Checked());
    EXPECT_EQ(p.DateValue().ToDate(), d + 1);
    p.SetDateValue(Variant::Null());
    EXPECT_FALSE(p.Checked());
    EXPECT_TRUE(p.DateValue().IsNull());
    EXPECT_EQ(GetPropValue(&p, "DateValue").VarType(), varNull);
    SetPropValue(&p, "DateValue", Variant::FromDate(d));
    EXPECT_EQ(p.DateValue().ToDate(), d);
}

TEST(ZnDateTimePicker, WithoutACheckBoxNullEmptiesTheTextUntilADateIsSet) {
    TTestApplication app;
    PickerForm f;
    TznpDateTimePicker& p = *f.picker;
    p.SetDateTime(EncodeDate(2011, 12, 1));
    // The text is remembered and later compared with itself, so the test does not depend on the
    // date format in force.
    const std::string shown = p.DisplayText();
    EXPECT_FALSE(shown.empty());
    p.SetDateValue(Variant::Null());
    EXPECT_TRUE(p.DateValue().IsNull());
    EXPECT_EQ(p.DisplayText(), "");
    p.SetDateValue(Variant::FromDate(EncodeDate(2011, 12, 1)));
    EXPECT_EQ(p.DisplayText(), shown);
    EXPECT_THROW(p.SetDateValue(Variant("not a date")), EVariantTypeCastError);
}

TEST(ZnDateTimePicker, TheUsersChangeRaisesOnChangeAndSettingByProgramDoesNot) {
    TTestApplication app;
    PickerForm f;
    TznpDateTimePicker& p = *f.picker;
    ChangeCounter changes;
    p.OnChange = TNotifyEvent(&changes, &ChangeCounter::OnChange);
    p.SetDateTime(EncodeDate(2011, 12, 10));
    p.SetDateValue(Variant::FromDate(EncodeDate(2011, 12, 11)));
    EXPECT_EQ(changes.count, 0);
    f.Show();
    PressKey(VK_UP); // steps the focused part
    EXPECT_EQ(changes.count, 1);
    // Which part of the date has the focus is left open, so the test asks just for a different
    // day.
    EXPECT_NE(p.GetDate(), EncodeDate(2011, 12, 11));
    EXPECT_FALSE(p.DateValue().IsNull());
}

TEST(ZnMonthCalendar, DateValueIsAlwaysADay) {
    TTestApplication app;
    TznpMonthCalendar cal(nullptr);
    cal.SetDateValue(Variant::FromDate(EncodeDate(2011, 12, 31)));
    EXPECT_EQ(cal.DateValue().ToDate(), EncodeDate(2011, 12, 31));
    // Null is ignored here, where the picker would go blank: the day set before stays.
    cal.SetDateValue(Variant::Null());
    EXPECT_EQ(cal.DateValue().ToDate(), EncodeDate(2011, 12, 31));
    SetPropValue(&cal, "DateValue", Variant::FromDate(EncodeDate(2012, 1, 2)));
    EXPECT_EQ(cal.Date(), EncodeDate(2012, 1, 2));
}
