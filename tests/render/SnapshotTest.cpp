// PNG snapshots of a whole form: written into the build tree and checked at the pixels that
// matter (colours of faces and fields, the check box square, text inside its control).
#include <gtest/gtest.h>

#include "PixelTools.h"
#include "render/Renderer.h"
#include "render/Snapshot.h"
#include "SampleForm.h"
#include "vcl/TestDriver.h"

using namespace rt;

namespace {

// The top-left corner of a classic sunken 13 x 13 check box inside r, or {-1, -1}.
TPoint FindCheckBox(const TBitmap& b, const TRect& r) {
    for (int y = r.Top; y + 13 <= r.Bottom; ++y)
        for (int x = r.Left; x + 13 <= r.Right; ++x)
            if (b.Pixel(x, y) == Argb(clBtnShadow) && b.Pixel(x + 1, y + 1) == Argb(cl3DDkShadow) &&
                b.Pixel(x + 12, y + 12) == Argb(clBtnHighlight) && b.Pixel(x + 2, y + 2) == Argb(clWindow) &&
                b.Pixel(x + 13, y + 6) != Argb(clBtnShadow))
                return {x, y};
    return {-1, -1};
}

} // namespace

class SnapshotTest : public testing::Test {
protected:
    vcltest::TTestApplication app;
};

TEST_F(SnapshotTest, SampleFormLooksLikeAClassicDialog) {
    TSampleForm* form = NewForm<TSampleForm>(app.App());
    form->Show();
    const std::string path = (OutputDir() / "sample-form.png").string();
    std::string error;
    ASSERT_TRUE(SnapshotToPng(*form, path, &error)) << error;
    const TBitmap b = LoadBitmapFromPng(path);
    ASSERT_EQ(b.Width(), 560);
    ASSERT_EQ(b.Height(), 400);

    // Grey form face where nothing stands.
    EXPECT_EQ(b.Pixel(300, 260), Argb(clBtnFace));
    // A white edit field, its text inside it.
    const TRect edit = FormRect(form->edFund);
    EXPECT_EQ(b.Pixel(edit.Right - 6, edit.Top + edit.Height() / 2), Argb(clWindow));
    EXPECT_GT(InkCount(b, edit.Inflated(-2, -2)), 40);
    // Button faces are grey with their caption inside.
    const TRect button = FormRect(form->btnNew);
    EXPECT_EQ(b.Pixel(button.Left + 4, button.Top + 4), Argb(clBtnFace));
    const TRect caption = InkBounds(b, button.Inflated(-3, -3));
    EXPECT_FALSE(caption.IsEmpty());
    EXPECT_GT(InkCount(b, button.Inflated(-3, -3)), 30);
    // The checked box: a 13 x 13 sunken square with a mark; the unchecked one has none.
    const TRect checked = FormRect(form->chkReview), unchecked = FormRect(form->chkOff);
    const TPoint box = FindCheckBox(b, checked);
    ASSERT_NE(box.x, -1) << "no check box square in the checked box";
    EXPECT_EQ(InkCount(b, Bounds(box.x + 2, box.y + 2, 9, 9)), 21);
    const TPoint empty = FindCheckBox(b, unchecked);
    ASSERT_NE(empty.x, -1);
    EXPECT_EQ(InkCount(b, Bounds(empty.x + 2, empty.y + 2, 9, 9)), 0);
    // The label's text lies inside the label; the strip under it is bare.
    const TRect label = FormRect(form->lblFund);
    EXPECT_GT(InkCount(b, label), 30);
    EXPECT_EQ(InkCount(b, Rect(label.Left, label.Bottom + 2, label.Right, label.Bottom + 8)), 0);
    // The amount stands right-aligned in its field.
    const TRect amount = FormRect(form->edAmount);
    const TRect amountInk = InkBounds(b, amount.Inflated(-2, -2));
    ASSERT_FALSE(amountInk.IsEmpty());
    EXPECT_GT(amountInk.Left, amount.Left + amount.Width() / 3);
    EXPECT_GT(MarkCount(b, FormRect(form->edDate).Inflated(-2, -2)), 30);
    // The list box is white with one highlighted row.
    const TRect list = FormRect(form->lbItems);
    EXPECT_GT(CountPixels(b, list, [](uint32_t p) { return p == Argb(clHighlight); }), 100);
    EXPECT_GT(CountPixels(b, list, [](uint32_t p) { return p == Argb(clWindow); }), 2000);
}

TEST_F(SnapshotTest, DisabledCaptionsAreGreyed) {
    TSampleForm* form = NewForm<TSampleForm>(app.App());
    form->Show();
    const TBitmap b = SnapshotToBitmap(*form);
    const TRect enabled = FormRect(form->btnNew).Inflated(-3, -3),
                disabled = FormRect(form->btnDisabled).Inflated(-3, -3);
    EXPECT_GT(InkCount(b, enabled), 30);
    // Greyed text is drawn in the shadow colour (with a white relief), not in black.
    EXPECT_LT(InkCount(b, disabled), 5);
    EXPECT_GT(CountPixels(b, disabled, [](uint32_t p) { return Luma(p) < 170 && Luma(p) > 90; }), 15);
}

TEST_F(SnapshotTest, ControlsMeasureWithTheRendererMetrics) {
    ActivateRenderer();
    TSampleForm* form = NewForm<TSampleForm>(app.App());
    form->Show();
    // An auto-sized label is exactly as wide as pango draws its text.
    TestSurface s(1, 1);
    s.Canvas().Font = form->lblFund->Font();
    TRect r = Rect(0, 0, 1000, 100);
    s.Canvas().DrawText(form->lblFund->Caption(), r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(form->lblFund->Width(), r.Width());
    // A combo box measures its items as pango draws them, so a list widened to its longest item
    // fits it.
    s.Canvas().Font = form->cbFreq->Font();
    const std::string item = form->cbFreq->Items()[1];
    EXPECT_EQ(form->cbFreq->Canvas().TextWidth(item), s.Canvas().TextWidth(item));
    EXPECT_GT(s.Canvas().TextWidth(item), 0);
    DeactivateRenderer();
}

TEST_F(SnapshotTest, AnUnwritablePathIsReported) {
    TSampleForm* form = NewForm<TSampleForm>(app.App());
    std::string error;
    EXPECT_FALSE(SnapshotToPng(*form, "/nonexistent-dir/form.png", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SnapshotTest, RadioButtonsAreRoundWithADotWhenChosen) {
    TSampleForm* form = NewForm<TSampleForm>(app.App());
    form->Show();
    const TBitmap b = SnapshotToBitmap(*form);
    // Each 12 x 12 button stands at the left of its place, centred vertically: radio buttons
    // (rbMonth chosen) and the radio group's items (the first chosen).
    auto circle = [](const TRect& place) {
        return Bounds(place.Left, place.Top + (place.Height() - 12) / 2, 12, 12);
    };
    const TRect group = FormRect(form->rgMode);
    const TRect first = form->rgMode->ItemRect(0).Offset(group.Left, group.Top),
                second = form->rgMode->ItemRect(1).Offset(group.Left, group.Top);
    const struct {
        TRect c;
        bool chosen;
    } cases[] = {{circle(FormRect(form->rbMonth)), true},
                 {circle(FormRect(form->rbWeek)), false},
                 {circle(first), true},
                 {circle(second), false}};
    for (const auto& [c, chosen] : cases) {
        SCOPED_TRACE(testing::Message() << "button at " << c.Left << "," << c.Top);
        // Round: the corners keep the face, the middle of each edge is outlined.
        EXPECT_EQ(b.Pixel(c.Left, c.Top), Argb(clBtnFace));
        EXPECT_EQ(b.Pixel(c.Right - 1, c.Bottom - 1), Argb(clBtnFace));
        EXPECT_LT(Luma(b.Pixel(c.Left, c.Top + 6)), 200);
        // A dark dot in the middle of the chosen one; white there in the other.
        if (chosen)
            EXPECT_LT(Luma(b.Pixel(c.Left + 6, c.Top + 6)), 60);
        else
            EXPECT_EQ(b.Pixel(c.Left + 6, c.Top + 6), Argb(clWindow));
    }
}
