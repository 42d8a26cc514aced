// znserver as a program and desktops against it: the demo walk through znhost on both stores, the
// desktop's refusals, a server killed mid-run, and two servers on one PostgreSQL database behind a
// round-robin TCP proxy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/RowsetXml.h"
#include "RemoteServer.h"
#include "TestService.h"
#include "TestStores.h"

// Checks desktops against servers over real loopback sockets: znhost as a child process, or a
// TRemoteServer inside the test, calling a znserver child, in-process services behind the proxy,
// or TSilentServer. TServerProcess and RunDesktop both start their programs through TProcess, so
// an exit code and a log file are what the tests see of them. A server's port comes back through a
// file that the constructor polls; tests check it for zero before they use the URL. Helpers stop
// their processes and threads in destructors, so declaration order in a test decides the order of
// shutdown.
extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// A file that is missing or cannot be opened gives an empty string, not an error, so a failed
// expectation can print a log that was never made.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A socket listening on a free loopback port, with that port in `port`; -1 when none can be had.
int ListenOnLoopback(int& port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port; getsockname below then
    // reads back which one it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The tests run left to right and stop at the first failure, so bind never sees a bad
    // descriptor. On failure `port` keeps the caller's value, which is why callers start it at 0
    // and can test for that.
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// A child process, its output in a file; killed when this goes.
class TProcess {
public:
    // Takes the arguments by value because argv points into these strings, which must stay alive
    // and unmoved until posix_spawn returns. The first argument is used as the program's path as
    // it stands, with no search of PATH.
    TProcess(std::vector<std::string> args, fs::path output) : m_output(std::move(output)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncates, so a second process given the same file replaces the first one's output.
        posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Must follow the open: it copies descriptor 1 onto 2, so standard error lands in the same
        // file. Done before it, errors would go to the test's own standard output.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of argv, and of envp below, by a null pointer.
        argv.push_back(nullptr);
        // Without a display: the desktop runs its script headless.
        std::vector<std::string> env;
        // Copies the test's environment without the two display variables. The prefixes include
        // the equals sign, so a variable whose name merely starts with DISPLAY is kept.
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("DISPLAY=", 0) != 0 &&
                std::string_view(*e).rfind("WAYLAND_DISPLAY=", 0) != 0)
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // posix_spawn returns an error number rather than setting -1 itself. With m_pid at -1,
        // Wait returns -1 at once and Kill does nothing.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TProcess() { Kill(); }
    // The exit code once it ends within `bound`; -1 when it did not (it is killed then).
    int Wait(milliseconds bound = seconds{60}) {
        // A fixed end on the steady clock, so neither the 20 ms sleeps nor a change of the system
        // time stretches the bound.
        const auto end = steady_clock::now() + bound;
        while (m_pid > 0) {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child still runs, and its pid once it has
            // ended and been reaped.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // A reaped pid may be given to another process, so it is forgotten here before
                // Kill or the destructor could signal it.
                m_pid = -1;
                // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9,
                // gives 137, which no test here mistakes for an expected 0, 1 or 2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (steady_clock::now() > end) break;
            std::this_thread::sleep_for(milliseconds{20});
        }
        Kill();
        return -1;
    }
    // Can be called repeatedly, since the pid is cleared after the first time. SIGKILL leaves the
    // server no chance to shut down in order, which the mid-run test relies on.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        // Waits until the process is really gone. This leaves no zombie, and the server's
        // listening socket is closed before a successor asks for the same port.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string Output() const { return ReadAll(m_output); }

private:
    pid_t m_pid{-1};
    fs::path m_output;
};

// An empty folder for one test, removed with its contents at the end. The pid in the name keeps
// test programs running at the same time apart.
class TFolder {
public:
    explicit TFolder(const std::string& name)
        : m_path(fs::temp_directory_path() / ("zn-desktop-" + std::to_string(getpid()) + "-" + name)) {
        // A folder left by an earlier process with the same pid would bring stale port files and
        // logs into this test.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TFolder() {
        // The error_code overload reports a failure instead of throwing, as an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// znserver on `database`, the demo seeded, on a free port (or `port`), HTTPS with the test CA.
class TServerProcess {
public:
    // Relies on m_portFile being declared before m_process: its initializer raises s_count, and
    // the process arguments and log name then use the results. The first server gets port-1 and
    // server-1.log, the next port-2 and server-2.log, so a restarted server in the same folder
    // cannot be taken for ready because of its predecessor's port file.
    TServerProcess(const std::string& database, const fs::path& folder, int port = 0)
        : m_portFile(folder / ("port-" + std::to_string(++s_count))),
          m_process({ZNSERVER_FILE, "--db", database, "--certificate",
                     testservice::Certificates().certificate, "--key", testservice::Certificates().key,
                     "--port", std::to_string(port), "--port-file", m_portFile.string(), "--password-cost",
                     "minimum", "--seed-demo", "--today", "2026-03-16"},
                    folder / ("server-" + std::to_string(s_count) + ".log")) {
        // Waits at most about 10 seconds, 500 turns of 20 ms. Until the file holds a number the
        // read fails and m_port stays 0, so the loop goes on.
        for (int i = 0; i < 500 && m_port == 0; ++i) {
            std::this_thread::sleep_for(milliseconds{20});
            std::ifstream in(m_portFile);
            in >> m_port;
        }
    }
    int Port() const { return m_port; }
    const fs::path& PortFile() const { return m_portFile; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    void Kill() { m_process.Kill(); }
    std::string Output() const { return m_process.Output(); }

private:
    static inline int s_count = 0;
    fs::path m_portFile;
    TProcess m_process;
    int m_port{0};
};

// Writes the login code on the first line and the password on the second, readable by the owner
// alone, since znhost refuses a file others may read. The name depends on the code only, so a
// second call for the same code and folder replaces the first file.
fs::path PasswordFile(const fs::path& folder, const std::string& code, const std::string& password) {
    const fs::path file = folder / ("login-" + code);
    std::ofstream(file) << code << "\n" << password << "\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// Runs znhost with the arguments, its output in `folder`; the exit code and the output.
std::pair<int, std::string> RunDesktop(const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), ZNHOST_FILE);
    TProcess host(std::move(args), folder / "desktop.log");
    // Waits before reading the output, so the log is complete. A desktop that hangs is killed
    // after the default 60 seconds and gives -1.
    const int code = host.Wait();
    return {code, host.Output()};
}

// A successful list call returns its row count as the code, taken here over three account sets.
// The expectation is not fatal, so after a failed call the code is still returned and the caller's
// comparison shows it too.
int PeriodCount(TRemoteServer& desktop) {
    znserver::TCallResult r = desktop.Call("MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1,2,3\"/>");
    EXPECT_FALSE(r.Failed()) << r.error;
    return r.code;
}

// The store and folder are members, so they outlive a server declared in the test body: the
// process is killed before its log folder is removed. Google Test puts the parameter after a slash
// in the test name, so the folder is a nested path and needs create_directories.
class DesktopOverHttps : public ::testing::TestWithParam<teststores::TKind> {
protected:
    teststores::TStore store{GetParam()};
    TFolder folder{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

} // namespace

// Runs the whole chain as separate programs: server, certificate check, login from the password
// file, then the script. The exit code alone would not show that the script was run, so the
// closing message is looked for as well.
TEST_P(DesktopOverHttps, TheDemoWalkRunsLoggedIn) {
    ZN_REQUIRE_STORE(store);
    TServerProcess server(store.Location(), folder.Path());
    ASSERT_NE(server.Port(), 0) << server.Output();
    const fs::path out = folder.Path() / "out";
    auto [code, output] =
        RunDesktop(folder.Path(),
                   {"--server", server.Url(), "--ca-file", testservice::Certificates().caFile,
                    "--password-file", PasswordFile(folder.Path(), "1", "admin-demo-1").string(), "--folders",
                    out.string(), "--shots", (out / "shots").string(), "--script", ZN_DEMO_SCRIPT});
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("steps passed"), std::string::npos) << output;
}

// The port file is written whole and is its owner's alone, as every file the server makes.
TEST(DesktopPortFile, IsItsOwnersAlone) {
    teststores::TStore store{teststores::TKind::Sqlite};
    TFolder folder{"port-file"};
    TServerProcess server(store.Location(), folder.Path());
    ASSERT_NE(server.Port(), 0) << server.Output();
    // Masked with perms::all and compared for equality, so one extra bit for group or others fails
    // the test as surely as a missing owner bit.
    EXPECT_EQ(fs::status(server.PortFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_P(DesktopOverHttps, ADesktopIsRefusedWithItsReason) {
    ZN_REQUIRE_STORE(store);
    TServerProcess server(store.Location(), folder.Path());
    ASSERT_NE(server.Port(), 0) << server.Output();
    const std::string ca = testservice::Certificates().caFile;
    const std::string good = PasswordFile(folder.Path(), "2", "zhangmin-demo-2").string();
    const fs::path open = folder.Path() / "open";
    std::ofstream(open) << "2\nzhangmin-demo-2\n";
    // The same rights as PasswordFile gives plus group read, with a correct login inside, so only
    // the file's mode can be the reason for the refusal.
    fs::permissions(open, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Code 2 is expected where the arguments themselves do not go together, code 1 where they are
    // accepted but the login or connection cannot be made. A wrong password and the code 72 expect
    // the same words, so the message does not tell which of the two was wrong.
    struct {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--server", server.Url(), "--ca-file", ca, "--password-file",
          PasswordFile(folder.Path(), "2", "wrong-password").string(), "--script", ZN_DEMO_SCRIPT},
         1,
         "用户名或密码错误"},
        {{"--server", server.Url(), "--ca-file", ca, "--password-file",
          PasswordFile(folder.Path(), "72", "zhangmin-demo-2").string(), "--script", ZN_DEMO_SCRIPT},
         1,
         "用户名或密码错误"},
        {{"--server", server.Url(), "--ca-file", testservice::Certificates().otherCaFile, "--password-file",
          good, "--script", ZN_DEMO_SCRIPT},
         1,
         "服务器127.0.0.1的证书无法验证，拒绝连接"},
        {{"--server", server.Url(), "--ca-file", ca, "--password-file", open.string(), "--script",
          ZN_DEMO_SCRIPT},
         1,
         "may be read by other users"},
        {{"--server", server.Url(), "--ca-file", ca, "--script", ZN_DEMO_SCRIPT}, 1, "needs --password-file"},
        {{"--server", server.Url(), "--user", "2", "--script", ZN_DEMO_SCRIPT}, 2, "not with --server"},
        {{"--server", server.Url(), "--db", ":memory:", "--script", ZN_DEMO_SCRIPT}, 2, "not with --server"},
        {{"--server", server.Url(), "--today", "2026-03-16", "--script", ZN_DEMO_SCRIPT},
         2,
         "not with --server"},
        {{"--server", "http://10.1.2.3:8080", "--script", ZN_DEMO_SCRIPT},
         2,
         "只有本机地址可以用http://连接"},
        {{"--db", "postgresql://someone@db/zn", "--script", ZN_DEMO_SCRIPT}, 2, "through znserver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // Each run overwrites desktop.log, but RunDesktop has already read it into `output`, so
        // the cases do not mix.
        auto [code, output] = RunDesktop(folder.Path(), c.args);
        EXPECT_EQ(code, c.code) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

TEST_P(DesktopOverHttps, AServerKilledMidRunLosesNothingAndTheNextCallWorks) {
    ZN_REQUIRE_STORE(store);
    auto server = std::make_unique<TServerProcess>(store.Location(), folder.Path());
    // Kept for the restart: the desktop's URL holds this port, so the second server has to listen
    // on the same one.
    const int port = server->Port();
    ASSERT_NE(port, 0) << server->Output();
    TRemoteServer desktop({server->Url(), testservice::Certificates().caFile});
    ASSERT_EQ(desktop.Login("2", "zhangmin-demo-2"), "");
    const int before = PeriodCount(desktop);

    // Needed before the later make_unique as well: that builds the new server before the old
    // object is destroyed, and the port must be free by then.
    server->Kill();
    const std::string add = "<param ztbh=\"1\" BeginDate=\"2030-01-01\" EndDate=\"2030-03-01\" pl=\"1\"/>";
    for (const char* method : {"MOVRTANIK_MOVRTANIK_LIST", "MOVRTANIK_MOVRTANIK_ADD"}) {
        znserver::TCallResult r = desktop.Call(
            method, method == std::string("MOVRTANIK_MOVRTANIK_ADD") ? add : "<param FundID=\"1\"/>");
        // No server is there to take the call, so even the ADD is reported as not done and fit to
        // repeat. DesktopLostAnswer covers the other case, where the call did arrive.
        EXPECT_EQ(r.error, "与服务器的连接已断开，本次操作没有完成，请重试") << method;
    }

    // Restarted on the same port, it knows the session (kept in the store): the next call works.
    server = std::make_unique<TServerProcess>(store.Location(), folder.Path(), port);
    ASSERT_EQ(server->Port(), port) << server->Output();
    // The desktop does not log in again, so a correct count shows that its old session was
    // accepted and that the refused ADD left no rows.
    EXPECT_EQ(PeriodCount(desktop), before);
    znserver::TCallResult r = desktop.Call("MOVRTANIK_MOVRTANIK_ADD", add);
    // This ADD spans 1 January to 1 March and makes three periods; with equal start and end dates,
    // as in the two-server test, it makes one.
    EXPECT_EQ(r.code, 3) << r.error;
    EXPECT_EQ(PeriodCount(desktop), before + 3);
}

INSTANTIATE_TEST_SUITE_P(Stores, DesktopOverHttps,
                         ::testing::Values(teststores::TKind::Sqlite, teststores::TKind::PostgreSql),
                         teststores::KindName);

namespace {

// A TCP proxy on a free loopback port that hands each new connection to the next backend in turn
// and pumps bytes both ways; every wait is bounded, and it stops when this goes.
class TRoundRobinProxy {
public:
    // If no port can be had, no thread starts and Port stays 0, which the test checks. The thread
    // starts in the body, after every member has been initialized.
    explicit TRoundRobinProxy(std::vector<int> backends) : m_backends(std::move(backends)) {
        m_listen = ListenOnLoopback(m_port);
        if (m_listen < 0) return;
        m_thread = std::thread([this] { Accept(); });
    }
    ~TRoundRobinProxy() {
        m_stop = true;
        // The accepting thread must end before m_pumps is walked, because it appends to that
        // vector. The listening socket is closed last, when nothing polls it any more.
        if (m_thread.joinable()) m_thread.join();
        for (std::thread& t : m_pumps)
            t.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    // Counts accepted connections, including any whose backend could not be reached.
    int Connections() const { return m_next; }

private:
    static int Connect(int port) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(s);
            return -1;
        }
        return s;
    }
    void Accept() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 100 ms limit lets the loop notice m_stop when no one connects; a blocking accept
            // would hold up the destructor's join.
            if (poll(&p, 1, 100) <= 0) continue;
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0) continue;
            // The counter is taken modulo the number of backends: with two, connections 0, 2, 4 go
            // to the first and 1, 3, 5 to the second. If connecting fails, Pump gets -1, skips its
            // loop and closes the client.
            const int backend = Connect(m_backends[static_cast<size_t>(m_next++) % m_backends.size()]);
            m_pumps.emplace_back([this, client, backend] { Pump(client, backend); });
        }
    }
    void Pump(int a, int b) {
        char buffer[16384];
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        while (!m_stop && b >= 0) {
            if (poll(fds, 2, 100) <= 0) continue;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                // Hang-ups and errors go to read as well, which then returns 0 or -1, so every
                // ending takes the same way out below.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                // Index 1 - i is the opposite side: bytes read from the client go to the backend
                // and the reverse. End of data on either side ends both.
                closed = n <= 0 || write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) != n;
            }
            if (closed) break;
        }
        close(a);
        if (b >= 0) close(b);
    }

    std::vector<int> m_backends;
    int m_listen{-1};
    int m_port{0};
    std::atomic<int> m_next{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_pumps;
};

} // namespace

TEST(DesktopOverHttpsTwoServers, OneSessionIsGoodOnBothServersOfOneDatabase) {
    teststores::TStore store(teststores::TKind::PostgreSql);
    ZN_REQUIRE_STORE(store);
    {
        // Seeded once, before either service starts, and in a scope of its own so that this server
        // object is gone by then. The low password cost is set before the demo passwords are made.
        znserver::TBusinessServer seed(store.Location());
        seed.SetLoginSettings({znserver::TPasswordCost::Minimum(), hours{8}, {}});
        seed.SeedIfEmpty([](znserver::TBusinessServer& empty) {
            znserver::SeedDemoData(empty, sys_days{year{2026} / March / 16}, true);
            znserver::SeedDemoPasswords(empty);
        });
    }
    // Each answer closes its connection, so that the proxy hands the desktop's next call to the
    // other server.
    znservice::TServiceOptions options = testservice::TestOptions(store.Location());
    options.keepAliveRequests = 1;
    testservice::TRunningService first(options), second(options);
    TRoundRobinProxy proxy({first.Port(), second.Port()});
    ASSERT_NE(proxy.Port(), 0);

    // The certificate names 127.0.0.1, which the proxy is too.
    TRemoteServer desktop(
        {"https://127.0.0.1:" + std::to_string(proxy.Port()), testservice::Certificates().caFile});
    ASSERT_EQ(desktop.Login("2", "zhangmin-demo-2"), "");
    const int before = PeriodCount(desktop);
    // Each round uses another month, 2030-01-01 up to 2030-04-01, so each ADD makes one new
    // period. If every call takes one connection, login goes to the first server and the first
    // count to the second; after that each ADD goes to the first and each count to the second,
    // which must see the row at once.
    for (int i = 0; i < 4; ++i) {
        const std::string start = "2030-0" + std::to_string(i + 1) + "-01";
        znserver::TCallResult r =
            desktop.Call("MOVRTANIK_MOVRTANIK_ADD", "<param ztbh=\"1\" BeginDate=\"" + start +
                                                        "\" EndDate=\"" + start + "\" pl=\"1\"/>");
        EXPECT_EQ(r.code, 1) << r.error;
        EXPECT_EQ(PeriodCount(desktop), before + i + 1);
    }
    // Login, the first count and four rounds of two calls are 10 calls. A desktop that kept one
    // connection would stay on one server and prove nothing about the other.
    EXPECT_GE(proxy.Connections(), 9);
    desktop.Logout();
    EXPECT_TRUE(desktop.Call("MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>").Failed());
}

namespace {

// A loopback HTTP server that logs anyone in and then takes every call without ever answering it:
// a server that dies with the call in hand. It counts the calls that reached it.
class TSilentServer {
public:
    TSilentServer() {
        m_listen = ListenOnLoopback(m_port);
        if (m_listen < 0) return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~TSilentServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        close(m_listen);
    }
    int Port() const { return m_port; }
    int Calls() const { return m_calls; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int s = accept(m_listen, nullptr, nullptr);
            if (s < 0) continue;
            // The request's head and its body, read within a bound.
            std::string request;
            char buffer[4096];
            // Bounds the read at about 5 seconds, so a client that stops sending cannot hold this
            // single thread, or the destructor's join, for good.
            const auto end = steady_clock::now() + seconds{5};
            size_t head = std::string::npos;
            size_t length = 0;
            while (steady_clock::now() < end) {
                pollfd q{s, POLLIN, 0};
                if (poll(&q, 1, 100) <= 0) continue;
                const ssize_t n = read(s, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
                // Searches the whole request again after each read, since the blank line that ends
                // the head may be split between two reads.
                head = request.find("\r\n\r\n");
                if (head == std::string::npos) continue;
                const size_t at = request.find("Content-Length: ");
                // 16 is the length of the searched text, so the number starts right after it.
                // Without that header the body counts as empty.
                length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                // The blank line takes 4 bytes: a head ending at 120 with a body of 30 is complete
                // at 154. Reading everything matters, as closing a socket with unread data can
                // reset the connection and lose the login answer.
                if (request.size() >= head + 4 + length) break;
            }
            if (request.rfind("POST /login", 0) == 0) {
                // Accepts any password. The user number matches the code the test logs in with.
                const std::string body = "<session token=\"" + std::string(64, 'a') + "\" user=\"2\"/>";
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                           body;
                (void)!write(s, answer.data(), answer.size());
            } else if (request.rfind("POST /call/", 0) == 0 || request.rfind("POST /password", 0) == 0) {
                // Counted before the close below, so once the desktop notices the lost connection
                // and Call returns, the test reads a number that already includes this call.
                ++m_calls;
            }
            close(s);
        }
    }

    int m_listen{-1};
    int m_port{0};
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// The server takes the call and closes without a word, so the desktop cannot know whether a write
// was made. Sending it again could make it twice, hence one arrival for ADD and DEL against two
// for the read.
TEST(DesktopLostAnswer, AWriteSentWithoutAnAnswerIsOfUnknownOutcomeAndNeverSentAgain) {
    TSilentServer server;
    ASSERT_NE(server.Port(), 0);
    TRemoteServer desktop({"http://127.0.0.1:" + std::to_string(server.Port()), ""});
    ASSERT_EQ(desktop.Login("2", "any"), "");
    struct {
        const char* method;
        const char* xml;
        const char* says;
        int sent; // times the call reached the server
    } cases[] = {
        {"MOVRTANIK_MOVRTANIK_ADD",
         "<param ztbh=\"1\" BeginDate=\"2030-01-01\" EndDate=\"2030-01-01\" pl=\"1\"/>",
         "与服务器的连接已断开，无法确定操作是否完成，请刷新后查看", 1},
        {"MOVRTANIK_MOVRTANIK_DEL", "<Params ztbh=\"1\" BeginDate=\"2030-01-01\"/>",
         "与服务器的连接已断开，无法确定操作是否完成，请刷新后查看", 1},
        // A read changes nothing: it is sent once more on a new connection, then told as lost.
        {"MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1\"/>",
         "与服务器的连接已断开，本次操作没有完成，请重试", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The server's counter runs on over all cases, so each one compares the difference and not
        // the total.
        const int before = server.Calls();
        znserver::TCallResult r = desktop.Call(c.method, c.xml);
        EXPECT_EQ(r.error, c.says);
        EXPECT_EQ(server.Calls() - before, c.sent);
    }
    // A password change may have been made, ending the user's sessions: either password may log in.
    const int before = server.Calls();
    // Treated like a write: sent once and reported as undecided, with words of its own because the
    // user must know which password to try.
    EXPECT_EQ(desktop.ChangePassword("old-password", "new-password"),
              "与服务器的连接已断开，无法确定密码是否已修改，请用原密码或新密码重新登录");
    EXPECT_EQ(server.Calls() - before, 1);
}
