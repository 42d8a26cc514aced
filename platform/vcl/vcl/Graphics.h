#pragma once
// Colours, fonts, brushes, pens, bitmaps and the canvas interface every control paints through.
// Two canvases implement it: TRecordingCanvas (tests, deterministic metrics) and the cairo canvas
// of the renderer (PNG, PDF, the window).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Resources.h"

// 0x00BBGGRR, or a system colour: 0x80000000 | index (clBtnFace, clWindow ...).
using TColor = int32_t;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                 clMenuText = clSystemColor | 7, clActiveBorder = clSystemColor | 10,
                 clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12,
                 clInactiveCaptionText = clSystemColor | 19, clHotLight = clSystemColor | 26,
                 clGradientActiveCaption = clSystemColor | 27, clGradientInactiveCaption = clSystemColor | 28,
                 clMenuHighlight = clSystemColor | 29, clMenuBar = clSystemColor | 30,
                 clWindow = clSystemColor | 5, clWindowFrame = clSystemColor | 6, clMenu = clSystemColor | 4,
                 clWindowText = clSystemColor | 8, clCaptionText = clSystemColor | 9,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
                 clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24;

// A system colour code resolved to its RGB value (the classic desktop palette); RGB values pass.
TColor ColorToRGB(TColor color);
inline uint8_t GetRValue(TColor c) {
    return static_cast<uint8_t>(c & 0xFF);
}
inline uint8_t GetGValue(TColor c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
inline uint8_t GetBValue(TColor c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}
inline TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
    return r | (g << 8) | (b << 16);
}

struct TPoint {
    int x{0}, y{0};
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TSize {
    int cx{0}, cy{0};
    friend bool operator==(const TSize&, const TSize&) = default;
};
struct TRect {
    int Left{0}, Top{0}, Right{0}, Bottom{0};
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(TPoint p) const { return p.x >= Left && p.x < Right && p.y >= Top && p.y < Bottom; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    TRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    TRect Intersect(const TRect& o) const;
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(int l, int t, int r, int b) {
    return {l, t, r, b};
}
inline TRect Bounds(int l, int t, int w, int h) {
    return {l, t, l + w, t + h};
}

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
constexpr uint8_t GB2312_CHARSET = 134, DEFAULT_CHARSET = 1, ANSI_CHARSET = 0;

// Font of a control or canvas. Height < 0 is the character height in pixels (-13: 13 pixels).
class TFont {
public:
    std::string Name{"宋体"};
    int Height{-12};
    TFontStyles Style{0};
    TColor Color{clWindowText};
    uint8_t Charset{GB2312_CHARSET};
    // Pixel size of the characters (|Height|).
    int PixelHeight() const { return Height < 0 ? -Height : Height; }
    friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear };
struct TBrush {
    TColor Color{clWhite};
    TBrushStyle Style{TBrushStyle::bsSolid};
};
enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psClear };
struct TPen {
    TColor Color{clBlack};
    int Width{1};
    TPenStyle Style{TPenStyle::psSolid};
};

// A 32-bit RGBA pixel image (0xAARRGGBB per pixel, row-major).
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, uint32_t fill = 0xFFFFFFFF);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width == 0 || m_height == 0; }
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }
    std::vector<uint32_t>& Pixels() { return m_pixels; }
    // Reads a 24- or 32-bit uncompressed BMP file image; false when the bytes are not one. A 32-bit
    // image with a version 4 or 5 header and the standard alpha mask keeps its alpha; others are opaque.
    bool LoadFromBmp(const std::vector<uint8_t>& bytes);
    // Reads a BMP file; false when it cannot be read or is not one.
    bool LoadFromFile(const std::string& path);
    // Loads the bitmap resource `name` of a module (see Resources.h); raises EResNotFound
    // "Resource NAME not found" when there is none, EInvalidGraphic when it is not a bitmap.
    void LoadFromResourceName(HINSTANCE module, const std::string& name);
    int BitsPerPixel() const { return m_bpp; }
    // Resizes, filling new pixels with `fill`; contents are cleared.
    void SetSize(int width, int height, uint32_t fill = 0xFFFFFFFF);
    // Drawn with one colour left out: TransparentColor, or with clDefault the bottom-left pixel.
    bool Transparent{false};
    TColor TransparentColor{clDefault};
    // The colour left out when Transparent is on, as 0xRRGGBB (alpha ignored).
    uint32_t TransparentRGB() const;

private:
    int m_width{0}, m_height{0}, m_bpp{32};
    std::vector<uint32_t> m_pixels;
};

// A bitmap that is not a valid image.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

// What an image shows: a bitmap, or nothing.
class TPicture {
public:
    // The bitmap (created empty on first use).
    TBitmap& Bitmap() {
        m_has = true;
        return m_bitmap;
    }
    // The bitmap when the picture holds one that is not empty, else null.
    const TBitmap* Graphic() const { return m_has && !m_bitmap.Empty() ? &m_bitmap : nullptr; }
    void Assign(const TBitmap& bitmap) {
        m_bitmap = bitmap;
        m_has = true;
    }
    void Clear() {
        m_bitmap = TBitmap();
        m_has = false;
    }
    int Width() const { return m_bitmap.Width(); }
    int Height() const { return m_bitmap.Height(); }

private:
    TBitmap m_bitmap;
    bool m_has{false};
};

// DrawText flags, with the Windows values.
enum : uint32_t {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};

// The drawing surface. Coordinates are in pixels relative to the current origin; the clip
// rectangle limits every operation.
class TCanvas {
public:
    virtual ~TCanvas() = default;

    TFont Font;
    TBrush Brush;
    TPen Pen;

    // Fills with the brush colour (nothing for bsClear).
    virtual void FillRect(const TRect& r) = 0;
    // A one-pixel frame in the brush colour, as Windows FrameRect.
    virtual void FrameRect(const TRect& r) = 0;
    // Outline with the pen, filled with the brush.
    virtual void Rectangle(const TRect& r) = 0;
    // The ellipse inscribed in r, outlined with the pen and filled with the brush.
    virtual void Ellipse(const TRect& r) = 0;
    void MoveTo(int x, int y) { m_penPos = {x, y}; }
    // A line with the pen from the pen position to (x, y), excluding the end point.
    virtual void LineTo(int x, int y) = 0;
    // Size of a single line of text in the current font.
    virtual TSize TextExtent(const std::string& text) = 0;
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    // One line of text with its top-left corner at (x, y); the background is filled with the brush
    // unless it is bsClear.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    // Windows DrawText: alignment, word break, single line, vertical centre and the "&" prefix rule
    // (one "&" hides itself and underlines the next character, "&&" draws one "&"; off with
    // DT_NOPREFIX). Returns the height of the drawn text; with DT_CALCRECT only measures, setting r.
    virtual int DrawText(const std::string& text, TRect& r, uint32_t flags);
    // A check box drawn into r: a frame and, when checked, a check mark; greyed when disabled.
    virtual void DrawCheckBox(const TRect& r, bool checked, bool enabled, bool flat) = 0;
    virtual void Draw(int x, int y, const TBitmap& bitmap) = 0;
    virtual void StretchDraw(const TRect& r, const TBitmap& bitmap) = 0;

    // Clip and origin stack used when a form paints its control tree.
    virtual void PushState(const TRect& clip, TPoint originOffset) = 0;
    virtual void PopState() = 0;
    virtual TRect ClipRect() const = 0;

    // The device handle that painters such as the grid's check-box painter receive.
    void* Handle() { return this; }
    TPoint PenPos() const { return m_penPos; }

protected:
    // One already-laid-out line of text; `underline` is the byte offset of the character to
    // underline, or -1. DrawText calls this for every line it lays out.
    virtual void DrawTextLine(int x, int y, const std::string& text, int underline) = 0;
    TPoint m_penPos;
};

// Pushes a clip and origin for a scope; popped also when an error passes.
class TCanvasStateGuard {
public:
    TCanvasStateGuard(TCanvas& canvas, const TRect& clip, TPoint originOffset) : m_canvas(canvas) {
        m_canvas.PushState(clip, originOffset);
    }
    ~TCanvasStateGuard() { m_canvas.PopState(); }
    TCanvasStateGuard(const TCanvasStateGuard&) = delete;
    TCanvasStateGuard& operator=(const TCanvasStateGuard&) = delete;

private:
    TCanvas& m_canvas;
};

// The line-layout rule shared by every canvas: how DrawText splits and places text.
struct TTextLine {
    std::string text;
    int underline{-1}; // byte offset in text, or -1
    int width{0};
};
// Applies the "&" rule (unless DT_NOPREFIX) and, with DT_WORDBREAK and without DT_SINGLELINE, breaks
// lines at blanks (or inside over-long words, never inside a multi-byte character) to fit maxWidth;
// "\n" breaks lines unless DT_SINGLELINE.
std::vector<TTextLine> LayoutText(TCanvas& canvas, const std::string& text, int maxWidth, uint32_t flags);

// The canvas on which controls measure text outside painting (auto-sized labels, drop-down list
// widths), so that what they compute matches what the active renderer draws. Set its Font before
// measuring. Without an installed one it is a recording canvas with deterministic metrics.
TCanvas& MeasuringCanvas();
// Installs the measuring canvas (not owned); null restores the default. Process-wide; only the
// renderer installs one (see docs/DECISIONS.md, process-wide state).
void SetMeasuringCanvas(TCanvas* canvas);
