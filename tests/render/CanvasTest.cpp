// The cairo canvas: shapes land on exactly the pixels the toolkit expects, text is measured and
// drawn by pango in the mapped Song typeface, clipping and origins nest.
#include <gtest/gtest.h>

#include "PixelTools.h"
#include "render/FontMap.h"
#include "render/Renderer.h"

using namespace rt;

// The resolved value is a comma-separated list of families in order of preference. Only its head
// is checked for being installed, and it must be a real substitute, not the requested "宋体" handed
// back.
TEST(FontMap, SongNamesResolveToAnInstalledChineseTypeface) {
    for (const char* name : {"宋体", "SimSun", "新宋体"}) {
        SCOPED_TRACE(name);
        const std::string list = ResolveFontFamily(name);
        const std::string first = list.substr(0, list.find(','));
        EXPECT_TRUE(IsFontFamilyInstalled(first)) << list;
        EXPECT_NE(first, "宋体");
    }
    // A Latin face keeps a Chinese face behind it for the glyphs it lacks.
    const std::string tahoma = ResolveFontFamily("Tahoma");
    EXPECT_NE(tahoma.find(','), std::string::npos) << tahoma;
}

// Rectangles leave out their right and bottom edges, so (2, 2, 6, 6) paints pixels 2 to 5.
// FillRect and FrameRect both take their colour from the brush; Rectangle draws its outline with
// the pen and its inside with the brush.
TEST(CairoCanvas, FillFrameAndRectangleCoverExactPixels) {
    TestSurface s(40, 40);
    TCairoCanvas& c = s.Canvas();
    c.Brush.Color = clRed;
    c.FillRect(Rect(2, 2, 6, 6));
    c.Brush.Color = clBlue;
    c.FrameRect(Rect(10, 10, 20, 20));
    c.Brush.Color = clYellow;
    c.Pen.Color = clGreen;
    c.Rectangle(Rect(22, 22, 30, 30));
    const TBitmap b = s.Bitmap();
    EXPECT_EQ(b.Pixel(2, 2), Argb(clRed));
    EXPECT_EQ(b.Pixel(5, 5), Argb(clRed));
    EXPECT_EQ(b.Pixel(6, 5), Argb(clWhite));
    EXPECT_EQ(b.Pixel(5, 6), Argb(clWhite));
    for (TPoint p : {TPoint{10, 10}, TPoint{19, 10}, TPoint{10, 19}, TPoint{19, 19}, TPoint{15, 10}})
        EXPECT_EQ(b.Pixel(p.x, p.y), Argb(clBlue)) << p.x << "," << p.y;
    EXPECT_EQ(b.Pixel(11, 11), Argb(clWhite));
    EXPECT_EQ(b.Pixel(20, 15), Argb(clWhite));
    EXPECT_EQ(b.Pixel(22, 22), Argb(clGreen));
    EXPECT_EQ(b.Pixel(29, 29), Argb(clGreen));
    EXPECT_EQ(b.Pixel(25, 25), Argb(clYellow));
    EXPECT_EQ(b.Pixel(30, 29), Argb(clWhite));
}

// A line from 5 to 15 paints 5 to 14, ten pixels, and one going up from 25 to 15 paints 25 to 16:
// it is the end that is left out, whatever the direction.
TEST(CairoCanvas, OnePixelLinesAreCrispAndExcludeTheEndPoint) {
    TestSurface s(30, 30);
    TCairoCanvas& c = s.Canvas();
    c.Pen.Color = clBlack;
    c.MoveTo(5, 10);
    c.LineTo(15, 10); // rightwards
    c.MoveTo(20, 25);
    c.LineTo(20, 15); // upwards
    const TBitmap b = s.Bitmap();
    EXPECT_EQ(CountPixels(b, Rect(0, 10, 30, 11), [](uint32_t p) { return p == Argb(clBlack); }), 10);
    EXPECT_EQ(b.Pixel(5, 10), Argb(clBlack));
    EXPECT_EQ(b.Pixel(15, 10), Argb(clWhite));
    // Cairo centres a stroke on its path, so a one-pixel line laid on whole coordinates would
    // spread as grey over two rows. The clean rows above and below show that it does not.
    EXPECT_EQ(b.Pixel(10, 9), Argb(clWhite));
    EXPECT_EQ(b.Pixel(10, 11), Argb(clWhite));
    EXPECT_EQ(b.Pixel(20, 25), Argb(clBlack));
    EXPECT_EQ(b.Pixel(20, 16), Argb(clBlack));
    EXPECT_EQ(b.Pixel(20, 15), Argb(clWhite));
    // The pen rests on the end point although that pixel was not painted, so a following LineTo
    // would begin with it and leave no gap.
    EXPECT_EQ(c.PenPos(), (TPoint{20, 15}));
}

TEST(CairoCanvas, SystemColoursResolveAndNoneDrawsNothing) {
    TestSurface s(10, 10);
    TCairoCanvas& c = s.Canvas();
    c.Brush.Color = clBtnFace;
    c.FillRect(Rect(0, 0, 5, 10));
    // Two ways of painting nothing, tried on the same right half: no colour, and a clear style.
    // The red would show if the style were ignored.
    c.Brush.Color = clNone;
    c.FillRect(Rect(5, 0, 10, 10));
    c.Brush.Color = clRed;
    c.Brush.Style = TBrushStyle::bsClear;
    c.FillRect(Rect(5, 0, 10, 10));
    const TBitmap b = s.Bitmap();
    // Written out as a number, so that the lookup of the system colour is not merely compared with
    // itself.
    EXPECT_EQ(b.Pixel(1, 1), 0xFFD4D0C8u);
    EXPECT_EQ(b.Pixel(7, 7), Argb(clWhite));
}

TEST(CairoCanvas, ClipAndOriginNest) {
    TestSurface s(50, 50);
    TCairoCanvas& c = s.Canvas();
    c.PushState(Rect(10, 10, 30, 30), {10, 10});
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 20, 20));
    // Both the rectangle and the origin are given in the coordinates of the state before. The clip
    // there is 0 to 20, so 5 to 100 is cut to 5 to 20, and seen from the new origin at 5 that is 0
    // to 15, or 15 to 30 on the surface.
    c.PushState(Rect(5, 5, 100, 100), {5, 5});
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 15, 15));
    c.Brush.Color = clRed;
    // Much larger than the clip on all sides, so the edges found below are the clip's and not the
    // fill's.
    c.FillRect(Rect(-50, -50, 100, 100));
    c.PopState();
    c.Brush.Color = clBlue;
    c.FillRect(Rect(0, 0, 2, 2)); // at (10, 10) on the surface
    c.PopState();
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 50, 50));
    const TBitmap b = s.Bitmap();
    EXPECT_EQ(b.Pixel(15, 15), Argb(clRed));
    EXPECT_EQ(b.Pixel(29, 29), Argb(clRed));
    EXPECT_EQ(b.Pixel(30, 30), Argb(clWhite));
    EXPECT_EQ(b.Pixel(14, 14), Argb(clWhite));
    EXPECT_EQ(b.Pixel(11, 11), Argb(clBlue));
    EXPECT_EQ(b.Pixel(12, 12), Argb(clWhite));
}

TEST(CairoCanvas, SongTextIsSquareForChineseAndHalfWidthForLatin) {
    TestSurface s(10, 10);
    TCairoCanvas& c = s.Canvas();
    c.Font.Name = "宋体";
    for (int height : {-12, -13, -16}) {
        SCOPED_TRACE(height);
        c.Font.Height = height;
        // A negative height gives the size of the em square in pixels, so at -12 each Chinese
        // character is 12 wide and the four together 48. The line may be up to half as tall again,
        // here 18.
        const int px = -height;
        const TSize chinese = c.TextExtent("短期理财");
        EXPECT_EQ(chinese.cx, 4 * px);
        EXPECT_GE(chinese.cy, px);
        EXPECT_LE(chinese.cy, px + px / 2);
        // Latin letters are half as wide (rounded to whole pixels by hinting).
        EXPECT_NEAR(c.TextWidth("ABCD") / 4.0, px / 2.0, 0.6);
        // Empty text still has the height of a line, so a caller can size a line before there is
        // anything in it.
        EXPECT_EQ(c.TextHeight(""), chinese.cy);
    }
}

TEST(CairoCanvas, SmallSongDigitsKeepTheirStrokes) {
    // Hinting the Song face to the pixel grid at 12-13 px broke digits apart: the sides of an "8"
    // vanished for three rows and it read as a "3". Every row of a drawn "8" holds a stroke.
    for (int height : {-12, -13}) {
        SCOPED_TRACE(height);
        TestSurface s(20, 24);
        TCairoCanvas& c = s.Canvas();
        c.Font.Name = "宋体";
        c.Font.Height = height;
        c.TextOut(2, 2, "8");
        const TBitmap b = s.Bitmap();
        const TRect glyph = InkBounds(b, Rect(0, 0, 20, 24), IsMark);
        // Keeps the loop below from passing on an empty or stunted glyph: at -13 the drawn "8"
        // must span at least 6 rows.
        ASSERT_GE(glyph.Height(), -height / 2);
        for (int y = glyph.Top; y < glyph.Bottom; ++y)
            EXPECT_GT(MarkCount(b, Rect(0, y, 20, y + 1)), 0) << "row " << y - glyph.Top;
    }
}

TEST(CairoCanvas, TextInkStaysInsideItsExtent) {
    TestSurface s(200, 40);
    TCairoCanvas& c = s.Canvas();
    c.Font.Height = -13;
    c.Brush.Style = TBrushStyle::bsClear;
    c.TextOut(20, 10, "短期理财运作期 Abc");
    const TSize ext = c.TextExtent("短期理财运作期 Abc");
    const TBitmap b = s.Bitmap();
    const TRect box = Bounds(20, 10, ext.cx, ext.cy);
    // Without this the next check could pass by comparing 0 with 0.
    EXPECT_GT(InkCount(b, box), 100);
    // The ink on the whole surface equals the ink in the measured box, so none fell outside it.
    EXPECT_EQ(InkCount(b, Rect(0, 0, 200, 40)), InkCount(b, box));
}

TEST(CairoCanvas, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    TestSurface s(200, 30);
    TCairoCanvas& c = s.Canvas();
    c.Font.Height = -12;
    // Neither 0xFF nor 0xFE can occur in UTF-8, and each bad byte becomes a replacement character
    // of its own: two bytes, two characters, with the text around them kept.
    EXPECT_EQ(c.TextWidth("ab\xff\xfe中"), c.TextWidth("ab\uFFFD\uFFFD中"));
    EXPECT_GT(c.TextWidth("ab\xff中"), c.TextWidth("ab中"));
    c.Brush.Style = TBrushStyle::bsClear;
    TRect r = Rect(0, 0, 200, 30);
    // 0xC3 opens a two-byte sequence that "&" cannot complete, which puts a malformed byte right
    // before the prefix mark. The check asks only that something is drawn.
    c.DrawText("\xc3&N\xff", r, DT_SINGLELINE);
    EXPECT_GT(InkCount(s.Bitmap(), Rect(0, 0, 200, 30)), 10);
}

TEST(CairoCanvas, TextOutFillsTheBackgroundUnlessClear) {
    TestSurface s(100, 30);
    TCairoCanvas& c = s.Canvas();
    c.Brush.Color = clYellow;
    c.TextOut(0, 0, "中文");
    const TSize ext = c.TextExtent("中文");
    const TBitmap b = s.Bitmap();
    const int yellow =
        CountPixels(b, Bounds(0, 0, ext.cx, ext.cy), [](uint32_t p) { return p == Argb(clYellow); });
    // The glyphs cover part of the background, so yellow has to fill more than half of the box and
    // not all of it. The next check finds no yellow beyond the box, and the last one looks at the
    // first column outside.
    EXPECT_GT(yellow, ext.cx * ext.cy / 2);
    EXPECT_EQ(CountPixels(b, Rect(0, 0, 100, 30), [](uint32_t p) { return p == Argb(clYellow); }), yellow);
    EXPECT_EQ(b.Pixel(ext.cx, 0), Argb(clWhite));
}

TEST(CairoCanvas, FontStylesChangeTheInk) {
    auto inkOf = [](TFontStyles style) {
        TestSurface s(120, 30);
        TCairoCanvas& c = s.Canvas();
        c.Font.Height = -13;
        c.Font.Style = style;
        c.Brush.Style = TBrushStyle::bsClear;
        c.TextOut(2, 2, "短期理财");
        return s.Bitmap();
    };
    const TBitmap regular = inkOf(0), bold = inkOf(fsBold), under = inkOf(fsUnderline);
    // Bold needs more than 1.1 times the regular ink, so a slight difference in smoothing does not
    // pass for bold.
    EXPECT_GT(InkCount(bold, Rect(0, 0, 120, 30)), InkCount(regular, Rect(0, 0, 120, 30)) * 11 / 10);
    // An underline is a row of ink running the whole width of the text.
    int longest = 0;
    for (int y = 0; y < 30; ++y)
        longest = std::max(longest, InkCount(under, Rect(0, y, 120, y + 1)));
    // Four characters of 13 px make the text 52 wide, so a row of 48 inked pixels is nearly all of
    // it. The regular text's longest row must be shorter, or its own strokes could pass for the
    // line.
    EXPECT_GE(longest, 48);
    int longestRegular = 0;
    for (int y = 0; y < 30; ++y)
        longestRegular = std::max(longestRegular, InkCount(regular, Rect(0, y, 120, y + 1)));
    EXPECT_LT(longestRegular, longest);
}

TEST(CairoCanvas, PrefixUnderlinesOnlyTheMarkedCharacter) {
    auto draw = [](const std::string& text, uint32_t flags) {
        TestSurface s(120, 30);
        TCairoCanvas& c = s.Canvas();
        c.Font.Height = -13;
        c.Brush.Style = TBrushStyle::bsClear;
        TRect r = Rect(0, 0, 120, 30);
        c.DrawText(text, r, DT_LEFT | DT_SINGLELINE | flags);
        return s.Bitmap();
    };
    // Both calls show the same characters: one drops the "&" as a mark, the other has none and
    // turns marks off. Whatever ink the first has over the second is therefore the underline.
    const TBitmap marked = draw("新建(&N)", 0), plain = draw("新建(N)", DT_NOPREFIX);
    TestSurface m(1, 1);
    m.Canvas().Font.Height = -13;
    const int left = m.Canvas().TextWidth("新建("), width = m.Canvas().TextWidth("N");
    // The "&" takes no room, and the only new ink is a line under the "N".
    TRect added{0, 0, 0, 0};
    int count = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (IsInk(marked.Pixel(x, y)) && !IsInk(plain.Pixel(x, y))) {
                // Grows a box around the new ink. The first pixel starts it, since the zero
                // rectangle would pin left and top to 0; right and bottom lie one past the last
                // pixel, hence the + 1.
                added = count++ ? TRect{std::min(added.Left, x), std::min(added.Top, y),
                                        std::max(added.Right, x + 1), std::max(added.Bottom, y + 1)}
                                : Bounds(x, y, 1, 1);
            }
    EXPECT_GE(count, width - 1);
    EXPECT_GE(added.Left, left - 1);
    EXPECT_LE(added.Right, left + width + 1);
    EXPECT_LE(added.Height(), 2);
}

TEST(CairoCanvas, DrawTextAlignsAndCentres) {
    TestSurface s(200, 40);
    TCairoCanvas& c = s.Canvas();
    c.Font.Height = -12;
    c.Brush.Style = TBrushStyle::bsClear;
    TRect r = Rect(10, 0, 190, 40);
    c.DrawText("金额", r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    const TBitmap b = s.Bitmap();
    const TRect ink = InkBounds(b, Rect(0, 0, 200, 40));
    // The ink must end inside the rectangle's right edge at 190, up to 2 px short of it to allow
    // for the blank beside the last glyph. Vertically its middle must be within 2 px of 20, half
    // the height of 40.
    EXPECT_LE(190 - ink.Right, 2);
    EXPECT_GE(190 - ink.Right, 0);
    EXPECT_LE(std::abs((ink.Top + ink.Bottom) / 2 - 20), 2);
}

TEST(CairoCanvas, BaselinesLineUpAcrossFonts) {
    TestSurface s(200, 60);
    TCairoCanvas& c = s.Canvas();
    c.Brush.Style = TBrushStyle::bsClear;
    c.Font.Name = "宋体";
    c.Font.Height = -12;
    // All three texts are placed on the line y = 40. "EHI" has flat feet and nothing below the
    // line, so the bottom of its ink tells where the baseline came out.
    c.TextOutBaseline(5, 40, "EHI");
    c.Font.Height = -24;
    c.Font.Style = fsBold;
    c.TextOutBaseline(60, 40, "EHI");
    c.Font.Name = "Tahoma";
    c.Font.Height = -16;
    c.Font.Style = 0;
    c.TextOutBaseline(140, 40, "EHI");
    const TBitmap b = s.Bitmap();
    // Unhinted glyphs end in a faint row; their bottoms are where any mark ends.
    const TRect small = InkBounds(b, Rect(0, 0, 55, 60), IsMark),
                big = InkBounds(b, Rect(55, 0, 135, 60), IsMark),
                sans = InkBounds(b, Rect(135, 0, 200, 60), IsMark);
    EXPECT_GT(big.Height(), small.Height());
    EXPECT_LE(std::abs(small.Bottom - big.Bottom), 1);
    // The Song face draws its Latin letters about 1/20 em above the line (1-2 px at 24 px); text
    // placed by its top instead would miss by the difference of the ascents, 7 px here.
    EXPECT_LE(std::abs(sans.Bottom - big.Bottom), 2);
}

TEST(CairoCanvas, CheckBoxIsAClassicSunkenSquare) {
    struct Case {
        bool checked, enabled, flat;
    };
    for (Case k : {Case{true, true, false}, Case{false, true, false}, Case{true, false, false},
                   Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << k.checked << k.enabled << k.flat);
        TestSurface s(33, 33);
        TCairoCanvas& c = s.Canvas();
        c.Brush.Color = clBtnFace;
        c.FillRect(Rect(0, 0, 33, 33));
        c.DrawCheckBox(Rect(10, 10, 23, 23), k.checked, k.enabled, k.flat);
        const TBitmap b = s.Bitmap();
        // Nothing outside the 13 x 13 square changes.
        EXPECT_EQ(CountPixels(b, Rect(0, 0, 33, 33), [](uint32_t p) { return p != Argb(clBtnFace); }),
                  CountPixels(b, Rect(10, 10, 23, 23), [](uint32_t p) { return p != Argb(clBtnFace); }));
        // A flat box has the same shadow colour at both its outer corners. The sunken one runs
        // from shadow and a darker inner line at the top left to a highlight at the bottom right.
        EXPECT_EQ(b.Pixel(10, 10), Argb(clBtnShadow));
        if (k.flat) {
            EXPECT_EQ(b.Pixel(22, 22), Argb(clBtnShadow));
        } else {
            EXPECT_EQ(b.Pixel(11, 11), Argb(cl3DDkShadow));
            EXPECT_EQ(b.Pixel(22, 22), Argb(clBtnHighlight));
        }
        const uint32_t face = k.enabled ? Argb(clWindow) : Argb(clBtnFace);
        EXPECT_EQ(b.Pixel(12, 12), face);
        const uint32_t mark = k.enabled ? Argb(clWindowText) : Argb(clGrayText);
        // Looks only inside the borders, 9 by 9 pixels. The exact count of pixels in the pure mark
        // colour fails if the tick is smoothed at its edges, and 0 shows that an unchecked box has
        // none.
        const int markPixels = CountPixels(b, Rect(12, 12, 21, 21), [mark](uint32_t p) { return p == mark; });
        EXPECT_EQ(markPixels, k.checked ? 21 : 0);
    }
}

TEST(CairoCanvas, CheckBoxCentresInALargerCell) {
    TestSurface s(60, 20);
    TCairoCanvas& c = s.Canvas();
    c.DrawCheckBox(Rect(0, 0, 60, 20), true, true, false);
    const TBitmap b = s.Bitmap();
    // The square starts at ((60 - 13) / 2, (20 - 13) / 2); its dark shadow one pixel inside.
    EXPECT_EQ(b.Pixel(23, 3), Argb(clBtnShadow));
    // The outer shadow is too light to count as ink here, so the box found starts with the dark
    // line, one pixel in from (23, 3).
    const TRect dark = InkBounds(b, Rect(0, 0, 60, 20));
    EXPECT_EQ(dark.Left, 24);
    EXPECT_EQ(dark.Top, 4);
}

TEST(CairoCanvas, BitmapsDrawWithTransparencyAndStretch) {
    TBitmap bmp(4, 4, 0xFFFF0000u);
    bmp.SetPixel(0, 3, 0xFF00FF00u); // bottom-left: the transparent colour by default
    bmp.SetPixel(1, 1, 0xFF00FF00u);
    TestSurface s(20, 20);
    TCairoCanvas& c = s.Canvas();
    c.Draw(0, 0, bmp);
    bmp.Transparent = true;
    // The same bitmap with its flag now on: the pixel at (1, 1) lands on (9, 1) and is left out,
    // where the first copy still shows it green. (4, 0) lies just past that first copy.
    c.Draw(8, 0, bmp);
    c.StretchDraw(Rect(0, 8, 8, 16), bmp);
    const TBitmap b = s.Bitmap();
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(4, 0), Argb(clWhite));
    EXPECT_EQ(b.Pixel(9, 1), Argb(clWhite)); // left out
    EXPECT_EQ(b.Pixel(10, 2), 0xFFFF0000u);
    // Doubled from 4 to 8 pixels, the bitmap's pixel (3, 0) covers x 6 to 7 and y 8 to 9, and (3,
    // 3) ends at (7, 15). Full red at both shows that no edge was blended.
    EXPECT_EQ(b.Pixel(6, 8), 0xFFFF0000u); // stretched twice as large
    EXPECT_EQ(b.Pixel(7, 15), 0xFFFF0000u);
}

TEST(Renderer, MeasuringCanvasComesFromPangoOnceActive) {
    // Starts from a known state, because the renderer is shared by the whole program and something
    // earlier may have switched it on.
    DeactivateRenderer();
    TFont font;
    font.Name = "Tahoma";
    font.Height = -12;
    const std::string text = "Wiiiimm 中文";
    MeasuringCanvas().Font = font;
    const int headless = MeasuringCanvas().TextWidth(text);
    ActivateRenderer();
    EXPECT_TRUE(RendererActive());
    TestSurface s(10, 10);
    s.Canvas().Font = font;
    // The font is set again after every switch, because MeasuringCanvas() may now hand back a
    // different canvas that does not have it.
    MeasuringCanvas().Font = font;
    EXPECT_EQ(MeasuringCanvas().TextWidth(text), s.Canvas().TextWidth(text));
    // The two ways of measuring must disagree on this text; otherwise the equality above would not
    // show that a switch took place.
    EXPECT_NE(MeasuringCanvas().TextWidth(text), headless);
    DeactivateRenderer();
    EXPECT_FALSE(RendererActive());
    MeasuringCanvas().Font = font;
    EXPECT_EQ(MeasuringCanvas().TextWidth(text), headless);
}
