#pragma once
// A throw-away PostgreSQL cluster for tests and benchmarks: made in a temporary folder by initdb,
// served on a free local port (as an unprivileged user when run as root, since PostgreSQL refuses
// root), stopped and removed when this goes.
#include <atomic>
#include <mutex>
#include <string>

namespace teststores {

class TPgCluster {
public:
    TPgCluster() = default;
    ~TPgCluster() { Stop(); }
    TPgCluster(const TPgCluster&) = delete;
    TPgCluster& operator=(const TPgCluster&) = delete;

    // Starts the cluster unless it runs already. False when it cannot: `installed` then says
    // whether PostgreSQL's server programs are there at all, `error` what went wrong.
    bool Start(bool& installed, std::string& error);
    void Stop();

    // The URI of `database` as the cluster's superuser.
    std::string Uri(const std::string& database) const;
    // A new empty database's name.
    std::string NewDatabase();
    void DropDatabase(const std::string& name);

private:
    std::mutex m_mutex;
    std::string m_dir;
    std::string m_bin;
    std::string m_user;
    int m_port{0};
    std::atomic<int> m_databases{0};
};

} // namespace teststores
