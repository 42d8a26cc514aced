#include "TestStores.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pqxx/pqxx>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace teststores {

namespace {

// The newest installed PostgreSQL's server programs ("" when there are none); ZN_PG_BINDIR wins.
std::string ServerBinDir() {
    if (const char* dir = std::getenv("ZN_PG_BINDIR"); dir && *dir) return dir;
    std::string best;
    int bestVersion = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const int version = std::atoi(e.path().filename().c_str());
        if (version > bestVersion && fs::exists(e.path() / "bin" / "initdb") && fs::exists(e.path() / "bin" / "pg_ctl")) {
            bestVersion = version;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

// A local TCP port that was free a moment ago.
int FreePort() {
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

// Runs a program (as `user` through runuser when that is set) with its output appended to `log`;
// its exit status.
int RunProgram(std::vector<std::string> args, const std::string& user, const std::string& log) {
    if (!user.empty()) args.insert(args.begin(), {"runuser", "-u", user, "--"});
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// The cluster of this test program: started on first use, stopped at the end of the program.
class TCluster : public ::testing::Environment {
public:
    static TCluster& Instance() {
        static TCluster* cluster = [] {
            auto* c = new TCluster;
            ::testing::AddGlobalTestEnvironment(c); // gtest owns it and calls TearDown at the end
            return c;
        }();
        return *cluster;
    }

    // Starts the cluster when it is not running yet. False, with m_why, when PostgreSQL is not
    // installed; a start that fails is a test failure.
    bool Ensure(std::string& why) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_port != 0) return true;
        const std::string bin = ServerBinDir();
        if (bin.empty()) {
            why = "PostgreSQL's server programs (initdb, pg_ctl) are not installed";
            return false;
        }
        char pattern[] = "/tmp/zn-pg-XXXXXX";
        if (!mkdtemp(pattern)) {
            ADD_FAILURE() << "no temporary folder for the cluster";
            return false;
        }
        m_dir = pattern;
        // initdb and the server refuse to run as root: run them as an unprivileged user.
        if (geteuid() == 0) {
            m_user = "nobody";
            const passwd* pw = getpwnam(m_user.c_str());
            if (!pw || chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                ADD_FAILURE() << "cannot hand " << m_dir << " to user " << m_user;
                return false;
            }
        }
        const std::string data = (m_dir / "data").string(), log = (m_dir / "setup.log").string();
        if (RunProgram({bin + "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-locale",
                        "--no-sync"},
                       m_user, log) != 0) {
            ADD_FAILURE() << "initdb failed:\n" << ReadFile(log);
            return false;
        }
        // A port taken between looking and starting makes the start fail: try another.
        for (int attempt = 0; attempt < 3 && m_port == 0; ++attempt) {
            const int port = FreePort();
            const std::string options = "-p " + std::to_string(port) + " -k " + m_dir.string() +
                                        " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                                        " -c full_page_writes=off -c max_connections=50";
            if (RunProgram({bin + "/pg_ctl", "-D", data, "-l", (m_dir / "server.log").string(), "-w", "-t", "60",
                            "-o", options, "start"},
                           m_user, log) == 0)
                m_port = port;
        }
        if (m_port == 0) {
            ADD_FAILURE() << "the PostgreSQL server did not start:\n"
                          << ReadFile(log) << ReadFile(m_dir / "server.log");
            return false;
        }
        m_bin = bin;
        return true;
    }

    std::string Uri(const std::string& database) const {
        return "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/" + database;
    }

    std::string NewDatabase() {
        const std::string name = "zn_test_" + std::to_string(++m_databases);
        pqxx::connection c(Uri("postgres"));
        pqxx::nontransaction n(c);
        n.exec("CREATE DATABASE " + name);
        return name;
    }

    void DropDatabase(const std::string& name) {
        try {
            pqxx::connection c(Uri("postgres"));
            pqxx::nontransaction n(c);
            n.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The cluster goes at the end anyway.
        }
    }

    void TearDown() override {
        if (m_port != 0)
            RunProgram({m_bin + "/pg_ctl", "-D", (m_dir / "data").string(), "-m", "immediate", "-w", "stop"}, m_user,
                       (m_dir / "setup.log").string());
        m_port = 0;
        if (!m_dir.empty()) {
            std::error_code ec;
            fs::remove_all(m_dir, ec);
        }
    }

private:
    std::mutex m_mutex;
    fs::path m_dir;
    std::string m_bin;
    std::string m_user;
    int m_port{0};
    std::atomic<int> m_databases{0};
};

std::atomic<int> g_files{0};

} // namespace

std::string KindName(const ::testing::TestParamInfo<TKind>& info) {
    return info.param == TKind::Sqlite ? "SQLite" : "PostgreSQL";
}

TStore::TStore(TKind kind) : m_kind(kind) {
    if (kind == TKind::Sqlite) {
        m_location = (fs::temp_directory_path() /
                      ("zn-store-" + std::to_string(getpid()) + "-" + std::to_string(++g_files) + ".db"))
                         .string();
        fs::remove(m_location);
        return;
    }
    TCluster& cluster = TCluster::Instance();
    if (!cluster.Ensure(m_unavailable)) {
        if (m_unavailable.empty()) m_unavailable = "the PostgreSQL cluster did not start";
        return;
    }
    m_database = cluster.NewDatabase();
    m_location = cluster.Uri(m_database);
}

TStore::~TStore() {
    if (m_kind == TKind::Sqlite) {
        std::error_code ec;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            fs::remove(m_location + suffix, ec);
    } else if (!m_database.empty()) {
        TCluster::Instance().DropDatabase(m_database);
    }
}

std::string AdminUri(const TStore& store) {
    return store.Location();
}

} // namespace teststores
