#pragma once
// The stores the server's tests run on: an SQLite file in a temporary folder, or a fresh database in
// a throw-away PostgreSQL cluster that the test program starts on first use (in a temporary folder,
// on a free local port, as an unprivileged user when run as root) and stops when it ends.
#include <gtest/gtest.h>

#include <string>

namespace teststores {

enum class TKind { Sqlite, PostgreSql };

// "SQLite", "PostgreSQL": the parameter names of the suites, and how gtest prints a parameter.
std::string KindName(const ::testing::TestParamInfo<TKind>& info);
void PrintTo(TKind kind, std::ostream* out);

// One empty store, removed again (file or database) when this goes.
class TStore {
public:
    explicit TStore(TKind kind);
    ~TStore();
    TStore(const TStore&) = delete;
    TStore& operator=(const TStore&) = delete;

    // Why the store cannot be had: PostgreSQL's server programs are not installed. Empty when it can.
    const std::string& Unavailable() const { return m_unavailable; }
    // What TBusinessServer opens: the file's path or the database's URI.
    const std::string& Location() const { return m_location; }
    TKind Kind() const { return m_kind; }

private:
    TKind m_kind;
    std::string m_location;
    std::string m_database; // PostgreSQL only
    std::string m_unavailable;
};

// The cluster's superuser in the store's database (PostgreSQL only), for tests that reach behind
// the server, e.g. to end its session.
std::string AdminUri(const TStore& store);

} // namespace teststores

// Skips the test when its store cannot be had (a failure to start an installed PostgreSQL fails).
#define ZN_REQUIRE_STORE(store)                                                                              \
    do {                                                                                                     \
        if (!(store).Unavailable().empty()) GTEST_SKIP() << (store).Unavailable();                           \
    } while (0)
