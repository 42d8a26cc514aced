// Image lists: images added with masks, drawn by index or greyed by luminance, and the stock glyphs
// drawn for buttons.
#include "vcl/ImgList.h"

#include <algorithm>
#include <cmath>

// Keeps a vector of equally sized ARGB bitmaps that callers address by index, and separately
// paints simple glyphs in code at a requested size. Pictures enter through Add, which cuts a wide
// bitmap into cells; AddMasked first clears one colour to transparent and then goes the same way.
// Transparency is stored as a pixel value of 0, so Draw needs no mask later. Changing the cell
// size empties the list, so the size has to be set before images are added. Changes to the stored
// images end in Changed, which fires OnChange. StockGlyph touches no list: it returns a bitmap
// that the caller can draw or add.
void TCustomImageList::Publish(TClassMeta& meta) {
    meta.AddProp("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth);
    meta.AddProp("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

// Stored cells were cut at the old width, so a real change drops them all through Clear, which
// also notifies. Setting the same width, zero or a negative value does nothing and keeps the
// images.
void TCustomImageList::SetWidth(int w) {
    if (w == m_width || w <= 0) return;
    m_width = w;
    Clear();
}

void TCustomImageList::SetHeight(int h) {
    if (h == m_height || h <= 0) return;
    m_height = h;
    Clear();
}

void TCustomImageList::Changed() {
    if (OnChange) OnChange(this);
}

// Splits the image into cells of m_width from left to right and returns the index of the first, or
// -1 for an empty image. With 16-pixel cells, a 48-pixel strip adds three images, and a 40-pixel
// one adds two and ignores the last 8 columns. OnChange fires once, after all cells are in.
int TCustomImageList::Add(const TBitmap& image, const TBitmap* mask) {
    if (image.Empty()) return -1;
    const int first = Count();
    // An image narrower than one cell divides to 0, so the minimum of 1 still stores it, with the
    // rest of the cell transparent.
    const int strips = std::max(1, image.Width() / m_width);
    for (int s = 0; s < strips; ++s) {
        // The cell starts fully transparent, so rows or columns that the source doesn't reach stay
        // see-through.
        TBitmap one(m_width, m_height, 0);
        for (int y = 0; y < std::min(m_height, image.Height()); ++y)
            for (int x = 0; x < m_width && s * m_width + x < image.Width(); ++x) {
                const int sx = s * m_width + x;
                uint32_t p = image.Pixel(sx, y);
                // White in the mask means transparent. TBitmap::Pixel gives 0 outside the bitmap,
                // so where the mask is smaller than the image the pixels are kept.
                if (mask && (mask->Pixel(sx, y) & 0x00FFFFFF) == 0x00FFFFFF) p = 0;
                one.SetPixel(x, y, p);
            }
        m_images.push_back(std::move(one));
    }
    Changed();
    return first;
}

// Works on a copy, so the caller's bitmap keeps its pixels and its TransparentColor.
int TCustomImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    TBitmap copy = image;
    copy.TransparentColor = maskColor; // clDefault: the bottom-left pixel's colour
    // The key has to be taken before the loop: with clDefault it comes from a pixel that the loop
    // itself sets to 0.
    const uint32_t key = copy.TransparentRGB();
    for (uint32_t& p : copy.Pixels())
        if ((p & 0x00FFFFFF) == key) p = 0;
    return Add(copy);
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Later images move down by one, so indexes the caller holds above this one change meaning.
    m_images.erase(m_images.begin() + index);
    Changed();
}

void TCustomImageList::Clear() {
    m_images.clear();
    Changed();
}

// Returns a reference into the vector, which adding, deleting or clearing images can invalidate.
// GetBitmap copies instead.
const TBitmap& TCustomImageList::Image(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_images[static_cast<size_t>(index)];
}

void TCustomImageList::GetBitmap(int index, TBitmap& out) const {
    out = Image(index);
}

// An index out of range draws nothing, unlike Image, which throws; callers can therefore pass -1
// for "no image".
void TCustomImageList::Draw(TCanvas& canvas, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Count()) return;
    const TBitmap& img = m_images[static_cast<size_t>(index)];
    if (enabled) {
        canvas.Draw(x, y, img);
        return;
    }
    // Greyed: the image's luminance lifted towards the button face, transparency kept.
    TBitmap grey = img;
    for (uint32_t& p : grey.Pixels()) {
        const uint32_t a = p >> 24;
        // Fully transparent pixels are left at 0, so no grey value gets into them.
        if (!a) continue;
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 100, so the result stays within 0 to 255. Halving it and adding
        // 128 gives 128 to 255: pure red has a luminance of 76 and becomes 166, black becomes 128
        // and white 255.
        const uint32_t l = (r * 30 + g * 59 + b * 11) / 100;
        const uint32_t v = 128 + l / 2;
        p = (a << 24) | (v << 16) | (v << 8) | v;
    }
    canvas.Draw(x, y, grey);
}

// ---- stock glyphs ----

namespace {
// Drawing helpers over a bitmap held by reference, which must outlive the painter. Rectangles
// include left and top and exclude right and bottom. Coordinates may run past the edges, because
// TBitmap::SetPixel ignores such points.
struct Painter {
    TBitmap& bmp;
    void Fill(int l, int t, int r, int b, uint32_t c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                bmp.SetPixel(x, y, c);
    }
    void Frame(int l, int t, int r, int b, uint32_t c) {
        for (int x = l; x < r; ++x) {
            bmp.SetPixel(x, t, c);
            bmp.SetPixel(x, b - 1, c);
        }
        for (int y = t; y < b; ++y) {
            bmp.SetPixel(l, y, c);
            bmp.SetPixel(r - 1, y, c);
        }
    }
    // Stamps a square brush at points along the segment, about two per pixel of length so that no
    // gaps appear. The brush is 2 * half + 1 pixels wide: a width of 1.6 gives one pixel and 2.4
    // gives three.
    void Line(double x0, double y0, double x1, double y1, double width, uint32_t c) {
        // The lower limit of 1 lets a segment of zero length still stamp its point, which the arcs
        // in StockGlyph rely on.
        const double len = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
        const int steps = static_cast<int>(len * 2) + 1;
        const int half = static_cast<int>(width / 2);
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            for (int dy = -half; dy <= half; ++dy)
                for (int dx = -half; dx <= half; ++dx)
                    bmp.SetPixel(x + dx, y + dy, c);
        }
    }
};

// All values are ARGB with full alpha, as the glyph background is transparent and a zero alpha
// byte would make the colour vanish.
constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kYellow = 0xFFF0C850, kDarkYellow = 0xFFB08820,
                   kBlue = 0xFF2050C0, kGreen = 0xFF208040, kRed = 0xFFC02020, kGrey = 0xFF808080,
                   kLightGrey = 0xFFD4D0C8;
} // namespace

// Coordinates are fractions of the width and height, so a glyph scales with the requested size.
// Later shapes overwrite earlier ones without blending, which makes the order of the calls within
// a case matter.
TBitmap StockGlyph(TStockGlyph kind, int width, int height) {
    TBitmap bmp(width, height, 0);
    Painter p{bmp};
    const int w = width, h = height;
    const double sw = std::max(1.0, std::min(w, h) / 10.0); // stroke width
    // A sheet of paper with a grey frame and three text lines. At 16 by 16 it covers columns 3 to
    // 11 and rows 2 to 13, with the lines at rows 4, 7 and 10. The maximum of 1 keeps the lines
    // visible at small sizes, where h / 24 is 0.
    auto page = [&](uint32_t paper) {
        p.Fill(w / 5, h / 8, w * 4 / 5, h * 7 / 8, paper);
        p.Frame(w / 5, h / 8, w * 4 / 5, h * 7 / 8, kGrey);
        for (int i = 1; i <= 3; ++i)
            p.Fill(w * 3 / 10, h / 8 + i * h / 6, w * 7 / 10, h / 8 + i * h / 6 + std::max(1, h / 24), kGrey);
    };
    switch (kind) {
    case TStockGlyph::Folder:
        p.Fill(w / 10, h / 5, w / 2, h / 3, kDarkYellow);
        p.Fill(w / 10, h / 3, w * 9 / 10, h * 5 / 6, kYellow);
        p.Frame(w / 10, h / 3, w * 9 / 10, h * 5 / 6, kDarkYellow);
        break;
    case TStockGlyph::Document:
        page(kWhite);
        break;
    case TStockGlyph::DocumentSelected:
        page(0xFFC8D8F8);
        break;
    case TStockGlyph::New:
        page(kWhite);
        p.Line(w * 0.7, h * 0.15, w * 0.7, h * 0.45, sw, kGreen);
        p.Line(w * 0.55, h * 0.3, w * 0.85, h * 0.3, sw, kGreen);
        break;
    case TStockGlyph::Open:
    case TStockGlyph::Find:
        p.Line(w * 0.2, h * 0.2, w * 0.2, h * 0.6, sw, kBlue);
        // The end value is just above two pi, so the ring closes. The thick handle drawn next
        // starts at 0.58, about where the ring's lower right edge lies.
        for (double a = 0; a < 6.3; a += 0.05)
            bmp.SetPixel(static_cast<int>(w * 0.42 + std::cos(a) * w * 0.22),
                         static_cast<int>(h * 0.42 + std::sin(a) * h * 0.22), kBlue);
        p.Line(w * 0.58, h * 0.58, w * 0.85, h * 0.85, sw * 1.5, kBlack);
        break;
    case TStockGlyph::Edit:
        page(kWhite);
        p.Line(w * 0.35, h * 0.75, w * 0.85, h * 0.25, sw * 1.5, kBlue);
        break;
    case TStockGlyph::Delete:
    case TStockGlyph::Cancel:
        p.Line(w * 0.2, h * 0.2, w * 0.8, h * 0.8, sw * 1.5, kRed);
        p.Line(w * 0.8, h * 0.2, w * 0.2, h * 0.8, sw * 1.5, kRed);
        break;
    case TStockGlyph::Refresh:
        // Y grows downwards, so the angle runs clockwise on screen. Stopping at 5.6 leaves a gap
        // on the right for the arrowhead. Each step draws a segment of zero length, used as a dot
        // of the stroke's width.
        for (double a = 0.6; a < 5.6; a += 0.03)
            p.Line(w * 0.5 + std::cos(a) * w * 0.3, h * 0.5 + std::sin(a) * h * 0.3,
                   w * 0.5 + std::cos(a) * w * 0.3, h * 0.5 + std::sin(a) * h * 0.3, sw, kGreen);
        p.Line(w * 0.75, h * 0.2, w * 0.8, h * 0.4, sw, kGreen);
        p.Line(w * 0.6, h * 0.4, w * 0.8, h * 0.4, sw, kGreen);
        break;
    case TStockGlyph::Excel:
        p.Fill(w / 6, h / 8, w * 5 / 6, h * 7 / 8, kWhite);
        p.Frame(w / 6, h / 8, w * 5 / 6, h * 7 / 8, kGreen);
        p.Line(w * 0.3, h * 0.3, w * 0.7, h * 0.7, sw * 1.5, kGreen);
        p.Line(w * 0.7, h * 0.3, w * 0.3, h * 0.7, sw * 1.5, kGreen);
        break;
    case TStockGlyph::Print:
        p.Fill(w / 4, h / 8, w * 3 / 4, h * 3 / 8, kWhite);
        p.Frame(w / 4, h / 8, w * 3 / 4, h * 3 / 8, kGrey);
        p.Fill(w / 10, h * 3 / 8, w * 9 / 10, h * 3 / 4, kLightGrey);
        p.Frame(w / 10, h * 3 / 8, w * 9 / 10, h * 3 / 4, kGrey);
        // The printed sheet comes after the printer's body because it overlaps the body's lower
        // part.
        p.Fill(w / 4, h * 5 / 8, w * 3 / 4, h * 7 / 8, kWhite);
        p.Frame(w / 4, h * 5 / 8, w * 3 / 4, h * 7 / 8, kGrey);
        break;
    case TStockGlyph::Close:
        p.Fill(w / 5, h / 8, w * 3 / 5, h * 7 / 8, 0xFF805030);
        p.Line(w * 0.55, h * 0.5, w * 0.9, h * 0.5, sw, kRed);
        p.Line(w * 0.75, h * 0.35, w * 0.9, h * 0.5, sw, kRed);
        p.Line(w * 0.75, h * 0.65, w * 0.9, h * 0.5, sw, kRed);
        break;
    case TStockGlyph::Ok:
    case TStockGlyph::Verify:
        p.Line(w * 0.15, h * 0.5, w * 0.4, h * 0.75, sw * 1.5, kGreen);
        p.Line(w * 0.4, h * 0.75, w * 0.85, h * 0.25, sw * 1.5, kGreen);
        break;
    case TStockGlyph::Undo:
        // Covers the right half of the circle, from the top round to the bottom; the three lines
        // after it form an arrow at the top end, pointing left.
        for (double a = -1.6; a < 1.6; a += 0.03)
            p.Line(w * 0.5 + std::cos(a) * w * 0.3, h * 0.5 + std::sin(a) * h * 0.3,
                   w * 0.5 + std::cos(a) * w * 0.3, h * 0.5 + std::sin(a) * h * 0.3, sw, kBlue);
        p.Line(w * 0.5, h * 0.2, w * 0.3, h * 0.2, sw, kBlue);
        p.Line(w * 0.3, h * 0.2, w * 0.42, h * 0.08, sw, kBlue);
        p.Line(w * 0.3, h * 0.2, w * 0.42, h * 0.32, sw, kBlue);
        break;
    case TStockGlyph::Tools:
        p.Line(w * 0.2, h * 0.8, w * 0.65, h * 0.35, sw * 2, kGrey);
        p.Fill(w * 3 / 5, h / 8, w * 7 / 8, h * 2 / 5, kGrey);
        // Writing 0 cuts a transparent notch into the grey block just filled, forming the jaws of
        // a spanner.
        p.Fill(w * 7 / 10, h / 8, w * 4 / 5, h / 4, 0);
        break;
    }
    return bmp;
}
