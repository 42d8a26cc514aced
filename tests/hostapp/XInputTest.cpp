// The module's main window driven by real X input: xdotool sends presses, wheel turns and keys
// through the X server (Xvfb, started by CTest through xvfb-run) and SDL's x11 driver turns them
// into the toolkit's input, as a person's would be. Some cases run under a window manager
// (openbox, started here), the others without one. Each picture taken goes to test-output/xinput.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "BusinessServer.h"
#include "data/DB.h"
#include "grid/DBGridEh.h"
#include "GridColors.h"
#include "ModuleLibrary.h"
#include "render/SdlBackend.h"
#include "render/Snapshot.h"
#include "rtl/SysUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "XTools.h"
#include "zn/ModuleWindow.h"
#include "zn/WaitForm.h"
#include "ZnHostServices.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

using TShowModuleWindow = TForm* (*)(const char* text, int32_t number, int32_t* resultCode);

const fs::path kShots = fs::path(ZN_TEST_OUTPUT_DIR) / "xinput";

// Starts a program with its arguments; its process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

// Runs a short command and returns what it printed (xprop, xdotool queries).
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Ends the whole program when a case hangs (a modal form nobody closes): every wait is bounded.
class TWatchdog {
public:
    explicit TWatchdog(seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_stop; })) {
                  std::fprintf(stderr, "xinput: a case ran longer than %llds\n",
                               static_cast<long long>(limit.count()));
                  std::_Exit(3);
              }
          }) {}
    ~TWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop{false};
    std::thread m_thread;
};

TComponent* FindNamed(TComponent* root, const std::string& name) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        if (SameText(c->Name(), name)) return c;
        if (TComponent* found = FindNamed(c, name)) return found;
    }
    return nullptr;
}

// The host's services as znhost has them, telling what the wait window showed on the screen: each
// text, and whether its window was painted there before the work went on.
class TWatchedHostServices : public TZnHostServices {
public:
    using TZnHostServices::TZnHostServices;
    void ShowWait(const std::string& text) override {
        TZnHostServices::ShowWait(text);
        TznWaitForm* form = ToolkitWaitForm();
        auto* backend = dynamic_cast<TSdlBackend*>(WindowBackend());
        shown.push_back(text +
                        (form && backend && backend->PaintCount(form) > 0 ? "" : " (not on the screen)"));
    }
    void CloseWait() override {
        TZnHostServices::CloseWait();
        shown.push_back("closed");
    }
    std::vector<std::string> shown;
};

class XInput : public ::testing::Test {
protected:
    // Without a window manager by default; cases that need one start it.
    void SetUp() override {
        ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        fs::create_directories(kShots);
        m_dir = fs::temp_directory_path() / ("znhost-xinput-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_server = std::make_unique<znserver::TBusinessServer>();
        znserver::SeedDemoData(*m_server, sys_days{year{2026} / March / 16}, true);
        m_services = std::make_unique<TWatchedHostServices>(
            *m_server, 1,
            THostPaths{m_dir.string() + "/", (m_dir / "znhost.ini").string(), (m_dir / "export").string(),
                       (m_dir / "print").string()},
            "GB18030");
        m_registration = std::make_unique<THostServicesScope>(m_services.get());
        m_backend = std::make_unique<TSdlBackend>();
        ASSERT_TRUE(m_backend->Ok()) << m_backend->Error();
        ASSERT_EQ(m_backend->VideoDriver(), "x11");
        SetWindowBackend(m_backend.get());
        m_app = std::make_unique<TApplication>();
        // The host's block of grid colours, made as znhost makes it, before the module opens it.
        m_block.OpenOrCreate(SharedBlockNameFor(static_cast<uint32_t>(m_app->Handle())), kSharedBlockSize);
        WriteHostGridColors(m_block);
        m_plugin = std::make_unique<TModuleLibrary>(ZN_PLUGIN_FILE);
        int32_t resultCode = -1;
        m_window = m_plugin->Function<TShowModuleWindow>("SHOW_MOVRTANIK_PLUS")(nullptr, 0, &resultCode);
        ASSERT_TRUE(m_window);
        m_app->SetMainForm(m_window);
        m_window->Show();
        if (m_chooseByMouse) SendMessage(m_window->Handle(), WM_SELECT_BOOK, 9999, 1);
        // The list frame comes with the first selection, which the window posts.
        ASSERT_TRUE(PumpUntil(
            [&] {
                m_grid = dynamic_cast<TDBGridEh*>(FindNamed(m_window, "DBGridEh1"));
                return m_grid && m_backend->PaintCount(m_window) > 0;
            },
            5000));
        Pump(300); // mapped
        if (!m_chooseByMouse) return;
        // The year of the seeded periods, typed as a person would.
        for (const auto& [name, day] :
             {std::pair{"dtBeginDate", "20260101"}, std::pair{"dtEndDate", "20261231"}}) {
            auto* picker = dynamic_cast<TDateTimePicker*>(FindNamed(m_window, name));
            ASSERT_TRUE(picker) << name;
            std::vector<std::string> args = ClickAt(m_window, CentreOf(picker));
            args.insert(args.end(), {"key", "Home", "type", day});
            ASSERT_EQ(Xdo(args), 0);
        }
        ASSERT_TRUE(PumpUntil([&] { return Rows() == 4; }, 5000)) << Rows();
        Pump(300); // mapped and settled
    }

    void TearDown() override {
        if (m_app) {
            m_app.reset();
            m_plugin.reset();
        }
        m_block.Close();
        SetWindowBackend(nullptr);
        m_backend.reset();
        m_registration.reset();
        m_services.reset();
        m_server.reset();
        StopWindowManager();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // ---- the loop
    void PumpOnce() {
        m_app->ProcessMessages();
        m_backend->PumpEvents(false);
        m_app->ProcessMessages();
        m_app->DoIdle();
        usleep(5000);
    }
    void Pump(int ms) {
        const auto end = steady_clock::now() + milliseconds(ms);
        while (steady_clock::now() < end)
            PumpOnce();
    }
    bool PumpUntil(const std::function<bool()>& done, int ms) {
        const auto end = steady_clock::now() + milliseconds(ms);
        while (!done()) {
            if (steady_clock::now() >= end) return false;
            PumpOnce();
        }
        return true;
    }

    // Runs xdotool with `args` and keeps the application answering meanwhile; its exit status.
    int Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        const pid_t pid = Spawn(args);
        if (pid < 0) return -1;
        int status = 0;
        const auto end = steady_clock::now() + seconds(10);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (steady_clock::now() >= end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            PumpOnce();
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // ---- the window manager
    void StartWindowManager() {
        const fs::path home = m_dir / "wm";
        fs::create_directories(home);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        m_wm = Spawn({"openbox", "--sm-disable"});
        ASSERT_GT(m_wm, 0) << "openbox cannot be started";
        // Running once it names itself on the root window.
        const auto end = steady_clock::now() + seconds(10);
        while (Output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos) {
            ASSERT_LT(steady_clock::now(), end) << "openbox did not start";
            PumpOnce();
        }
        Pump(300);
    }
    void StopWindowManager() {
        if (m_wm <= 0) return;
        kill(m_wm, SIGTERM);
        int status = 0;
        waitpid(m_wm, &status, 0);
        m_wm = -1;
    }

    // ---- what the window shows
    int Rows() const {
        TDataSet* ds = m_grid->ActiveDataSet();
        return ds && ds->Active() ? ds->RecordCount() : 0;
    }
    int CurrentRow() const {
        TDataSet* ds = m_grid->ActiveDataSet();
        return ds ? ds->RecNo() : 0;
    }
    // The rows whose selection box is ticked (from 1).
    std::vector<int> TickedRows() const {
        std::vector<int> rows;
        TDataSet* ds = m_grid->ActiveDataSet();
        auto& columns = m_grid->Columns();
        for (int i = 0; i < columns.Count(); ++i) {
            if (!SameText(columns[i]->FieldName(), "_Select")) continue;
            for (int p = 0; p < ds->RecordCount(); ++p) {
                TActiveRecordScope scope(ds, p);
                TColCellParamsEh params;
                columns[i]->FillColCellParams(params);
                if (params.CheckboxState() == cbChecked) rows.push_back(p + 1);
            }
        }
        return rows;
    }
    // The centre of a visible data row's cell in the column of that field, in form coordinates.
    TPoint RowPoint(int row, const std::string& field = "开始日期") const {
        int column = 0;
        auto& columns = m_grid->Columns();
        for (int i = 0; i < columns.Count(); ++i)
            if (SameText(columns[i]->FieldName(), field) || columns[i]->Title().Caption() == field)
                column = i;
        const int x = column + ((m_grid->Options() & dgIndicator) ? 1 : 0);
        const int screenRow = row - 1 - m_grid->TopRecord() + ((m_grid->Options() & dgTitles) ? 1 : 0);
        const TRect r = m_grid->CellRect(x, screenRow);
        return m_grid->ClientToParent({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}, m_window);
    }
    static TPoint CentreOf(const TControl* control) {
        return control->ClientToParent({control->ClientWidth() / 2, control->ClientHeight() / 2},
                                       GetParentForm(const_cast<TControl*>(control)));
    }
    std::string XWindow(const TCustomForm* form) const {
        return std::to_string(X11WindowOf(m_backend->WindowId(form)));
    }
    // xdotool's arguments that move the pointer to a point of the form's window.
    std::vector<std::string> MoveTo(const TCustomForm* form, TPoint pt) const {
        return {"mousemove", "--window", XWindow(form), std::to_string(pt.x), std::to_string(pt.y)};
    }
    std::vector<std::string> ClickAt(const TCustomForm* form, TPoint pt,
                                     const std::string& button = "1") const {
        std::vector<std::string> args = MoveTo(form, pt);
        args.insert(args.end(), {"click", button});
        return args;
    }
    // The X window that has the keyboard, as a decimal id.
    std::string FocusedXWindow() {
        std::string out = Output("xdotool getwindowfocus");
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }
    std::string Property(const TCustomForm* form, const std::string& name) {
        return Output("xprop -id " + XWindow(form) + " " + name);
    }
    // Where the X server has a window: its client area on the screen (xwininfo's absolute
    // position; xdotool's counts a window manager's frame twice).
    TRect ScreenRectOf(const std::string& xWindow) {
        const std::string out = Output("xwininfo -id " + xWindow);
        auto number = [&](const char* label) {
            const size_t at = out.find(label);
            return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::strlen(label));
        };
        const int x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:"),
                  w = number("Width:"), h = number("Height:");
        if (x < 0 || y < 0 || w <= 0 || h <= 0) return {};
        return Rect(x, y, x + w, y + h);
    }
    // A control's rectangle on the screen, from where the X server has its form's window.
    TRect ScreenRectOf(const TControl* control) {
        TCustomForm* form = GetParentForm(const_cast<TControl*>(control));
        const TRect window = ScreenRectOf(XWindow(form));
        const TPoint at = control->ClientToParent({0, 0}, form);
        return Rect(window.Left + at.x, window.Top + at.y, window.Left + at.x + control->Width(),
                    window.Top + at.y + control->Height());
    }

    // A picture of the whole screen as the X server shows it.
    void Shot(const std::string& name) {
        const fs::path dump = m_dir / "screen.xwd";
        ASSERT_EQ(std::system(("xwd -silent -root -out '" + dump.string() + "'").c_str()), 0);
        std::ifstream in(dump, std::ios::binary);
        const TBitmap screen = ReadXwd(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_GT(screen.Width(), 0);
        // The part of the screen our windows cover (with their frames, if a manager draws any).
        TRect area;
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* form = Screen->Forms(i);
            if (!form->Visible() || !m_backend->WindowId(form)) continue;
            const TRect r = ScreenRectOf(XWindow(form));
            area = area.IsEmpty() ? r
                                  : Rect(std::min(area.Left, r.Left), std::min(area.Top, r.Top),
                                         std::max(area.Right, r.Right), std::max(area.Bottom, r.Bottom));
        }
        area = Rect(std::max(0, area.Left - 8), std::max(0, area.Top - 30),
                    std::min(screen.Width(), area.Right + 8), std::min(screen.Height(), area.Bottom + 8));
        if (area.IsEmpty()) area = Rect(0, 0, screen.Width(), screen.Height());
        TBitmap part(area.Width(), area.Height());
        for (int y = 0; y < area.Height(); ++y)
            for (int x = 0; x < area.Width(); ++x)
                part.SetPixel(x, y, screen.Pixel(area.Left + x, area.Top + y));
        SaveBitmapToPng(part, (kShots / name).string());
    }

    // Works the next modal form: waits until it is on the screen with the keyboard, runs `fn`
    // (which sends the keys that close it) and waits until it is closed; its caption goes to
    // `caption`.
    void WorkModal(std::function<void(TCustomForm&)> fn, std::string* caption = nullptr) {
        m_app->QueueModalHandler([this, fn, caption](TCustomForm& form) {
            if (caption) *caption = form.Caption();
            const std::string id = XWindow(&form);
            if (!PumpUntil([&] { return m_backend->PaintCount(&form) > 0 && FocusedXWindow() == id; }, 3000))
                ADD_FAILURE() << form.Caption() << " did not get the keyboard";
            fn(form);
            if (!PumpUntil([&] { return form.ModalResult() != mrNone; }, 5000))
                ADD_FAILURE() << form.Caption() << " was not closed by its keys";
        });
    }
    // Presses keys (xdotool's names) one after the other on whatever window has the keyboard.
    void Keys(std::initializer_list<std::string> keys) { KeyList(keys); }
    void KeyList(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_EQ(Xdo(args), 0);
        Pump(150);
    }
    // How many items a menu's arrows stop at before `item` in its submenu.
    static size_t SelectableBefore(TMenuItem* item) {
        TMenuItem* parent = item->Parent();
        size_t n = 0;
        for (int i = 0; i < parent->Count() && parent->Items(i) != item; ++i) {
            TMenuItem* m = parent->Items(i);
            if (m->Visible() && m->Enabled() && !m->IsLine()) ++n;
        }
        return n;
    }
    bool ColumnShown(const std::string& title) const {
        auto& columns = m_grid->Columns();
        for (int i = 0; i < columns.Count(); ++i)
            if (columns[i]->Title().Caption() == title) return columns[i]->Visible();
        return false;
    }
    void TypeText(const std::string& text) {
        ASSERT_EQ(Xdo({"type", "--delay", "30", text}), 0);
        Pump(150);
    }

    bool m_chooseByMouse{true}; // the fixture chooses the account set and the range itself
    TWatchdog m_watchdog{seconds(90)};
    fs::path m_dir;
    pid_t m_wm{-1};
    std::unique_ptr<znserver::TBusinessServer> m_server;
    std::unique_ptr<TWatchedHostServices> m_services;
    std::unique_ptr<THostServicesScope> m_registration;
    std::unique_ptr<TSdlBackend> m_backend;
    TSharedBlock m_block;
    std::unique_ptr<TModuleLibrary> m_plugin; // goes after the application and its forms
    std::unique_ptr<TApplication> m_app;
    TForm* m_window{nullptr};
    TDBGridEh* m_grid{nullptr};
};

// What a modal handler saw of the form it worked.
struct TModalSeen {
    bool opened{false};
    std::string caption;
};

TEST_F(XInput, TwoQuickClicksOnNeighbouringRowsAreNoDoubleClick) {
    TModalSeen seen;
    m_app->QueueModalHandler([&](TCustomForm& form) {
        seen.opened = true;
        seen.caption = form.Caption();
        form.SetModalResult(mrCancel);
    });
    // Two rows 19 px apart, well within the double-click time.
    std::vector<std::string> args = ClickAt(m_window, RowPoint(1));
    const std::vector<std::string> second = ClickAt(m_window, RowPoint(2));
    args.insert(args.end(), second.begin(), second.end());
    ASSERT_EQ(Xdo(args), 0);
    Pump(700);
    EXPECT_FALSE(seen.opened) << seen.caption;
    EXPECT_EQ(CurrentRow(), 2);

    // Two quick presses on the same row are a double click: the row opens.
    args = MoveTo(m_window, RowPoint(2));
    args.insert(args.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_EQ(Xdo(args), 0);
    EXPECT_TRUE(PumpUntil([&] { return seen.opened; }, 3000));
    EXPECT_EQ(seen.caption, "短期理财运作期－查看");
}

TEST_F(XInput, TheWheelScrollsTheGridUnderThePointerAndLeavesAnUnfocusedPickerAlone) {
    // Room for a few rows only, so that the list scrolls.
    for (int height = 240; height > 120 && m_grid->VisibleDataRowCount() >= Rows(); height -= 20) {
        m_window->SetBounds(m_window->Left(), m_window->Top(), m_window->Width(), height);
        Pump(100);
    }
    ASSERT_LT(m_grid->VisibleDataRowCount(), Rows());
    auto* picker = dynamic_cast<TDateTimePicker*>(FindNamed(m_window, "dtBeginDate"));
    ASSERT_TRUE(picker);
    ASSERT_EQ(Xdo(ClickAt(m_window, CentreOf(picker))), 0);
    Pump(200);
    ASSERT_TRUE(picker->Focused());
    const TDateTime day = picker->Date();

    // Wheel down over the grid while the picker has the focus.
    ASSERT_EQ(Xdo(ClickAt(m_window, RowPoint(1), "5")), 0);
    EXPECT_TRUE(PumpUntil([&] { return m_grid->TopRecord() > 0; }, 2000));
    EXPECT_TRUE(picker->Focused());
    EXPECT_EQ(picker->Date(), day);
    Shot("wheel-over-unfocused-grid.png");

    // The grid takes the focus; the wheel over the picker changes no date.
    ASSERT_EQ(Xdo(ClickAt(m_window, RowPoint(m_grid->TopRecord() + 1))), 0);
    Pump(200);
    ASSERT_TRUE(m_grid->Focused());
    const int rows = Rows();
    for (const char* button : {"4", "5", "5"})
        ASSERT_EQ(Xdo(ClickAt(m_window, CentreOf(picker), button)), 0);
    Pump(300);
    EXPECT_EQ(picker->Date(), day);
    EXPECT_EQ(Rows(), rows);
}

TEST_F(XInput, KeysAndModifiersStillWorkAfterAModalFormClosesWithoutAWindowManager) {
    const std::string mainWindow = XWindow(m_window);
    std::string dialogWindow, focusInDialog;
    bool closed = false;
    m_app->QueueModalHandler([&](TCustomForm& form) {
        ASSERT_TRUE(PumpUntil([&] { return m_backend->PaintCount(&form) > 0; }, 3000));
        Pump(200);
        dialogWindow = XWindow(&form);
        focusInDialog = FocusedXWindow();
        Shot("view-dialog-without-wm.png");
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
        closed = PumpUntil([&] { return form.ModalResult() != mrNone; }, 3000);
    });
    std::vector<std::string> args = MoveTo(m_window, RowPoint(1));
    args.insert(args.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_EQ(Xdo(args), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_app->PendingModalHandlers() == 0 && !m_app->ModalForm(); }, 5000));
    EXPECT_EQ(focusInDialog, dialogWindow) << "the dialog did not get the keyboard";
    EXPECT_TRUE(closed) << "Escape did not reach the dialog";
    Pump(300);

    // The keyboard is back with the main window and its grid.
    EXPECT_EQ(FocusedXWindow(), mainWindow);
    ASSERT_EQ(CurrentRow(), 1);
    ASSERT_EQ(Xdo({"key", "Down"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return CurrentRow() == 2; }, 2000));
    // Ctrl held during two clicks ticks both rows (plain clicks would leave one).
    args = {"keydown", "ctrl"};
    for (int row : {3, 4}) {
        const std::vector<std::string> click = ClickAt(m_window, RowPoint(row));
        args.insert(args.end(), click.begin(), click.end());
        args.insert(args.end(), {"sleep", "0.6"}); // two clicks, not a double click
    }
    args.insert(args.end(), {"keyup", "ctrl"});
    ASSERT_EQ(Xdo(args), 0);
    Pump(300);
    const std::vector<int> ticked = TickedRows();
    EXPECT_NE(std::find(ticked.begin(), ticked.end(), 3), ticked.end());
    EXPECT_NE(std::find(ticked.begin(), ticked.end(), 4), ticked.end());
    Shot("after-modal-without-wm.png");
}

TEST_F(XInput, TheWindowManagerSeesDialogsOfTheirOwner) {
    StartWindowManager();
    EXPECT_NE(Property(m_window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"),
              std::string::npos);
    std::string type, transientFor, name, hints, actions, state, motif;
    TRect dialog;
    m_app->QueueModalHandler([&](TCustomForm& form) {
        ASSERT_TRUE(PumpUntil([&] { return m_backend->PaintCount(&form) > 0; }, 3000));
        Pump(300);
        type = Property(&form, "_NET_WM_WINDOW_TYPE");
        transientFor = Property(&form, "WM_TRANSIENT_FOR");
        name = Property(&form, "WM_NAME");
        hints = Property(&form, "WM_NORMAL_HINTS");
        actions = Property(&form, "_NET_WM_ALLOWED_ACTIONS");
        state = Property(&form, "_NET_WM_STATE");
        motif = Property(&form, "_MOTIF_WM_HINTS");
        dialog = ScreenRectOf(XWindow(&form));
        Shot("view-dialog-under-openbox.png");
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
        PumpUntil([&] { return form.ModalResult() != mrNone; }, 3000);
    });
    std::vector<std::string> args = MoveTo(m_window, RowPoint(1));
    args.insert(args.end(), {"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_EQ(Xdo(args), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_app->PendingModalHandlers() == 0 && !m_app->ModalForm(); }, 5000));

    EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << type;
    char owner[32];
    std::snprintf(owner, sizeof owner, "0x%lx", X11WindowOf(m_backend->WindowId(m_window)));
    EXPECT_NE(transientFor.find(owner), std::string::npos) << transientFor;
    // The title in an encoding X clients read, not UTF-8 bytes taken for Latin-1.
    EXPECT_EQ(name, "WM_NAME(COMPOUND_TEXT) = \"短期理财运作期－查看\"\n");
    // A fixed-size dialog: its own size is the least and the largest.
    const std::string size = std::to_string(dialog.Width()) + " by " + std::to_string(dialog.Height());
    EXPECT_NE(hints.find("program specified minimum size: " + size + "\n"), std::string::npos) << hints;
    EXPECT_NE(hints.find("program specified maximum size: " + size + "\n"), std::string::npos) << hints;
    // The Motif hints give its functions and its buttons, neither with maximising.
    long flags = 0, functions = 0, decorations = 0;
    const size_t values = motif.find("= ");
    ASSERT_NE(values, std::string::npos) << motif;
    ASSERT_EQ(std::sscanf(motif.c_str() + values + 2, "%li, %li, %li", &flags, &functions, &decorations), 3)
        << motif;
    EXPECT_EQ(flags & 3, 3) << motif;
    EXPECT_EQ(functions & 0x10, 0) << motif;   // maximise
    EXPECT_NE(functions & 0x20, 0) << motif;   // close
    EXPECT_EQ(decorations & 0x40, 0) << motif; // the maximise button
    EXPECT_NE(decorations & 0x08, 0) << motif; // a title bar
    // Nothing to maximise. (Openbox keeps minimising for every window, whatever the hints say, and
    // still draws a maximise button for a dialog, one that does nothing.)
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;
}

TEST_F(XInput, ACalendarOpensBelowItsPickerOnAWindowOfItsOwn) {
    StartWindowManager();
    TRect picker, calendar;
    bool popup = false, chosen = false;
    TDateTime before = 0, after = 0;
    m_app->QueueModalHandler([&](TCustomForm& form) {
        ASSERT_TRUE(PumpUntil([&] { return m_backend->PaintCount(&form) > 0; }, 3000));
        Pump(300);
        auto* end = dynamic_cast<TDateTimePicker*>(FindNamed(&form, "dtpEnd"));
        ASSERT_TRUE(end);
        const TRect button = end->ButtonRect();
        const TPoint drop =
            end->ClientToParent({(button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2}, &form);
        ASSERT_EQ(Xdo(ClickAt(&form, drop)), 0);
        ASSERT_TRUE(PumpUntil([&] { return end->DroppedDown() && end->Calendar(); }, 2000));
        Pump(300);
        auto* window = dynamic_cast<TCustomForm*>(end->Calendar()->Parent());
        ASSERT_TRUE(window);
        popup = window->IsPopupWindow();
        picker = ScreenRectOf(end);
        calendar = ScreenRectOf(XWindow(window));
        Shot("calendar-below-picker.png");
        // A day of the next week: the picker takes it and the calendar closes.
        before = end->Date();
        const TRect cell = end->Calendar()->CellRect(4, 3);
        const TDateTime day = end->Calendar()->CellDate(4, 3);
        ASSERT_EQ(Xdo(ClickAt(window, {(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2})), 0);
        chosen = PumpUntil([&] { return !end->DroppedDown(); }, 2000);
        after = end->Date();
        EXPECT_EQ(after, day);
        ASSERT_EQ(Xdo({"key", "Escape"}), 0);
        PumpUntil([&] { return form.ModalResult() != mrNone; }, 3000);
    });
    auto* add = dynamic_cast<TControl*>(FindNamed(m_window, "btnAdd"));
    ASSERT_TRUE(add);
    ASSERT_EQ(Xdo(ClickAt(m_window, CentreOf(add))), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_app->PendingModalHandlers() == 0 && !m_app->ModalForm(); }, 8000));

    EXPECT_TRUE(popup);
    ASSERT_FALSE(calendar.IsEmpty());
    // Right below the field, from its left edge, and never over it.
    EXPECT_EQ(calendar.Top, picker.Bottom) << "calendar at " << calendar.Left << "," << calendar.Top;
    EXPECT_EQ(calendar.Left, picker.Left);
    EXPECT_TRUE(calendar.Intersect(picker).IsEmpty());
    EXPECT_TRUE(chosen);
    EXPECT_NE(after, before);
}

TEST_F(XInput, TheChoosersListOpensBelowItInASmallWindow) {
    m_window->SetBounds(m_window->Left(), m_window->Top(), m_window->Width(), 130);
    Pump(300);
    auto* chooser = dynamic_cast<TCustomComboBox*>(FindNamed(m_window, "cbztbh"));
    ASSERT_TRUE(chooser);
    ASSERT_EQ(Xdo(ClickAt(m_window, {CentreOf(chooser).x + chooser->Width() / 2 - 8, CentreOf(chooser).y})),
              0);
    ASSERT_TRUE(PumpUntil([&] { return chooser->DroppedDown(); }, 2000));
    Pump(300);
    auto* window = dynamic_cast<TCustomForm*>(chooser->ListWindow()->Parent());
    ASSERT_TRUE(window && window->IsPopupWindow());
    const TRect list = ScreenRectOf(XWindow(window)), field = ScreenRectOf(chooser);
    Shot("chooser-list-below.png");
    EXPECT_EQ(list.Top, field.Bottom);
    // Reaching past the window's foot: it is on the screen, not in the form.
    EXPECT_GT(list.Bottom, ScreenRectOf(XWindow(m_window)).Bottom);
    ASSERT_EQ(Xdo({"key", "Escape"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return !chooser->DroppedDown(); }, 2000));
}

TEST_F(XInput, AtTwiceTheScaleTheWindowDoublesAndClicksFindTheirRows) {
    m_backend->SetScale(2);
    Pump(400);
    const TRect window = ScreenRectOf(XWindow(m_window));
    EXPECT_EQ(window.Width(), 2 * m_window->Width());
    EXPECT_EQ(window.Height(), 2 * m_window->Height());
    // The design point of row 3, on the screen's pixels.
    const TPoint row = RowPoint(3);
    ASSERT_EQ(Xdo(ClickAt(m_window, {2 * row.x, 2 * row.y})), 0);
    EXPECT_TRUE(PumpUntil([&] { return CurrentRow() == 3; }, 2000)) << CurrentRow();
    Shot("main-window-at-2.png");
}

// The walk of the demo from the keyboard alone, in the real window, with real key events: the
// fixture chooses nothing, every dialog and box is worked by its keys.
class XKeyboard : public XInput {
protected:
    XKeyboard() { m_chooseByMouse = false; }
};

TEST_F(XKeyboard, TheDemoWalkIsDoneWithTheKeyboardAlone) {
    auto* chooser = dynamic_cast<TCustomComboBox*>(FindNamed(m_window, "cbztbh"));
    ASSERT_TRUE(chooser);
    // Choose an account set and a range: Ctrl+Tab leaves the list for the chooser.
    Keys({"ctrl+Tab", "Down", "Down"});
    EXPECT_TRUE(chooser->Focused());
    Keys({"Tab", "Home"});
    TypeText("20260101");
    Keys({"Tab", "Home"});
    TypeText("20261231");
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 4; }, 3000)) << Rows();
    Keys({"Tab"});
    ASSERT_TRUE(m_grid->Focused());

    // Create monthly periods: Insert in the list is "新建".
    std::string caption;
    WorkModal(
        [&](TCustomForm&) {
            Keys({"Tab", "Home"});
            TypeText("20260601");
            Keys({"Tab", "Home"});
            TypeText("20260801");
            Shot("keyboard-new.png");
            Keys({"Tab", "Tab", "Tab", "space"});
        },
        &caption);
    Keys({"Insert"});
    ASSERT_TRUE(PumpUntil([&] { return !m_app->ModalForm() && Rows() == 7; }, 5000)) << Rows();
    EXPECT_EQ(caption, "短期理财运作期－新建");

    // Weekly periods: Down in the frequency box after the dates turns monthly into weekly.
    std::string frequency;
    WorkModal([&](TCustomForm& form) {
        Keys({"Tab", "Home"});
        TypeText("20260907");
        Keys({"Tab", "Home"});
        TypeText("20260921");
        Keys({"Tab", "Down"});
        if (TComponent* pl = FindNamed(&form, "cbPl")) frequency = VarToStr(GetPropValue(pl, "Value"));
        Shot("keyboard-new-weekly.png");
        Keys({"Tab", "Tab", "space"});
    });
    Keys({"Insert"});
    ASSERT_TRUE(PumpUntil([&] { return !m_app->ModalForm() && Rows() == 10; }, 5000)) << Rows();
    EXPECT_EQ(frequency, "2");

    // View one: Space ticks the row, Enter views it, Esc closes the dialog.
    Keys({"ctrl+Home", "Down", "space"});
    EXPECT_EQ(TickedRows(), std::vector<int>{2});
    WorkModal([&](TCustomForm&) { Keys({"Escape"}); }, &caption);
    Keys({"Return"});
    ASSERT_TRUE(PumpUntil([&] { return m_app->PendingModalHandlers() == 0 && !m_app->ModalForm(); }, 5000));
    EXPECT_EQ(caption, "短期理财运作期－查看");

    // Select the three summer periods with Shift+Down and delete them; the box's default is
    // "取消", so Shift+Tab to "确定".
    Keys({"space", "Down", "Down", "Down", "space", "shift+Down", "shift+Down"});
    EXPECT_EQ(TickedRows(), (std::vector<int>{5, 6, 7}));
    Shot("keyboard-selected.png");
    WorkModal([&](TCustomForm&) { Keys({"shift+Tab", "Return"}); }, &caption);
    Keys({"Delete"});
    ASSERT_TRUE(PumpUntil([&] { return !m_app->ModalForm() && Rows() == 7; }, 5000)) << Rows();
    EXPECT_EQ(caption, "批量删除");
    // The batch ran under the wait window, painted on the screen.
    EXPECT_EQ(m_services->shown, (std::vector<std::string>{"正在删除3条记录，请稍候...", "closed"}));
    Pump(300);
    Keys({"ctrl+a"});
    EXPECT_EQ(TickedRows(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // The list's context menu, as the host switches it on: the Menu key opens it and Esc closes
    // it; Shift+F10 opens it again and the arrows reach "显示|账套", which hides that column.
    TComponent* frame = m_grid->Owner(); // the list frame
    ASSERT_TRUE(frame && IsPublishedProp(frame, "ColVisibility"));
    SetPropValue(frame, "ColVisibility", true);
    auto menuOpen = [&] { return !m_backend->PopupWindowIds().empty(); };
    Keys({"Menu"});
    EXPECT_TRUE(PumpUntil(menuOpen, 2000));
    Keys({"Escape"});
    EXPECT_TRUE(PumpUntil([&] { return !menuOpen(); }, 2000));
    Keys({"shift+F10"});
    ASSERT_TRUE(PumpUntil(menuOpen, 2000));
    TMenuItem* show = m_grid->PopupMenu()->Items()->Find("显示");
    ASSERT_TRUE(show);
    TMenuItem* account = show->Find("账套");
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->Checked());
    // Down from no choice reaches the first item; Right opens a submenu on its first item.
    std::vector<std::string> keys(SelectableBefore(show) + 1, "Down");
    keys.push_back("Right");
    keys.insert(keys.end(), SelectableBefore(account), "Down");
    Shot("keyboard-menu-before.png");
    keys.push_back("Return");
    KeyList(keys);
    EXPECT_TRUE(PumpUntil([&] { return !menuOpen(); }, 2000));
    EXPECT_FALSE(ColumnShown("账套"));
    EXPECT_TRUE(m_grid->Focused());

    // The tool bar: F10, the arrows to "导出", Enter; Enter takes the folder, Enter closes the
    // message. Then "打印" beside it.
    WorkModal([&](TCustomForm&) { Keys({"Return"}); });
    WorkModal([&](TCustomForm&) { Keys({"Return"}); });
    Keys({"F10"});
    Shot("keyboard-toolbar.png");
    Keys({"Right", "Right", "Right", "Return"});
    ASSERT_TRUE(PumpUntil([&] { return m_app->PendingModalHandlers() == 0 && !m_app->ModalForm(); }, 8000));
    WorkModal([&](TCustomForm&) { Keys({"Return"}); });
    Keys({"Right", "Return"});
    ASSERT_TRUE(PumpUntil([&] { return m_app->PendingModalHandlers() == 0 && !m_app->ModalForm(); }, 8000));
    auto filesIn = [&](const fs::path& folder, const std::string& extension) {
        int n = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == extension) ++n;
        return n;
    };
    EXPECT_EQ(filesIn(m_dir / "export", ".xlsx"), 1);
    EXPECT_EQ(filesIn(m_dir / "print", ".pdf"), 1);

    // Esc gives the focus back to the list.
    Keys({"Escape", "ctrl+Home", "space"});
    EXPECT_EQ(TickedRows(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    Shot("keyboard-end.png");

    // Close: F10, End to the last button, "关闭", Enter.
    Keys({"F10", "End", "Return"});
    EXPECT_TRUE(PumpUntil([&] { return m_app->Terminated(); }, 3000));
}

} // namespace

// znhost itself, started as a user would under a window manager: its window is named after the
// module while the form keeps its caption.
TEST(XHost, ZnhostTitlesItsWindowAfterTheModule) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "run under xvfb-run";
    TWatchdog watchdog(seconds(60));
    const fs::path dir = fs::temp_directory_path() / ("znhost-xhost-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const pid_t host =
        Spawn({ZNHOST_FILE, "--db", ":memory:", "--today", "2026-03-16", "--folders", dir.string()});
    ASSERT_GT(host, 0);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); ++i) {
        id = Output("xdotool search --name 'znhost$'");
        if (id.empty()) usleep(100000);
    }
    const std::string names =
        id.empty() ? "" : Output("xprop -id " + id.substr(0, id.find('\n')) + " WM_NAME _NET_WM_NAME");
    kill(host, SIGTERM);
    int status = 0;
    waitpid(host, &status, 0);
    fs::remove_all(dir);
    ASSERT_FALSE(id.empty()) << "no znhost window appeared";
    EXPECT_EQ(names, "WM_NAME(COMPOUND_TEXT) = \"短期理财运作期 - znhost\"\n"
                     "_NET_WM_NAME(UTF8_STRING) = \"短期理财运作期 - znhost\"\n");
}
