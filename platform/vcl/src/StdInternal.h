#pragma once
// Shared internals of the input controls: publishing the common properties, the classic painting
// pieces (sunken edges, drop-down buttons) and small helpers several controls need.
#include "Internal.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "vcl/ActnList.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/PropIdents.h"

namespace vclstd {

inline bool IsContinuationByte(unsigned char b) {
    return Utf8IsContinuationByte(b);
}

// Publishes "ShortCut" of an action or menu item class: a number, or in form files the text form
// ("Ctrl+F", "Ins", "F5").
template <class C> void PublishShortCut(TClassMeta& meta) {
    TPropInfo p;
    p.name = "ShortCut";
    p.get = [](TObject* o) { return Variant(static_cast<int>(static_cast<C*>(o)->ShortCut())); };
    p.set = [](TObject* o, const Variant& v) {
        TShortCut sc = 0;
        if (v.IsStr()) {
            sc = TextToShortCut(v.ToString());
            if (sc == 0 && !v.ToString().empty()) throw EPropertyError("Unknown shortcut " + v.ToString());
        } else {
            sc = static_cast<TShortCut>(v.ToInt64());
        }
        static_cast<C*>(o)->SetShortCut(sc);
    };
    meta.AddProperty(std::move(p));
}

// Publishes "Color" of a control class, from its Publish step.
template <class C> void PublishColor(TClassMeta& meta) {
    meta.AddEnumProp("Color", &C::Color, &C::SetColor, vclident::kColors);
}

// Publishes "Color" and "Text" of a control class, from its Publish step.
template <class C> void PublishColorAndText(TClassMeta& meta) {
    PublishColor<C>(meta);
    meta.AddProp("Text", &C::Text, &C::SetText);
}

// A one-pixel solid line in `color`.
void Line(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor color);
// The two-pixel sunken edge of edit fields and lists; `r` shrinks to the inside.
void SunkenEdge(TCanvas& canvas, TRect& r);
// The ground of an edit field or list: the sunken edge when `edge`, then the inside filled solid
// with `fill`. Answers the inside.
TRect SunkenField(TCanvas& canvas, TRect r, bool edge, TColor fill);
// A raised (or, pressed, flat sunken) button face with a small arrow in its middle.
void DropDownButton(TCanvas& canvas, const TRect& r, bool pressed, bool enabled, bool down = true);
// A filled triangle pointing down (or up), centred in r.
void Arrow(TCanvas& canvas, const TRect& r, bool down, TColor color);
// A filled triangle pointing left (or right), centred in r.
void ArrowSide(TCanvas& canvas, const TRect& r, bool left, TColor color);
// The round 12 x 12 button of a radio button or radio group item at (x, y), with a dot when chosen.
void RadioButtonMark(TCanvas& canvas, int x, int y, bool checked, bool enabled);
// Days in a month (1 to 12) of the Gregorian calendar.
int DaysInMonth(int year, int month);
// The day of the week of a date, 0 for Sunday.
int WeekDay(TDateTime d);

// Text centred in r on one line, in the canvas's font, background left as it is.
void CentredText(TCanvas& canvas, const TRect& r, const std::string& text);

} // namespace vclstd
