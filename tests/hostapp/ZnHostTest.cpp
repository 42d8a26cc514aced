// znhost as a user starts it: from the command line, with its own folder holding the plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render/Snapshot.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
    int exitCode{-1};
    std::string errors;
};

// Runs znhost with the arguments; `environment` goes before it (e.g. "env -u DISPLAY").
TRun RunHost(const std::string& arguments, const std::string& environment = "") {
    const fs::path err = fs::temp_directory_path() / ("znhost-test-" + std::to_string(getpid()) + ".err");
    const std::string command =
        environment + " '" + ZNHOST_FILE + "' " + arguments + " 2>'" + err.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    TRun run;
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    fs::remove(err);
    return run;
}

fs::path TempFile(const std::string& name) {
    return fs::temp_directory_path() / ("znhost-test-" + std::to_string(getpid()) + "-" + name);
}

} // namespace

TEST(HostZnhost, ShotWritesAPictureOfTheMainWindow) {
    const fs::path png = TempFile("main.png");
    TRun run = RunHost("--db :memory: --shot '" + png.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    TBitmap picture = LoadBitmapFromPng(png.string());
    ASSERT_EQ(picture.Width(), 1044);
    ASSERT_EQ(picture.Height(), 529);
    // An opaque picture of the window, not an empty or transparent image: the tool bar's face in
    // the corner, the list's white ground in the middle.
    const uint32_t face = picture.Pixel(0, 0);
    EXPECT_EQ(face >> 24, 0xFFu);
    EXPECT_NE(face & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.Pixel(522, 400), 0xFFFFFFFFu);
    // It opens on the login user's first account set, so the list's first row holds a period's
    // text; told to choose none, the row stays blank.
    auto inkInFirstRow = [](const TBitmap& p) {
        int ink = 0;
        for (int y = 120; y < 135; ++y)
            for (int x = 50; x < 400; ++x)
                ink += (p.Pixel(x, y) & 0xFFFFFF) < 0x808080;
        return ink;
    };
    EXPECT_GT(inkInFirstRow(picture), 50);
    run = RunHost("--db :memory: --book 0 --shot '" + png.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(inkInFirstRow(LoadBitmapFromPng(png.string())), 0);
    fs::remove(png);
}

TEST(HostZnhost, RefusesWhatItCannotDo) {
    const fs::path png = TempFile("none.png");
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"--db :memory: --user 99 --shot '" + png.string() + "'", 1, "no user 99"},
        {"--user zwei", 2, "--user takes a user number"},
        {"--book -1", 2, "--book takes an account set number"},
        {"--colour red", 2, "unknown argument '--colour'"},
        {"--db :memory: --plugin /nonexistent/libnothing.so --shot '" + png.string() + "'", 1,
         "无法加载模块"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        TRun run = RunHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(fs::exists(png));
}

TEST(HostZnhost, WithoutADisplayItSaysSoAndHowToRunIt) {
    for (const char* arguments :
         {"--db :memory:", "--db :memory: --user 2", "--db :memory: --script x.zns --window"}) {
        SCOPED_TRACE(arguments);
        TRun run = RunHost(arguments, "env -u DISPLAY -u WAYLAND_DISPLAY");
        EXPECT_EQ(run.exitCode, 1);
        for (const char* part : {"there is no display", "xvfb-run -a znhost", "--shot", "--script"})
            EXPECT_NE(run.errors.find(part), std::string::npos) << run.errors;
    }
}

// Small failing scripts against the real host: each stops at its line with its reason, and the
// host still exits (with 1) rather than hang on what the script left open.
TEST(HostZnhost, AFailingScriptIsReportedWithItsLineAndReason) {
    const fs::path script = TempFile("fails.zns");
    const fs::path shots = TempFile("shots");
    struct Case {
        const char* script;
        const char* failure;
    } cases[] = {
        {"shot main.png\nclick btnNowhere\n",
         ":2: click btnNowhere\n  there is no component \"btnNowhere\" in the active form FrmMOVRTANIK_PLUS"},
        {"set cbztbh.SelectedCode 1\nclick DBGridEh1 1 账套\nclick btnDel\nexpect-rows DBGridEh1 0\n",
         ":3: click btnDel\n  an unexpected message box: \"请确认是否删除当前所选的记录？\" under "
         "\"确认删除\""},
        {"set cbztbh.SelectedCode 1\nexpect-rows DBGridEh1 5\n",
         ":2: expect-rows DBGridEh1 5\n  the grid DBGridEh1 shows 1 rows, not 5"},
        {"set cbztbh.SelectedCode 1\nclick btnAdd\nexpect-form FrmMOVRTANIK_PLUS_Edit\n",
         ":2: click btnAdd\n  the modal form TFrmMOVRTANIK_PLUS_Edit \"短期理财运作期－新建\" that this line "
         "opened is never answered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::ofstream(script) << c.script;
        TRun run = RunHost("--db :memory: --today 2026-03-16 --script '" + script.string() + "' --shots '" +
                               shots.string() + "'",
                           "env -u DISPLAY -u WAYLAND_DISPLAY");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(script.string() + c.failure), std::string::npos) << run.errors;
    }
    // The lines before a failure ran.
    EXPECT_EQ(LoadBitmapFromPng((shots / "main.png").string()).Width(), 1044);
    fs::remove(script);
    fs::remove_all(shots);
}

TEST(HostZnhost, AnUnreadableLoginUserIsRefusedAsAnUnreadableUserOptionIs) {
    // A build-tree host of its own, beside a settings file of the test's.
    const fs::path dir = TempFile("login-user");
    fs::create_directories(dir);
    fs::copy_file(ZNHOST_FILE, dir / "znhost", fs::copy_options::overwrite_existing);
    struct {
        const char* value;
        bool refused;
    } cases[] = {{"4 ; 王芳", true},    {"4abc", true}, {"", true},
                 {"99999999999", true}, {"0", true},    {" 2 ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::ofstream(dir / "znhost.ini")
            << "[SysInfo]\nCodePage=UTF-8\n[Server]\nLoginUser=" << c.value << "\n";
        const fs::path err = dir / "err";
        const std::string command = "'" + (dir / "znhost").string() + "' --db :memory: --shot '" +
                                    (dir / "x.png").string() + "' 2>'" + err.string() + "' >/dev/null";
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        const bool refused = text.str().find("LoginUser is not a user number") != std::string::npos;
        EXPECT_EQ(refused, c.refused) << text.str();
        if (c.refused) {
            EXPECT_EQ(WEXITSTATUS(status), 1);
        }
    }
    fs::remove_all(dir);
}
