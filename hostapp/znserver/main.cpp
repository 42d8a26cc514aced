// znserver: the business server as a service of its own, and the commands that manage its users
// and their rights on account sets.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Calendar.h"
#include "Config.h"
#include "rtl/NewFile.h"
#include "rtl/SysUtils.h"
#include "Service.h"

namespace {

// Used only when --config is absent, and then only if the file exists.
constexpr const char* DefaultConfig = "/etc/znserver/znserver.conf";

// Goes to standard output when asked for with --help and to standard error after a mistake, so
// that a script reading the output never takes it for a result.
void Usage(FILE* out) {
    std::fputs(
        "usage: znserver [--config FILE] [options] [serve]\n"
        "       znserver [--config FILE] [--db STORE] add-user ID NAME [FORMRIGHTS]\n"
        "       znserver [--config FILE] [--db STORE] set-password ID   (the password is read from standard "
        "input)\n"
        "       znserver [--config FILE] [--db STORE] grant ID SET RIGHTS\n"
        "       znserver [--config FILE] [--db STORE] revoke ID SET\n"
        "Serves the business calls over HTTPS to the desktops that log in (znhost --server URL).\n"
        "  --config FILE        the configuration (default /etc/znserver/znserver.conf when it exists)\n"
        "  --db STORE           the store instead of the configuration's: an SQLite file or a\n"
        "                       postgresql:// URI (its password in ~/.pgpass, never in the URI)\n"
        "  --listen ADDR        the address to listen on (default 127.0.0.1)\n"
        "  --certificate FILE   the server's certificate chain (PEM)\n"
        "  --key FILE           its private key (PEM, readable by the service alone)\n"
        "  --port N             the port (0: any free one, written to --port-file)\n"
        "  --port-file FILE     write the port bound to FILE once serving\n"
        "  --plain-http         serve plain HTTP instead of HTTPS (only on a loopback address)\n"
        "  --password-cost minimum   libsodium's cheapest password hashes (tests only)\n"
        "  --seed-demo          give an empty store the demo data and the demo users' passwords\n"
        "  --today yyyy-mm-dd   with --seed-demo: seed around this day and keep it as the database date\n"
        "RIGHTS and FORMRIGHTS are sums of 1 (edit), 2 (delete) and 4 (review).\n"
        "Exit status: 0 when done, 1 when the service or the command failed, 2 for wrong arguments.\n",
        out);
}

// An empty optional means the option was not given, which lets main leave the configuration's
// value alone. The flags can only switch something on.
struct TArgs {
    std::optional<std::string> config, db, listen, portFile, today, certificate, key;
    std::optional<int> port;
    bool plainHttp{false};
    bool minimumCost{false};
    bool seedDemo{false};
    std::vector<std::string> command;
};

// Options may stand before, between or after the command's words, and a repeated one replaces the
// earlier value. A word starting with '-' is taken as an option, so a negative number in a command
// ends as an unknown option. False means the message is already printed.
bool ParseArgs(int argc, char** argv, TArgs& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value it takes, so the loop goes on with the next option. An empty
        // value counts as missing.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "znserver: %s needs a value\n", arg.c_str());
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        } else if (arg == "--config") {
            if (!value(a.config)) return false;
        } else if (arg == "--db") {
            if (!value(a.db)) return false;
        } else if (arg == "--certificate") {
            if (!value(a.certificate)) return false;
        } else if (arg == "--key") {
            if (!value(a.key)) return false;
        } else if (arg == "--listen") {
            if (!value(a.listen)) return false;
        } else if (arg == "--port-file") {
            if (!value(a.portFile)) return false;
        } else if (arg == "--today") {
            if (!value(a.today)) return false;
        } else if (arg == "--port") {
            std::optional<std::string> v;
            int port = 0;
            if (!value(v)) return false;
            // Zero is allowed and asks for any free port; the bounds are those the configuration
            // file has.
            if (!TryStrToInt(*v, port) || port < 0 || port > 65535) {
                std::fprintf(stderr, "znserver: --port takes 0 to 65535, not '%s'\n", v->c_str());
                return false;
            }
            a.port = port;
        } else if (arg == "--password-cost") {
            std::optional<std::string> v;
            if (!value(v)) return false;
            if (*v != "minimum" && *v != "default") {
                std::fprintf(stderr, "znserver: --password-cost is 'default' or 'minimum'\n");
                return false;
            }
            a.minimumCost = *v == "minimum";
        } else if (arg == "--plain-http") {
            a.plainHttp = true;
        } else if (arg == "--seed-demo") {
            a.seedDemo = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "znserver: unknown option '%s'\n", arg.c_str());
            return false;
        } else {
            a.command.push_back(arg);
        }
    }
    return true;
}

// One line of standard input, not echoed when it is a terminal.
std::optional<std::string> ReadPassword() {
    termios saved{};
    // Echo is touched only when the present settings could be read, because they are what is
    // restored afterwards. With piped input there is no prompt either.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        // The prompt goes to standard error and leaves standard output to the command's result.
        std::fputs("password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops what was typed before the prompt, so stray keys do not become part
        // of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the line is ended here.
        std::fputs("\n", stderr);
    }
    // End of input and an empty line differ: the first gives none, the second an empty password
    // that PasswordFault then judges. A last line without a newline still counts as read.
    if (!read && line.empty()) return std::nullopt;
    // Input with CRLF line ends would otherwise leave a carriage return in the password, and it
    // would not match what the user types at login.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Zero is refused along with negatives and text. The caller returns exit status 2 on false, as the
// message is printed here.
bool ReadId(const std::string& text, const char* what, int& value) {
    if (TryStrToInt(text, value) && value > 0) return true;
    std::fprintf(stderr, "znserver: %s takes a positive number, not '%s'\n", what, text.c_str());
    return false;
}

// Needs at least one word in cmd; main sends an empty command to Serve. All arguments are checked
// before the store is opened, so status 2 means nothing was touched and 1 that the store or the
// command failed.
int Administer(const znservice::TServiceOptions& options, const std::vector<std::string>& cmd) {
    const std::string& name = cmd[0];
    const size_t args = cmd.size() - 1;
    // The count of words is checked per command here, which is what makes the later reads of
    // cmd[1] to cmd[3] valid.
    const bool shapeOk = (name == "add-user" && (args == 2 || args == 3)) ||
                         (name == "set-password" && args == 1) || (name == "grant" && args == 3) ||
                         (name == "revoke" && args == 2);
    if (!shapeOk) {
        std::fprintf(stderr, "znserver: unknown command or wrong arguments: %s\n", name.c_str());
        Usage(stderr);
        return 2;
    }
    int user = 0, set = 0, bits = 0;
    if (!ReadId(cmd[1], "the user", user)) return 2;
    if ((name == "grant" || name == "revoke") && !ReadId(cmd[2], "the account set", set)) return 2;
    // The rights are a sum of 1, 2 and 4, so 7 is all of them, 6 is delete and review, and 0 is
    // none.
    if (name == "grant" && (!TryStrToInt(cmd[3], bits) || bits < 0 || bits > 7)) {
        std::fprintf(stderr, "znserver: rights are 0 to 7, not '%s'\n", cmd[3].c_str());
        return 2;
    }
    // FORMRIGHTS may be left out, and bits then keeps its 0.
    if (name == "add-user" && args == 3 && (!TryStrToInt(cmd[3], bits) || bits < 0 || bits > 7)) {
        std::fprintf(stderr, "znserver: form rights are 0 to 7, not '%s'\n", cmd[3].c_str());
        return 2;
    }
    if (options.database.empty()) {
        std::fprintf(stderr, "znserver: no store: give --db or a configuration with [Server] Database\n");
        return 1;
    }
    try {
        // The command opens the store itself and not through TService, so it needs neither a
        // certificate nor a free port.
        znserver::TBusinessServer server(options.database);
        // The configured password cost has to be set before SetPassword hashes with it.
        server.SetLoginSettings(options.login);
        if (name == "add-user") {
            if (server.FindUser(user)) {
                std::fprintf(stderr, "znserver: user %d exists already\n", user);
                return 1;
            }
            server.AddUser(user, cmd[2], bits);
            std::printf("user %d added; set the password with: znserver set-password %d\n", user, user);
        } else if (name == "set-password") {
            std::optional<std::string> password = ReadPassword();
            if (!password) {
                std::fprintf(stderr, "znserver: no password on standard input\n");
                return 1;
            }
            // The password is judged before the store is asked to change anything.
            if (std::string fault = znserver::TBusinessServer::PasswordFault(*password); !fault.empty()) {
                std::fprintf(stderr, "znserver: %s\n", fault.c_str());
                return 1;
            }
            if (!server.SetPassword(user, *password)) {
                std::fprintf(stderr, "znserver: there is no user %d\n", user);
                return 1;
            }
            std::printf("password of user %d set; the user's sessions have ended\n", user);
        } else if (name == "grant") {
            // Both sides are looked up first, so a mistyped number is reported and not granted.
            if (!server.FindUser(user) || !server.AccountSetExists(set)) {
                std::fprintf(stderr, "znserver: there is no user %d or no account set %d\n", user, set);
                return 1;
            }
            server.Grant(user, set, bits);
            std::printf("user %d has rights %d on account set %d\n", user, bits, set);
        } else {
            // Only revoke is left here, since the shape check let four names through. A grant that
            // was not there is an error, so a mistyped number does not pass for success.
            if (!server.RemoveGrant(user, set)) {
                std::fprintf(stderr, "znserver: user %d had no rights on account set %d\n", user, set);
                return 1;
            }
            std::printf("user %d no longer sees account set %d\n", user, set);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "znserver: %s\n", e.what());
        return 1;
    }
}

int Serve(znservice::TServiceOptions options, const TArgs& args) {
    // Signals reach one thread only, which stops the service; the workers never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits the mask of the one that creates it, so the block must come before the
    // service and its workers exist. sigtimedwait below also needs the signals blocked, or their
    // default action would end the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the desktop has closed then fails with an error instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);

    std::optional<znserver::Day> today;
    if (args.today) {
        // Read before the store is opened, so a wrong date ends with status 2 and leaves the store
        // as it was.
        today = znserver::ParseDay(*args.today);
        if (!today) {
            std::fprintf(stderr, "znserver: --today takes yyyy-mm-dd, not '%s'\n", args.today->c_str());
            return 2;
        }
    }
    try {
        znservice::TService service(std::move(options));
        // Seeding comes before Bind, so no request meets a half-filled store, and Store() still
        // finds its idle connection.
        if (args.seedDemo)
            service.Store().SeedIfEmpty([&](znserver::TBusinessServer& empty) {
                znserver::SeedDemoData(
                    empty, today ? *today : std::chrono::floor<std::chrono::days>(znserver::LocalNow()),
                    today.has_value());
                znserver::SeedDemoPasswords(empty);
            });
        // Bound before the port file is written, because with port 0 the number is known only now.
        const int port = service.Bind();
        if (args.portFile) {
            // Whole or not there, and its owner's alone like every file this program makes.
            const std::string text = std::to_string(port) + "\n";
            TNewFile file;
            std::string error;
            // The steps run in order and stop at the first failure, so the target is replaced only
            // after the whole text is written: '8443' and a newline are 5 bytes, and a shorter
            // write counts as failed. A failed write leaves error empty, and the message then ends
            // without a reason.
            if (!file.Create(ExtractFilePath(*args.portFile), "", error) ||
                ::write(file.Fd(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
                !file.Replace(*args.portFile, error))
                throw znservice::EServiceError("the port file " + *args.portFile + " cannot be written" +
                                               (error.empty() ? std::string() : ": " + error));
        }
        std::printf("znserver: serving on port %d\n", port);
        // Output to a pipe or file is buffered in blocks, so without the flush a program waiting
        // for this line would not see it while the service runs.
        std::fflush(stdout);

        std::atomic<bool> done{false};
        std::thread stopper([&] {
            // The wait is cut into steps of 200 ms so that the thread also notices done when Run
            // returns without a signal; otherwise the join below would hang.
            const timespec step{0, 200'000'000};
            while (!done) {
                // A positive result is the signal's number; a timeout gives -1 and the loop looks
                // at done again.
                if (sigtimedwait(&stopSignals, nullptr, &step) > 0) {
                    service.Stop();
                    return;
                }
            }
        });
        service.Run();
        done = true;
        // The thread refers to service and done, so it has to end before either goes out of scope.
        // The join takes at most about one step.
        stopper.join();
        std::printf("znserver: stopped\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "znserver: %s\n", e.what());
        return 1;
    }
}

} // namespace

// Settings are layered: the built-in defaults, then the configuration file, then the command line,
// so each later one wins. The administration commands read the configuration too, and a fault in
// it stops them as it stops the service.
int main(int argc, char** argv) {
    TArgs args;
    if (!ParseArgs(argc, argv, args)) {
        Usage(stderr);
        return 2;
    }
    znservice::TServiceOptions options;
    const std::string config = args.config ? *args.config : DefaultConfig;
    // A file named with --config must be readable, while the default one may be absent. The test
    // is for existence only, so a default file that exists but cannot be read is reported by
    // LoadConfig and not passed over.
    if (args.config || access(DefaultConfig, F_OK) == 0) {
        if (std::string error = znservice::LoadConfig(config, options); !error.empty()) {
            std::fprintf(stderr, "znserver: %s\n", error.c_str());
            return 1;
        }
        if (std::string warning = znservice::ConfigModeWarning(config); !warning.empty())
            std::fprintf(stderr, "znserver: %s\n", warning.c_str());
    }
    if (args.db) {
        // Other users can read a command line: a store's password belongs in ~/.pgpass.
        const std::string& db = *args.db;
        const size_t scheme = db.find("://");
        const size_t at = db.find('@');
        // Only the part between '://' and '@' is searched, since a colon after the '@' belongs to
        // the port. For a postgresql URI scheme is 10, so the part starts at 13: 'u:p' there has a
        // colon and is refused, 'u' alone is let through.
        const bool userPassword = scheme != std::string::npos && at != std::string::npos &&
                                  db.substr(scheme + 3, at - scheme - 3).find(':') != std::string::npos;
        // The second test catches a password given as a parameter, in any case of letters. Both
        // apply only to PostgreSQL locations, so an SQLite file may have such characters in its
        // name.
        if (znserver::IsPostgreSqlLocation(db) &&
            (userPassword || LowerCase(db).find("password=") != std::string::npos)) {
            std::fprintf(stderr,
                         "znserver: --db carries a password, which other users can read on the command line: "
                         "put it in ~/.pgpass (or use the configuration file)\n");
            return 2;
        }
        // Taken as typed: a relative name here is found from the working directory, not beside the
        // configuration file.
        options.database = db;
    }
    if (args.listen) options.listen = *args.listen;
    if (args.certificate) options.certificate = *args.certificate;
    if (args.key) options.key = *args.key;
    if (args.port) options.port = *args.port;
    if (args.plainHttp) options.plainHttp = true;
    if (args.minimumCost) options.login.cost = znserver::TPasswordCost::Minimum();
    // Set after --db is applied, so it covers a store from either source. TService refuses an
    // in-memory store with more than one connection, and the default is 16.
    if (options.database == ":memory:") options.storeConnections = 1;

    // No command means serve, and serve takes no further words. Any other word goes to Administer,
    // which refuses those it does not know.
    if (args.command.empty() || args.command[0] == "serve") {
        if (args.command.size() > 1) {
            Usage(stderr);
            return 2;
        }
        return Serve(std::move(options), args);
    }
    return Administer(options, args.command);
}
