// The classic system colours, rectangles, bitmaps read from BMP files and resources, and text
// layout with the "&" prefix and word wrap that every canvas's DrawText shares.
#include "vcl/Graphics.h"
#include "vcl/RecordingCanvas.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

// ---- colours ----

TColor ColorToRGB(TColor color) {
    // A non-negative value is already a plain RGB colour. A negative one has its top bit set and
    // is an index into the table below.
    if (color >= 0) return color;
    // The classic desktop scheme (grey 3-D faces, navy selection).
    static const TColor palette[] = {
        RGB(212, 208, 200), // 0 scroll bar
        RGB(58, 110, 165),  // 1 desktop
        RGB(10, 36, 106),   // 2 active caption
        RGB(128, 128, 128), // 3 inactive caption
        RGB(212, 208, 200), // 4 menu
        RGB(255, 255, 255), // 5 window
        RGB(0, 0, 0),       // 6 window frame
        RGB(0, 0, 0),       // 7 menu text
        RGB(0, 0, 0),       // 8 window text
        RGB(255, 255, 255), // 9 caption text
        RGB(212, 208, 200), // 10 active border
        RGB(212, 208, 200), // 11 inactive border
        RGB(128, 128, 128), // 12 application work space
        RGB(10, 36, 106),   // 13 highlight
        RGB(255, 255, 255), // 14 highlight text
        RGB(212, 208, 200), // 15 button face
        RGB(128, 128, 128), // 16 button shadow
        RGB(128, 128, 128), // 17 grey text
        RGB(0, 0, 0),       // 18 button text
        RGB(212, 208, 200), // 19 inactive caption text
        RGB(255, 255, 255), // 20 button highlight
        RGB(64, 64, 64),    // 21 3-D dark shadow
        RGB(212, 208, 200), // 22 3-D light
        RGB(0, 0, 0),       // 23 tooltip text
        RGB(255, 255, 225), // 24 tooltip background
        RGB(181, 181, 181), // 25 (unused)
        RGB(0, 0, 128),     // 26 hot light
        RGB(166, 202, 240), // 27 gradient active caption
        RGB(192, 192, 192), // 28 gradient inactive caption
        RGB(10, 36, 106),   // 29 menu highlight
        RGB(212, 208, 200), // 30 menu bar
    };
    // The low byte selects the entry: 0x8000000F gives 15, the button face. Indexes of 31 and
    // above fall through to black.
    const unsigned index = static_cast<unsigned>(color) & 0xFFu;
    if (index < std::size(palette)) return palette[index];
    return clBlack;
}

// Rectangles that do not overlap give an empty result, not a negative size. For horizontal spans
// 0..10 and 20..30 the raw result is Left 20, Right 10, and Right is then raised to 20.
TRect TRect::Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom)};
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

// ---- bitmaps ----

TBitmap::TBitmap(int width, int height, uint32_t fill) {
    SetSize(width, height, fill);
}

// Discards the old picture: assign overwrites all pixels with the fill value. Negative sizes
// become 0, so the pixel count always equals width times height.
void TBitmap::SetSize(int width, int height, uint32_t fill) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), fill);
}

// Reads outside the bitmap return 0, which is fully transparent black. Code that reads past an
// edge, or from an empty bitmap, depends on this.
uint32_t TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

// Writes outside the bitmap are ignored, so drawing code may run over the edges without clipping
// first.
void TBitmap::SetPixel(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] = argb;
}

// Returns the key colour in pixel order, without alpha. TColor keeps red in the low byte while
// pixels keep it in bits 16 to 23, so the channels are swapped: RGB(255, 0, 0) is 0x0000FF as a
// TColor and 0xFF0000 here.
uint32_t TBitmap::TransparentRGB() const {
    if (TransparentColor != clDefault) {
        const TColor c = ColorToRGB(TransparentColor);
        return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
               GetBValue(c);
    }
    // With clDefault the bottom-left pixel decides. An empty bitmap gives 0, through the range
    // check in Pixel.
    return Pixel(0, m_height - 1) & 0x00FFFFFF;
}

namespace {
// Reads a little-endian number by starting at its highest byte and shifting down: 36 00 00 00
// gives 0x36, or 54. There is no range check, so the caller must have verified the length; more
// than 4 bytes would not fit the result.
uint32_t ReadLE(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}
} // namespace

bool TBitmap::LoadFromBmp(const std::vector<uint8_t>& bytes) {
    // File header (14 bytes) then an info header of at least 40 bytes.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint32_t dataOffset = ReadLE(bytes, 10, 4);
    const uint32_t headerSize = ReadLE(bytes, 14, 4);
    if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > bytes.size()) return false;
    const int32_t width = static_cast<int32_t>(ReadLE(bytes, 18, 4));
    const int32_t rawHeight = static_cast<int32_t>(ReadLE(bytes, 22, 4));
    const uint32_t planes = ReadLE(bytes, 26, 2);
    const uint32_t bpp = ReadLE(bytes, 28, 2);
    const uint32_t compression = ReadLE(bytes, 30, 4);
    // BI_RGB, or BI_BITFIELDS for 32 bits with the standard masks.
    if (planes != 1 || (bpp != 24 && bpp != 32) || (compression != 0 && !(compression == 3 && bpp == 32)))
        return false;
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > 32768 || height > 32768) return false;
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (dataOffset > bytes.size() || stride * static_cast<size_t>(height) > bytes.size() - dataOffset)
        return false;

    // A 32-bit image keeps its fourth byte as alpha only when a version 4 or 5 header declares it
    // with the standard masks (what icon converters write).
    const bool alpha = bpp == 32 && compression == 3 && headerSize >= 108 &&
                       ReadLE(bytes, 54, 4) == 0x00FF0000 && ReadLE(bytes, 58, 4) == 0x0000FF00 &&
                       ReadLE(bytes, 62, 4) == 0x000000FF && ReadLE(bytes, 66, 4) == 0xFF000000;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row) {
        const int32_t y = topDown ? row : height - 1 - row;
        const size_t base = dataOffset + stride * static_cast<size_t>(row);
        for (int32_t x = 0; x < width; ++x) {
            const size_t p = base + static_cast<size_t>(x) * (bpp / 8);
            const uint32_t b = bytes[p], g = bytes[p + 1], r = bytes[p + 2];
            // 32-bit BMPs written by most tools leave the fourth byte 0: treat them as opaque.
            const uint32_t a = alpha ? bytes[p + 3] : 0xFF;
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    m_width = width;
    m_height = height;
    m_bpp = static_cast<int>(bpp);
    m_pixels = std::move(pixels);
    return true;
}

// Returns false both when the file cannot be opened and when its content is not an accepted BMP.
// Binary mode matters: newline translation would corrupt pixel data.
bool TBitmap::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromBmp(bytes);
}

// Unlike the other loaders this one throws, with separate exception types for a missing resource
// and for data that does not decode. In both cases the previous picture remains.
void TBitmap::LoadFromResourceName(HINSTANCE module, const std::string& name) {
    const std::vector<uint8_t>* data = FindResource(module, name);
    if (!data) throw EResNotFound("Resource " + name + " not found");
    if (!LoadFromBmp(*data)) throw EInvalidGraphic("Bitmap image is not valid");
}

// ---- text layout ----

namespace {

// Length of the UTF-8 sequence starting with byte c (1 for stray continuation bytes).
size_t CharLen(unsigned char c) {
    // The high bits of the lead byte give the length: 0xC3 matches 110xxxxx, so it starts a 2-byte
    // sequence.
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Limits the length to the bytes that are left, so a sequence cut off at the end of the string
// cannot carry an index past it. At i == s.size() the result is 0.
size_t SafeCharLen(const std::string& s, size_t i) {
    return std::min(CharLen(static_cast<unsigned char>(s[i])), s.size() - i);
}

// A piece of a paragraph with the "&" rule applied: visible text and the underlined offset.
struct Marked {
    std::string text;
    int underline{-1};
};

// "&File" becomes "File" with underline 0, and "A && B" becomes "A & B" with none. The first mark
// wins, later single ones just vanish, as does one at the very end. The underline is a byte offset
// into the stripped text, not into the input.
Marked ApplyPrefix(const std::string& in, bool prefix) {
    Marked m;
    if (!prefix) {
        m.text = in;
        return m;
    }
    for (size_t i = 0; i < in.size();) {
        if (in[i] == '&') {
            if (i + 1 < in.size() && in[i + 1] == '&') {
                m.text += '&';
                i += 2;
                continue;
            }
            ++i; // a single "&" hides itself and marks the next character
            if (i < in.size() && m.underline < 0) m.underline = static_cast<int>(m.text.size());
            continue;
        }
        const size_t n = SafeCharLen(in, i);
        m.text.append(in, i, n);
        i += n;
    }
    return m;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Builds one line from the byte range [from, to) and measures it after trimming. The underline is
// rebased to the line: offset 7 in a paragraph becomes 2 in a line that starts at 5. A mark
// outside the trimmed range is left off this line.
TTextLine MakeLine(TCanvas& canvas, const Marked& para, size_t from, size_t to) {
    // Trailing blanks at a break do not count.
    size_t end = to;
    while (end > from && IsBlank(para.text[end - 1]))
        --end;
    TTextLine line;
    line.text = para.text.substr(from, end - from);
    if (para.underline >= 0 && static_cast<size_t>(para.underline) >= from &&
        static_cast<size_t>(para.underline) < end)
        line.underline = para.underline - static_cast<int>(from);
    line.width = canvas.TextWidth(line.text);
    return line;
}

// Greedy wrapping. With 10 units per character and a limit of 70, "one two three" gives "one two"
// (70) and then "three", since all three words would need 130. Each pass consumes at least one
// byte, so the loop ends even when maxWidth is 0.
void BreakParagraph(TCanvas& canvas, const Marked& para, int maxWidth, std::vector<TTextLine>& out) {
    const std::string& t = para.text;
    // An empty paragraph still yields a line, so blank lines in the source keep their height.
    if (t.empty()) {
        out.push_back(TTextLine{});
        return;
    }
    size_t lineStart = 0;
    while (lineStart < t.size()) {
        // Extend the line word by word while it fits.
        size_t pos = lineStart, lastFit = lineStart;
        bool any = false;
        while (pos < t.size()) {
            // A step takes the blanks before a word together with the word, so the spacing is part
            // of what gets measured.
            size_t wordEnd = pos;
            while (wordEnd < t.size() && IsBlank(t[wordEnd]))
                ++wordEnd;
            while (wordEnd < t.size() && !IsBlank(t[wordEnd]))
                wordEnd += SafeCharLen(t, wordEnd);
            // Blanks at the end of the text are left out of the measurement; otherwise they could
            // push a fitting word to the next line.
            size_t visibleEnd = wordEnd;
            while (visibleEnd > lineStart && IsBlank(t[visibleEnd - 1]))
                --visibleEnd;
            if (canvas.TextWidth(t.substr(lineStart, visibleEnd - lineStart)) <= maxWidth) {
                lastFit = wordEnd;
                any = true;
                pos = wordEnd;
            } else {
                break;
            }
        }
        if (!any) {
            // The first word alone is too wide: break it between characters, at least one per line.
            size_t s = lineStart;
            while (s < t.size() && IsBlank(t[s]))
                ++s;
            size_t e = s + SafeCharLen(t, s);
            while (e < t.size() && !IsBlank(t[e])) {
                const size_t n = SafeCharLen(t, e);
                if (canvas.TextWidth(t.substr(lineStart, e + n - lineStart)) > maxWidth) break;
                e += n;
            }
            lastFit = e;
        }
        out.push_back(MakeLine(canvas, para, lineStart, lastFit));
        // Blanks at the break are skipped, so a continuation line starts with a word. Those at the
        // start of the paragraph are kept.
        lineStart = lastFit;
        while (lineStart < t.size() && IsBlank(t[lineStart]))
            ++lineStart;
    }
}

} // namespace

// The order of the stages matters: tabs are expanded before splitting, "&" marks are removed
// before measuring so that hidden characters take no width, and the ellipsis comes last, when line
// widths are known.
std::vector<TTextLine> LayoutText(TCanvas& canvas, const std::string& text, int maxWidth, uint32_t flags) {
    const bool prefix = (flags & DT_NOPREFIX) == 0;
    const bool single = (flags & DT_SINGLELINE) != 0;
    const bool wrap = (flags & DT_WORDBREAK) != 0 && !single;

    std::string src = text;
    if (flags & DT_EXPANDTABS) {
        std::string expanded;
        for (char c : src) {
            // Pads to the next multiple of 8: after 2 bytes a tab adds 6 spaces, and after 8 it
            // adds a full 8.
            if (c == '\t')
                expanded.append(8 - expanded.size() % 8, ' ');
            else
                expanded += c;
        }
        src = std::move(expanded);
    }

    // Paragraphs at "\n" ("\r\n" and a lone "\r" alike), unless single-line.
    std::vector<std::string> paragraphs;
    // Line breaks are removed without a space in their place, so "a\nb" becomes "ab".
    if (single) {
        std::string one;
        for (char c : src)
            if (c != '\r' && c != '\n') one += c;
        paragraphs.push_back(std::move(one));
    } else {
        std::string cur;
        for (size_t i = 0; i < src.size(); ++i) {
            const char c = src[i];
            if (c == '\r' || c == '\n') {
                paragraphs.push_back(std::move(cur));
                // A moved-from string has an unspecified value, so it is cleared before reuse.
                cur.clear();
                if (c == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
            } else {
                cur += c;
            }
        }
        // The last piece is added even when empty: "a\n" gives two paragraphs and "" gives one, so
        // there is always a line to return.
        paragraphs.push_back(std::move(cur));
    }

    std::vector<TTextLine> lines;
    for (const std::string& p : paragraphs) {
        const Marked m = ApplyPrefix(p, prefix);
        if (wrap) {
            BreakParagraph(canvas, m, maxWidth, lines);
        } else {
            TTextLine line;
            line.text = m.text;
            line.underline = m.underline;
            line.width = canvas.TextWidth(line.text);
            lines.push_back(std::move(line));
        }
    }

    if ((flags & DT_END_ELLIPSIS) && !lines.empty()) {
        for (TTextLine& line : lines) {
            if (line.width <= maxWidth) continue;
            std::string t = line.text;
            // Drop whole characters from the end until the text and "..." fit.
            while (!t.empty()) {
                // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a
                // character is never cut in half. If nothing fits, t runs empty and the line is
                // just "...".
                size_t cut = t.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
                    --cut;
                t.erase(cut);
                if (canvas.TextWidth(t + "...") <= maxWidth) break;
            }
            line.text = t + "...";
            // A mark on a removed character is dropped; it would otherwise underline one of the
            // dots.
            if (line.underline >= static_cast<int>(t.size())) line.underline = -1;
            line.width = canvas.TextWidth(line.text);
        }
    }
    return lines;
}

// Returns the total text height in both modes. With DT_CALCRECT nothing is drawn: r keeps its
// top-left corner and its right and bottom edges are set to the measured size.
int TCanvas::DrawText(const std::string& text, TRect& r, uint32_t flags) {
    const std::vector<TTextLine> lines = LayoutText(*this, text, std::max(0, r.Width()), flags);
    // One sample with a tall letter and a descender sets the height for all lines, so spacing does
    // not depend on their content.
    const int lineHeight = TextHeight("Ag");
    const int total = lineHeight * static_cast<int>(lines.size());
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const TTextLine& l : lines)
            widest = std::max(widest, l.width);
        r.Right = r.Left + widest;
        r.Bottom = r.Top + total;
        return total;
    }
    int y = r.Top;
    // Vertical alignment applies to single-line text; otherwise drawing starts at the top of r.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = r.Top + (r.Height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = r.Bottom - lineHeight;
    }
    const bool clip = (flags & DT_NOCLIP) == 0;
    if (clip) PushState(r, {0, 0});
    for (const TTextLine& l : lines) {
        // Each line is aligned by its own width. A centred line wider than r starts left of it:
        // 120 in a width of 100 begins at Left - 10.
        int x = r.Left;
        if (flags & DT_CENTER)
            x = r.Left + (r.Width() - l.width) / 2;
        else if (flags & DT_RIGHT)
            x = r.Right - l.width;
        if (!l.text.empty()) DrawTextLine(x, y, l.text, l.underline);
        y += lineHeight;
    }
    // Must use the same condition as the push above to keep the canvas state stack balanced.
    if (clip) PopState();
    return total;
}

// ---- measuring canvas ----

namespace {
// Not owned: nothing here deletes it, so whoever sets it must keep the canvas alive or reset the
// pointer first.
TCanvas* g_measuringCanvas = nullptr;
} // namespace

// The fallback is created on first use and shared by later calls, so a returned reference is for
// measuring, not for keeping drawn content.
TCanvas& MeasuringCanvas() {
    if (g_measuringCanvas) return *g_measuringCanvas;
    static TRecordingCanvas fallback({1, 1});
    fallback.Clear(); // measuring may record (DT_CALCRECT); keep it from growing
    return fallback;
}

// Passing null brings back the built-in fallback.
void SetMeasuringCanvas(TCanvas* canvas) {
    g_measuringCanvas = canvas;
}
