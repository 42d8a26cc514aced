// The in-cell button painter: the bitmap cache switch, check-box states and the parent colour.
#include <gtest/gtest.h>

#include "grid/ButtonControlEh.h"
#include "rtl/Scope.h"
#include "vcl/RecordingCanvas.h"

namespace {

// The cache switch set for a case and put back after it, also when an assertion returns early.
struct CacheSwitch : TValueRollback<bool> {
    explicit CacheSwitch(bool on) : TValueRollback<bool>(UseButtonsBitmapCache, on) {}
};

// Builds the 0xAARRGGBB form in which the bitmap's pixels are compared. A TColor keeps red in its
// lowest byte, so the channels are taken out and put back in reverse: clRed, 0x0000FF, becomes
// 0xFFFF0000.
uint32_t Argb(TColor c) {
    // System colours such as clWindow hold an index and no channels, so they are resolved before
    // GetRValue and the others read them.
    const TColor rgb = ColorToRGB(c);
    return 0xFF000000u | (uint32_t(GetRValue(rgb)) << 16) | (uint32_t(GetGValue(rgb)) << 8) | GetBValue(rgb);
}

TEST(ButtonControlEh, WithoutTheCacheACheckBoxIsPaintedByTheCanvas) {
    CacheSwitch off(false);
    TRecordingCanvas canvas;
    // Lime differs from the yellow parent colour passed below, so a painter that left its own
    // brush colour behind would fail the check on canvas.Brush at the end.
    canvas.Brush.Color = clLime;
    // The first call passes the handle and the second the canvas itself; both must end up in the
    // same record list. Of the three flags, the first is read back as flat and the third as
    // enabled, while the middle one is true in both calls.
    PaintButtonControlEh(canvas.Handle(), {10, 20, 23, 33}, clYellow, bcsCheckboxEh, 0, true, true, true,
                         cbChecked);
    PaintButtonControlEh(canvas, {30, 20, 43, 33}, clYellow, bcsCheckboxEh, 0, false, true, false,
                         cbUnchecked);
    const std::vector<TCanvasRecord> boxes = canvas.Of(TCanvasOp::CheckBox);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rect, (TRect{10, 20, 23, 33}));
    EXPECT_TRUE(boxes[0].checked);
    EXPECT_TRUE(boxes[0].enabled);
    EXPECT_TRUE(boxes[0].flat);
    EXPECT_FALSE(boxes[1].checked);
    EXPECT_FALSE(boxes[1].enabled);
    EXPECT_FALSE(boxes[1].flat);
    // The parent colour fills the rectangle first; the caller's brush is left as it was.
    const std::vector<TCanvasRecord> fills = canvas.Of(TCanvasOp::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].rect, (TRect{10, 20, 23, 33}));
    EXPECT_EQ(fills[0].brushColor, clYellow);
    EXPECT_EQ(canvas.Brush.Color, clLime);
    // With the switch off the box comes from the CheckBox operation, so no bitmap may be drawn.
    EXPECT_TRUE(canvas.Of(TCanvasOp::Draw).empty());
}

TEST(ButtonControlEh, AGrayedCheckBoxShowsAFilledMark) {
    CacheSwitch off(false);
    TRecordingCanvas canvas;
    PaintButtonControlEh(canvas, {0, 0, 13, 13}, clWhite, bcsCheckboxEh, 0, false, true, true, cbGrayed);
    const std::vector<TCanvasRecord> boxes = canvas.Of(TCanvasOp::CheckBox);
    ASSERT_EQ(boxes.size(), 1u);
    // The grayed state does not arrive as a checked box: the box is recorded unchecked and the
    // mark is a separate fill. In a 13-pixel box the 5-pixel mark leaves 4 pixels on either side,
    // hence 4 to 9.
    EXPECT_FALSE(boxes[0].checked);
    bool mark = false;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::FillRect))
        if (r.brushColor == clGrayText && r.rect == TRect{4, 4, 9, 9}) mark = true;
    EXPECT_TRUE(mark);
}

TEST(ButtonControlEh, WithTheCacheEachLookIsRenderedOnceAndDrawnAsABitmap) {
    CacheSwitch on(true);
    // The cache outlives a single test, so it is emptied first; otherwise the counts below would
    // include bitmaps rendered by earlier cases.
    ClearButtonsBitmapCache();
    TRecordingCanvas canvas;
    // Five boxes that differ only in position share one entry, since the place is not part of a
    // look.
    for (int i = 0; i < 5; ++i)
        PaintButtonControlEh(canvas, Bounds(0, i * 13, 13, 13), clWhite, bcsCheckboxEh, 0, false, true, true,
                             cbChecked);
    EXPECT_EQ(ButtonsBitmapCacheCount(), 1u);
    PaintButtonControlEh(canvas, {0, 0, 13, 13}, clWhite, bcsCheckboxEh, 0, false, true, true, cbUnchecked);
    // The narrower rectangle adds an entry of its own, so size is part of the look: one checked,
    // one unchecked at 13 by 13 and one unchecked at 10 by 13 make 3.
    PaintButtonControlEh(canvas, {0, 0, 10, 13}, clWhite, bcsCheckboxEh, 0, false, true, true, cbUnchecked);
    EXPECT_EQ(ButtonsBitmapCacheCount(), 3u);
    const std::vector<TCanvasRecord> draws = canvas.Of(TCanvasOp::Draw);
    ASSERT_EQ(draws.size(), 7u);
    // The fifth pass of the loop has i = 4, so its top is 4 * 13 = 52 and its bottom 65.
    EXPECT_EQ(draws[4].rect, (TRect{0, 52, 13, 65}));
    EXPECT_EQ(draws[6].rect, (TRect{0, 0, 10, 13}));
    EXPECT_TRUE(canvas.Of(TCanvasOp::CheckBox).empty());
}

// The cached bitmaps themselves: a check mark only when checked, the interior white when enabled
// and the button face when disabled, the parent colour nowhere inside the box.
TEST(ButtonControlEh, CachedCheckBoxPixels) {
    CacheSwitch on(true);
    ClearButtonsBitmapCache();
    // Keeps the bitmaps passed to Draw so that their pixels can be read after painting, and still
    // forwards to the base class.
    struct Capture : TRecordingCanvas {
        std::vector<TBitmap> bitmaps;
        void Draw(int x, int y, const TBitmap& b) override {
            bitmaps.push_back(b);
            TRecordingCanvas::Draw(x, y, b);
        }
    } canvas;
    PaintButtonControlEh(canvas, {0, 0, 13, 13}, clRed, bcsCheckboxEh, 0, false, true, true, cbChecked);
    PaintButtonControlEh(canvas, {0, 0, 13, 13}, clRed, bcsCheckboxEh, 0, false, true, true, cbUnchecked);
    PaintButtonControlEh(canvas, {0, 0, 13, 13}, clRed, bcsCheckboxEh, 0, false, true, false, cbUnchecked);
    ASSERT_EQ(canvas.bitmaps.size(), 3u);
    auto count = [](const TBitmap& b, uint32_t argb) {
        int n = 0;
        for (uint32_t p : b.Pixels())
            n += p == argb;
        return n;
    };
    // Pixels of that colour inside the two-pixel sunken edge.
    auto inside = [](const TBitmap& b, uint32_t argb) {
        // On a 13-pixel bitmap x and y run from 2 to 10, which gives the 9 * 9 pixels expected
        // below.
        int n = 0;
        for (int y = 2; y < b.Height() - 2; ++y)
            for (int x = 2; x < b.Width() - 2; ++x)
                n += b.Pixel(x, y) == argb;
        return n;
    };
    // These refer to elements of the vector, so another paint call on this canvas after this point
    // could leave them dangling.
    const TBitmap& checked = canvas.bitmaps[0];
    const TBitmap& unchecked = canvas.bitmaps[1];
    const TBitmap& disabled = canvas.bitmaps[2];
    EXPECT_EQ(checked.Width(), 13);
    // A lower bound leaves the exact shape of the mark open. The next line shows that the edge
    // adds no pixels of this colour, so the ones counted here belong to the mark.
    EXPECT_GT(count(checked, Argb(clWindowText)), 10);
    EXPECT_EQ(count(unchecked, Argb(clWindowText)), 0);
    EXPECT_EQ(inside(unchecked, Argb(clWindow)), 9 * 9);
    EXPECT_EQ(inside(disabled, Argb(clBtnFace)), 9 * 9);
    // The mark must cover more than 10 of the 81 interior pixels, leaving fewer than 71 white.
    EXPECT_LT(inside(checked, Argb(clWindow)), 9 * 9 - 10);
    EXPECT_EQ(count(unchecked, Argb(clRed)), 0);
    EXPECT_EQ(unchecked.Pixel(0, 0), Argb(clBtnShadow));
}

TEST(ButtonControlEh, OtherButtonsAndEmptyRectangles) {
    CacheSwitch off(false);
    TRecordingCanvas canvas;
    PaintButtonControlEh(canvas, {0, 0, 0, 13}, clWhite, bcsCheckboxEh, 0, false, true, true, cbChecked);
    // Without a canvas the call has nowhere to paint and must simply return; the zero-width
    // rectangle above must leave no record either.
    PaintButtonControlEh(nullptr, {0, 0, 13, 13}, clWhite, bcsCheckboxEh, 0, false, true, true, cbChecked);
    EXPECT_TRUE(canvas.Records.empty());
    PaintButtonControlEh(canvas, {0, 0, 16, 16}, clWhite, bcsDropDownEh, 0, false, true, true, cbUnchecked);
    bool face = false, arrow = false;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::FillRect)) {
        face = face || (r.brushColor == clBtnFace && r.rect == TRect{0, 0, 16, 16});
        // Only the colour of the arrow is looked for, so its size and shape may change without
        // breaking this test, while the face must fill the whole rectangle.
        arrow = arrow || r.brushColor == clBtnText;
    }
    EXPECT_TRUE(face);
    EXPECT_TRUE(arrow);
}

} // namespace
