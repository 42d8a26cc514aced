// The panel with its bevels, the image fitted or stretched into its bounds, the bevel, and the
// radio group laid out in columns.
#include "vcl/ExtCtrls.h"
#include "vcl/PropIdents.h"

#include <algorithm>

#include "Internal.h"
#include "StdInternal.h"
#include "vcl/Backend.h"

namespace {

// A copy of the bitmap with its transparent colour left out (alpha 0).
TBitmap WithTransparency(const TBitmap& src) {
    // Works on a copy so that the picture keeps its own pixels; the caller draws the copy and
    // drops it.
    TBitmap out = src;
    const uint32_t key = src.TransparentRGB();
    // The mask leaves the alpha byte out of the comparison, so a pixel matches whatever its alpha
    // is. With a key of 0x00FF00FF the pixel 0xFFFF00FF matches and becomes 0.
    for (uint32_t& p : out.Pixels())
        if ((p & 0x00FFFFFF) == key) p = 0;
    out.Transparent = false;
    return out;
}
} // namespace

// The form reader finds a property by the name given here and calls its setter, so these strings
// are part of the form-file format: renaming one breaks the forms that use it. For an enum
// property the identifier table also fixes which words a file may write.
void TCustomPanel::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TCustomPanel::Caption, &TCustomPanel::SetCaption);
    vclstd::PublishColor<TCustomPanel>(meta);
    meta.AddEnumProp("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter,
                     vclident::kPanelBevel);
    meta.AddEnumProp("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner,
                     vclident::kPanelBevel);
    meta.AddProp("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
}

void TImage::Publish(TClassMeta& meta) {
    meta.AddProp("Stretch", &TImage::Stretch, &TImage::SetStretch);
    meta.AddProp("Transparent", &TImage::Transparent, &TImage::SetTransparent);
    meta.AddProp("Center", &TImage::Center, &TImage::SetCenter);
}

void TBevel::Publish(TClassMeta& meta) {
    meta.AddEnumProp("Shape", &TBevel::Shape, &TBevel::SetShape, vclident::kBevelShape);
    meta.AddEnumProp("Style", &TBevel::Style, &TBevel::SetStyle, vclident::kBevelStyle);
}

void TCustomRadioGroup::Publish(TClassMeta& meta) {
    meta.AddProp("ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex);
    meta.AddProp("Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns);
}

// ---- TCustomPanel ----

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    m_width = 185;
    m_height = 41;
    m_color = clBtnFace;
    m_controlStyle |= csAcceptsControls | csOpaque;
}

// Every setter that changes the inset computed in AdjustClientRect must call Realign as well as
// Invalidate, or the child controls keep their old places under the new bevel.
void TCustomPanel::SetBevelOuter(TPanelBevel v) {
    m_bevelOuter = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel v) {
    m_bevelInner = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
    // A width of at least 1 keeps the bevel visible; a panel without a bevel is made with bvNone,
    // not with a width of 0.
    m_bevelWidth = std::max(1, v);
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
    m_borderWidth = std::max(0, v);
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
    m_borderStyle = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment a) {
    m_alignment = a;
    // The alignment moves only the caption, not the children, so a repaint is enough.
    Invalidate();
}

// Takes the same inset from each side as Paint uses up with its frame, bevels and border, so that
// children never cover them. A bvSpace bevel counts too. With bsSingle, a border width of 2 and
// two bevels of width 1, each side loses 1 + 2 + 2 = 5 pixels.
void TCustomPanel::AdjustClientRect(TRect& rect) const {
    if (m_borderStyle == bsSingle) rect = rect.Inflated(-1, -1);
    rect = rect.Inflated(-m_borderWidth, -m_borderWidth);
    int bevel = 0;
    if (m_bevelOuter != bvNone) bevel += m_bevelWidth;
    if (m_bevelInner != bvNone) bevel += m_bevelWidth;
    rect = rect.Inflated(-bevel, -bevel);
}

// Works from the outside in, with r as the area still free: single frame, outer bevel, border
// width, inner bevel, then the caption in what is left. A change to these steps needs the same
// change in AdjustClientRect.
void TCustomPanel::Paint(TCanvas& canvas) {
    TRect r = ClientRect();
    canvas.Brush.Color = m_color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
    if (m_borderStyle == bsSingle) {
        canvas.Brush.Color = clWindowFrame;
        canvas.FrameRect(r);
        r = r.Inflated(-1, -1);
    }
    auto bevel = [&](TPanelBevel b) {
        if (b == bvLowered)
            Frame3D(canvas, r, clBtnShadow, clBtnHighlight, m_bevelWidth);
        else if (b == bvRaised)
            Frame3D(canvas, r, clBtnHighlight, clBtnShadow, m_bevelWidth);
        else if (b == bvSpace)
            r = r.Inflated(-m_bevelWidth, -m_bevelWidth);
    };
    bevel(m_bevelOuter);
    r = r.Inflated(-m_borderWidth, -m_borderWidth);
    bevel(m_bevelInner);
    const std::string text = GetText();
    if (text.empty()) return;
    const uint32_t flags = DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | AlignmentDrawFlag(m_alignment);
    canvas.Font = m_font;
    if (!m_enabled) canvas.Font.Color = clGrayText;
    // The clear brush lets the caption stand on the panel's own fill; the solid style is put back
    // for whatever is drawn next.
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.DrawText(text, r, flags);
    canvas.Brush.Style = TBrushStyle::bsSolid;
}

// ---- TImage ----

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    m_width = 105;
    m_height = 105;
}

void TImage::SetStretch(bool v) {
    m_stretch = v;
    Invalidate();
}

void TImage::SetTransparent(bool v) {
    m_transparent = v;
    Invalidate();
}

void TImage::SetCenter(bool v) {
    m_center = v;
    Invalidate();
}

void TImage::SetProportional(bool v) {
    m_proportional = v;
    Invalidate();
}

void TImage::SetAutoSize(bool v) {
    m_autoSize = v;
    // Switching it on takes the picture's size at once, through the same path as a new picture.
    // Switching it off leaves the control at the size it has.
    PictureChanged();
}

void TImage::PictureChanged() {
    if (m_autoSize && m_picture.Graphic()) SetBounds(m_left, m_top, m_picture.Width(), m_picture.Height());
    Invalidate();
}

// Stretch fits the picture to the control whether it is larger or smaller, while Proportional
// alone only shrinks one that is too large. In every other case the picture keeps its own size.
TRect TImage::DestRect() const {
    const int pw = m_picture.Width(), ph = m_picture.Height();
    const int cw = m_width, ch = m_height;
    int w = pw, h = ph;
    if (m_stretch || (m_proportional && (pw > cw || ph > ch))) {
        // The test for a positive size guards the divisions below; an empty picture under Stretch
        // simply gets the whole control.
        if (m_proportional && pw > 0 && ph > 0) {
            // Fit inside, keeping the aspect ratio.
            if (static_cast<long long>(cw) * ph > static_cast<long long>(ch) * pw) {
                // Comparing cross products avoids fractions, and long long keeps them from
                // overflowing. For a 200 by 100 picture in a 105 by 105 control, 105 * 100 is less
                // than 105 * 200, so the width is the limit: w = 105 and h = 100 * 105 / 200 = 52.
                h = ch;
                w = static_cast<int>(static_cast<long long>(pw) * ch / ph);
            } else {
                w = cw;
                h = static_cast<int>(static_cast<long long>(ph) * cw / pw);
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    // A picture larger than the control gives a negative offset, so its middle is what shows.
    if (m_center) return Bounds((cw - w) / 2, (ch - h) / 2, w, h);
    return Bounds(0, 0, w, h);
}

void TImage::Paint(TCanvas& canvas) {
    const TBitmap* graphic = m_picture.Graphic();
    if (!graphic) return;
    const TRect dest = DestRect();
    if (m_transparent) {
        // The transparent copy is made anew at each paint, so a changed picture needs no cache to
        // be cleared.
        const TBitmap t = WithTransparency(*graphic);
        canvas.StretchDraw(dest, t);
    } else if (dest.Width() == graphic->Width() && dest.Height() == graphic->Height()) {
        canvas.Draw(dest.Left, dest.Top, *graphic);
    } else {
        canvas.StretchDraw(dest, *graphic);
    }
}

// ---- TBevel ----

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    m_width = 50;
    m_height = 50;
}

void TBevel::SetShape(TBevelShape s) {
    m_shape = s;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle s) {
    m_style = s;
    Invalidate();
}

// Both colours swap with the style: c1 is the upper or left line and c2 the one beside it, so dark
// before light looks sunken and light before dark looks raised.
void TBevel::Paint(TCanvas& canvas) {
    const TColor c1 = m_style == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor c2 = m_style == bsLowered ? clBtnHighlight : clBtnShadow;
    const int w = m_width, h = m_height;
    auto line = [&](TColor c, int x1, int y1, int x2, int y2) {
        canvas.Pen.Color = c;
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    switch (m_shape) {
    case bsBox: {
        TRect r = ClientRect();
        Frame3D(canvas, r, c1, c2, 1);
        break;
    }
    case bsFrame: {
        // Two one-colour frames, shifted by one pixel, form a groove or a ridge. In a 50 by 50
        // bevel the first spans 0 to 49 and the second 1 to 50, and the second is drawn over the
        // first where they cross.
        TRect r = Rect(0, 0, w - 1, h - 1);
        Frame3D(canvas, r, c1, c1, 1);
        r = Rect(1, 1, w, h);
        Frame3D(canvas, r, c2, c2, 1);
        break;
    }
    case bsTopLine:
        line(c1, 0, 0, w, 0);
        line(c2, 0, 1, w, 1);
        break;
    case bsBottomLine:
        line(c1, 0, h - 2, w, h - 2);
        line(c2, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(c1, 0, 0, 0, h);
        line(c2, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(c1, w - 2, 0, w - 2, h);
        line(c2, w - 1, 0, w - 1, h);
        break;
    case bsSpacer:
        break;
    }
}

// ---- TCustomRadioGroup ----

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner) {
    m_tabStop = true;
    // Choosing an item is the click; a press on the frame is none.
    m_controlStyle &= ~static_cast<TControlStyle>(csClickEvents);
}

void TCustomRadioGroup::ItemsChanged() {
    // An index past the end of the shortened list becomes "none chosen". This path does not call
    // Click, unlike a change through SetItemIndex.
    if (m_itemIndex >= static_cast<int>(m_items.size())) m_itemIndex = -1;
    Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int index) {
    // An index out of range means "none chosen" rather than an error, so the items must be in
    // place before an index is set.
    if (index < -1 || index >= static_cast<int>(m_items.size())) index = -1;
    if (index == m_itemIndex) return;
    m_itemIndex = index;
    Invalidate();
    // Comes after the new index is stored, so a handler reads the new choice. It also runs when
    // code sets the index, but not when the index stays the same.
    TCustomGroupBox::Click();
}

void TCustomRadioGroup::SetColumns(int c) {
    m_columns = std::clamp(c, 1, 16);
    Invalidate();
}

TRect TCustomRadioGroup::ItemRect(int index) const {
    const int n = static_cast<int>(m_items.size());
    if (index < 0 || index >= n) return {};
    TRect area = ClientRect();
    AdjustClientRect(area);
    // Rounds up so that the last column may be short. Five items in two columns give (5 + 1) / 2 =
    // 3 rows, and item 3 lands in column 1, row 0.
    const int rows = (n + m_columns - 1) / m_columns;
    const int colWidth = area.Width() / m_columns;
    const int rowHeight = rows > 0 ? area.Height() / rows : 0;
    // Items run down the first column, then the next.
    const int col = index / rows, row = index % rows;
    // The 6 pixels of indent are taken off the width again, so an item ends where the next column
    // begins. Paint and MouseUp both use this rectangle, which keeps the hit area equal to what is
    // drawn.
    return Bounds(area.Left + 6 + col * colWidth, area.Top + row * rowHeight, colWidth - 6, rowHeight);
}

void TCustomRadioGroup::Paint(TCanvas& canvas) {
    TCustomGroupBox::Paint(canvas);
    canvas.Font = m_font;
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const TRect r = ItemRect(i);
        // Centres a mark 12 pixels high in the row: a row of 20 puts it 4 pixels down. The text
        // starts 17 pixels in, to clear the mark.
        vclstd::RadioButtonMark(canvas, r.Left, r.Top + (r.Height() - 12) / 2, i == m_itemIndex, m_enabled);
        TRect text = Rect(r.Left + 17, r.Top, r.Right, r.Bottom);
        canvas.Font.Color = m_enabled ? m_font.Color : clGrayText;
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.DrawText(m_items[static_cast<size_t>(i)], text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
}

void TCustomRadioGroup::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomGroupBox::MouseUp(button, shift, x, y);
    if (button != mbLeft) return;
    // The place of the release decides, and the whole item rectangle counts, text included. A
    // release outside every item leaves the choice alone.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        if (ItemRect(i).Contains({x, y})) {
            SetItemIndex(i);
            return;
        }
}

void TCustomRadioGroup::KeyDown(Word& key, TShiftState shift) {
    // The base class gets the key first and by reference, so the tests below see any change it
    // makes to it.
    TCustomGroupBox::KeyDown(key, shift);
    const int n = static_cast<int>(m_items.size());
    if (n == 0) return;
    // The arrows step through the items in list order, whatever the columns, and stop at both
    // ends. With nothing chosen (-1) either direction chooses item 0, as min(n - 1, 0) and max(0,
    // -2) both give 0.
    if (key == VK_DOWN || key == VK_RIGHT)
        SetItemIndex(std::min(n - 1, m_itemIndex + 1));
    else if (key == VK_UP || key == VK_LEFT)
        SetItemIndex(std::max(0, m_itemIndex - 1));
}
