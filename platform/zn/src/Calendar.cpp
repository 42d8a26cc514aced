// The date controls' DateValue: no date shown as an empty picture and a cleared check box, a date
// held again on the user's next change; the picker drops input while read-only.
#include "zn/Calendar.h"

#include "ReadOnlyInput.h"

namespace {
// A picture of one empty literal: the picker shows no text.
const char* const kNoTextFormat = "'";

} // namespace

void TznpCommonCalendar::Publish(TClassMeta& meta) {
    meta.AddProp("DateValue", &TznpCommonCalendar::DateValue, &TznpCommonCalendar::SetDateValue);
    meta.AddProp("ReadOnly", &TznpCommonCalendar::ReadOnly, &TznpCommonCalendar::SetReadOnly);
}

void TznpMonthCalendar::Publish(TClassMeta& meta) {
    meta.AddProp("DateValue", &TznpMonthCalendar::DateValue, &TznpMonthCalendar::SetDateValue);
}

TznpCommonCalendar::TznpCommonCalendar(TComponent* AOwner) : TDateTimePicker(AOwner) {
    TDateTimePicker::SetDateTime(::Date());
}

void TznpCommonCalendar::WndProc(TMessage& message) {
    if (m_readOnly && znint::DropsReadOnlyInput(*this, message)) return;
    TDateTimePicker::WndProc(message);
}

void TznpCommonCalendar::ShowTextAgain() {
    if (!m_empty) return;
    m_empty = false;
    SetFormat(m_savedFormat);
}

void TznpCommonCalendar::HoldAgain() {
    ShowTextAgain();
    // A date set from code must also tick the box, or the picker would go on saying "no date".
    if (ShowCheckbox() && !Checked()) SetChecked(true);
}

void TznpCommonCalendar::SetDateTime(TDateTime value) {
    HoldAgain();
    TDateTimePicker::SetDateTime(value);
}

Variant TznpCommonCalendar::DateValue() const {
    if (!HoldsDate()) return Variant::Null();
    return Variant::FromDate(Kind() == dtkDate ? Date() : DateTime());
}

void TznpCommonCalendar::SetDateValue(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        if (ShowCheckbox()) {
            SetChecked(false);
        } else if (!m_empty) {
            // Saved only on the first clearing; a second one would overwrite the real format with
            // the blank one.
            m_savedFormat = Format();
            m_empty = true;
            SetFormat(kNoTextFormat);
        }
        return;
    }
    SetDateTime(value.ToDate());
}

void TznpCommonCalendar::Change() {
    // A cleared check box is the user's "no date"; any other change means a date is held again.
    ShowTextAgain();
    TDateTimePicker::Change();
}

TznpMonthCalendar::TznpMonthCalendar(TComponent* AOwner) : TMonthCalendar(AOwner) {
    SetDate(::Date());
}

void TznpMonthCalendar::SetDateValue(const Variant& value) {
    // Null is ignored here, so the month calendar keeps its previous date.
    if (value.IsNull() || value.IsEmpty()) return;
    SetDate(value.ToDate());
}
