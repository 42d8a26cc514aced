// PNG pictures of the new and the view dialog as they are shown, checked at the pixels that matter:
// the head strip, the labels, the fields' ground and the foot strip's buttons.
#include <cstdlib>

#include "PeriodDialogFixture.h"
#include "render/Renderer.h"
#include "render/Snapshot.h"

using namespace pdtest;

namespace {

uint32_t Argb(TColor color) {
    const TColor c = ColorToRGB(color);
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

bool IsInk(uint32_t argb) {
    const int luma = static_cast<int>(
        (((argb >> 16) & 0xFF) * 299 + ((argb >> 8) & 0xFF) * 587 + (argb & 0xFF) * 114) / 1000);
    return luma < 110;
}

// Pixels of r that hold `pred`, and the smallest rectangle around them.
template <class Pred> int Count(const TBitmap& b, const TRect& r, Pred pred) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (pred(b.Pixel(x, y))) ++n;
    return n;
}

TRect InkBounds(const TBitmap& b, const TRect& r) {
    TRect out{r.Right, r.Bottom, r.Left, r.Top};
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (IsInk(b.Pixel(x, y)))
                out = {std::min(out.Left, x), std::min(out.Top, y), std::max(out.Right, x + 1),
                       std::max(out.Bottom, y + 1)};
    return out;
}

// Saturated colour: a glyph's picture rather than grey text or faces.
bool IsColoured(uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}

// A control's rectangle in its form's client coordinates.
TRect FormRect(const TControl* control) {
    const TPoint p = control->ClientToParent({0, 0}, GetParentForm(control));
    return Bounds(p.x, p.y, control->Width(), control->Height());
}

// The strip of a label just right of its first character, two blanks wide: bare when the
// caption's first character is followed by blanks.
TRect AfterFirstCharacter(const TLabel* label, const std::string& first) {
    TCanvas& measure = MeasuringCanvas();
    measure.Font = label->Font();
    const TRect r = FormRect(label);
    const int left = r.Left + measure.TextWidth(first) + 1;
    return Rect(left, r.Top, left + measure.TextWidth("  ") - 1, r.Bottom);
}

std::string PicturePath(const std::string& name) {
    const char* out = std::getenv("ZN_TEST_OUT");
    // Outside ctest the picture goes to the temporary folder, never into the working tree.
    const std::filesystem::path dir =
        (out ? std::filesystem::path(out) : std::filesystem::temp_directory_path()) / "dialogs";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

struct PeriodDialogSnapshotTest : PeriodDialogTest {
    void SetUp() override {
        // Labels size themselves with the metrics the picture is drawn with.
        ActivateRenderer();
        PeriodDialogTest::SetUp();
    }
    void TearDown() override {
        PeriodDialogTest::TearDown();
        DeactivateRenderer();
    }
    // The picture of the dialog as shown.
    static TBitmap Snapshot(TDialog& d, const std::string& name) {
        const std::string path = PicturePath(name);
        std::string error;
        EXPECT_TRUE(SnapshotToPng(d, path, &error)) << error;
        return LoadBitmapFromPng(path);
    }
};

// What both dialogs share: the head strip with its description and line, the fields' labels, the
// bevel over the foot.
void CheckFrame(const TBitmap& b, TDialog& d) {
    ASSERT_EQ(b.Width(), 392);
    ASSERT_EQ(b.Height(), 237);
    // The head strip: a plain face where the hidden tool picture would stand, the description's text
    // from left 56, the grey line at its foot.
    EXPECT_EQ(Count(b, Bounds(10, 3, 32, 21), [](uint32_t p) { return p != Argb(clBtnFace); }), 0);
    const TRect desc = InkBounds(b, Rect(0, 0, 392, 24));
    EXPECT_GE(desc.Left, 56);
    EXPECT_LE(desc.Left, 60);
    EXPECT_GT(desc.Width(), 80);
    for (int x : {0, 200, 391})
        EXPECT_EQ(b.Pixel(x, 24), Argb(clMedGray));
    // Every label's text lies in its label, left of its field.
    for (TLabel* label : {d.Label3, d.Label4, d.Label6, d.Label7}) {
        const TRect r = FormRect(label);
        const TRect ink = InkBounds(b, r);
        EXPECT_GT(ink.Width(), 40) << label->Name();
        EXPECT_LT(ink.Right, FormRect(d.cbbZtbh).Left) << label->Name();
    }
    // The separator between the two dates.
    EXPECT_GT(Count(b, FormRect(d.Label5), IsInk), 3);
    // The bottom bevel, one pixel high: its light line right over the foot strip, which stands in
    // its place at the bottom.
    const int footTop = FormRect(d.PanelFoot).Top;
    EXPECT_EQ(footTop, 237 - 41);
    EXPECT_EQ(FormRect(d.Bevel2), Bounds(0, footTop - 1, 392, 1));
    for (int x : {0, 200, 391})
        EXPECT_EQ(b.Pixel(x, footTop - 1), Argb(clBtnHighlight));
    EXPECT_EQ(b.Pixel(100, footTop - 2), Argb(clBtnFace));
}

TEST_F(PeriodDialogSnapshotTest, NewDialog) {
    WhenShown([&](TDialog& d) {
        const TBitmap b = Snapshot(d, "period-new.png");
        CheckFrame(b, d);
        // Marked labels: a character stands right after the mark.
        EXPECT_GT(Count(b, AfterFirstCharacter(d.Label6, "＊"), IsInk), 5);
        // Fields with their texts: the chosen account set (focused, so highlighted), the dates
        // and the frequency on white.
        for (TWinControl* field : std::vector<TWinControl*>{d.cbbZtbh, d.dtpBegin, d.dtpEnd, d.cbPl}) {
            const TRect r = FormRect(field);
            if (field != d.cbbZtbh) {
                EXPECT_EQ(b.Pixel(r.Left + 3, r.Bottom - 4), Argb(clWindow)) << field->Name();
            }
            EXPECT_GT(Count(b, r.Inflated(-2, -2), IsInk), 30) << field->Name();
        }
        const TRect book = FormRect(d.cbbZtbh);
        EXPECT_GT(Count(b, book, [](uint32_t p) { return p == Argb(clHighlight); }), 200);
        // OK and Cancel: grey faces, a coloured glyph and a caption in each.
        for (TBitBtn* button : {d.BBtnOK, d.BBtnCancel}) {
            const TRect r = FormRect(button);
            EXPECT_EQ(
                r, Bounds(button == d.BBtnOK ? 222 - 37 : 326 - 37, FormRect(d.PanelFoot).Top + 8, 85, 25));
            EXPECT_EQ(b.Pixel(r.Left + 4, r.Top + 4), Argb(clBtnFace));
            EXPECT_GT(Count(b, r.Inflated(-3, -3), IsColoured), 10) << button->Name();
            EXPECT_GT(Count(b, r.Inflated(-3, -3), IsInk), 30) << button->Name();
        }
    });
    Variant node;
    NewPeriod("1", node);
}

TEST_F(PeriodDialogSnapshotTest, ViewDialog) {
    server->StorePeriod(2, D(2011, 12, 1), D(2011, 12, 30), 2, 1, "系统管理员", "系统管理员");
    WhenShown([&](TDialog& d) {
        const TBitmap b = Snapshot(d, "period-view.png");
        CheckFrame(b, d);
        // The frequency's and end-date mode's labels without their mark: blanks follow the first
        // character "频"; the account set's label keeps its mark, "账" following it.
        EXPECT_EQ(Count(b, AfterFirstCharacter(d.Label6, "频"), IsInk), 0);
        EXPECT_GT(Count(b, AfterFirstCharacter(d.Label3, "＊"), IsInk), 5);
        // Read-only fields on the light grey ground; the empty frequency shows no text.
        for (TWinControl* field : std::vector<TWinControl*>{d.cbbZtbh, d.dtpBegin, d.dtpEnd, d.cbPl}) {
            const TRect r = FormRect(field);
            EXPECT_EQ(b.Pixel(r.Left + 3, r.Bottom - 4), Argb(0xF0F0F0)) << field->Name();
        }
        const TRect freq = FormRect(d.cbPl);
        EXPECT_EQ(Count(b, Rect(freq.Left + 3, freq.Top + 3, freq.Right - 20, freq.Bottom - 3), IsInk), 0);
        // No OK: its place is bare face; "关闭" stands on the cancel button.
        const TRect ok = FormRect(d.BBtnOK);
        EXPECT_EQ(Count(b, ok, [](uint32_t p) { return p != Argb(clBtnFace); }), 0);
        const TRect close = FormRect(d.BBtnCancel);
        EXPECT_GT(Count(b, close.Inflated(-3, -3), IsInk), 30);
        EXPECT_GT(Count(b, close.Inflated(-3, -3), IsColoured), 10);
    });
    ViewPeriod(Variant::ArrayOf({Variant("2"), Variant::FromDate(EncodeDate(2011, 12, 1))}));
}

} // namespace
