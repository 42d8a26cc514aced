// The in-cell buttons drawn from rectangles, lines and triangles on a surface that is either the
// canvas or a cached bitmap, and the bounded cache of bitmaps per look.
#include "grid/ButtonControlEh.h"

#include <algorithm>
#include <map>
#include <tuple>

// Each request is packed into a Look, which PaintLook draws in button-local coordinates through
// the abstract Surface. With the cache on, the target is a bitmap kept in a map under that Look,
// and later requests with an equal Look just draw it again. With the cache off, PaintLook fills
// rectangles on the canvas itself, except that a check box goes to the canvas's own DrawCheckBox.
// The switch and the map are process-wide and have no lock, so callers must stay on one thread.
bool UseButtonsBitmapCache = true;

namespace {

// Where a button is painted: the canvas itself, or a bitmap for the cache. Coordinates are local
// to the button (0, 0 is its top-left corner).
class Surface {
public:
    virtual ~Surface() = default;
    // The one operation a target has to supply; lines and frames are built from it. Right and
    // Bottom are exclusive, and an empty or inverted rectangle must paint nothing, because very
    // small buttons lead the painters to pass such rectangles.
    virtual void Fill(const TRect& r, TColor color) = 0;
    void HLine(int x0, int x1, int y, TColor color) { Fill({x0, y, x1, y + 1}, color); }
    void VLine(int x, int y0, int y1, TColor color) { Fill({x, y0, x + 1, y1}, color); }
    // A one-pixel outline along the inside of r.
    void Frame(const TRect& r, TColor color) {
        HLine(r.Left, r.Right, r.Top, color);
        HLine(r.Left, r.Right, r.Bottom - 1, color);
        VLine(r.Left, r.Top, r.Bottom, color);
        VLine(r.Right - 1, r.Top, r.Bottom, color);
    }
};

class CanvasSurface final : public Surface {
public:
    CanvasSurface(TCanvas& canvas, TPoint origin) : m_canvas(canvas), m_origin(origin) {}
    // Leaves the canvas brush changed; PaintButtonControlEh saves and restores it around the whole
    // button.
    void Fill(const TRect& r, TColor color) override {
        if (r.IsEmpty()) return;
        m_canvas.Brush.Color = color;
        m_canvas.Brush.Style = TBrushStyle::bsSolid;
        m_canvas.FillRect(r.Offset(m_origin.x, m_origin.y));
    }

private:
    TCanvas& m_canvas;
    TPoint m_origin;
};

class BitmapSurface final : public Surface {
public:
    explicit BitmapSurface(TBitmap& bitmap) : m_bitmap(bitmap) {}
    void Fill(const TRect& r, TColor color) override {
        const TColor rgb = ColorToRGB(color);
        // TColor has red in its low byte and the bitmap takes ARGB, so red and blue change places
        // and alpha is set to opaque: 0x0000FF (red) becomes 0xFFFF0000. A cache hit does not
        // resolve the colours again.
        const uint32_t argb = 0xFF000000u | (uint32_t(GetRValue(rgb)) << 16) |
                              (uint32_t(GetGValue(rgb)) << 8) | uint32_t(GetBValue(rgb));
        // Clipping keeps SetPixel within the bitmap and turns an empty rectangle into zero loop
        // passes.
        const int x0 = std::max(r.Left, 0), x1 = std::min(r.Right, m_bitmap.Width());
        const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, m_bitmap.Height());
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                m_bitmap.SetPixel(x, y, argb);
    }

private:
    TBitmap& m_bitmap;
};

// The cache key. It holds every input that PaintLook reads, so a new input to the painting must
// also go into Tie, or two different looks would share one bitmap. Values a style ignores still
// count: an ellipsis button requested with two check states takes two entries.
struct Look {
    TDrawButtonControlStyleEh style;
    int width, height;
    TColor parentColor;
    int downButton;
    bool flat, active, enabled;
    TCheckBoxState state;
    auto Tie() const {
        return std::tie(style, width, height, parentColor, downButton, flat, active, enabled, state);
    }
    bool operator<(const Look& o) const { return Tie() < o.Tie(); }
};

// A raised (or, when pressed, sunken) button face filling r.
void PaintFace(Surface& s, const TRect& r, bool pressed, bool flat, bool active) {
    s.Fill(r, clBtnFace);
    if (r.Width() < 2 || r.Height() < 2) return;
    const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
    // A pressed button gets a single shadow-coloured frame whether flat or not, so `active` makes
    // a difference only for a flat button that is not pressed.
    if (flat || pressed) {
        s.Frame(r, pressed || active ? clBtnShadow : cl3DLight);
        return;
    }
    // The light lines stop one pixel short, which leaves the top-right and bottom-left corners to
    // the dark lines.
    s.HLine(l, rr, t, clBtnHighlight);
    s.VLine(l, t, b, clBtnHighlight);
    s.HLine(l, rr + 1, b, cl3DDkShadow);
    s.VLine(rr, t, b + 1, cl3DDkShadow);
    if (r.Width() < 4 || r.Height() < 4) return;
    s.HLine(l + 1, rr - 1, t + 1, cl3DLight);
    s.VLine(l + 1, t + 1, b - 1, cl3DLight);
    s.HLine(l + 1, rr, b - 1, clBtnShadow);
    s.VLine(rr - 1, t + 1, b, clBtnShadow);
}

// A filled triangle pointing down (or up) centred in r.
void PaintArrow(Surface& s, const TRect& r, bool down, TColor color) {
    // Subtracting 4 leaves two pixels free on each side, and the height counts double because each
    // row is two pixels narrower than the last. At 16 by 16 the base is 12, cut to 7, giving rows
    // of 7, 5, 3 and 1 pixels from x 4, y 6.
    int base = std::min(r.Width() - 4, 2 * (r.Height() - 4));
    base = std::min(base, 7);
    if (base < 1) return;
    // An odd base lets the rows end in a tip of one pixel.
    if (base % 2 == 0) --base;
    const int rows = (base + 1) / 2;
    const int x0 = r.Left + (r.Width() - base) / 2;
    const int y0 = r.Top + (r.Height() - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        const int row = down ? i : rows - 1 - i;
        s.HLine(x0 + i, x0 + base - i, y0 + row, color);
    }
}

void PaintEllipsis(Surface& s, const TRect& r, TColor color) {
    // At width 16 the dots start at x 3, 7 and 11 and span 10 pixels in all; below width 12 the
    // span is 5.
    const int dot = r.Width() >= 12 ? 2 : 1, gap = dot;
    const int total = 3 * dot + 2 * gap;
    const int x0 = r.Left + (r.Width() - total) / 2, y0 = r.Top + (r.Height() - dot) / 2;
    for (int i = 0; i < 3; ++i)
        s.Fill(Bounds(x0 + i * (dot + gap), y0, dot, dot), color);
}

// The sunken box of a check box, or its flat frame; answers the interior.
TRect PaintCheckFrame(Surface& s, const TRect& r, bool flat, bool active, bool enabled, bool grayed) {
    const TColor interior = enabled && !grayed ? clWindow : clBtnFace;
    s.Fill(r, interior);
    if (r.Width() < 2 || r.Height() < 2) return r;
    const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
    if (flat) {
        s.Frame(r, active ? clBtnShadow : cl3DLight);
        return r.Inflated(-1, -1);
    }
    s.HLine(l, rr, t, clBtnShadow);
    s.VLine(l, t, b, clBtnShadow);
    s.HLine(l, rr + 1, b, clBtnHighlight);
    s.VLine(rr, t, b + 1, clBtnHighlight);
    if (r.Width() < 4 || r.Height() < 4) return r.Inflated(-1, -1);
    s.HLine(l + 1, rr - 1, t + 1, cl3DDkShadow);
    s.VLine(l + 1, t + 1, b - 1, cl3DDkShadow);
    s.HLine(l + 1, rr, b - 1, cl3DLight);
    s.VLine(rr - 1, t + 1, b, cl3DLight);
    // Both edge rings are left out: a 13-pixel box has a 9 by 9 interior here, and 11 by 11 with
    // the flat frame.
    return r.Inflated(-2, -2);
}

// The check mark: a short arm down to the lowest point, a long arm up, about 3 pixels thick; at 13
// pixels it is the classic 7-pixel mark.
void PaintCheckMark(Surface& s, const TRect& in, TColor color) {
    const int w = in.Width(), h = in.Height();
    // There is no room for two arms, so a solid block stands for the mark. Leaving here also keeps
    // `thick` within the height, so that the bounds given to std::clamp below are in order.
    if (w < 3 || h < 3) {
        s.Fill(in, color);
        return;
    }
    const int markW = std::max(3, w - 2);
    const int thick = std::max(1, (h + 2) / 4);
    const int x0 = in.Left + (w - markW) / 2;
    const int shortArm = markW / 3;              // columns going down
    const int lowest = in.Top + (h + thick) / 2; // top of the stroke at the turning point
    // For a 9 by 9 interior starting at 2, 2 the mark is 7 columns wide from x 3, the stroke is 2
    // pixels high, and its top runs through y 5, 6, 7, 6, 5, 4, 3.
    for (int i = 0; i < markW; ++i) {
        int y = i <= shortArm ? lowest - (shortArm - i) : lowest - (i - shortArm);
        y = std::clamp(y, in.Top, in.Bottom - thick);
        s.VLine(x0 + i, y, std::min(y + thick, in.Bottom), color);
    }
}

void PaintCheckBox(Surface& s, const TRect& r, bool flat, bool active, bool enabled, TCheckBoxState state) {
    const TRect in = PaintCheckFrame(s, r, flat, active, enabled, state == cbGrayed);
    if (state == cbChecked)
        PaintCheckMark(s, in, enabled ? clWindowText : clGrayText);
    else if (state == cbGrayed)
        s.Fill(in.Inflated(-2, -2), clGrayText);
}

void PaintPlusMinus(Surface& s, const TRect& r, bool plus, bool enabled) {
    s.Fill(r, clWindow);
    const TColor sign = enabled ? clWindowText : clGrayText;
    s.Frame(r, clBtnShadow);
    // The sign stays two pixels from the edge, one for the frame and one as a gap. In a 9 by 9 box
    // both strokes cover pixels 2 to 6 and cross at 4.
    const int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    s.HLine(r.Left + 2, r.Right - 2, cy, sign);
    if (plus) s.VLine(cx, r.Top + 2, r.Bottom - 2, sign);
}

// Every style but the canvas-drawn check box, in local coordinates.
void PaintLook(Surface& s, const Look& k) {
    const TRect r{0, 0, k.width, k.height};
    s.Fill(r, k.parentColor);
    const TColor glyph = k.enabled ? clBtnText : clGrayText;
    switch (k.style) {
    case bcsCheckboxEh:
        PaintCheckBox(s, r, k.flat, k.active, k.enabled, k.state);
        break;
    case bcsDropDownEh: {
        const bool pressed = k.downButton != 0;
        PaintFace(s, r, pressed, k.flat, k.active);
        // The glyph moves one pixel right and down to look pushed in; flat buttons keep it in
        // place.
        PaintArrow(s, pressed && !k.flat ? r.Offset(1, 1) : r, true, glyph);
        break;
    }
    case bcsEllipsisEh: {
        const bool pressed = k.downButton != 0;
        PaintFace(s, r, pressed, k.flat, k.active);
        PaintEllipsis(s, pressed && !k.flat ? r.Offset(1, 1) : r, glyph);
        break;
    }
    case bcsUpDownEh: {
        // An odd height gives the spare pixel to the lower button: 17 splits into 8 and 9.
        const int half = k.height / 2;
        const TRect up{0, 0, k.width, half}, down{0, half, k.width, k.height};
        PaintFace(s, up, k.downButton == 1, k.flat, k.active);
        PaintFace(s, down, k.downButton == 2, k.flat, k.active);
        PaintArrow(s, up, false, glyph);
        PaintArrow(s, down, true, glyph);
        break;
    }
    case bcsPlusEh:
        PaintPlusMinus(s, r, true, k.enabled);
        break;
    case bcsMinusEh:
        PaintPlusMinus(s, r, false, k.enabled);
        break;
    }
}

constexpr size_t kCacheLimit = 256;

std::map<Look, TBitmap>& Cache() {
    static std::map<Look, TBitmap> cache;
    return cache;
}

// The reference is good until the cache is next cleared, which a later miss can do, so draw from
// it at once and don't keep it. When 256 looks are stored, the next new one empties the map and
// leaves a count of 1.
const TBitmap& CachedBitmap(const Look& look) {
    auto& cache = Cache();
    auto it = cache.find(look);
    if (it != cache.end()) return it->second;
    // Looks vary with cell sizes and colours; a bounded cache is simply started afresh when full.
    if (cache.size() >= kCacheLimit) cache.clear();
    TBitmap bitmap(look.width, look.height);
    BitmapSurface surface(bitmap);
    PaintLook(surface, look);
    return cache.emplace(look, std::move(bitmap)).first->second;
}

} // namespace

void PaintButtonControlEh(TCanvas& canvas, const TRect& rect, TColor parentColor,
                          TDrawButtonControlStyleEh style, int downButton, bool flat, bool active,
                          bool enabled, TCheckBoxState state) {
    if (rect.IsEmpty()) return;
    const Look look{style, rect.Width(), rect.Height(), parentColor, downButton,
                    flat,  active,       enabled,       state};
    const TBrush savedBrush = canvas.Brush;
    if (UseButtonsBitmapCache) {
        canvas.Draw(rect.Left, rect.Top, CachedBitmap(look));
    } else if (style == bcsCheckboxEh) {
        canvas.Brush.Color = parentColor;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FillRect(rect);
        // DrawCheckBox is told only checked or not, so the grayed state is painted over it as a
        // square.
        canvas.DrawCheckBox(rect, state == cbChecked, enabled, flat);
        if (state == cbGrayed) {
            canvas.Brush.Color = clGrayText;
            canvas.FillRect(rect.Inflated(-4, -4));
        }
    } else {
        CanvasSurface surface(canvas, {rect.Left, rect.Top});
        PaintLook(surface, look);
    }
    canvas.Brush = savedBrush;
}

void PaintButtonControlEh(void* dc, const TRect& rect, TColor parentColor, TDrawButtonControlStyleEh style,
                          int downButton, bool flat, bool active, bool enabled, TCheckBoxState state) {
    if (!dc) return;
    // The handle is cast straight back to a canvas, so it must come from TCanvas::Handle() and the
    // canvas must still exist.
    PaintButtonControlEh(*static_cast<TCanvas*>(dc), rect, parentColor, style, downButton, flat, active,
                         enabled, state);
}

void ClearButtonsBitmapCache() {
    Cache().clear();
}
size_t ButtonsBitmapCacheCount() {
    return Cache().size();
}
