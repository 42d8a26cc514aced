// znhost, the demo host: starts the embedded business server, registers the host services, creates
// and fills the shared block of grid colours, loads the plug-in from its own folder, asks it for its
// main window and shows it in a real window, writes a picture of it (--shot FILE) or runs a script
// against it (--script FILE), headless unless --window is given.
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "BusinessServer.h"
#include "Calendar.h"
#include "GridColors.h"
#include "HostLayout.h"
#include "HostLog.h"
#include "HostMemory.h"
#include "LoginForm.h"
#include "ModuleLibrary.h"
#include "RemoteServer.h"
#include "render/DisplayScale.h"
#include "render/Renderer.h"
#include "render/SdlBackend.h"
#include "render/Snapshot.h"
#include "rtl/CodePage.h"
#include "rtl/Collation.h"
#include "rtl/DynLib.h"
#include "rtl/IniFiles.h"
#include "rtl/SharedMemory.h"
#include "rtl/SysUtils.h"
#include "Script.h"
#include "vcl/Forms.h"
#include "zn/HostContract.h"
#include "zn/ModuleWindow.h"
#include "zn/MsgBox.h"
#include "zn/MsgBoxForm.h"
#include "ZnHostServices.h"

namespace {

// The plug-in's main-window export.
using TShowModuleWindow = TForm* (*)(const char* text, int32_t number, int32_t* resultCode);

constexpr const char* kPluginFile = "libznMOVRTANIK_PLUS.so";

struct TOptions {
    std::optional<int> user;
    std::optional<std::string> database;
    std::optional<std::string> shot;
    std::optional<std::string> plugin;
    std::optional<std::string> script;
    std::optional<std::string> shots;
    std::optional<std::string> folders;
    std::optional<std::chrono::sys_days> today;
    std::optional<int> book;
    std::optional<std::string> server;
    std::optional<std::string> passwordFile;
    std::optional<std::string> caFile;
    bool window{false};
    int delay{0};
};

void Usage(FILE* out) {
    std::fputs(
        "usage: znhost [--server https://HOST:PORT [--password-file FILE] | --db FILE|:memory: [--user N]\n"
        "              [--today yyyy-mm-dd]] [--plugin FILE] [--folders DIR] [--book N]\n"
        "              [--shot FILE.png | --script FILE [--window] [--shots DIR] [--delay MS]]\n"
        "  --server URL   log in to znserver at URL (default: Url in znhost.ini's [Server]) instead of\n"
        "                 running the server in-process; http:// only for this machine's own address\n"
        "  --password-file FILE  with --server: log in with the user code on FILE's first line and the\n"
        "                 password on its second (FILE readable by its owner alone), without the form\n"
        "  --ca-file FILE with --server: the CA certificate that signed the server's (default: CAFile in\n"
        "                 znhost.ini's [Server], else the system's CA store)\n"
        "  --user N       the embedded store's login user (default: LoginUser in znhost.ini, else 1)\n"
        "  --db FILE      one person's own store, served in-process (default: Database in znhost.ini):\n"
        "                 an SQLite file, given the tables and seeded when new; desktops that share a\n"
        "                 store log in to znserver instead\n"
        "  --plugin F     the plug-in to load (default: libznMOVRTANIK_PLUS.so beside znhost)\n"
        "  --folders DIR  exports go to DIR/export and printed documents to DIR/print (default: "
        "znhost.ini's)\n"
        "  --today DATE   a new database is seeded around this day (yyyy-mm-dd) and keeps it as its date\n"
        "  --book N       open the main window on account set N, as a host does that knows the user's\n"
        "                 set (with --shot the login user's first set unless given; 0: none)\n"
        "  --shot FILE    write a PNG picture of the main window instead of running the window\n"
        "  --script FILE  run a script against the main window (headless) and exit: 0 when every step\n"
        "                 passed, 1 with the failing line and why\n"
        "  --window       run the script in a window on the display\n"
        "  --shots DIR    where the script's shots go (default: the current folder)\n"
        "  --delay MS     pause after every step of the script, to watch it in a window\n",
        out);
}

// False (after a message) for arguments that do not read.
bool ParseOptions(int argc, char** argv, TOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        std::optional<std::string> v;
        if (arg == "--window") {
            options.window = true;
            continue;
        }
        if (arg == "--user" || arg == "--db" || arg == "--shot" || arg == "--plugin" || arg == "--script" ||
            arg == "--shots" || arg == "--delay" || arg == "--today" || arg == "--folders" ||
            arg == "--book" || arg == "--server" || arg == "--password-file" || arg == "--ca-file") {
            v = value();
            if (!v || v->empty()) {
                std::fprintf(stderr, "znhost: %s needs a value\n", arg.c_str());
                return false;
            }
        }
        if (arg == "--user") {
            int user = 0;
            if (!TryStrToInt(*v, user) || user <= 0) {
                std::fprintf(stderr, "znhost: --user takes a user number, not '%s'\n", v->c_str());
                return false;
            }
            options.user = user;
        } else if (arg == "--db") {
            if (znserver::IsPostgreSqlLocation(*v)) {
                std::fprintf(stderr,
                             "znhost: a desktop does not open a shared PostgreSQL store itself: desktops "
                             "share one through znserver (--server https://HOST:PORT)\n");
                return false;
            }
            options.database = v;
        } else if (arg == "--server") {
            if (std::string fault = TRemoteServer::UrlFault(*v); !fault.empty()) {
                std::fprintf(stderr, "znhost: %s\n", fault.c_str());
                return false;
            }
            options.server = v;
        } else if (arg == "--password-file") {
            options.passwordFile = v;
        } else if (arg == "--ca-file") {
            options.caFile = v;
        } else if (arg == "--shot") {
            options.shot = v;
        } else if (arg == "--plugin") {
            options.plugin = v;
        } else if (arg == "--folders") {
            options.folders = v;
        } else if (arg == "--today") {
            options.today = znserver::ParseDay(*v);
            if (!options.today) {
                std::fprintf(stderr, "znhost: --today takes a date as yyyy-mm-dd, not '%s'\n", v->c_str());
                return false;
            }
        } else if (arg == "--book") {
            int book = 0;
            if (!TryStrToInt(*v, book) || book < 0) {
                std::fprintf(stderr, "znhost: --book takes an account set number, not '%s'\n", v->c_str());
                return false;
            }
            options.book = book;
        } else if (arg == "--script") {
            options.script = v;
        } else if (arg == "--shots") {
            options.shots = v;
        } else if (arg == "--delay") {
            if (!TryStrToInt(*v, options.delay) || options.delay < 0 || options.delay > 60000) {
                std::fprintf(stderr, "znhost: --delay takes milliseconds (0 to 60000), not '%s'\n",
                             v->c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "znhost: unknown argument '%s'\n", arg.c_str());
            return false;
        }
    }
    if (options.server && (options.database || options.user || options.today)) {
        std::fprintf(stderr,
                     "znhost: --db, --user and --today go with the embedded store, not with --server: "
                     "znserver holds the store, its users and its date\n");
        return false;
    }
    if ((options.passwordFile || options.caFile) && !options.server) {
        std::fprintf(stderr, "znhost: --password-file and --ca-file go with --server\n");
        return false;
    }
    if (options.shot && options.script) {
        std::fprintf(stderr, "znhost: --shot and --script do not go together\n");
        return false;
    }
    if (!options.script && (options.window || options.shots || options.delay)) {
        std::fprintf(stderr, "znhost: --window, --shots and --delay go with --script\n");
        return false;
    }
    return true;
}

// The SDL video driver for a window on the display there is, or empty without a display.
std::string DisplayDriver() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("DISPLAY")) return "x11";
    if (set("WAYLAND_DISPLAY")) return "wayland";
    return {};
}

void NoDisplay() {
    std::fputs(
        "znhost: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "  Run it under a virtual display:  xvfb-run -a znhost ...\n"
        "  or without a window:             znhost --shot main.png   (a picture of the main window)\n"
        "                                   znhost --script FILE     (a script, headless)\n",
        stderr);
}

// A setting's file or folder: as it stands when absolute, else in `folder`.
std::string BesideHost(const std::string& folder, const std::string& name) {
    if (name.empty() || name == ":memory:" || name[0] == '/' || znserver::IsPostgreSqlLocation(name))
        return name;
    return folder + name;
}

// Reports a failure the way the host shows errors: a message box when a window can be shown, and
// always on standard error.
void Fail(const std::string& message, bool boxes) {
    std::fprintf(stderr, "znhost: %s\n", message.c_str());
    if (boxes) ShowToolkitMessageBox(message, "znhost", znmb::OK | znmb::IconStop);
}

// Runs the script against the shown main window; 0 when every step passed.
int RunScript(const TOptions& options, const TZnHostServices& services, const THostPaths& paths) {
    std::ifstream in(*options.script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "znhost: the script %s cannot be read\n", options.script->c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TScript script;
    if (auto failure = ParseScript(text, script)) {
        std::fprintf(stderr, "%s\n", FormatScriptFailure(*options.script, *failure).c_str());
        return 1;
    }
    TScriptOptions settings;
    settings.source = *options.script;
    settings.shotsFolder = options.shots ? *options.shots : ".";
    settings.outputFolders = {paths.exportFolder, paths.printFolder};
    settings.calls = &services.Calls();
    settings.pause = std::chrono::milliseconds(options.delay);
    TScriptRunner runner(settings);
    if (auto failure = runner.Run(script)) {
        std::fprintf(stderr, "%s\n", FormatScriptFailure(*options.script, *failure).c_str());
        return 1;
    }
    std::printf("%s: %d steps passed\n", options.script->c_str(), runner.PassedSteps());
    return 0;
}

// The user code and password of a password file: its first two lines. The file must be its owner's
// alone, as a password in it is in the clear.
std::string ReadPasswordFile(const std::string& file, std::string& code, std::string& password) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return "the password file " + file + " cannot be read";
    if ((st.st_mode & 077) != 0)
        return "the password file " + file +
               " may be read by other users: make it its owner's alone (chmod 600)";
    std::ifstream in(file, std::ios::binary);
    if (!in || !std::getline(in, code) || !std::getline(in, password))
        return "the password file " + file + " does not hold the user code and the password on two lines";
    for (std::string* s : {&code, &password})
        if (!s->empty() && s->back() == '\r') s->pop_back();
    code = Trim(code);
    return {};
}

// The login user of the embedded store: --user, else [Server] LoginUser, else 1. A LoginUser that does
// not read as a user number is refused, as an unreadable --user is.
std::optional<int> EmbeddedUser(const TOptions& options, const THostSettings& settings, std::string& error) {
    if (options.user) return options.user;
    constexpr const char* missing = "\x01";
    const std::string text = settings.ReadString("Server", "LoginUser", missing);
    if (text == missing) return 1;
    int user = 0;
    if (!TryStrToInt(Trim(text), user) || user <= 0) {
        error = "[Server] LoginUser is not a user number: '" + text + "'";
        return std::nullopt;
    }
    return user;
}

int Run(const TOptions& options) {
    const std::string exe = ExecutableFileName();
    const THostLayout layout =
        HostLayoutFor(exe, kSystemSettingsFile, [](const char* v) { return std::getenv(v); });
    if (layout.installed) {
        // The installed host's files are the user's own: settings, store and log in private folders.
        SetHostLibraryFolder(layout.libraryFolder);
        std::string error;
        for (const std::string& f : {ExtractFilePath(layout.userSettings), layout.dataFolder})
            if (!MakePrivateFolder(f, &error)) {
                std::fprintf(stderr, "znhost: 无法创建文件夹：%s\n", error.c_str());
                return 1;
            }
    }
    THostPaths paths;
    paths.folder = layout.libraryFolder;
    paths.settingsFile = layout.userSettings;
    const THostSettings settings(layout.systemSettings, layout.userSettings);
    const std::string codePage = settings.ReadString("SysInfo", "CodePage", kDefaultAnsiCodePage);
    if (const auto problem = HostCodePageProblem(codePage); problem || !SetHostCodePage(codePage)) {
        std::fprintf(stderr,
                     "znhost: [SysInfo] CodePage=%s in %s cannot be used: %s (GB18030 holds every text)\n",
                     codePage.c_str(), paths.settingsFile.c_str(), problem.value_or("refused").c_str());
        return 1;
    }
    // The user's locale orders text in sorts and comparisons (Chinese, in pinyin order, by default).
    const std::string locale = settings.ReadString("SysInfo", "Locale", CollationLocale());
    if (!SetCollationLocale(locale)) {
        std::fprintf(stderr, "znhost: unknown locale '%s' in %s\n", locale.c_str(),
                     paths.settingsFile.c_str());
        return 1;
    }
    // An installed host exports and prints into the user's documents folder unless told otherwise.
    const std::string defaultExport = layout.installed ? layout.documentsFolder : "export";
    const std::string defaultPrint = layout.installed ? layout.documentsFolder : "print";
    if (options.folders) {
        paths.exportFolder = IncludeTrailingPathDelimiter(*options.folders) + "export";
        paths.printFolder = IncludeTrailingPathDelimiter(*options.folders) + "print";
    } else {
        paths.exportFolder =
            BesideHost(layout.documentsFolder, settings.ReadString("Folders", "Export", defaultExport));
        paths.printFolder =
            BesideHost(layout.documentsFolder, settings.ReadString("Folders", "Print", defaultPrint));
    }
    // znserver when a server is named (on the command line, or in the settings unless --db is given);
    // else the embedded server on one person's own store.
    const std::string serverUrl =
        options.server ? *options.server
                       : (options.database ? std::string() : settings.ReadString("Server", "Url", ""));
    const bool remote = !serverUrl.empty();
    if (remote && !options.server && (options.user || options.today)) {
        std::fprintf(stderr, "znhost: --user and --today go with the embedded store, and %s names a server\n",
                     paths.settingsFile.c_str());
        return 1;
    }
    const std::string database =
        options.database
            ? *options.database
            : BesideHost(layout.dataFolder, settings.ReadString("Server", "Database", "znhost.db"));
    if (!remote && znserver::IsPostgreSqlLocation(database)) {
        std::fprintf(stderr,
                     "znhost: a desktop does not open a shared PostgreSQL store itself (%s): desktops "
                     "share one through znserver ([Server] Url)\n",
                     paths.settingsFile.c_str());
        return 1;
    }
    int user = 0;
    if (!remote) {
        std::string error;
        const std::optional<int> embeddedUser = EmbeddedUser(options, settings, error);
        if (!embeddedUser) {
            std::fprintf(stderr, "znhost: %s in %s\n", error.c_str(), paths.settingsFile.c_str());
            return 1;
        }
        user = *embeddedUser;
    }
    if (remote && (options.shot || (options.script && !options.window)) && !options.passwordFile) {
        std::fprintf(stderr, "znhost: without a window, logging in to %s needs --password-file\n",
                     serverUrl.c_str());
        return 1;
    }

    // A window session keeps a log the user can send; scripts and pictures write to standard error only.
    TStderrLog log;
    if (!layout.logFile.empty() && !options.shot && (!options.script || options.window)) {
        std::string error;
        if (!log.Start(layout.logFile, &error))
            std::fprintf(stderr, "znhost: the log cannot be written: %s\n", error.c_str());
    }

    std::unique_ptr<znserver::TBusinessServer> server;
    std::unique_ptr<TRemoteServer> remoteServer;
    std::string loginCode;
    if (remote) {
        try {
            remoteServer = std::make_unique<TRemoteServer>(TRemoteOptions{
                serverUrl, options.caFile
                               ? *options.caFile
                               : BesideHost(paths.folder, settings.ReadString("Server", "CAFile", ""))});
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "znhost: %s\n", e.what());
            return 1;
        }
        if (options.passwordFile) {
            std::string password;
            std::string error = ReadPasswordFile(*options.passwordFile, loginCode, password);
            if (error.empty()) error = remoteServer->Login(loginCode, password);
            std::fill(password.begin(), password.end(), '\0');
            if (!error.empty()) {
                std::fprintf(stderr, "znhost: %s\n", error.c_str());
                return 1;
            }
            user = remoteServer->UserId();
        }
    } else {
        try {
            server = std::make_unique<znserver::TBusinessServer>(database);
            server->SeedIfEmpty([&](znserver::TBusinessServer& empty) {
                znserver::SeedDemoData(empty,
                                       options.today
                                           ? *options.today
                                           : std::chrono::floor<std::chrono::days>(znserver::LocalNow()),
                                       options.today.has_value());
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "znhost: the business server cannot start: %s\n", e.what());
            return 1;
        }
        if (!server->FindUser(user)) {
            std::fprintf(stderr, "znhost: there is no user %d\n", user);
            return 1;
        }
    }
    struct TLogout {
        TRemoteServer* server;
        ~TLogout() {
            if (server) server->Logout();
        }
    } logout{remoteServer.get()};
    // Made once the user is known (after the login form when there is one).
    std::optional<TZnHostServices> services;
    std::optional<THostServicesScope> registration;

    // Declared in the order they must go in reverse: the application frees its forms while the
    // window backend, the plug-in's code, the block and the services are all still there.
    TSharedBlock block;
    std::unique_ptr<TModuleLibrary> plugin;
    std::unique_ptr<TSdlBackend> backend;
    struct TBackendGuard {
        bool active{false};
        ~TBackendGuard() {
            if (active) SetWindowBackend(nullptr);
        }
    } backendGuard;
    if (!options.shot) {
        // The driver is chosen here, never left to SDL: the display's for a window, off-screen only
        // for a script without one.
        const std::string driver = options.script && !options.window ? "offscreen" : DisplayDriver();
        setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
        backend = std::make_unique<TSdlBackend>();
        if (!backend->Ok() || backend->VideoDriver() != driver) {
            std::fprintf(stderr, "znhost: no window can be opened with SDL's %s driver: %s\n", driver.c_str(),
                         backend->Ok() ? ("SDL chose " + backend->VideoDriver()).c_str()
                                       : backend->Error().c_str());
            return 1;
        }
        SetWindowBackend(backend.get());
        backendGuard.active = true;
        // A high-density screen shows forms at their design size.
        backend->SetScale(ChooseDisplayScale(settings.ReadString("SysInfo", "Scale", ""),
                                             std::getenv("GDK_SCALE"), backend->DesktopXftDpi()));
    } else {
        ActivateRenderer();
    }
    // Errors go to message boxes only when someone can answer them.
    const bool boxes = backend != nullptr && !options.script;

    TApplication app;
    app.SetExeName(exe);
    app.SetTitle("znhost");

    if (remoteServer && !remoteServer->LoggedIn()) {
        auto login = [&](const std::string& code, const std::string& password) {
            std::string refusal = remoteServer->Login(code, password);
            if (refusal.empty()) loginCode = code;
            return refusal;
        };
        const std::string code = settings.ReadString("Server", "LoginUser", "");
        // A user changes their own password from the form: logged in with the old one, changed,
        // then logged in with the new one (a change ends the user's sessions).
        auto change = [&](const std::string& code, const std::string& oldPassword,
                          const std::string& newPassword) {
            if (std::string fault = znserver::TBusinessServer::PasswordFault(newPassword); !fault.empty())
                return fault;
            std::string refusal = remoteServer->Login(code, oldPassword);
            if (refusal.empty()) refusal = remoteServer->ChangePassword(oldPassword, newPassword);
            if (refusal.empty()) return login(code, newPassword);
            remoteServer->Logout();
            return refusal;
        };
        if (!ShowLoginForm(serverUrl, Trim(code), false, "", login, change)) return 0;
        user = remoteServer->UserId();
    }
    if (remoteServer) {
        // An ended session asks for the password again, in the window, for the same user; a scripted
        // host has none to ask and the call is refused.
        remoteServer->SetRelogin([&, boxes](TRemoteServer& s, const std::string& reason) {
            if (!boxes) return false;
            const int before = s.UserId();
            return ShowLoginForm(serverUrl, loginCode, true, reason,
                                 [&](const std::string& code, const std::string& password) {
                                     std::string refusal = s.Login(code, password);
                                     if (refusal.empty() && s.UserId() != before)
                                         return std::string("用户不符");
                                     return refusal;
                                 });
        });
        services.emplace(*remoteServer, user, paths, codePage);
    } else {
        services.emplace(*server, user, paths, codePage);
    }
    registration.emplace(&*services);

    // The host owns the block of grid colours; its name goes with it. Blocks of hosts that were
    // killed go at the next start.
    try {
        TSharedBlock::RemoveAbandoned("GlobalMemoryVariantOf");
        block.OpenOrCreate(SharedBlockNameFor(static_cast<uint32_t>(app.Handle())), kSharedBlockSize);
        block.SetRemovesNameOnClose(true);
        WriteHostGridColors(block);
    } catch (const std::exception& e) {
        Fail(std::string("共享内存无法创建：") + e.what(), boxes);
        return 1;
    }

    try {
        plugin = std::make_unique<TModuleLibrary>(options.plugin ? *options.plugin
                                                                 : layout.libraryFolder + kPluginFile);
        auto show = plugin->Function<TShowModuleWindow>("SHOW_MOVRTANIK_PLUS");
        int32_t resultCode = -1;
        TForm* window = show(nullptr, 0, &resultCode);
        if (!window || resultCode != 0) throw Exception("模块没有返回主窗口");
        if (auto* module = dynamic_cast<IModuleWindow*>(window); !module || module->GetModuleState() != 0)
            std::fprintf(stderr, "znhost: the main window does not answer as a module window\n");
        TAliveToken alive = window->AliveToken();
        // The desktop names the host's window after the module; the form keeps its own caption.
        if (backend) backend->SetWindowTitle(window, "短期理财运作期 - znhost");
        // A picture of the window is of its periods: unless told otherwise it opens on the login
        // user's first account set, which the host names through the module's message.
        std::optional<int> book = options.book;
        if (!book && options.shot)
            if (const std::vector<TAccountSet> sets = services->AccountSets(); !sets.empty())
                book = sets.front().Number;
        auto openOnBook = [&] {
            if (book && *book > 0) SendMessage(window->Handle(), WM_SELECT_BOOK, kSelectBookWord, *book);
        };

        int exitCode = 0;
        if (options.script) {
            app.SetMainForm(window);
            window->Show();
            openOnBook();
            exitCode = RunScript(options, *services, paths);
        } else if (options.shot) {
            window->Show();
            app.ProcessMessages();
            openOnBook();
            app.ProcessMessages();
            app.DoIdle();
            std::string error;
            const double scale =
                ChooseDisplayScale(settings.ReadString("SysInfo", "Scale", ""), std::getenv("GDK_SCALE"), {});
            if (!SnapshotToPng(*window, *options.shot, &error, scale)) {
                std::fprintf(stderr, "znhost: %s\n", error.c_str());
                exitCode = 1;
            }
        } else {
            app.SetMainForm(window);
            window->Show();
            openOnBook();
            app.Run();
        }
        if (!alive.expired()) window->Free();
        return exitCode;
    } catch (const std::exception& e) {
        Fail(e.what(), boxes);
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    UseHostAllocatorSettings();
    // System messages (strerror, library errors) in the user's language; numbers stay in the "C"
    // form everywhere, so LC_NUMERIC and LC_ALL are never taken from the environment.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        Usage(stderr);
        return 2;
    }
    if (!options.shot && !(options.script && !options.window) && DisplayDriver().empty()) {
        NoDisplay();
        return 1;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "znhost: %s\n", e.what());
        return 1;
    }
}
