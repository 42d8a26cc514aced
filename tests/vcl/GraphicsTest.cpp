// Canvas rules: the text-drawing flags on the recording canvas, colours, rectangles, image lists
// and how simple controls paint.
#include <gtest/gtest.h>

#include "vcl/BasicCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/RecordingCanvas.h"

namespace {

// Holds the parts of a text record that the tests compare, so that a failure points at the text,
// the place or the underline by itself.
struct Line {
    std::string text;
    TRect rect;
    // A byte offset into text, or -1 for no underline. "开&始" expects 3 because the first character
    // takes three bytes in UTF-8.
    int underline;
};

// Keeps the order of drawing and leaves out records of other kinds, so index 0 is the first line
// of text even when the canvas recorded something before it.
std::vector<Line> Lines(const TRecordingCanvas& c) {
    std::vector<Line> out;
    for (const TCanvasRecord& r : c.Of(TCanvasOp::TextLine))
        out.push_back({r.text, r.rect, r.underline});
    return out;
}

TEST(DrawText, FlagsPlaceTheText) {
    // Font 12 pixels: ASCII 6 wide, others 12, lines 15 high. Rectangle 100 x 40 at (10, 20).
    struct Case {
        // Goes into SCOPED_TRACE, which is how a failure inside the shared loop tells which case
        // it belongs to.
        const char* name;
        std::string text;
        uint32_t flags;
        // One entry per expected line. texts, rects and underlines run in parallel and must have
        // the same length, since the loop below indexes them together.
        std::vector<std::string> texts;
        // Worked out from the font sizes above: "abc" is 18 wide, so right alignment gives 10 +
        // 100 - 18 = 92 and centring gives 10 + 82 / 2 = 51. Vertically, 20 + 25 / 2 = 32 with the
        // half pixel dropped. The ellipsis case keeps 13 letters and three dots, 16 * 6 = 96; one
        // more letter would need 102 of the 100 pixels.
        std::vector<TRect> rects;
        // The ampersand is taken out before the offset is counted: "&File" is drawn as "File" with
        // 0 underlined, while a doubled ampersand leaves one in the text and underlines nothing.
        std::vector<int> underlines;
    } cases[] = {
        {"left top", "abc", DT_LEFT, {"abc"}, {Bounds(10, 20, 18, 15)}, {-1}},
        {"right", "abc", DT_RIGHT, {"abc"}, {Bounds(92, 20, 18, 15)}, {-1}},
        {"centre, vertical centre",
         "abc",
         DT_CENTER | DT_VCENTER | DT_SINGLELINE,
         {"abc"},
         {Bounds(51, 32, 18, 15)},
         {-1}},
        {"bottom", "ab", DT_BOTTOM | DT_SINGLELINE, {"ab"}, {Bounds(10, 45, 12, 15)}, {-1}},
        {"vertical centre needs single line", "ab", DT_VCENTER, {"ab"}, {Bounds(10, 20, 12, 15)}, {-1}},
        {"prefix", "&File", DT_LEFT, {"File"}, {Bounds(10, 20, 24, 15)}, {0}},
        {"double ampersand", "a&&b", DT_LEFT, {"a&b"}, {Bounds(10, 20, 18, 15)}, {-1}},
        {"no prefix", "a&b", DT_NOPREFIX, {"a&b"}, {Bounds(10, 20, 18, 15)}, {-1}},
        {"prefix before Chinese", "开&始", DT_LEFT, {"开始"}, {Bounds(10, 20, 24, 15)}, {3}},
        {"word break at blanks",
         "aaaa bbbb cccc dddd",
         DT_WORDBREAK,
         {"aaaa bbbb cccc", "dddd"},
         {Bounds(10, 20, 84, 15), Bounds(10, 35, 24, 15)},
         {-1, -1}},
        {"word break inside long Chinese",
         "一二三四五六七八九十",
         DT_WORDBREAK,
         {"一二三四五六七八", "九十"},
         {Bounds(10, 20, 96, 15), Bounds(10, 35, 24, 15)},
         {-1, -1}},
        {"single line ignores breaks", "ab\ncd", DT_SINGLELINE, {"abcd"}, {Bounds(10, 20, 24, 15)}, {-1}},
        {"new lines break",
         "ab\r\ncd",
         DT_LEFT,
         {"ab", "cd"},
         {Bounds(10, 20, 12, 15), Bounds(10, 35, 12, 15)},
         {-1, -1}},
        {"end ellipsis",
         "abcdefghijklmnopqrstuvwxyz",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {"abcdefghijklm..."},
         {Bounds(10, 20, 96, 15)},
         {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingCanvas canvas;
        // Built anew for each case because DrawText takes the rectangle by reference and may write
        // to it, as it does with DT_CALCRECT.
        TRect r = Bounds(10, 20, 100, 40);
        const int h = canvas.DrawText(c.text, r, c.flags);
        const std::vector<Line> lines = Lines(canvas);
        // Stops the test on a mismatch, because the loop below would otherwise read past the end
        // of the expected vectors.
        ASSERT_EQ(lines.size(), c.texts.size());
        // The result is the height of the text, not of the rectangle: one line gives 15 and two
        // give 30, wherever the flags place them.
        EXPECT_EQ(h, 15 * static_cast<int>(c.texts.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.texts[i]);
            EXPECT_EQ(lines[i].rect, c.rects[i]);
            EXPECT_EQ(lines[i].underline, c.underlines[i]);
            EXPECT_EQ(canvas.Records[1].clip, Bounds(10, 20, 100, 40)); // clipped to the rectangle
        }
    }
}

// With DT_CALCRECT the rectangle is both input and output: its width limits the lines, and the
// measured size comes back in it. In 60 pixels "aaaa bbbb" fits with 9 * 6 = 54, while adding "
// cccc" would need 84, so there are two lines and the result is 54 x 30.
TEST(DrawText, CalcRectMeasuresWithoutDrawing) {
    TRecordingCanvas canvas;
    // The height of zero doesn't matter for measuring; the call replaces it.
    TRect r = Rect(0, 0, 60, 0);
    const int h = canvas.DrawText("aaaa bbbb cccc", r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(r, Rect(0, 0, 54, 30));
    EXPECT_TRUE(canvas.Of(TCanvasOp::TextLine).empty());
}

TEST(DrawText, OriginOffsetsAndClipsAreApplied) {
    TRecordingCanvas canvas({200, 200});
    // The clip rectangle is given in the canvas's own coordinates, the second argument is where
    // the new origin goes. From here on drawing at 0,0 lands on 50,50.
    canvas.PushState(Bounds(50, 50, 20, 20), {50, 50});
    // ClipRect answers relative to the current origin, which is why the same clip now starts at
    // 0,0.
    EXPECT_EQ(canvas.ClipRect(), Bounds(0, 0, 20, 20));
    TRect r = Bounds(0, 0, 100, 15);
    canvas.DrawText("x", r, 0);
    canvas.PopState();
    const std::vector<Line> lines = Lines(canvas);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rect, Bounds(50, 50, 6, 15));
    // Records hold absolute coordinates. The text rectangle becomes 50,50 with size 100 x 15 and
    // meets the 20 x 20 clip, which leaves 20 x 15.
    EXPECT_EQ(canvas.Of(TCanvasOp::TextLine)[0].clip, Bounds(50, 50, 20, 15));
}

TEST(Colors, SystemColoursResolveAndRectanglesIntersect) {
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clBtnShadow), clGray);
    // A plain colour value passes through unchanged; the system colours above are looked up.
    EXPECT_EQ(ColorToRGB(0x00F0F0F0), 0x00F0F0F0);
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersect(Rect(5, 5, 20, 20)), Rect(5, 5, 10, 10));
    // Rectangles without a common point must give an empty result, not one with swapped edges that
    // a caller could take for an area.
    EXPECT_TRUE(Rect(0, 0, 10, 10).Intersect(Rect(20, 20, 30, 30)).IsEmpty());
}

TEST(ImageList, SplitsStripsMasksAndDrawsByIndex) {
    TImageList list(nullptr);
    // The size is set before the strip is added because it decides how the strip is cut: 60 / 20
    // gives three images.
    list.SetWidth(20);
    list.SetHeight(20);
    // Pixels carry alpha in the top byte, so this fill is opaque fuchsia, the colour named as the
    // mask below.
    TBitmap strip(60, 20, 0xFFFF00FF);
    // Column 25 lies in the second image, at 25 - 20 = 5, so this pixel turns up as 5,5 of image
    // 1.
    strip.SetPixel(25, 5, 0xFF000000);
    // The result is the index of the first image added, not the number of images.
    EXPECT_EQ(list.AddMasked(strip, clFuchsia), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Image(1).Pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(list.Image(1).Pixel(0, 0) >> 24, 0u); // the mask colour is transparent
    TRecordingCanvas canvas;
    list.Draw(canvas, 3, 4, 2);
    list.Draw(canvas, 0, 0, 7); // out of range: nothing
    ASSERT_EQ(canvas.Of(TCanvasOp::Draw).size(), 1u);
    EXPECT_EQ(canvas.Of(TCanvasOp::Draw)[0].rect, Bounds(3, 4, 20, 20));
    // Asking for a missing image throws, whereas drawing one is silently skipped.
    EXPECT_THROW(list.Image(3), EListError);
    const TBitmap folder = StockGlyph(TStockGlyph::Folder, 20, 20);
    EXPECT_EQ(folder.Width(), 20);
    EXPECT_NE(folder.Pixel(10, 10) >> 24, 0u);
}

TEST(ControlPainting, CheckBoxAndLabelUseTheCanvas) {
    TCheckBox box(nullptr);
    box.SetBounds(0, 0, 100, 17);
    box.SetCaption("&Show");
    box.SetChecked(true);
    box.SetEnabled(false);
    TRecordingCanvas canvas;
    box.PaintTo(canvas);
    const auto boxes = canvas.Of(TCanvasOp::CheckBox);
    ASSERT_EQ(boxes.size(), 1u);
    // The 13 pixel box is centred in the height of 17: (17 - 13) / 2 = 2.
    EXPECT_EQ(boxes[0].rect, Bounds(0, 2, 13, 13));
    EXPECT_TRUE(boxes[0].checked);
    EXPECT_FALSE(boxes[0].enabled);
    const auto texts = canvas.Of(TCanvasOp::TextLine);
    ASSERT_EQ(texts.size(), 2u); // a light shadow, then the grey text
    EXPECT_EQ(texts[1].text, "Show");
    EXPECT_EQ(texts[1].underline, 0);
    // The shadow is drawn first and one pixel to the right, so the grey text painted after it
    // stays on top.
    EXPECT_EQ(texts[1].rect.Left, texts[0].rect.Left - 1);
    EXPECT_EQ(ColorToRGB(texts[1].font.Color), ColorToRGB(clBtnShadow));

    TLabel label(nullptr);
    // Fixed bounds leave space around the 12 x 15 text; without that space neither the alignment
    // nor the layout would show.
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 100, 30);
    label.SetAlignment(taRightJustify);
    label.SetLayout(tlCenter);
    label.SetTransparent(true);
    label.SetCaption("ab");
    // Drops the check box's records, so the counts below belong to the label alone.
    canvas.Clear();
    label.PaintTo(canvas);
    EXPECT_TRUE(canvas.Of(TCanvasOp::FillRect).empty()); // transparent: no background
    ASSERT_EQ(Lines(canvas).size(), 1u);
    // Right aligned: 100 - 12 = 88. Centred in the height: (30 - 15) / 2 = 7, rounded down.
    EXPECT_EQ(Lines(canvas)[0].rect, Bounds(88, 7, 12, 15));
}

TEST(ControlPainting, ImageStretchesAndCentres) {
    TImage image(nullptr);
    image.SetBounds(0, 0, 32, 40);
    // The picture is larger than the control in both directions, so natural size and stretched
    // size can't be confused.
    image.Picture().Assign(TBitmap(48, 47));
    TRecordingCanvas canvas;
    image.PaintTo(canvas);
    // Unstretched, the picture keeps its own size even past the control's bounds. The read through
    // at() throws if nothing was recorded, which fails the test cleanly.
    EXPECT_EQ(canvas.Of(TCanvasOp::Draw).at(0).rect, Bounds(0, 0, 48, 47));
    image.SetStretch(true);
    canvas.Clear();
    image.PaintTo(canvas);
    EXPECT_EQ(canvas.Of(TCanvasOp::StretchDraw).at(0).rect, Bounds(0, 0, 32, 40));
    // An image without a picture must record nothing at all, not even an empty draw.
    image.Picture().Clear();
    canvas.Clear();
    image.PaintTo(canvas);
    EXPECT_TRUE(canvas.Records.empty());
}

} // namespace
