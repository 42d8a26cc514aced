// The date-time picker: its format split into segments, typing and stepping each part, the check
// box, and the drop-down calendar placed where it fits.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/ComCtrls.h"
#include "vcl/DropDown.h"
#include "vcl/StdCtrls.h"

namespace {

constexpr int kButtonWidth = 17;

// Fills with zeros on the left and does not cut: 7 at width 2 gives "07", 2024 at width 2 stays
// "2024".
std::string Pad(int v, int width) {
    const std::string digits = IntToStr(v);
    const size_t n = static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size())));
    return std::string(n, '0') + digits;
}

// Brings v into lo..hi by going round. The remainder is taken twice because C++ gives a negative
// one for a negative number: Wrap(0, 1, 12) goes from -1 to 11 and ends at 12.
int Wrap(int v, int lo, int hi) {
    const int n = hi - lo + 1;
    return ((v - lo) % n + n) % n + lo;
}

// The parts of a date-time; the time of day to the second.
struct TParts {
    // The defaults are 30 December 1899 at midnight, the zero of TDateTime.
    int year{1899}, month{12}, day{30}, hour{0}, minute{0}, second{0};
    static TParts Of(TDateTime v) {
        TParts p;
        DecodeDate(v, p.year, p.month, p.day);
        int ms = 0;
        DecodeTime(v, p.hour, p.minute, p.second, ms);
        return p;
    }
    TDateTime Encode() const {
        // A changed month or year can leave a day that does not exist there. 31 January with the
        // month set to 2 becomes the last day of February and does not run on into March.
        const int d = std::min(day, vclstd::DaysInMonth(year, month));
        return EncodeDate(year, month, d) + EncodeTime(hour, minute, second, 0);
    }
};

const char* const kMonthNames[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};
// Indexed by vclstd::WeekDay, so the order, beginning with Sunday, has to match the numbers it
// returns.
const char* const kDayNames[] = {"日", "一", "二", "三", "四", "五", "六"};

} // namespace

void TDateTimePicker::Publish(TClassMeta& meta) {
    using C = TDateTimePicker;
    vclstd::PublishColor<C>(meta);
    meta.AddDateProp("Date", &C::Date, &C::SetDate);
    meta.AddDateProp("Time", &C::Time, &C::SetTime);
    meta.AddDateProp("DateTime", &C::DateTime, &C::SetDateTime);
    meta.AddProp("Checked", &C::Checked, &C::SetChecked);
    meta.AddProp("ShowCheckbox", &C::ShowCheckbox, &C::SetShowCheckbox);
    meta.AddProp("Format", &C::Format, &C::SetFormat);
    meta.AddEnumProp("Kind", &C::Kind, &C::SetKind, vclident::kDateTimeKind);
    meta.AddEnumProp("DateFormat", &C::DateFormat, &C::SetDateFormat, vclident::kDateFormat);
    meta.AddEnumProp("DateMode", &C::DateMode, &C::SetDateMode, vclident::kDateMode);
    meta.AddProp("ParseInput", &C::ParseInput, &C::SetParseInput);
    meta.AddEventProp("OnChange", &C::OnChange);
    meta.AddEventProp("OnDropDown", &C::OnDropDown);
    meta.AddEventProp("OnCloseUp", &C::OnCloseUp);
}

// ---- the drop-down calendar ----

TPickerCalendar::TPickerCalendar(TDateTimePicker* picker) : TMonthCalendar(picker), m_picker(picker) {
    // The focus stays on the picker while the calendar is open; the picker's KeyDown passes the
    // keys on through MoveByKey.
    SetTabStop(false);
    m_visible = false;
}

void TPickerCalendar::DateChosen() {
    m_picker->CalendarChosen(Date());
}

// ---- TDateTimePicker ----

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(true);
    m_controlStyle &= ~csClickEvents;
    m_color = clWindow;
    m_width = 186;
    m_height = 21;
    m_dateTime = Now();
}

TDateTimePicker::~TDateTimePicker() {
    // Each pointer is cleared right after its delete, so that nothing run later in the teardown
    // can reach a dead object through it.
    Destroying();
    delete m_dropDown; // lets the calendar go first
    m_dropDown = nullptr;
    delete m_calendar;
    m_calendar = nullptr;
}

// The calendar and its window may be freed from elsewhere. Forgetting the pointer here lets
// ShowCalendar create a new one the next time.
void TDateTimePicker::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == m_calendar) m_calendar = nullptr;
    if (component == m_dropDown) m_dropDown = nullptr;
}

// A limit of 0 means none. The day alone is compared and moved, and the time of day is kept: with
// a minimum of 10 May, 9 May 14:30 becomes 10 May 14:30.
TDateTime TDateTimePicker::ClampDate(TDateTime v) const {
    if (m_minDate != 0 && DateOf(v) < m_minDate) v = m_minDate + (v - DateOf(v));
    if (m_maxDate != 0 && DateOf(v) > m_maxDate) v = m_maxDate + (v - DateOf(v));
    return v;
}

// The path for values set by the program: it clamps and repaints but does not call OnChange. Input
// by the user goes through ChangeByUser.
void TDateTimePicker::SetDateTime(TDateTime value) {
    m_dateTime = ClampDate(value);
    Invalidate();
}

// Takes the day from the argument and keeps the current time; SetTime does the reverse.
void TDateTimePicker::SetDate(TDateTime value) {
    SetDateTime(DateOf(value) + Time());
}

TDateTime TDateTimePicker::Time() const {
    return m_dateTime - DateOf(m_dateTime);
}

void TDateTimePicker::SetTime(TDateTime value) {
    SetDateTime(Date() + (value - DateOf(value)));
}

// The kind can change the effective format and with it the list of parts, so an old m_part could
// point at a different one. The selection returns to the first.
void TDateTimePicker::SetKind(TDateTimeKind k) {
    m_kind = k;
    m_part = 0;
    Invalidate();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
    m_dateFormat = f;
    m_part = 0;
    Invalidate();
}

// The calendar is closed while the old mode is still set, since the new one may have no drop-down
// button to close it with.
void TDateTimePicker::SetDateMode(TDTDateMode m) {
    if (m_droppedDown) SetDroppedDown(false);
    m_dateMode = m;
    Invalidate();
}

void TDateTimePicker::SetFormat(const std::string& format) {
    m_format = format;
    m_typed.clear();
    const int parts = static_cast<int>(EditableSegments().size());
    // A format without editable parts is marked by -1, and the key handlers test for it. Otherwise
    // the selection stays as near as the new list allows, and a former -1 becomes 0.
    m_part = parts == 0 ? -1 : std::clamp(m_part, 0, parts - 1);
    Invalidate();
}

void TDateTimePicker::SetShowCheckbox(bool on) {
    m_showCheckbox = on;
    // Without a check box the picker counts as checked. A clear state left behind could not be
    // undone by the user.
    if (!on) m_checked = true;
    Invalidate();
}

void TDateTimePicker::SetChecked(bool on) {
    if (!m_showCheckbox) on = true;
    m_checked = on;
    Invalidate();
}

std::string TDateTimePicker::EffectiveFormat() const {
    if (!m_format.empty()) return m_format;
    if (m_kind == dtkTime) return "HH:mm:ss";
    return m_dateFormat == dfLong ? "yyyy'年'M'月'd'日'" : "yyyy-MM-dd";
}

// Cuts the format into runs: "yyyy-MM-dd" gives year 4, "-", month 2, "-", day 2. The list is
// built anew on each call, so an index into it holds only as long as the effective format is
// unchanged.
std::vector<TDateTimePicker::TSegment> TDateTimePicker::Segments() const {
    const std::string f = EffectiveFormat();
    std::vector<TSegment> out;
    // Neighbouring literal text is joined into one segment, whether it was quoted or not.
    auto literal = [&](const std::string& s) {
        if (!out.empty() && out.back().part == TPart::Literal)
            out.back().literal += s;
        else {
            TSegment seg;
            seg.literal = s;
            out.push_back(seg);
        }
    };
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        if (c == '\'') {
            // A quoted literal; a doubled quote inside stands for one; an unclosed one runs to the
            // end (a lone apostrophe holds nothing).
            std::string lit;
            size_t j = i + 1;
            for (; j < f.size(); ++j) {
                if (f[j] == '\'') {
                    if (j + 1 < f.size() && f[j + 1] == '\'') {
                        lit += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                lit += f[j];
            }
            if (!lit.empty()) literal(lit);
            // j stands on the closing quote, which is skipped, or at the end of the format if the
            // quote was not closed.
            i = j < f.size() ? j + 1 : f.size();
            continue;
        }
        if (std::string_view("dMyhHmst").find(c) != std::string_view::npos) {
            size_t j = i;
            while (j < f.size() && f[j] == c)
                ++j;
            TSegment seg;
            seg.width = static_cast<int>(j - i);
            switch (c) {
            case 'd':
                // One or two letters show the day of the month, three or more the name of the
                // weekday.
                seg.part = seg.width >= 3 ? TPart::WeekDay : TPart::Day;
                break;
            case 'M':
                seg.part = TPart::Month;
                break;
            case 'y':
                seg.part = TPart::Year;
                break;
            case 'h':
                seg.part = TPart::Hour;
                seg.hour12 = true;
                break;
            case 'H':
                seg.part = TPart::Hour;
                break;
            case 'm':
                seg.part = TPart::Minute;
                break;
            case 's':
                seg.part = TPart::Second;
                break;
            default:
                seg.part = TPart::AmPm;
                break;
            }
            out.push_back(seg);
            i = j;
            continue;
        }
        // Any other text is taken a whole UTF-8 character at a time.
        const size_t n = Utf8NextCharPos(f, i);
        literal(f.substr(i, n - i));
        i = n;
    }
    return out;
}

// Returns positions in Segments(), and m_part is a position in this list. For "yyyy-MM-dd" it is
// {0, 2, 4}, so m_part 1 means segment 2, the month. The weekday is left out because it follows
// from the date.
std::vector<int> TDateTimePicker::EditableSegments() const {
    std::vector<int> out;
    const auto segs = Segments();
    for (size_t i = 0; i < segs.size(); ++i)
        if (segs[i].part != TPart::Literal && segs[i].part != TPart::WeekDay)
            out.push_back(static_cast<int>(i));
    return out;
}

std::string TDateTimePicker::SegmentText(const TSegment& s) const {
    const TParts p = TParts::Of(m_dateTime);
    switch (s.part) {
    case TPart::Literal:
        return s.literal;
    case TPart::Year:
        // The year 2024 shows as "4", "24" or "2024" for a width of one, two, or three and more.
        if (s.width <= 1) return IntToStr(p.year % 10);
        if (s.width == 2) return Pad(p.year % 100, 2);
        return Pad(p.year, 4);
    case TPart::Month:
        if (s.width >= 4) return kMonthNames[p.month - 1];
        if (s.width == 3) return IntToStr(p.month) + "月";
        return Pad(p.month, s.width);
    case TPart::Day:
        return Pad(p.day, s.width);
    case TPart::WeekDay: {
        return std::string(s.width >= 4 ? "星期" : "周") + kDayNames[vclstd::WeekDay(m_dateTime)];
    }
    case TPart::Hour: {
        // On the 12-hour clock 0 and 12 both read 12, and 13 reads 1.
        const int h = s.hour12 ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
        return Pad(h, std::min(s.width, 2));
    }
    case TPart::Minute:
        return Pad(p.minute, std::min(s.width, 2));
    case TPart::Second:
        return Pad(p.second, std::min(s.width, 2));
    case TPart::AmPm:
        return p.hour < 12 ? (s.width >= 2 ? "上午" : "上") : (s.width >= 2 ? "下午" : "下");
    }
    return {};
}

// The text as the user sees it, including a half-typed year: with "yyyy" and "20" typed so far it
// reads "0020". F2 starts the free entry with this text.
std::string TDateTimePicker::DisplayText() const {
    std::string t;
    const auto segs = Segments();
    const auto editable = EditableSegments();
    for (size_t i = 0; i < segs.size(); ++i) {
        // The year being typed shows its digits so far.
        if (!m_typed.empty() && segs[i].part == TPart::Year && m_part >= 0 &&
            m_part < static_cast<int>(editable.size()) &&
            editable[static_cast<size_t>(m_part)] == static_cast<int>(i)) {
            t += Pad(StrToIntDef(m_typed, 0), std::max(1, std::min(segs[i].width, 4)));
            continue;
        }
        t += SegmentText(segs[i]);
    }
    return t;
}

void TDateTimePicker::Change() {
    if (CanFireEvents() && OnChange) OnChange(this);
}

// The comparison comes after clamping, so a step against a limit that leaves the value alone
// reports nothing. force is for callers that have just ticked the box, which is a change even if
// the date is the same. The event is last, when value and state are already complete for the
// handler.
void TDateTimePicker::ChangeByUser(TDateTime value, bool force) {
    value = ClampDate(value);
    const bool changed = value != m_dateTime;
    m_dateTime = value;
    Invalidate();
    if (changed || force) Change();
}

// Does not ask whether the box is shown; the key and mouse handlers check that before calling.
void TDateTimePicker::ToggleChecked() {
    m_checked = !m_checked;
    m_typed.clear();
    Invalidate();
    Change();
}

// Parts go round without carrying into their neighbours: a minute of 59 stepped up becomes 0 and
// the hour stays. The year stops at 1 and 9999 instead.
void TDateTimePicker::StepPart(int delta) {
    const auto segs = Segments();
    const auto editable = EditableSegments();
    if (m_part < 0 || m_part >= static_cast<int>(editable.size())) return;
    const TSegment& s = segs[static_cast<size_t>(editable[static_cast<size_t>(m_part)])];
    TParts p = TParts::Of(m_dateTime);
    switch (s.part) {
    case TPart::Year:
        p.year = std::clamp(p.year + delta, 1, 9999);
        break;
    case TPart::Month:
        p.month = Wrap(p.month + delta, 1, 12);
        break;
    case TPart::Day:
        p.day = Wrap(std::min(p.day, vclstd::DaysInMonth(p.year, p.month)) + delta, 1,
                     vclstd::DaysInMonth(p.year, p.month));
        break;
    case TPart::Hour:
        p.hour = Wrap(p.hour + delta, 0, 23);
        break;
    case TPart::Minute:
        p.minute = Wrap(p.minute + delta, 0, 59);
        break;
    case TPart::Second:
        p.second = Wrap(p.second + delta, 0, 59);
        break;
    case TPart::AmPm:
        // Either direction changes the half of the day, so delta is not used: 9 becomes 21, and 21
        // becomes 33, which wraps to 9.
        p.hour = Wrap(p.hour + 12, 0, 23);
        break;
    default:
        return;
    }
    m_typed.clear();
    ChangeByUser(p.Encode());
}

// Digits collect in m_typed until the part is complete. All parts but the year take effect with
// each digit: for a 24-hour field "2" sets hour 2 and a following "3" makes it 23.
void TDateTimePicker::TypeDigit(int digit) {
    const auto segs = Segments();
    const auto editable = EditableSegments();
    if (m_part < 0 || m_part >= static_cast<int>(editable.size())) return;
    const TSegment& s = segs[static_cast<size_t>(editable[static_cast<size_t>(m_part)])];
    TParts p = TParts::Of(m_dateTime);
    // Ends the entry and moves to the next part; on the last one the selection stays. It runs
    // before ChangeByUser, so an OnChange handler finds the typing state already settled.
    auto next = [&] {
        m_typed.clear();
        if (m_part + 1 < static_cast<int>(editable.size())) ++m_part;
    };
    m_typed += static_cast<char>('0' + digit);
    const int n = StrToIntDef(m_typed, 0);
    if (s.part == TPart::Year) {
        // The year takes effect once its four digits are in.
        if (m_typed.size() < 4) {
            Invalidate();
            return;
        }
        // "0000" is no year, so the four digits are dropped and the entry begins again.
        if (n >= 1) {
            p.year = n;
            next();
            ChangeByUser(p.Encode());
        } else {
            m_typed.clear();
            Invalidate();
        }
        return;
    }
    int lo = 0, hi = 59;
    switch (s.part) {
    case TPart::Month:
        lo = 1;
        hi = 12;
        break;
    case TPart::Day:
        lo = 1;
        // The upper limit follows the current month: in April a 3 and then a 1 would make 31,
        // which is over 30, so the 1 starts a new entry and the day becomes 1.
        hi = vclstd::DaysInMonth(p.year, p.month);
        break;
    case TPart::Hour:
        lo = s.hour12 ? 1 : 0;
        hi = s.hour12 ? 12 : 23;
        break;
    case TPart::Minute:
    case TPart::Second:
        break;
    // The half of the day takes no digits; it is changed by stepping.
    default:
        m_typed.clear();
        return;
    }
    if (n > hi) { // too big with the earlier digit: this digit starts again
        // For the month, a 1 followed by a 3 would be 13. The 3 is kept alone, sets March, and
        // completes the part because 30 is over 12.
        m_typed = std::string(1, static_cast<char>('0' + digit));
    }
    const int v = StrToIntDef(m_typed, 0);
    if (v < lo) { // "0" waits for its second digit
        Invalidate();
        return;
    }
    switch (s.part) {
    case TPart::Month:
        p.month = v;
        break;
    case TPart::Day:
        p.day = v;
        break;
    case TPart::Hour:
        // The half of the day is kept on the 12-hour clock: in the afternoon 3 becomes 15 and 12
        // stays 12, while in the morning 12 becomes 0.
        p.hour = s.hour12 ? (v % 12) + (p.hour >= 12 ? 12 : 0) : v;
        break;
    case TPart::Minute:
        p.minute = v;
        break;
    default:
        p.second = v;
        break;
    }
    // Complete when two digits are in or no further digit could follow.
    if (m_typed.size() >= 2 || v * 10 > hi) next();
    ChangeByUser(p.Encode());
}

void TDateTimePicker::FinishParsing(bool accept) {
    if (!m_parsing) return;
    // The mode ends before any handler runs, so a second call, for example from a loss of focus
    // inside the handler, returns at the first line. The text is copied for the same reason.
    m_parsing = false;
    const std::string text = m_parseText;
    m_parseText.clear();
    Invalidate();
    if (!accept) return;
    TDateTime value = m_dateTime;
    bool allow = true;
    if (OnUserInput) {
        // A handler replaces the built-in parsing altogether. The value starts as the current one
        // and allow as true.
        OnUserInput(this, text, value, allow);
    } else if (auto v = TryStrToDateTime(Trim(text))) {
        if (m_kind == dtkTime)
            value = Date() + (*v - DateOf(*v));
        else
            value = HasTimeOfDay(*v) ? *v : *v + Time();
    } else {
        allow = false; // no date: the value stays
    }
    if (!allow) return;
    const bool wasChecked = m_checked;
    // Accepted input ticks the box. If it was clear before, the change is reported even when the
    // date is the same.
    m_checked = true;
    ChangeByUser(value, !wasChecked);
}

// ---- the calendar ----

TRect TDateTimePicker::ButtonRect() const {
    return Rect(m_width - 2 - kButtonWidth, 2, m_width - 2, m_height - 2);
}

TRect TDateTimePicker::CheckBoxRect() const {
    if (!m_showCheckbox) return {};
    const int top = (m_height - 13) / 2;
    // The box ends at x = 17, and the text starts at 20 in Paint and MouseDown. Moving or widening
    // it means changing those too.
    return Bounds(4, top, 13, 13);
}

void TDateTimePicker::SetDroppedDown(bool on) {
    // Opening is for the combo box mode, while closing works in any mode. Asking for the present
    // state does nothing, so the events are not repeated.
    if (on == m_droppedDown || (on && m_dateMode != dmComboBox)) return;
    TAliveToken alive = m_alive;
    if (on) {
        if (CanFireEvents() && OnDropDown) OnDropDown(this);
        // The OnDropDown handler may have freed the picker or opened the calendar itself; in
        // either case there is nothing left to do here.
        if (alive.expired() || m_droppedDown) return;
        m_droppedDown = true;
        ShowCalendar();
    } else {
        // The flag falls before the calendar is hidden. Closing the drop-down window can call back
        // into this method, and that call then finds nothing to do.
        m_droppedDown = false;
        HideCalendar();
        if (CanFireEvents() && OnCloseUp) OnCloseUp(this);
    }
    if (!alive.expired()) Invalidate();
}

void TDateTimePicker::ShowCalendar() {
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    if (!m_calendar) m_calendar = new TPickerCalendar(this);
    // The calendar is kept between openings, so font, limits and date are handed over each time in
    // case the picker has changed since.
    m_calendar->SetFont(m_font);
    m_calendar->SetMinDate(m_minDate);
    m_calendar->SetMaxDate(m_maxDate);
    m_calendar->SetDate(Date());
    if (TDropDownForm::Available()) {
        // A window of its own, which may reach past the form and need not cover the field.
        if (!m_dropDown) m_dropDown = new TDropDownForm(this);
        m_dropDown->Open(m_calendar, {m_calendar->Width(), m_calendar->Height()}, false,
                         [this] { SetDroppedDown(false); });
        return;
    }
    m_calendar->SetParent(form);
    const TPoint below = ClientToParent({0, m_height}, form);
    // For example, a picker at 250 with height 21 puts y at 271. A calendar 160 high would end at
    // 431 in a form 300 high, so it goes above, at 271 - 21 - 160 = 90.
    int y = below.y;
    const int h = m_calendar->Height();
    // The calendar is a child of the form and cannot reach past it: below the picker when it fits
    // there, else above, else flush with the form's foot (over the picker) so that no row is cut;
    // from the picker's left edge, or moved left as far as its right edge needs.
    if (y + h > form->ClientHeight())
        y = below.y - m_height - h >= 0 ? below.y - m_height - h : std::max(0, form->ClientHeight() - h);
    const int w = m_calendar->Width();
    // A calendar 180 wide in a form 200 wide starts at 20 at the most, even if the picker begins
    // at 50. If the calendar is wider than the form, it starts at 0.
    const int x = std::max(0, std::min(below.x, form->ClientWidth() - w));
    m_calendar->SetBounds(x, y, w, h);
    m_calendar->Show();
    m_calendar->BringToFront();
}

void TDateTimePicker::HideCalendar() {
    if (!m_calendar) return;
    m_calendar->Hide();
    // The window is closed only if it really holds the calendar, which may be a child of the form
    // instead. This has to come before the parent is cleared, as the test relies on it.
    if (m_dropDown && m_calendar->Parent() == m_dropDown) m_dropDown->CloseUp();
    m_calendar->SetParent(nullptr);
}

void TDateTimePicker::CalendarChosen(TDateTime date) {
    TAliveToken alive = m_alive;
    // The calendar closes first, so OnCloseUp runs before OnChange. Its handler may free the
    // picker, hence the check that follows.
    SetDroppedDown(false);
    if (alive.expired()) return;
    const bool wasChecked = m_checked;
    m_checked = true;
    ChangeByUser(DateOf(date) + Time(), !wasChecked);
}

// ---- input ----

uint32_t TDateTimePicker::DlgCode() const {
    uint32_t code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    // While the calendar or the free entry is open, Enter and Esc belong to the picker; without
    // this flag a dialog would use them for its default and cancel buttons.
    if (m_droppedDown || m_parsing) code |= DLGC_WANTALLKEYS;
    return code;
}

void TDateTimePicker::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    // A key set to 0 has been used up by the base class or an event handler.
    if (key == 0) return;
    const bool alt = (shift & ssAlt) != 0;
    if (m_parsing) {
        if (key == VK_RETURN)
            FinishParsing(true);
        else if (key == VK_ESCAPE)
            FinishParsing(false);
        // The free entry keeps all other keys from the parts below; its characters arrive through
        // KeyPress.
        return;
    }
    // F4 counts without Alt only, because Alt+F4 closes the window.
    if (((key == VK_DOWN || key == VK_UP) && alt) || (key == VK_F4 && !alt)) {
        SetDroppedDown(!m_droppedDown);
        return;
    }
    if (alt) return;
    if (m_droppedDown) {
        if (key == VK_RETURN)
            CalendarChosen(m_calendar ? m_calendar->Date() : Date());
        else if (key == VK_ESCAPE)
            SetDroppedDown(false);
        else if (m_calendar)
            m_calendar->MoveByKey(key);
        return;
    }
    // Space and F2 are handled before the test for a clear box, so the box can be ticked again and
    // a date entered from the keyboard.
    if (key == VK_SPACE && m_showCheckbox) {
        ToggleChecked();
        return;
    }
    if (key == VK_F2 && m_parseInput) {
        m_parsing = true;
        m_parseText = DisplayText();
        Invalidate();
        return;
    }
    if (m_showCheckbox && !m_checked) return; // the parts rest while the box is clear
    const int parts = static_cast<int>(EditableSegments().size());
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        if (parts > 0) m_part = std::clamp(m_part + (key == VK_LEFT ? -1 : 1), 0, parts - 1);
        m_typed.clear();
        Invalidate();
        break;
    case VK_HOME:
        m_part = parts > 0 ? 0 : -1;
        m_typed.clear();
        Invalidate();
        break;
    case VK_END:
        // With no editable part this gives -1, the same mark that SetFormat uses.
        m_part = parts - 1;
        m_typed.clear();
        Invalidate();
        break;
    case VK_UP:
        StepPart(1);
        break;
    case VK_DOWN:
        StepPart(-1);
        break;
    default:
        break;
    }
}

void TDateTimePicker::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    // char may be signed, and bytes of UTF-8 characters would then compare as negative numbers.
    const auto b = static_cast<unsigned char>(key);
    if (key == 0) return;
    if (m_parsing) {
        if (b == 8) {
            // Removes the last whole character, not just its last byte.
            if (!m_parseText.empty()) m_parseText.erase(Utf8PrevCharPos(m_parseText, m_parseText.size()));
        } else if (b >= 32 && b != 127 && !vclstd::IsContinuationByte(b)) {
            m_parseText += CollectTypedCharacter(Handle(), key);
        }
        key = 0;
        Invalidate();
        return;
    }
    if (m_droppedDown || (m_showCheckbox && !m_checked)) return;
    if (b >= '0' && b <= '9') {
        TypeDigit(b - '0');
        key = 0;
    } else if (b == '-' || b == '/' || b == '.' || b == ':' || b == ' ') {
        // A separator moves on to the next part.
        if (b != ' ' || !m_showCheckbox) {
            const int parts = static_cast<int>(EditableSegments().size());
            // A space moves on only when digits have been typed, the other separators in any case.
            // After a 1 for the month, "-" keeps January and selects the next part. A year with
            // fewer than four digits is dropped.
            if (!m_typed.empty() || b != ' ') {
                m_typed.clear();
                if (m_part + 1 < parts) ++m_part;
                Invalidate();
            }
        }
        key = 0;
    }
}

void TDateTimePicker::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && m_enabled) {
        // The clicks below can run event handlers that free the picker; the token tells whether
        // the base class may still be called.
        TAliveToken alive = m_alive;
        const TPoint p{x, y};
        if (m_showCheckbox && CheckBoxRect().Inflated(2, 2).Contains(p)) {
            ToggleChecked();
        } else if (ButtonRect().Contains(p)) {
            if (m_dateMode == dmComboBox) {
                SetDroppedDown(!m_droppedDown);
            } else if (!m_showCheckbox || m_checked) {
                const TRect b = ButtonRect();
                // The upper half of the button steps up and the lower half down, divided at the
                // same height as Paint draws them.
                StepPart(y < b.Top + b.Height() / 2 ? 1 : -1);
            }
        } else if (!m_parsing) {
            // A click on a part makes it the one the keys work on.
            TCanvas& c = MeasuringCanvas();
            c.Font = m_font;
            const auto segs = Segments();
            const auto editable = EditableSegments();
            // The start must match the text rectangle in Paint, or clicks would select the wrong
            // part.
            int left = m_showCheckbox ? 20 : 3;
            for (size_t i = 0; i < segs.size(); ++i) {
                const int w = c.TextWidth(SegmentText(segs[i]));
                if (x >= left && x < left + w) {
                    auto it = std::find(editable.begin(), editable.end(), static_cast<int>(i));
                    // A click on literal text or the weekday keeps the selected part, but digits
                    // typed so far are still dropped.
                    if (it != editable.end()) m_part = static_cast<int>(it - editable.begin());
                    m_typed.clear();
                    Invalidate();
                    break;
                }
                left += w;
            }
        }
        if (alive.expired()) return;
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TDateTimePicker::WndProc(TMessage& message) {
    // Losing the focus closes the calendar and gives up whatever is unfinished: the free entry is
    // discarded, not accepted, and so are the digits of a half-typed year.
    if (message.Msg == WM_KILLFOCUS) {
        TAliveToken alive = m_alive;
        if (m_droppedDown) SetDroppedDown(false);
        if (alive.expired()) return;
        FinishParsing(false);
        m_typed.clear();
    }
    TWinControl::WndProc(message);
}

void TDateTimePicker::VisibleChanged() {
    // The calendar is a child of the form or of its own window, not of the picker, so it would
    // stay on screen when the picker is hidden.
    if (!m_visible && m_droppedDown) SetDroppedDown(false);
    TWinControl::VisibleChanged();
}

void TDateTimePicker::EnabledChanged() {
    if (!m_enabled && m_droppedDown) SetDroppedDown(false);
    TWinControl::EnabledChanged();
}

// ---- painting ----

void TDateTimePicker::Paint(TCanvas& canvas) {
    const TRect r = vclstd::SunkenField(canvas, ClientRect(), true, m_enabled ? m_color : clBtnFace);
    if (m_showCheckbox) canvas.DrawCheckBox(CheckBoxRect(), m_checked, m_enabled, false);
    const TRect button = ButtonRect();
    if (m_dateMode == dmComboBox) {
        vclstd::DropDownButton(canvas, button, m_droppedDown, m_enabled);
    } else {
        const int mid = button.Top + button.Height() / 2;
        vclstd::DropDownButton(canvas, Rect(button.Left, button.Top, button.Right, mid), false, m_enabled,
                               false);
        vclstd::DropDownButton(canvas, Rect(button.Left, mid, button.Right, button.Bottom), false, m_enabled,
                               true);
    }
    const TRect text = Rect(m_showCheckbox ? 20 : 3, r.Top, button.Left - 1, r.Bottom);
    canvas.PushState(text, {0, 0});
    canvas.Font = m_font;
    const bool active = m_enabled && (!m_showCheckbox || m_checked);
    if (!active) canvas.Font.Color = clGrayText;
    const int lineH = canvas.TextHeight("Wg");
    const int y = text.Top + std::max(0, (text.Height() - lineH) / 2);
    canvas.Brush.Style = TBrushStyle::bsClear;
    if (m_parsing) {
        canvas.TextOut(text.Left, y, m_parseText);
        // The free entry is edited at its end only, so the caret is drawn as a line behind the
        // last character.
        const int cx = text.Left + canvas.TextWidth(m_parseText);
        canvas.Pen.Color = clWindowText;
        canvas.MoveTo(cx, y);
        canvas.LineTo(cx, y + lineH);
    } else {
        const auto segs = Segments();
        const auto editable = EditableSegments();
        // The highlight needs the focus, an active field and a closed calendar; -1 matches no
        // segment, so nothing is marked.
        const int focusedSeg =
            Focused() && active && !m_droppedDown && m_part >= 0 && m_part < static_cast<int>(editable.size())
                ? editable[static_cast<size_t>(m_part)]
                : -1;
        int x = text.Left;
        for (size_t i = 0; i < segs.size(); ++i) {
            std::string piece = SegmentText(segs[i]);
            // The year being typed shows its digits so far, as DisplayText does.
            if (static_cast<int>(i) == focusedSeg && segs[i].part == TPart::Year && !m_typed.empty())
                piece = Pad(StrToIntDef(m_typed, 0), std::max(1, std::min(segs[i].width, 4)));
            const int w = canvas.TextWidth(piece);
            if (static_cast<int>(i) == focusedSeg) {
                // The solid brush fills the background behind the selected part, and the clear one
                // lets the field show through for the rest.
                canvas.Brush.Style = TBrushStyle::bsSolid;
                canvas.Brush.Color = clHighlight;
                canvas.Font.Color = clHighlightText;
                canvas.TextOut(x, y, piece);
                canvas.Brush.Style = TBrushStyle::bsClear;
                // The normal colour can be restored without thinking of grey, since a part is
                // highlighted only in an active field.
                canvas.Font.Color = m_font.Color;
            } else if (!piece.empty()) {
                canvas.TextOut(x, y, piece);
            }
            x += w;
        }
    }
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.PopState();
}
