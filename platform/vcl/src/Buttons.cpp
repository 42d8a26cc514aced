// TBitBtn and TSpeedButton: glyph images cut from a strip and painted beside the caption, and
// speed buttons that stay down in groups.
#include "vcl/Buttons.h"

#include <algorithm>

#include "Internal.h"
#include "vcl/ActnList.h"
#include "vcl/ImgList.h"

namespace {

// One of the side-by-side images of a glyph, its bottom-left colour left out.
TBitmap GlyphImage(const TBitmap& glyph, int numGlyphs, int index) {
    // Integer division drops left-over columns: a strip 37 pixels wide with two images gives two
    // of 18.
    const int w = glyph.Width() / std::max(1, numGlyphs);
    TBitmap img(w, glyph.Height(), 0);
    // The key comes from the bottom-left pixel of the whole strip, so the images share one
    // transparent colour. The top byte is masked off here and in the comparison, so pixels that
    // differ only there still match.
    const uint32_t key = glyph.Pixel(0, glyph.Height() - 1) & 0x00FFFFFF;
    for (int y = 0; y < glyph.Height(); ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = glyph.Pixel(index * w + x, y);
            img.SetPixel(x, y, (p & 0x00FFFFFF) == key ? 0 : p);
        }
    return img;
}

// The rectangle is passed by reference because Frame3D moves it inward, which puts the second ring
// inside the first and leaves the caller with the inner area.
void PaintFrame(TCanvas& canvas, TRect& r, bool sunken) {
    if (sunken) {
        Frame3D(canvas, r, cl3DDkShadow, clBtnHighlight, 1);
        Frame3D(canvas, r, clBtnShadow, cl3DLight, 1);
    } else {
        Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
        Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
    }
}
} // namespace

void TSpeedButton::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption);
    meta.AddProp("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
    meta.AddProp("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
}

// A negative margin centres glyph and caption as one block, otherwise the block starts margin
// pixels from the edge. With a width of 100, a glyph of 18, spacing 4 and a caption of 40, the
// block is 62 wide and starts at 19, so the caption starts at 41.
void PaintButtonGlyphAndCaption(TCanvas& canvas, const TRect& r, const TBitmap& glyph, int numGlyphs,
                                const std::string& caption, TButtonLayout layout, int margin, int spacing,
                                bool enabled, bool pressed) {
    TBitmap image;
    if (!glyph.Empty()) {
        // Image 1 is the disabled look and image 2 the pressed one. Disabled wins over pressed,
        // and a strip too short for the wanted image falls back to image 0.
        const int index = !enabled && numGlyphs >= 2 ? 1 : (pressed && numGlyphs >= 3 ? 2 : 0);
        image = GlyphImage(glyph, numGlyphs, index);
    }
    const int gw = image.Width(), gh = image.Height();
    TRect measure = Rect(0, 0, r.Width(), r.Height());
    // An empty caption is measured as a space to get a real line height; its width is then taken
    // as 0, which also removes the gap.
    canvas.DrawText(caption.empty() ? std::string(" ") : caption, measure, DT_SINGLELINE | DT_CALCRECT);
    const int tw = caption.empty() ? 0 : measure.Width(), th = measure.Height();
    const int gap = (gw > 0 && tw > 0) ? spacing : 0;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    const int total = horizontal ? gw + gap + tw : gh + gap + th;
    const int avail = horizontal ? r.Width() : r.Height();
    int start = margin >= 0 ? margin : (avail - total) / 2;
    const int off = pressed ? 1 : 0;
    int gx, gy, tx, ty;
    if (horizontal) {
        gy = r.Top + (r.Height() - gh) / 2;
        ty = r.Top + (r.Height() - th) / 2;
        if (layout == blGlyphLeft) {
            gx = r.Left + start;
            tx = gx + gw + gap;
        } else {
            tx = r.Left + start;
            gx = tx + tw + gap;
        }
    } else {
        gx = r.Left + (r.Width() - gw) / 2;
        tx = r.Left + (r.Width() - tw) / 2;
        if (layout == blGlyphTop) {
            gy = r.Top + start;
            ty = gy + gh + gap;
        } else {
            ty = r.Top + start;
            gy = ty + th + gap;
        }
    }
    if (gw > 0) {
        // Without a disabled image of its own, the glyph goes through a temporary image list of
        // the same size, whose disabled drawing supplies the look.
        if (!enabled && numGlyphs < 2) {
            TImageList grey(nullptr);
            grey.SetWidth(gw);
            grey.SetHeight(gh);
            grey.Add(image);
            grey.Draw(canvas, gx + off, gy + off, 0, false);
        } else {
            canvas.Draw(gx + off, gy + off, image);
        }
    }
    if (!caption.empty()) {
        TRect tr = Bounds(tx + off, ty + off, tw, th);
        // A clear brush keeps the text from painting a filled box over the button face.
        canvas.Brush.Style = TBrushStyle::bsClear;
        if (!enabled) {
            // The disabled caption is drawn twice: first the light copy one pixel down and right,
            // then the dark text over it. The reverse order would let the light copy cover the
            // text.
            TRect shadow = tr.Offset(1, 1);
            const TColor keep = canvas.Font.Color;
            canvas.Font.Color = clBtnHighlight;
            canvas.DrawText(caption, shadow, DT_SINGLELINE | DT_NOCLIP);
            canvas.Font.Color = clBtnShadow;
            canvas.DrawText(caption, tr, DT_SINGLELINE | DT_NOCLIP);
            canvas.Font.Color = keep;
        } else {
            canvas.DrawText(caption, tr, DT_SINGLELINE | DT_NOCLIP);
        }
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

void TBitBtn::SetNumGlyphs(int n) {
    m_numGlyphs = std::clamp(n, 1, 4);
    Invalidate();
}

void TBitBtn::SetKind(TBitBtnKind k) {
    m_kind = k;
    struct KindInfo {
        const char* caption;
        TModalResult result;
        TStockGlyph glyph;
    };
    // Rows are indexed by the value of TBitBtnKind, so their order must match the enum. The first
    // row only holds the place of bkCustom, which returns before the lookup.
    static const KindInfo info[] = {
        {"", mrNone, TStockGlyph::Ok},
        {"&Help", mrNone, TStockGlyph::Find},
        {"OK", mrOk, TStockGlyph::Ok},
        {"Cancel", mrCancel, TStockGlyph::Cancel},
        {"&Abort", mrAbort, TStockGlyph::Cancel},
        {"&Retry", mrRetry, TStockGlyph::Refresh},
        {"&Ignore", mrIgnore, TStockGlyph::Ok},
        {"&Yes", mrYes, TStockGlyph::Ok},
        {"&No", mrNo, TStockGlyph::Cancel},
        {"&Close", mrNone, TStockGlyph::Close},
        {"&All", mrAll, TStockGlyph::Ok},
    };
    if (k == bkCustom) return;
    const KindInfo& i = info[k];
    SetCaption(i.caption);
    SetModalResult(i.result);
    if (k == bkOK || k == bkYes) SetDefault(true);
    if (k == bkCancel || k == bkNo) SetCancel(true);
    m_glyph = StockGlyph(i.glyph, 18, 18);
    // The stock picture is a single image, so a strip count left from an earlier glyph would cut
    // it into pieces.
    m_numGlyphs = 1;
    Invalidate();
}

// The click handler may destroy the button, so the token is tested before m_kind is read. bkClose
// has no modal result in the table; closing the form here is its effect.
void TBitBtn::Click() {
    TAliveToken alive = AliveToken();
    TButton::Click();
    if (alive.expired() || m_kind != bkClose) return;
    if (TCustomForm* form = GetParentForm(this)) form->Close();
}

void TBitBtn::Paint(TCanvas& canvas) {
    PaintFace(canvas, ClientRect());
    canvas.Font = m_font;
    // The inset of 2 pixels on each side keeps glyph and caption off the border.
    TRect r = ClientRect().Inflated(-2, -2);
    PaintButtonGlyphAndCaption(canvas, r, m_glyph, m_numGlyphs, GetText(), m_layout, m_margin, m_spacing,
                               m_enabled, m_pressed);
}

// ---- TSpeedButton ----

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    m_width = 23;
    m_height = 22;
    m_parentColor = true;
    // Without this style the second press of a fast pair counts as an ordinary click, so quick
    // clicking toggles each time.
    m_controlStyle &= ~static_cast<TControlStyle>(csDoubleClicks);
}

void TSpeedButton::SetNumGlyphs(int n) {
    m_numGlyphs = std::clamp(n, 1, 4);
    Invalidate();
}

void TSpeedButton::SetDown(bool d) {
    // A button outside a group cannot stay down, so a request to press it becomes a release.
    if (m_groupIndex == 0) d = false;
    if (d == m_down) return;
    if (m_down && !d && !m_allowAllUp) {
        // The last down button of a group stays down unless the group allows all up.
        bool otherDown = false;
        if (m_parent)
            for (int i = 0; i < m_parent->ControlCount(); ++i)
                if (auto* s = dynamic_cast<TSpeedButton*>(m_parent->Controls(i));
                    s && s != this && s->m_groupIndex == m_groupIndex && s->m_down)
                    otherDown = true;
        if (!otherDown) return;
    }
    // The other buttons of the group are raised by writing m_down directly, which bypasses the
    // check above. If A is down and B is pressed, B goes down and A up; releasing B is then
    // refused unless all may be up.
    m_down = d;
    if (d && m_parent)
        for (int i = 0; i < m_parent->ControlCount(); ++i)
            if (auto* s = dynamic_cast<TSpeedButton*>(m_parent->Controls(i));
                s && s != this && s->m_groupIndex == m_groupIndex) {
                s->m_down = false;
                s->Invalidate();
            }
    Invalidate();
}

void TSpeedButton::Click() {
    if (!CanFireEvents()) return;
    // The toggle comes before the inherited click, so a handler reads the new state. A down button
    // that may not be released stays down but still raises its click.
    if (m_groupIndex != 0) {
        if (m_down) {
            if (m_allowAllUp) SetDown(false);
        } else {
            SetDown(true);
        }
    }
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        m_pressed = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && m_pressed) {
        // The pressed look is cleared before the inherited call, so no field is touched after a
        // handler has run.
        m_pressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::ActionChange(TBasicAction* sender) {
    TGraphicControl::ActionChange(sender);
    // Checked goes through SetDown, so the group rules apply: unchecking the action of the last
    // down button may leave it down.
    if (auto* a = dynamic_cast<TCustomAction*>(sender); a && m_groupIndex != 0) SetDown(a->Checked());
}

void TSpeedButton::Paint(TCanvas& canvas) {
    TRect r = ClientRect();
    // A button resting in the down state gets a lighter face than one being held by the mouse.
    canvas.Brush.Color = m_down && !m_pressed ? clBtnHighlight : m_color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
    const bool sunken = m_pressed || m_down;
    // A flat button has no frame until it is pressed or down.
    if (!m_flat || sunken) PaintFrame(canvas, r, sunken);
    canvas.Font = m_font;
    // A margin of -1 centres the content. Passing sunken rather than m_pressed gives a down button
    // the pressed image and the one-pixel shift too.
    PaintButtonGlyphAndCaption(canvas, r, m_glyph, m_numGlyphs, GetText(), m_layout, -1, 4, m_enabled,
                               sunken);
}
