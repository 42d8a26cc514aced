// The painting pieces the input controls share (3-D edges, sunken fields, arrows, radio marks,
// drop-down buttons) and calendar helpers.
#include "StdInternal.h"

#include <cmath>

namespace vclstd {

void Line(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor color) {
    canvas.Pen.Color = color;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = TPenStyle::psSolid;
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

namespace {
// One ring of a 3-D edge: `tl` on the top and left, `br` on the bottom and right.
void Ring(TCanvas& canvas, TRect& r, TColor tl, TColor br) {
    // Under 2 pixels either way, the rectangle is neither drawn nor shrunk.
    if (r.Width() < 2 || r.Height() < 2) return;
    Line(canvas, r.Left, r.Bottom - 1, r.Left, r.Top, tl);
    Line(canvas, r.Left, r.Top, r.Right, r.Top, tl);
    Line(canvas, r.Right - 1, r.Top + 1, r.Right - 1, r.Bottom, br);
    Line(canvas, r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1, br);
    r = r.Inflated(-1, -1);
}
} // namespace

void SunkenEdge(TCanvas& canvas, TRect& r) {
    Ring(canvas, r, clBtnShadow, clBtnHighlight);
    Ring(canvas, r, cl3DDkShadow, cl3DLight);
}

TRect SunkenField(TCanvas& canvas, TRect r, bool edge, TColor fill) {
    if (edge) SunkenEdge(canvas, r);
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = fill;
    canvas.FillRect(r);
    return r;
}

void Arrow(TCanvas& canvas, const TRect& r, bool down, TColor color) {
    const int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    for (int i = 0; i < 4; ++i) {
        // With cy 10, the down arrow has rows 8, 9, 10 and 11, which are 7, 5, 3 and 1 pixels
        // wide; the up arrow starts with the widest at 11 and narrows to row 8.
        const int y = down ? cy - 2 + i : cy + 1 - i;
        Line(canvas, cx - 3 + i, y, cx + 4 - i, y, color);
    }
}

void ArrowSide(TCanvas& canvas, const TRect& r, bool left, TColor color) {
    const int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    for (int i = 0; i < 4; ++i) {
        const int x = left ? cx - 2 + i : cx + 1 - i;
        Line(canvas, x, cy - i, x, cy + i + 1, color);
    }
}

void RadioButtonMark(TCanvas& canvas, int x, int y, bool checked, bool enabled) {
    const TRect circle = Bounds(x, y, 12, 12);
    canvas.Brush.Color = enabled ? clWindow : clBtnFace;
    canvas.Pen.Color = clBtnShadow;
    canvas.Ellipse(circle);
    if (!checked) return;
    const TColor dot = enabled ? clWindowText : clGrayText;
    canvas.Brush.Color = dot;
    canvas.Pen.Color = dot;
    canvas.Ellipse(circle.Inflated(-3, -3));
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

int WeekDay(TDateTime d) {
    // Day 0 is a Saturday, so adding 6 gives 6. The second step lifts the negative remainder of
    // early days: day -8 gives -2, then 5, a Friday.
    return static_cast<int>(((static_cast<long long>(std::floor(d)) + 6) % 7 + 7) % 7);
}

void CentredText(TCanvas& canvas, const TRect& r, const std::string& text) {
    TRect box = r;
    const TBrushStyle old = canvas.Brush.Style;
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.DrawText(text, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas.Brush.Style = old;
}

void DropDownButton(TCanvas& canvas, const TRect& rect, bool pressed, bool enabled, bool down) {
    TRect r = rect;
    if (pressed) {
        canvas.Brush.Color = clBtnShadow;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        // FrameRect paints with the brush, so the shadow colour has to be set before it. One pixel
        // is taken off here, against two by the raised rings below.
        canvas.FrameRect(r);
        r = r.Inflated(-1, -1);
    } else {
        Ring(canvas, r, cl3DLight, cl3DDkShadow);
        Ring(canvas, r, clBtnHighlight, clBtnShadow);
    }
    canvas.Brush.Color = clBtnFace;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
    const TRect a = pressed ? r.Offset(1, 1) : r;
    Arrow(canvas, a, down, enabled ? clBtnText : clGrayText);
}

} // namespace vclstd
