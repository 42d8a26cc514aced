// The month calendar: a title with month buttons, a grid of six weeks of days, choice by mouse and
// keys within the allowed range.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "StdInternal.h"
#include "vcl/ComCtrls.h"

namespace {

constexpr int kTitleHeight = 24, kWeekdayHeight = 18;

// The same day in another month, cut to that month's length.
TDateTime AddMonths(TDateTime d, int months) {
    int y, m, day;
    DecodeDate(d, y, m, day);
    // Counts months from zero, so year ends need no special case. 31 January 2023 plus one gives
    // 24277, which is year 2023 and remainder 1, so February, and the day is cut to 28.
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    // Outside years 1 to 9999 the date comes back unchanged.
    if (y < 1) return d;
    if (y > 9999) return d;
    return EncodeDate(y, m, std::min(day, vclstd::DaysInMonth(y, m)));
}

} // namespace

void TMonthCalendar::Publish(TClassMeta& meta) {
    vclstd::PublishColor<TMonthCalendar>(meta);
    meta.AddDateProp("Date", &TMonthCalendar::Date, &TMonthCalendar::SetDate);
}

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TCustomControl(AOwner) {
    SetTabStop(true);
    m_controlStyle &= ~csClickEvents; // OnClick follows a chosen day
    m_color = clWindow;
    m_width = 185;
    m_height = 152;
    SetDate(::Date());
}

// Drops the time of day, so dates compare as whole days. A limit of 0 means there is none.
TDateTime TMonthCalendar::Clamp(TDateTime d) const {
    d = DateOf(d);
    if (m_minDate != 0 && d < m_minDate) d = m_minDate;
    if (m_maxDate != 0 && d > m_maxDate) d = m_maxDate;
    return d;
}

void TMonthCalendar::SetDate(TDateTime date) {
    m_date = Clamp(date);
    int y, m, d;
    DecodeDate(m_date, y, m, d);
    SetViewMonth(y, m);
    Invalidate();
}

// Changes the view but not the chosen date. Values out of range are ignored, so the back button
// does nothing in January of year 1.
void TMonthCalendar::SetViewMonth(int year, int month) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return;
    m_viewYear = year;
    m_viewMonth = month;
    Invalidate();
}

TRect TMonthCalendar::TitleRect() const {
    const TRect r = ClientRect().Inflated(-2, -2);
    return Rect(r.Left, r.Top, r.Right, r.Top + kTitleHeight);
}

TRect TMonthCalendar::PrevButtonRect() const {
    const TRect t = TitleRect();
    return Bounds(t.Left + 4, t.Top + 4, 16, 16);
}

TRect TMonthCalendar::NextButtonRect() const {
    const TRect t = TitleRect();
    return Bounds(t.Right - 20, t.Top + 4, 16, 16);
}

int TMonthCalendar::CellWidth() const {
    // Takes off 2 pixels of border and 3 of margin on each side: a client width of 185 gives (185
    // - 10) / 7 = 25. The minimum of 1 keeps cells from vanishing in a narrow control.
    return std::max(1, (ClientWidth() - 4 - 6) / 7);
}

int TMonthCalendar::CellHeight() const {
    const int top = TitleRect().Bottom + kWeekdayHeight;
    return std::max(1, (ClientHeight() - 2 - 2 - top) / 6);
}

TRect TMonthCalendar::CellRect(int row, int column) const {
    const int top = TitleRect().Bottom + kWeekdayHeight;
    return Bounds(2 + 3 + column * CellWidth(), top + row * CellHeight(), CellWidth(), CellHeight());
}

TDateTime TMonthCalendar::FirstCellDate() const {
    const TDateTime first = EncodeDate(m_viewYear, m_viewMonth, 1);
    // Steps back to the start of the week holding the 1st, so that the days line up with the
    // headings. If the 1st falls three columns in, the grid shows three days of the month before.
    return first - vclstd::WeekDay(first);
}

TDateTime TMonthCalendar::CellDate(int row, int column) const {
    return FirstCellDate() + row * 7 + column;
}

TDateTime TMonthCalendar::DateAtPos(TPoint p) const {
    // Six rows are needed: up to 6 leading days plus 31 make 37, more than five weeks hold.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 7; ++col)
            if (CellRect(row, col).Contains(p)) return CellDate(row, col);
    // Zero stands for a point outside the grid, which MouseDown takes as no choice.
    return 0;
}

// Compares after limiting, so a move past the last allowed day reports no change. SetDate is
// called even then, which brings the chosen month back into view.
bool TMonthCalendar::ChooseByUser(TDateTime date) {
    const TDateTime d = Clamp(date);
    const bool changed = d != m_date;
    SetDate(d);
    return changed;
}

void TMonthCalendar::DateChosen() {
    Click();
}
void TMonthCalendar::DateMoved() {
    Click();
}

void TMonthCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        TAliveToken alive = m_alive;
        if (PrevButtonRect().Contains({x, y})) {
            m_viewMonth == 1 ? SetViewMonth(m_viewYear - 1, 12) : SetViewMonth(m_viewYear, m_viewMonth - 1);
        } else if (NextButtonRect().Contains({x, y})) {
            m_viewMonth == 12 ? SetViewMonth(m_viewYear + 1, 1) : SetViewMonth(m_viewYear, m_viewMonth + 1);
        } else if (const TDateTime d = DateAtPos({x, y}); d != 0) {
            ChooseByUser(d);
            // Reported even when the day was already chosen, unlike a key move. The handler may
            // free the control, hence the token check before the base call.
            DateChosen();
            if (alive.expired()) return;
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

bool TMonthCalendar::MoveByKey(Word key) {
    int y, m, d;
    DecodeDate(m_date, y, m, d);
    TDateTime to = m_date;
    switch (key) {
    case VK_LEFT:
        to = m_date - 1;
        break;
    case VK_RIGHT:
        to = m_date + 1;
        break;
    case VK_UP:
        to = m_date - 7;
        break;
    case VK_DOWN:
        to = m_date + 7;
        break;
    case VK_PRIOR:
        to = AddMonths(m_date, -1);
        break;
    case VK_NEXT:
        to = AddMonths(m_date, 1);
        break;
    case VK_HOME:
        to = EncodeDate(y, m, 1);
        break;
    case VK_END:
        to = EncodeDate(y, m, vclstd::DaysInMonth(y, m));
        break;
    default:
        return false;
    }
    // A known key counts as handled even when the limits keep the date where it is.
    if (ChooseByUser(to)) DateMoved();
    return true;
}

void TMonthCalendar::KeyDown(Word& key, TShiftState shift) {
    // The base runs first, so a handler that sets the key to 0 stops the date from moving.
    // Combinations with Alt or Ctrl are left alone.
    TCustomControl::KeyDown(key, shift);
    if (key != 0 && !(shift & (ssAlt | ssCtrl))) MoveByKey(key);
}

void TMonthCalendar::Paint(TCanvas& canvas) {
    vclstd::SunkenField(canvas, ClientRect(), true, m_color);
    const TRect title = TitleRect();
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(title);
    canvas.Font = m_font;
    canvas.Font.Style = fsBold;
    vclstd::CentredText(canvas, title, IntToStr(m_viewYear) + "年" + IntToStr(m_viewMonth) + "月");
    vclstd::ArrowSide(canvas, PrevButtonRect(), true, clBtnText);
    vclstd::ArrowSide(canvas, NextButtonRect(), false, clBtnText);
    canvas.Font = m_font;
    static const char* const names[] = {"日", "一", "二", "三", "四", "五", "六"};
    for (int col = 0; col < 7; ++col) {
        const TRect c = CellRect(0, col);
        vclstd::CentredText(canvas, Rect(c.Left, title.Bottom, c.Right, title.Bottom + kWeekdayHeight),
                            names[col]);
    }
    canvas.Pen.Color = clBtnShadow;
    canvas.MoveTo(CellRect(0, 0).Left, title.Bottom + kWeekdayHeight - 1);
    canvas.LineTo(CellRect(0, 6).Right, title.Bottom + kWeekdayHeight - 1);
    const TDateTime today = ::Date();
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 7; ++col) {
            const TDateTime d = CellDate(row, col);
            int y, m, day;
            DecodeDate(d, y, m, day);
            const TRect c = CellRect(row, col);
            const bool chosen = d == m_date;
            // Set again for each cell; otherwise the highlight or grey text colour would carry
            // over to the next day.
            canvas.Font = m_font;
            if (chosen) {
                canvas.Brush.Style = TBrushStyle::bsSolid;
                canvas.Brush.Color = clHighlight;
                canvas.FillRect(c);
                canvas.Font.Color = clHighlightText;
            } else if (m != m_viewMonth || (m_minDate != 0 && d < m_minDate) ||
                       (m_maxDate != 0 && d > m_maxDate)) {
                canvas.Font.Color = clGrayText;
            }
            vclstd::CentredText(canvas, c, IntToStr(day));
            // Drawn last, so today's red frame stays visible over the highlight when today is also
            // the chosen day.
            if (d == today) {
                canvas.Brush.Color = clRed;
                canvas.FrameRect(c);
            }
        }
    }
}
