#pragma once
// The host maker's date controls: a date picker whose value may be absent, and a month calendar,
// both read and set through a variant DateValue.
#include "rtl/Variant.h"
#include "vcl/ComCtrls.h"

// The calendar base: a date-time picker that can hold no date. It holds none while its check box
// (ShowCheckbox) is cleared, or after DateValue was set to Null without a check box (it then shows
// no text until a date is set or chosen).
class TznpCommonCalendar : public TDateTimePicker {
    ZN_CLASS(TznpCommonCalendar, TDateTimePicker)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TznpCommonCalendar(TComponent* AOwner);

    // Sets the date and time; the picker then holds a date (its check box ticked).
    void SetDateTime(TDateTime value);
    // The whole day held (the last one when the picker holds none).
    TDateTime GetDate() const { return Date(); }
    // True when the picker holds a date.
    bool HoldsDate() const { return !m_empty && (!ShowCheckbox() || Checked()); }

    // The date as a variant: a date (the whole day for a date picker, date and time for a time
    // picker), or Null when the picker holds none.
    Variant DateValue() const;
    // Null or Empty: holds none (a check box is cleared, else the text is emptied); anything else
    // is read as a date (EVariantTypeCastError when it is none) and held.
    void SetDateValue(const Variant& value);

    // The user cannot change the date or the check box (keys, wheel and clicks are dropped; a
    // click still focuses); the program still can. Published.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }

    void WndProc(TMessage& message) override;

protected:
    // A date chosen or typed by the user is held.
    void Change() override;

private:
    // Ends the emptied text that a Null DateValue without a check box shows.
    void ShowTextAgain();
    void HoldAgain();
    bool m_empty{false};
    bool m_readOnly{false};
    std::string m_savedFormat; // the picture while the text is emptied
};

class TznpDateTimePicker : public TznpCommonCalendar {
    ZN_CLASS(TznpDateTimePicker, TznpCommonCalendar)
public:
    explicit TznpDateTimePicker(TComponent* AOwner) : TznpCommonCalendar(AOwner) {}
};

// A month calendar; it always holds a day.
class TznpMonthCalendar : public TMonthCalendar {
    ZN_CLASS(TznpMonthCalendar, TMonthCalendar)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TznpMonthCalendar(TComponent* AOwner);
    Variant DateValue() const { return Variant::FromDate(Date()); }
    // A date shows that day; Null and Empty change nothing (the calendar is never empty).
    void SetDateValue(const Variant& value);
};
