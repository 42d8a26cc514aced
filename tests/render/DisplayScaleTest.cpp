// The display scale: where it comes from, and pictures drawn at it keep their layout in the
// screen's pixels.
#include <gtest/gtest.h>

#include "PixelTools.h"
#include "render/DisplayScale.h"
#include "render/Snapshot.h"
#include "SampleForm.h"
#include "vcl/TestDriver.h"

using namespace rt;

// A source that is absent or unusable passes the choice on to the next one. The dpi counts against
// 96: 144 / 96 = 1.5 and 120 / 96 = 1.25, while 24 / 96 = 0.25 is too small and gives 1.
TEST(DisplayScale, TheSettingThenGdkScaleThenXftDpiElseOne) {
    struct Case {
        const char* name;
        // An empty setting means none was made, just as a null gdk means the variable is not set.
        std::string setting;
        const char* gdk;
        std::optional<double> dpi;
        double expected;
    };
    const Case cases[] = {
        {"nothing", "", nullptr, std::nullopt, 1.0},
        {"the setting first", "1.5", "2", 192.0, 1.5},
        {"GDK_SCALE next", "", "2", 144.0, 2.0},
        {"Xft.dpi last", "", nullptr, 144.0, 1.5},
        {"a setting that is no number", "big", "2", std::nullopt, 2.0},
        {"a setting out of range", "9", nullptr, 96.0, 1.0},
        {"a fractional GDK_SCALE is not GDK's", "", "1.5", std::nullopt, 1.0},
        {"GDK_SCALE with trailing text", "", "2x", 120.0, 1.25},
        {"a tiny dpi", "", nullptr, 24.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ChooseDisplayScale(c.setting, c.gdk, c.dpi), c.expected);
    }
}

// The form is 560 by 400 in design pixels, so at 1.5 the picture must be 840 by 600.
TEST(DisplayScale, PicturesScaleTheLayoutToTheScreensPixels) {
    vcltest::TTestApplication app;
    TSampleForm* form = NewForm<TSampleForm>(app.App());
    form->Show();
    for (double scale : {1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const TBitmap b = SnapshotToBitmap(*form, scale);
        EXPECT_EQ(b.Width(), DevicePixels(560, scale));
        EXPECT_EQ(b.Height(), DevicePixels(400, scale));
        // The white edit field stands where its design place is, times the scale.
        const TRect edit = form->edFund->BoundsRect();
        // Taken just inside the field's right and top edges, clear of the border.
        const int x = DevicePixels(edit.Left + edit.Width() - 6, scale),
                  y = DevicePixels(edit.Top + 4, scale);
        EXPECT_EQ(b.Pixel(x, y), Argb(clWindow));
        EXPECT_EQ(b.Pixel(DevicePixels(300, scale), DevicePixels(260, scale)), Argb(clBtnFace));
        // The scale times ten goes into the name, 15 and 20, so the two pictures do not overwrite
        // each other.
        SaveBitmapToPng(
            b, (OutputDir() / ("sample-form-at-" + std::to_string(static_cast<int>(scale * 10)) + ".png"))
                   .string());
    }
}
