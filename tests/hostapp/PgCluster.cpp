// TPgCluster: finding PostgreSQL's programs, initdb and pg_ctl run as an unprivileged user when
// needed, a free port, and databases made and dropped.
#include "PgCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace teststores {

namespace {

// The newest installed PostgreSQL's server programs ("" when there are none); ZN_PG_BINDIR wins.
std::string ServerBinDir() {
    // An empty ZN_PG_BINDIR counts as unset. Any other value is returned unchecked, so a wrong
    // folder shows up later as a failed initdb.
    if (const char* dir = std::getenv("ZN_PG_BINDIR"); dir && *dir) return dir;
    std::string best;
    int bestVersion = 0;
    // With an error_code a missing folder gives an empty loop instead of an exception.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        // Versions compare as numbers, so 16 beats 9; a name without leading digits gives 0 and is
        // passed over.
        const int version = std::atoi(e.path().filename().c_str());
        if (version > bestVersion && fs::exists(e.path() / "bin" / "initdb") &&
            fs::exists(e.path() / "bin" / "pg_ctl")) {
            bestVersion = version;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

// A local TCP port that was free a moment ago.
int FreePort() {
    // The port in addr stays 0, which lets the kernel pick a free one at bind; getsockname then
    // reads it back.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    close(fd);
    return ntohs(addr.sin_port);
}

// Runs a program in folder `dir` (as `user` through runuser when that is set: the test's own
// folder may be closed to that user) with its output appended to `log`; its exit status.
int RunProgram(std::vector<std::string> args, const std::string& user, const std::string& dir,
               const std::string& log) {
    // The "--" ends runuser's own options, so that flags such as -D reach the program.
    if (!user.empty()) args.insert(args.begin(), {"runuser", "-u", user, "--"});
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // The child leaves through _exit, which skips the parent's exit handlers and copied output
        // buffers.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and status
    // would still read 0, a success.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal has no exit status and gives -1, which Start treats like any
    // other failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives empty text, so Start can still build its message when no log
// was written.
std::string ReadFile(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return {};
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

} // namespace

// The lock is held for the whole start, so a second caller waits and then finds m_port set. A
// nonzero m_port is the mark of a running cluster.
bool TPgCluster::Start(bool& installed, std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    installed = true;
    if (m_port != 0) return true;
    const std::string bin = ServerBinDir();
    if (bin.empty()) {
        installed = false;
        error = "PostgreSQL's server programs (initdb, pg_ctl) are not installed";
        return false;
    }
    char pattern[] = "/tmp/zn-pg-XXXXXX";
    // mkdtemp writes the final name into the array and makes the folder for its owner alone, hence
    // the chown below when root hands it to another user.
    if (!mkdtemp(pattern)) {
        error = "no temporary folder for the cluster";
        return false;
    }
    // Set before the steps that can fail, because Stop removes whatever folder m_dir names, even
    // when no server ever ran.
    m_dir = pattern;
    const fs::path dir = m_dir;
    if (geteuid() == 0) {
        m_user = "nobody";
        const passwd* pw = getpwnam(m_user.c_str());
        if (!pw || chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            error = "cannot hand " + m_dir + " to user " + m_user;
            return false;
        }
    }
    const std::string data = (dir / "data").string(), log = (dir / "setup.log").string();
    // With trust the superuser needs no password, which is why Uri carries none.
    if (RunProgram({bin + "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-locale",
                    "--no-sync"},
                   m_user, m_dir, log) != 0) {
        error = "initdb failed:\n" + ReadFile(log);
        return false;
    }
    m_bin = bin;
    // A port taken between looking and starting makes the start fail: try another.
    for (int attempt = 0; attempt < 3 && m_port == 0; ++attempt) {
        const int port = FreePort();
        // The socket goes into the cluster's own folder, where the server's user may write. The
        // settings turned off give up crash durability for speed, which data thrown away
        // afterwards can afford.
        const std::string options = "-p " + std::to_string(port) + " -k " + m_dir +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                                    " -c full_page_writes=off -c max_connections=50";
        // With -w pg_ctl returns once the server is ready or 60 seconds have passed, so m_port is
        // set only for a server that can be reached.
        if (RunProgram({bin + "/pg_ctl", "-D", data, "-l", (dir / "server.log").string(), "-w", "-t", "60",
                        "-o", options, "start"},
                       m_user, m_dir, log) == 0)
            m_port = port;
    }
    if (m_port == 0) {
        error = "the PostgreSQL server did not start:\n" + ReadFile(log) + ReadFile(dir / "server.log");
        return false;
    }
    return true;
}

// May be called twice or without a Start, as the destructor does: the port and the folder are
// checked separately.
void TPgCluster::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_port != 0)
        RunProgram({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}, m_user, m_dir,
                   m_dir + "/setup.log");
    m_port = 0;
    if (!m_dir.empty()) {
        // The error_code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        m_dir.clear();
    }
}

std::string TPgCluster::Uri(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string TPgCluster::NewDatabase() {
    // The atomic counter gives concurrent callers different names: zn_test_1, zn_test_2 and so on.
    const std::string name = "zn_test_" + std::to_string(++m_databases);
    pqxx::connection c(Uri("postgres"));
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, so a nontransaction sends it
    // by itself.
    pqxx::nontransaction n(c);
    n.exec("CREATE DATABASE " + name);
    return name;
}

void TPgCluster::DropDatabase(const std::string& name) {
    try {
        pqxx::connection c(Uri("postgres"));
        pqxx::nontransaction n(c);
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail.
        n.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes at the end anyway.
    }
}

} // namespace teststores
