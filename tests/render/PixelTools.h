#pragma once
// Pixel checks for rendered pictures: colours at points and where the ink (text, lines) lies.
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "render/CairoCanvas.h"

namespace rt {

inline uint32_t Argb(TColor color) {
    const TColor c = ColorToRGB(color);
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

inline int Luma(uint32_t argb) {
    return static_cast<int>((((argb >> 16) & 0xFF) * 299 + ((argb >> 8) & 0xFF) * 587 + (argb & 0xFF) * 114) /
                            1000);
}

// Dark enough to be text or a line drawn in black on a light ground.
inline bool IsInk(uint32_t argb) {
    return Luma(argb) < 110;
}

// Pixels in r (clipped to the bitmap) for which pred holds.
template <class Pred> int CountPixels(const TBitmap& b, const TRect& r, Pred pred) {
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(b.Height(), r.Bottom); ++y)
        for (int x = std::max(0, r.Left); x < std::min(b.Width(), r.Right); ++x)
            if (pred(b.Pixel(x, y))) ++n;
    return n;
}

inline int InkCount(const TBitmap& b, const TRect& r) {
    return CountPixels(b, r, IsInk);
}

// Any visible mark on a white ground, the faint edges of unhinted glyphs included; grey lines and
// shadows count too, so only for areas that hold nothing but text.
inline bool IsMark(uint32_t argb) {
    return Luma(argb) < 200;
}

inline int MarkCount(const TBitmap& b, const TRect& r) {
    return CountPixels(b, r, IsMark);
}

// The smallest rectangle holding every pixel of r for which pred holds (ink unless told); empty when
// there is none.
template <class Pred = bool (*)(uint32_t)>
inline TRect InkBounds(const TBitmap& b, const TRect& r, Pred pred = IsInk) {
    TRect out{0, 0, 0, 0};
    bool any = false;
    for (int y = std::max(0, r.Top); y < std::min(b.Height(), r.Bottom); ++y)
        for (int x = std::max(0, r.Left); x < std::min(b.Width(), r.Right); ++x)
            if (pred(b.Pixel(x, y))) {
                if (!any) out = {x, y, x + 1, y + 1};
                out = {std::min(out.Left, x), std::min(out.Top, y), std::max(out.Right, x + 1),
                       std::max(out.Bottom, y + 1)};
                any = true;
            }
    return out;
}

// A screen canvas on a fresh image surface filled with white.
class TestSurface {
public:
    TestSurface(int w, int h, TCairoTarget target = TCairoTarget::Screen)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), m_cr(cairo_create(m_surface)) {
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_paint(m_cr);
        m_canvas = std::make_unique<TCairoCanvas>(m_cr, TSize{w, h}, target);
    }
    ~TestSurface() {
        m_canvas.reset();
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    TCairoCanvas& Canvas() { return *m_canvas; }
    TBitmap Bitmap() { return SurfaceToBitmap(m_surface); }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    std::unique_ptr<TCairoCanvas> m_canvas;
};

// Where the tests write their pictures and documents.
inline std::filesystem::path OutputDir() {
    const char* env = std::getenv("ZN_TEST_OUT");
    // Run by hand: beside the test binary, in the build tree.
    std::filesystem::path dir =
        env && *env ? std::filesystem::path(env)
                    : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test-output";
    dir /= "render";
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace rt
