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
#include "XTools.h"
#include "ZnHostServices.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

using TShowModuleWindow = TForm* (*)(const char* text, int32_t number, int32_t* resultCode);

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
