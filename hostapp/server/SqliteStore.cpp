// The store over an SQLite file: one connection, transactions that take the write lock up front,
// and other processes' locks waited for a bounded time.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "Store.h"

namespace znserver {

namespace {

// How long a statement waits for another connection's lock before the transaction is given up
// as a clash.
constexpr int kBusyTimeoutMs = 5000;

// Throws the store's error for extended result code `rc`.
[[noreturn]] void Throw(int rc, const std::string& message) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw EStoreConflict(message);
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) throw EStoreDuplicate(message);
    throw EStoreError(message);
}

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
    Throw(rc, what + ": " + sqlite3_errmsg(db));
}

class TSqliteStatement : public IStoreStatement {
public:
    TSqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
        int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) Fail(db, rc, "prepare");
        // "$n" is a named parameter to SQLite: map each number to SQLite's own index.
        const int count = sqlite3_bind_parameter_count(m_stmt);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(m_stmt, i);
            int number = 0;
            if (!name || name[0] != '$' ||
                std::from_chars(name + 1, name + std::char_traits<char>::length(name), number).ec !=
                    std::errc() ||
                number <= 0)
                throw EStoreError(std::string("parameter not numbered $n: ") + (name ? name : "?"));
            if (static_cast<size_t>(number) >= m_slots.size())
                m_slots.resize(static_cast<size_t>(number) + 1, 0);
            m_slots[static_cast<size_t>(number)] = i;
        }
    }
    ~TSqliteStatement() override { sqlite3_finalize(m_stmt); }

    void Bind(int index, int64_t value) override {
        Check(sqlite3_bind_int64(m_stmt, Slot(index), value), "bind");
    }
    void Bind(int index, std::string_view value) override {
        Check(sqlite3_bind_text(m_stmt, Slot(index), value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT),
              "bind");
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(m_stmt, Slot(index)), "bind"); }

    bool Step() override {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        std::string message = std::string("step: ") + sqlite3_errmsg(m_db);
        sqlite3_reset(m_stmt);
        Throw(rc, message);
    }
    int64_t Run() override {
        while (Step()) {
        }
        int64_t changed = sqlite3_changes64(m_db);
        Reset();
        return changed;
    }
    void Reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    bool IsNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    int64_t Int(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    std::string_view Text(int column) const override {
        const unsigned char* text = sqlite3_column_text(m_stmt, column);
        if (!text) return {};
        return {reinterpret_cast<const char*>(text),
                static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
    }

private:
    int Slot(int index) const {
        if (index <= 0 || static_cast<size_t>(index) >= m_slots.size() ||
            m_slots[static_cast<size_t>(index)] == 0)
            throw EStoreError("no parameter $" + std::to_string(index));
        return m_slots[static_cast<size_t>(index)];
    }
    void Check(int rc, const char* what) const {
        if (rc != SQLITE_OK) Fail(m_db, rc, what);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt{nullptr};
    std::vector<int> m_slots; // SQLite's index of each parameter number
};

class TSqliteStore : public IStore {
public:
    explicit TSqliteStore(const std::string& path) {
        // A new store is its owner's alone: SQLite would create it by the umask (often 0644), and
        // its journals take the store's mode.
        if (path != ":memory:" && !path.empty()) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
            sqlite3_close(m_db);
            throw EStoreError("cannot open database " + path + ": " + message);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        Exec("PRAGMA foreign_keys = ON");
    }
    ~TSqliteStore() override { sqlite3_close(m_db); }

    TStoreKind Kind() const override { return TStoreKind::Sqlite; }
    std::unique_ptr<IStoreStatement> Prepare(std::string_view sql) override {
        return std::make_unique<TSqliteStatement>(m_db, sql);
    }
    void Exec(std::string_view sql) override {
        std::string text(sql);
        char* error = nullptr;
        int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            Throw(sqlite3_extended_errcode(m_db), message);
        }
    }
    // IMMEDIATE takes the write lock at once, so two writers never both read and then clash.
    void Begin() override { Exec("BEGIN IMMEDIATE"); }
    void Commit() override {
        try {
            Exec("COMMIT");
        } catch (...) {
            Rollback();
            throw;
        }
    }
    void Rollback() noexcept override {
        // Nothing to roll back when the engine already did.
        if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* m_db{nullptr};
};

} // namespace

std::unique_ptr<IStore> OpenSqliteStore(const std::string& path) {
    return std::make_unique<TSqliteStore>(path);
}

} // namespace znserver
