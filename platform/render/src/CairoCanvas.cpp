// TCairoCanvas: shapes with crisp one-pixel lines, unhinted pango text with whole-pixel advances,
// the check box, bitmaps drawn through premultiplied surfaces, and clip and origin states.
#include "render/CairoCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/FontMap.h"
#include "rtl/Utf8.h"

namespace {

// Upper limit for the side of a check box. DrawCheckBox also compares against it to choose between
// the pixel-drawn mark and the scaled one.
constexpr int kCheckBoxSize = 13;

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text) {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = fixed ? fixed : "";
    g_free(fixed);
    return out;
}

// Cairo's ARGB32 wants colours already multiplied by alpha. Adding 127 before dividing by 255
// rounds to nearest: 0x80FF0000 has alpha 128, red becomes (255 * 128 + 127) / 255 = 128, and the
// result is 0x80800000. Full alpha passes through unchanged and zero alpha gives 0.
uint32_t Premultiply(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0xFF) return argb;
    if (a == 0) return 0;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 0xFF) << 16) | (mul((argb >> 8) & 0xFF) << 8) | mul(argb & 0xFF);
}

// The way back from Premultiply: 0x80800000 gives red (128 * 255 + 64) / 128 = 255, so 0x80FF0000
// returns. The early return for alpha 0 avoids a division by zero; the colour of such a pixel is
// lost. The cap at 255 stops a channel larger than its alpha from spilling into its neighbour.
uint32_t Unpremultiply(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0xFF) return argb;
    if (a == 0) return 0;
    auto div = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (div((argb >> 16) & 0xFF) << 16) | (div((argb >> 8) & 0xFF) << 8) | div(argb & 0xFF);
}

} // namespace

// The caller owns the result and must destroy it, even when creation failed: cairo then returns a
// surface in an error state, not null, so the status has to be checked before use.
cairo_surface_t* BitmapToSurface(const TBitmap& bitmap, bool keyTransparent) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.Width(), bitmap.Height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::vector<uint32_t>& pixels = bitmap.Pixels();
    // A transparent bitmap leaves out one colour (alpha or not).
    const bool keyed = keyTransparent && bitmap.Transparent;
    const uint32_t key = keyed ? bitmap.TransparentRGB() : 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        // The stride counts bytes and may exceed four times the width, so each row start is
        // computed from it and not from the pixel count.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * bitmap.Width() + x];
            // The key is compared with the straight colour, before premultiplying, because a
            // half-transparent pixel would no longer match afterwards.
            row[x] = keyed && (p & 0x00FFFFFFu) == key ? 0 : Premultiply(p);
        }
    }
    // Cairo may hold cached copies of the surface; this tells it that the pixels were changed
    // behind its back.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Takes its own reference to the context, so the caller may release its one. The save and clip at
// the end pair with the restore in the destructor, and the first entry of m_states describes the
// same area.
TCairoCanvas::TCairoCanvas(cairo_t* cr, TSize size, TCairoTarget target)
    : m_cr(cairo_reference(cr)), m_target(target) {
    m_context = pango_cairo_create_context(m_cr);
    cairo_font_options_t* options = cairo_font_options_create();
    if (target == TCairoTarget::Screen) {
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // Outlines stay unhinted: the Song face's own hints wreck glyphs at 12-13 px (its "8"
        // loses its waist and reads as "3", "复" loses strokes), and the light auto-hinter lifts
        // its Latin letters off the baseline. Advances are still whole pixels.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_resolution(m_context, 96.0);
    } else {
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        // Pango assumes 96 dpi; on paper one unit is one point.
        pango_cairo_context_set_resolution(m_context, 72.0);
    }
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    m_layout = pango_layout_new(m_context);
    // Line breaks inside a text do not start a new line, so extents and painting deal with a
    // single line.
    pango_layout_set_single_paragraph_mode(m_layout, TRUE);
    // The base state: the whole area with no origin shift. PopState never removes it, so
    // m_states.back() is valid for the canvas's whole life.
    m_states.push_back({Rect(0, 0, size.cx, size.cy), {0, 0}});
    cairo_save(m_cr);
    cairo_rectangle(m_cr, 0, 0, size.cx, size.cy);
    cairo_clip(m_cr);
}

// States still pushed are unwound first, so that the last restore meets the constructor's save and
// the caller's context gets back its own clip and settings. The context is released last because
// the restore still needs it.
TCairoCanvas::~TCairoCanvas() {
    while (m_states.size() > 1)
        PopState();
    cairo_restore(m_cr);
    if (m_fontDesc) pango_font_description_free(m_fontDesc);
    g_object_unref(m_layout);
    g_object_unref(m_context);
    cairo_destroy(m_cr);
}

// False means clNone: there is nothing to paint and the source colour is unchanged, so callers
// must skip their drawing.
bool TCairoCanvas::SetColor(TColor color) {
    if (color == clNone) return false;
    const TColor rgb = ColorToRGB(color);
    cairo_set_source_rgb(m_cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
    return true;
}

// Takes coordinates with the origin already added. Sizes of zero or less draw nothing, which lets
// callers subtract borders without checking for small rectangles.
void TCairoCanvas::FillDevice(double x, double y, double w, double h, TColor color) {
    if (w <= 0 || h <= 0 || !SetColor(color)) return;
    cairo_rectangle(m_cr, x, y, w, h);
    cairo_fill(m_cr);
}

// Strokes and consumes the current path; the caller sets the colour first. Butt caps end a line
// exactly at its end point, which the pixel arithmetic in LineTo relies on.
void TCairoCanvas::StrokePen(int width) {
    cairo_set_line_width(m_cr, width);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    if (Pen.Style == TPenStyle::psDash) {
        const double dash[] = {6.0, 2.0};
        cairo_set_dash(m_cr, dash, 2, 0);
    } else if (Pen.Style == TPenStyle::psDot) {
        const double dash[] = {1.0, 1.0};
        cairo_set_dash(m_cr, dash, 2, 0);
    }
    cairo_stroke(m_cr);
    // The dash pattern stays in the cairo context, and Ellipse and the small check mark stroke
    // without coming through here, so it is cleared again.
    cairo_set_dash(m_cr, nullptr, 0, 0);
}

void TCairoCanvas::FillRect(const TRect& r) {
    if (Brush.Style == TBrushStyle::bsClear || r.IsEmpty()) return;
    const TPoint o = Origin();
    FillDevice(r.Left + o.x, r.Top + o.y, r.Width(), r.Height(), Brush.Color);
}

// Draws a one-pixel border in the brush colour, not the pen's. The side strips leave out the
// corner rows, so a height of 5 gives strips of 3, and a height of 1 or 2 gives none.
void TCairoCanvas::FrameRect(const TRect& r) {
    if (r.IsEmpty()) return;
    const TPoint o = Origin();
    const double l = r.Left + o.x, t = r.Top + o.y, w = r.Width(), h = r.Height();
    FillDevice(l, t, w, 1, Brush.Color);
    FillDevice(l, t + h - 1, w, 1, Brush.Color);
    FillDevice(l, t + 1, 1, h - 2, Brush.Color);
    FillDevice(l + w - 1, t + 1, 1, h - 2, Brush.Color);
}

void TCairoCanvas::Rectangle(const TRect& r) {
    if (r.IsEmpty()) return;
    const TPoint o = Origin();
    const int pw = Pen.Style == TPenStyle::psClear ? 0 : std::max(1, Pen.Width);
    // The fill stops short of the pen's band, so gaps in a dashed outline show what was there
    // before. With a clear pen pw is 0 and the fill reaches the edges.
    if (Brush.Style != TBrushStyle::bsClear)
        FillDevice(r.Left + o.x + pw, r.Top + o.y + pw, r.Width() - 2 * pw, r.Height() - 2 * pw, Brush.Color);
    if (pw == 0 || !SetColor(Pen.Color)) return;
    // The outline lies inside r: pw pixels along each edge.
    const double half = pw / 2.0;
    // Cairo centres a stroke on its path, hence the half-width inset. With r 10 wide and pw 2 the
    // path runs from 1 to 9 and the ink covers 0 to 2 and 8 to 10.
    cairo_rectangle(m_cr, r.Left + o.x + half, r.Top + o.y + half, r.Width() - pw, r.Height() - pw);
    StrokePen(pw);
}

void TCairoCanvas::Ellipse(const TRect& r) {
    if (r.IsEmpty()) return;
    const TPoint o = Origin();
    const int pw = Pen.Style == TPenStyle::psClear ? 0 : std::max(1, Pen.Width);
    // The outline lies inside r, as with Rectangle: the path runs pw / 2 inside its edges.
    const double half = pw / 2.0;
    const double rx = r.Width() / 2.0 - half, ry = r.Height() / 2.0 - half;
    // A pen as wide as the rectangle leaves no radius, and scaling by 0 would put the cairo
    // context into an error state.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(m_cr);
    cairo_translate(m_cr, r.Left + o.x + r.Width() / 2.0, r.Top + o.y + r.Height() / 2.0);
    cairo_scale(m_cr, rx, ry);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    // Restored before stroking, so that the unequal scale shapes the circle but not the pen. The
    // path is not part of the saved state and survives.
    cairo_restore(m_cr);
    if (Brush.Style != TBrushStyle::bsClear && SetColor(Brush.Color)) cairo_fill_preserve(m_cr);
    if (pw > 0 && SetColor(Pen.Color)) {
        cairo_set_line_width(m_cr, pw);
        cairo_stroke(m_cr);
    }
    // The fill preserves the path for the outline. Without a pen it would remain and join whatever
    // is drawn next.
    cairo_new_path(m_cr);
}

void TCairoCanvas::LineTo(int x, int y) {
    const TPoint from = m_penPos;
    // The pen moves before the early return, so a chain of lines continues from the right point
    // even when this piece draws nothing.
    m_penPos = {x, y};
    if (Pen.Style == TPenStyle::psClear || from == m_penPos || !SetColor(Pen.Color)) return;
    const TPoint o = Origin();
    const int pw = std::max(1, Pen.Width);
    // Pixel centres for odd widths keep 1-pixel lines crisp.
    const double c = (pw % 2) ? 0.5 : 0.0;
    double x0 = from.x + o.x, y0 = from.y + o.y, x1 = x + o.x, y1 = y + o.y;
    if (from.y == y) { // horizontal: pixels from x0 up to, not including, x1
        // Going left, the start pixel is still drawn and the end pixel is not. From 5 to 2 the
        // line is shifted to run from 6 to 3, which covers pixels 5, 4 and 3.
        if (x1 < x0) {
            x0 += 1;
            x1 += 1;
        }
        y0 += c;
        y1 += c;
    } else if (from.x == x) {
        // The same shift for a line going up.
        if (y1 < y0) {
            y0 += 1;
            y1 += 1;
        }
        x0 += c;
        x1 += c;
    } else {
        x0 += c;
        y0 += c;
        x1 += c;
        y1 += c;
    }
    cairo_move_to(m_cr, x0, y0);
    cairo_line_to(m_cr, x1, y1);
    StrokePen(pw);
}

// Prepares the one shared layout and returns it, still owned by the canvas. The next call
// overwrites its text and attributes, so use the result before asking for another. `underline` is
// the byte index of a character to underline, negative for none.
PangoLayout* TCairoCanvas::Layout(const std::string& text, int underline) {
    // The font description is rebuilt when Font differs from the copy kept at the last call, so
    // callers can change Font freely between texts.
    if (!m_haveFont || !(m_layoutFont == Font)) {
        if (m_fontDesc) pango_font_description_free(m_fontDesc);
        m_fontDesc = pango_font_description_new();
        pango_font_description_set_family(m_fontDesc, ResolveFontFamily(Font.Name).c_str());
        // An absolute size is in the canvas's own units, not points, so the resolution set in the
        // constructor does not scale it.
        pango_font_description_set_absolute_size(m_fontDesc, std::max(1, Font.PixelHeight()) * PANGO_SCALE);
        pango_font_description_set_weight(m_fontDesc,
                                          (Font.Style & fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(m_fontDesc,
                                         (Font.Style & fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(m_layout, m_fontDesc);
        m_layoutFont = Font;
        m_haveFont = true;
    }
    // Text from outside may hold bytes that are not UTF-8; pango would drop the whole line.
    std::string valid;
    const std::string* shown = &text;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        valid = ValidUtf8(text);
        // The index counts bytes of the original text, and each replacement takes three. With one
        // bad byte before the marked letter, index 1 becomes 3, found by repairing the text in
        // front of it the same way.
        if (underline >= 0)
            underline = static_cast<int>(ValidUtf8(text.substr(0, static_cast<size_t>(underline))).size());
        shown = &valid;
    }
    const std::string& t = *shown;
    pango_layout_set_text(m_layout, t.data(), static_cast<int>(t.size()));
    // A new list on each call replaces the previous one, so an underline from an earlier text does
    // not carry over.
    PangoAttrList* attrs = pango_attr_list_new();
    if (Font.Style & fsUnderline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (Font.Style & fsStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (underline >= 0 && static_cast<size_t>(underline) < t.size() && !(Font.Style & fsUnderline)) {
        PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        attr->start_index = static_cast<guint>(underline);
        // Pango ranges are in bytes, so the end covers the whole character, however many bytes it
        // has, and is held to the text's end.
        attr->end_index = static_cast<guint>(std::min(
            t.size(), static_cast<size_t>(underline) + Utf8CharLen(t, static_cast<size_t>(underline))));
        pango_attr_list_insert(attrs, attr);
    }
    pango_layout_set_attributes(m_layout, attrs);
    pango_attr_list_unref(attrs);
    return m_layout;
}

TSize TCairoCanvas::TextExtent(const std::string& text) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(Layout(text), nullptr, &logical);
    return {logical.width, logical.height};
}

// The baseline of an empty line depends on the font alone. Pango counts in units of 1 /
// PANGO_SCALE pixel, so the result is divided and rounded.
int TCairoCanvas::FontAscent() {
    return static_cast<int>(
        std::lround(pango_layout_get_baseline(Layout("")) / static_cast<double>(PANGO_SCALE)));
}

// The common path of the text methods; x and y are the top left corner of the line. The background
// goes first, over the logical extent, so that the glyphs lie on it.
void TCairoCanvas::PaintText(int x, int y, const std::string& text, int underline, bool fillBackground) {
    PangoLayout* layout = Layout(text, underline);
    const TPoint o = Origin();
    if (fillBackground && Brush.Style != TBrushStyle::bsClear) {
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        FillDevice(x + o.x, y + o.y, logical.width, logical.height, Brush.Color);
    }
    if (text.empty() || !SetColor(Font.Color)) return;
    cairo_move_to(m_cr, x + o.x, y + o.y);
    pango_cairo_show_layout(m_cr, layout);
    // Drops the current point set for the text; otherwise the arc in Ellipse would start with a
    // line from it.
    cairo_new_path(m_cr);
}

void TCairoCanvas::TextOut(int x, int y, const std::string& text) {
    PaintText(x, y, text, -1, true);
}

void TCairoCanvas::TextOutBaseline(int x, int baselineY, const std::string& text) {
    PaintText(x, baselineY - FontAscent(), text, -1, true);
}

void TCairoCanvas::DrawTextLine(int x, int y, const std::string& text, int underline) {
    PaintText(x, y, text, underline, false);
}

void TCairoCanvas::DrawCheckBox(const TRect& r, bool checked, bool enabled, bool flat) {
    if (r.IsEmpty()) return;
    const TPoint o = Origin();
    // The box shrinks to fit r and is centred in it: in a width of 20 it is 13 wide and starts 3
    // pixels in.
    const int size = std::min({kCheckBoxSize, r.Width(), r.Height()});
    const int l = r.Left + o.x + (r.Width() - size) / 2;
    const int t = r.Top + o.y + (r.Height() - size) / 2;
    const TColor face = enabled ? clWindow : clBtnFace;
    if (flat) {
        FillDevice(l, t, size, size, clBtnShadow);
        FillDevice(l + 1, t + 1, size - 2, size - 2, face);
    } else {
        // Sunken: shadow and dark shadow on the top and left, highlight and light on the bottom and right.
        FillDevice(l, t, size - 1, 1, clBtnShadow);
        FillDevice(l, t, 1, size - 1, clBtnShadow);
        FillDevice(l + 1, t + 1, size - 3, 1, cl3DDkShadow);
        FillDevice(l + 1, t + 1, 1, size - 3, cl3DDkShadow);
        // The light edges run the full length and so take the bottom left and top right corners,
        // which the shadow strips above stop short of.
        FillDevice(l, t + size - 1, size, 1, clBtnHighlight);
        FillDevice(l + size - 1, t, 1, size, clBtnHighlight);
        FillDevice(l + 1, t + size - 2, size - 2, 1, cl3DLight);
        FillDevice(l + size - 2, t + 1, 1, size - 2, cl3DLight);
        FillDevice(l + 2, t + 2, size - 4, size - 4, face);
    }
    if (!checked) return;
    const TColor mark = enabled ? clWindowText : clGrayText;
    if (size == kCheckBoxSize) {
        // The classic 7 x 7 mark, three pixels thick.
        static const int tops[7] = {5, 6, 7, 6, 5, 4, 3};
        // Each column is three pixels high: the mark starts at rows 5 to 7, dips to 7 to 9 in the
        // third column and ends at 3 to 5.
        for (int i = 0; i < 7; ++i)
            FillDevice(l + 3 + i, t + tops[i], 1, 3, mark);
        return;
    }
    if (!SetColor(mark)) return;
    // Smaller boxes get a stroked mark in proportion to their size; at size 10 its corner lies at
    // (4.2, 7).
    cairo_set_line_width(m_cr, std::max(1.0, size / 6.0));
    cairo_move_to(m_cr, l + size * 0.25, t + size * 0.5);
    cairo_line_to(m_cr, l + size * 0.42, t + size * 0.7);
    cairo_line_to(m_cr, l + size * 0.75, t + size * 0.3);
    cairo_stroke(m_cr);
}

void TCairoCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    StretchDraw(Bounds(x, y, bitmap.Width(), bitmap.Height()), bitmap);
}

void TCairoCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    if (bitmap.Empty() || r.IsEmpty()) return;
    cairo_surface_t* surface = BitmapToSurface(bitmap, true);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        const TPoint o = Origin();
        cairo_save(m_cr);
        // The clip is needed because the padding below extends the image without end and
        // cairo_paint fills all of the clip.
        cairo_rectangle(m_cr, r.Left + o.x, r.Top + o.y, r.Width(), r.Height());
        cairo_clip(m_cr);
        cairo_translate(m_cr, r.Left + o.x, r.Top + o.y);
        const bool scaled = r.Width() != bitmap.Width() || r.Height() != bitmap.Height();
        if (scaled)
            cairo_scale(m_cr, static_cast<double>(r.Width()) / bitmap.Width(),
                        static_cast<double>(r.Height()) / bitmap.Height());
        cairo_set_source_surface(m_cr, surface, 0, 0);
        // Scaled edges repeat the outer pixels instead of fading into nothing.
        cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
        // Whole pixels stay whole: at a whole device scale an image doubles its pixels, crisp;
        // at a fractional one it is filtered rather than left uneven.
        double sx = 1, sy = 1;
        cairo_surface_get_device_scale(cairo_get_target(m_cr), &sx, &sy);
        if (!scaled && sx == std::floor(sx) && sy == std::floor(sy))
            cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    }
    cairo_surface_destroy(surface);
}

// `clip` is in the current origin's coordinates and can only narrow the area in force; the offset
// applies to drawing after this call. With origin 10, a clip of 0 to 50 and an offset of 5, the
// clip becomes 10 to 60 and the origin 15.
void TCairoCanvas::PushState(const TRect& clip, TPoint originOffset) {
    const State& top = m_states.back();
    State next;
    next.clip = clip.Offset(top.origin.x, top.origin.y).Intersect(top.clip);
    if (next.clip.IsEmpty()) next.clip = Rect(next.clip.Left, next.clip.Top, next.clip.Left, next.clip.Top);
    next.origin = {top.origin.x + originOffset.x, top.origin.y + originOffset.y};
    // This may move the vector's storage, so `top` must not be used from here on.
    m_states.push_back(next);
    // One save for each pushed state; PopState's restore relies on the two stacks staying in step.
    cairo_save(m_cr);
    cairo_rectangle(m_cr, next.clip.Left, next.clip.Top, std::max(0, next.clip.Width()),
                    std::max(0, next.clip.Height()));
    cairo_clip(m_cr);
}

void TCairoCanvas::PopState() {
    if (m_states.size() <= 1) return;
    m_states.pop_back();
    cairo_restore(m_cr);
}

// Undoes the shift made by PushState, giving the clip in the coordinates callers draw with: 10 to
// 60 at origin 15 reads as -5 to 45.
TRect TCairoCanvas::ClipRect() const {
    const State& top = m_states.back();
    return top.clip.Offset(-top.origin.x, -top.origin.y);
}

TBitmap SurfaceToBitmap(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    TBitmap bitmap(w, h);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Other pixel formats, or a surface without data, give a bitmap of the right size with no
    // pixels copied.
    if (!data || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) return bitmap;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        // RGB24 leaves its top byte undefined, so those pixels are made opaque; ARGB32 pixels are
        // turned back to straight colour.
        for (int x = 0; x < w; ++x)
            bitmap.SetPixel(x, y,
                            format == CAIRO_FORMAT_RGB24 ? (row[x] | 0xFF000000u) : Unpremultiply(row[x]));
    }
    return bitmap;
}
