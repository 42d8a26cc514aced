// The test stores: an SQLite file in a temporary folder with its journal files removed afterwards,
// or a new database in the shared PostgreSQL cluster, dropped afterwards; names of the kinds.
#include "TestStores.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>

#include "PgCluster.h"

namespace fs = std::filesystem;

namespace teststores {

namespace {

// The cluster of this test program: started on first use, stopped at the end of the program. A
// start that fails where PostgreSQL is installed is a test failure.
class TClusterEnvironment : public ::testing::Environment {
public:
    static TPgCluster& Cluster() {
        static TClusterEnvironment* env = [] {
            auto* e = new TClusterEnvironment;
            ::testing::AddGlobalTestEnvironment(e); // gtest owns it and calls TearDown at the end
            return e;
        }();
        return env->m_cluster;
    }
    void TearDown() override { m_cluster.Stop(); }

private:
    TPgCluster m_cluster;
};

std::atomic<int> g_files{0};

} // namespace

std::string KindName(const ::testing::TestParamInfo<TKind>& info) {
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
}

void PrintTo(TKind kind, std::ostream* out) {
    *out << (kind == TKind::Sqlite ? "SQLite" : "PostgreSQL");
}

TStore::TStore(TKind kind) : m_kind(kind) {
    if (kind == TKind::Sqlite) {
        m_location = (fs::temp_directory_path() /
                      ("zn-store-" + std::to_string(getpid()) + "-" + std::to_string(++g_files) + ".db"))
                         .string();
        fs::remove(m_location);
        return;
    }
    TPgCluster& cluster = TClusterEnvironment::Cluster();
    bool installed = true;
    std::string error;
    if (!cluster.Start(installed, error)) {
        if (installed) ADD_FAILURE() << error;
        m_unavailable = error;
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
        TClusterEnvironment::Cluster().DropDatabase(m_database);
    }
}

std::string AdminUri(const TStore& store) {
    return store.Location();
}

} // namespace teststores
