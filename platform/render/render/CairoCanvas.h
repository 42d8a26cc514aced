#pragma once
// The toolkit's canvas on a cairo context, with text laid out and measured by pango.
#include <memory>
#include <string>
#include <vector>

#include "vcl/Graphics.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

// Screen targets round advances and line heights to whole pixels (outlines unhinted); print
// targets keep exact outlines and lay out at 72 dpi, one unit being one point.
enum class TCairoTarget { Screen, Print };

class TCairoCanvas : public TCanvas {
public:
    // Paints on `cr` (a reference is taken); `size` is the visible area in canvas units, which is
    // the initial clip rectangle.
    TCairoCanvas(cairo_t* cr, TSize size, TCairoTarget target = TCairoTarget::Screen);
    ~TCairoCanvas() override;
    TCairoCanvas(const TCairoCanvas&) = delete;
    TCairoCanvas& operator=(const TCairoCanvas&) = delete;

    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void Rectangle(const TRect& r) override;
    void Ellipse(const TRect& r) override;
    void LineTo(int x, int y) override;
    TSize TextExtent(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text) override;
    void DrawCheckBox(const TRect& r, bool checked, bool enabled, bool flat) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override;
    void PushState(const TRect& clip, TPoint originOffset) override;
    void PopState() override;
    TRect ClipRect() const override;

    // Distance from a line's top to its baseline in the current font; rows of text in different
    // fonts line up when each is drawn at baseline - FontAscent().
    int FontAscent();
    // One line of text with its baseline at y (background as TextOut).
    void TextOutBaseline(int x, int baselineY, const std::string& text);

    cairo_t* Context() const { return m_cr; }
    TCairoTarget Target() const { return m_target; }
    // Current origin in device units of the cairo context.
    TPoint Origin() const { return m_states.back().origin; }

protected:
    void DrawTextLine(int x, int y, const std::string& text, int underline) override;

private:
    struct State {
        TRect clip;    // device units
        TPoint origin; // device units
    };
    // Prepares the layout for `text` in the current font; `underline` as DrawTextLine.
    PangoLayout* Layout(const std::string& text, int underline = -1);
    // Sets the cairo source; false for clNone, which paints nothing.
    bool SetColor(TColor color);
    void FillDevice(double x, double y, double w, double h, TColor color);
    // Strokes the current path with the pen's style (solid, dashed, dotted), `width` wide.
    void StrokePen(int width);
    void PaintText(int x, int y, const std::string& text, int underline, bool fillBackground);

    cairo_t* m_cr;
    TCairoTarget m_target;
    PangoContext* m_context{nullptr};
    PangoLayout* m_layout{nullptr};
    PangoFontDescription* m_fontDesc{nullptr};
    TFont m_layoutFont; // the font m_fontDesc was made for
    bool m_haveFont{false};
    std::vector<State> m_states;
};

// A new ARGB32 cairo image surface holding the bitmap's pixels; with keyTransparent a Transparent
// bitmap's left-out colour becomes fully transparent.
cairo_surface_t* BitmapToSurface(const TBitmap& bitmap, bool keyTransparent = false);
// A cairo image surface wrapped as a TBitmap (copies out the pixels, un-premultiplied).
TBitmap SurfaceToBitmap(cairo_surface_t* surface);
