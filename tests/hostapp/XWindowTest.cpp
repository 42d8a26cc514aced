// The module's main window in a real X window: SDL's x11 driver under Xvfb (CTest starts this
// program under xvfb-run). What the X server shows, read back with xwd, must be the off-screen
// snapshot of the same form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BusinessServer.h"
#include "ModuleLibrary.h"
#include "render/SdlBackend.h"
#include "render/Snapshot.h"
#include "vcl/Forms.h"
#include "ZnHostServices.h"

// The X window of an SDL window, 0 when it has none (kept apart from Xlib's names).
unsigned long X11WindowOf(uint32_t sdlWindowId);

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

using TShowModuleWindow = TForm* (*)(const char* text, int32_t number, int32_t* resultCode);

// A window dump as xwd writes it: a header of 32-bit fields (in the writer's byte order, told by
// the header size), the window's name, the colour map, then the image rows.
TBitmap ReadXwd(const std::string& bytes) {
    auto field = [&](size_t index, bool swap) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<uint8_t>(bytes[index * 4 + static_cast<size_t>(swap ? 3 - i : i)]);
        return v;
    };
    if (bytes.size() < 100) return {};
    const bool swap = field(0, false) > 0xFFFF; // header fields written least significant first
    auto f = [&](size_t i) { return field(i, swap); };
    const uint32_t headerSize = f(0), width = f(4), height = f(5), imageLsbFirst = f(7) == 0, bpp = f(11),
                   bytesPerLine = f(12), redMask = f(14), greenMask = f(15), blueMask = f(16),
                   colours = f(19);
    const size_t data = headerSize + static_cast<size_t>(colours) * 12;
    if (bpp != 32 || redMask != 0xFF0000 || greenMask != 0xFF00 || blueMask != 0xFF ||
        bytes.size() < data + static_cast<size_t>(height) * bytesPerLine)
        return {};
    TBitmap bitmap(static_cast<int>(width), static_cast<int>(height));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + data + y * bytesPerLine + x * 4);
            const uint32_t v = imageLsbFirst
                                   ? p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24
                                   : p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24;
            bitmap.SetPixel(static_cast<int>(x), static_cast<int>(y), 0xFF000000 | (v & 0xFFFFFF));
        }
    return bitmap;
}

} // namespace

TEST(HostXWindow, TheXServerShowsTheOffScreenSnapshotOfTheMainWindow) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const fs::path dir = fs::temp_directory_path() / ("znhost-xwindow-" + std::to_string(getpid()));
    fs::create_directories(dir);

    znserver::TBusinessServer server;
    znserver::SeedDemoData(server, sys_days{year{2026} / March / 16}, true);
    TZnHostServices services(server, 1,
                             THostPaths{dir.string() + "/", (dir / "znhost.ini").string(),
                                        (dir / "export").string(), (dir / "print").string()},
                             "GB18030");
    THostServicesScope registration(&services);
    TSdlBackend backend;
    ASSERT_TRUE(backend.Ok()) << backend.Error();
    ASSERT_EQ(backend.VideoDriver(), "x11");
    SetWindowBackend(&backend);
    {
        std::unique_ptr<TModuleLibrary> plugin; // goes after the application and its forms
        TApplication app;
        plugin = std::make_unique<TModuleLibrary>(ZN_PLUGIN_FILE);
        int32_t resultCode = -1;
        TForm* window = plugin->Function<TShowModuleWindow>("SHOW_MOVRTANIK_PLUS")(nullptr, 0, &resultCode);
        ASSERT_TRUE(window);
        app.SetMainForm(window);
        window->Show();
        // The window is mapped, the posted first selection and the first refresh have run, and
        // what they changed is painted.
        for (int i = 0; i < 40; ++i) {
            app.ProcessMessages();
            backend.PumpEvents(false);
            app.DoIdle();
            usleep(10000);
        }
        // Painted again in full now that the window is surely on the screen.
        window->Invalidate();
        backend.PaintPending();
        const TBitmap expected = SnapshotToBitmap(*window);

        const unsigned long xWindow = X11WindowOf(backend.WindowId(window));
        ASSERT_NE(xWindow, 0u);
        const fs::path dump = dir / "window.xwd";
        const std::string command =
            "xwd -silent -id " + std::to_string(xWindow) + " -out '" + dump.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(dump, std::ios::binary);
        const TBitmap shown = ReadXwd(std::string(std::istreambuf_iterator<char>(in), {}));

        ASSERT_EQ(shown.Width(), expected.Width());
        ASSERT_EQ(shown.Height(), expected.Height());
        int differing = 0;
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x)
                if ((shown.Pixel(x, y) & 0xFFFFFF) != (expected.Pixel(x, y) & 0xFFFFFF)) ++differing;
        EXPECT_EQ(differing, 0);
        if (differing)
            SaveBitmapToPng(shown, (fs::temp_directory_path() / "znhost-xwindow-shown.png").string());
    }
    SetWindowBackend(nullptr);
    fs::remove_all(dir);
}
