#pragma once
// The painter of the small in-cell buttons of the grid: check boxes, drop-down and ellipsis
// buttons, up/down spinners and the plus/minus of tree nodes. Painted on a canvas (or its device
// handle), either directly or from a cache of ready-made bitmaps.
#include <cstddef>

#include "vcl/BasicCtrls.h"
#include "vcl/Graphics.h"

enum TDrawButtonControlStyleEh : uint8_t {
    bcsDropDownEh, // a button with a downward arrow
    bcsEllipsisEh, // a button with three dots
    bcsUpDownEh,   // two half-height buttons with arrows; DownButton 1 presses the upper, 2 the lower
    bcsCheckboxEh, // a check box in the given state
    bcsPlusEh,     // a boxed "+" (a collapsed node)
    bcsMinusEh,    // a boxed "-" (an expanded node)
};

// When on (the default), buttons are painted from bitmaps rendered once per look and size, drawn
// with TCanvas::Draw; when off, every button is painted with the canvas's own primitives (a check
// box with TCanvas::DrawCheckBox), which follows the canvas's rendering exactly.
// Process-wide: the switch holds for every grid and button painter of the process at once. A list
// frame turns it off as it paints its check-box column and never back on, so from then on every
// grid in the process, the host's too, paints its buttons with primitives. Only the list frame and
// tests (which restore it) write it.
extern bool UseButtonsBitmapCache;

// Paints one button into `rect` on the canvas whose device handle is `dc` (TCanvas::Handle()).
// The rectangle is first filled with `parentColor`. `downButton` is 0 when nothing is pressed,
// 1 (or 2 for the lower half of bcsUpDownEh) for a pressed button. `flat` draws flat edges; `active`
// matters only with `flat`: an inactive flat button has a lighter frame. `state` is used by
// bcsCheckboxEh only. A null handle or an empty rectangle paints nothing.
void PaintButtonControlEh(void* dc, const TRect& rect, TColor parentColor, TDrawButtonControlStyleEh style,
                          int downButton, bool flat, bool active, bool enabled, TCheckBoxState state);
void PaintButtonControlEh(TCanvas& canvas, const TRect& rect, TColor parentColor,
                          TDrawButtonControlStyleEh style, int downButton, bool flat, bool active,
                          bool enabled, TCheckBoxState state);

// Empties the bitmap cache (its size is bounded; tests use the count).
void ClearButtonsBitmapCache();
size_t ButtonsBitmapCacheCount();
