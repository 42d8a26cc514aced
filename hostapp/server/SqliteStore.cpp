// The store over an SQLite file: one connection, a write-ahead log, transactions that take the write
// lock up front, and other processes' locks waited for a bounded time.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "Store.h"

namespace znserver {

namespace {

// What failed, in the user's terms, for extended result code `rc` of `db`, with the system's
// reason where a file operation failed.
std::string Reason(sqlite3* db, int rc) {
    std::string text;
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        text = "数据库文件只读，无法写入";
        break;
    case SQLITE_FULL:
        text = "磁盘已满，无法写入数据库";
        break;
    case SQLITE_IOERR:
        text = "读写数据库文件时出错";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = "数据库文件已损坏，或不是本程序的数据库";
        break;
    case SQLITE_CANTOPEN:
        text = "无法打开数据库文件";
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        text = "没有访问数据库的权限";
        break;
    case SQLITE_CONSTRAINT:
        text = "数据不符合数据库的约束";
        break;
    case SQLITE_NOMEM:
        text = "内存不足";
        break;
    case SQLITE_TOOBIG:
        text = "数据过大";
        break;
    default:
        return std::string("数据库操作失败（") + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + "）";
    }
    if (const int err = db ? sqlite3_system_errno(db) : 0; err != 0 && (rc & 0xff) != SQLITE_CONSTRAINT)
        text += "（" + std::system_category().message(err) + "）";
    return text;
}

// Throws the store's error for extended result code `rc` of `db`.
[[noreturn]] void Throw(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    // SQLite's own text is "database is locked".
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw EStoreConflict("数据库被其他程序锁定，等待" + std::to_string(kLockBound.count()) +
                             "秒仍未释放");
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
        throw EStoreDuplicate(Reason(db, rc));
    throw EStoreError(Reason(db, rc));
}

class TSqliteStatement : public IStoreStatement {
public:
    TSqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
        int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) Throw(db, rc);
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

    void Bind(int index, int64_t value) override { Check(sqlite3_bind_int64(m_stmt, Slot(index), value)); }
    void Bind(int index, std::string_view value) override {
        Check(sqlite3_bind_text(m_stmt, Slot(index), value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(m_stmt, Slot(index))); }

    bool Step() override {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Said before the reset, which clears the connection's error.
        try {
            Throw(m_db, sqlite3_extended_errcode(m_db));
        } catch (...) {
            sqlite3_reset(m_stmt);
            throw;
        }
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
    void ReadRow(std::span<TStoreCell> cells) const override {
        // The value objects of a statement on a connection of its own thread (NOMUTEX), read as
        // the column_ calls would, without their checks repeated for each value.
        for (size_t c = 0; c < cells.size(); ++c) {
            TStoreCell& cell = cells[c];
            sqlite3_value* value = sqlite3_column_value(m_stmt, static_cast<int>(c));
            cell.null = sqlite3_value_type(value) == SQLITE_NULL;
            cell.i = 0;
            cell.text = {};
            if (cell.null) continue;
            if (cell.asInt) {
                cell.i = sqlite3_value_int64(value);
            } else if (const unsigned char* text = sqlite3_value_text(value)) {
                cell.text = {reinterpret_cast<const char*>(text),
                             static_cast<size_t>(sqlite3_value_bytes(value))};
            }
        }
    }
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
    void Check(int rc) const {
        if (rc != SQLITE_OK) Throw(m_db, rc);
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
            std::string message = Reason(m_db, m_db ? sqlite3_extended_errcode(m_db) : rc);
            sqlite3_close(m_db);
            throw EStoreError("无法打开数据库" + path + "：" + message);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, &TSqliteStore::Busy, this);
        Exec("PRAGMA foreign_keys = ON");
        if (path != ":memory:" && !path.empty()) UseWriteAheadLog();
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
        sqlite3_free(error);
        if (rc != SQLITE_OK) Throw(m_db, sqlite3_extended_errcode(m_db));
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
    // Readers then read their snapshot beside a writer instead of waiting for it, so that under
    // many desktops a list does not queue behind adds. FULL syncs the log at every commit: NORMAL
    // would leave the last acknowledged commits to a power loss. The mode is the file's, kept by
    // every later connection; one that cannot have it (a read-only file) stays in the journal's.
    void UseWriteAheadLog() {
        const int rc = sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        const int primary = rc & 0xff;
        if (rc != SQLITE_OK && primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN)
            Throw(m_db, sqlite3_extended_errcode(m_db));
        Exec("PRAGMA synchronous = FULL");
    }

    // Another connection holds the lock: waits until the deadline of the call, or for the bound
    // from the wait's start when there is none, in short and growing sleeps.
    static int Busy(void* self, int count) {
        auto* store = static_cast<TSqliteStore*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0) store->m_waitStart = now;
        const auto until = store->m_lockDeadline.value_or(store->m_waitStart + kLockBound);
        if (now >= until) return 0;
        const auto pause = std::chrono::milliseconds{std::min(1 << std::min(count, 5), 25)};
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        return 1;
    }

    sqlite3* m_db{nullptr};
    std::chrono::steady_clock::time_point m_waitStart;
};

} // namespace

std::unique_ptr<IStore> OpenSqliteStore(const std::string& path) {
    return std::make_unique<TSqliteStore>(path);
}

} // namespace znserver
