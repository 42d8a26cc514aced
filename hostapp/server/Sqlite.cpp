/*
 * Wraps SQLite's C handles so that destructors release them and failed opens, binds and steps
 * surface as ESqlError. A database prepares statements on its one connection; a statement is
 * bound, stepped and read, then reset before it is used again. A transaction works through the
 * same connection and so covers whatever runs there meanwhile. Statements and transactions only
 * refer to the database and must not outlive it.
 */
#include "Sqlite.h"

#include <sqlite3.h>

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw ESqlError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

TSqlDatabase::TSqlDatabase(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, so the message is copied from it
        // before it is closed; with no handle, only the result code can describe the failure.
        std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ESqlError("cannot open database " + path + ": " + message);
    }
    // Foreign key enforcement is a setting of the connection, not of the file, so it is set at
    // each open.
    Exec("PRAGMA foreign_keys = ON");
}

TSqlDatabase::~TSqlDatabase() {
    sqlite3_close(m_db);
}

void TSqlDatabase::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw ESqlError(message);
    }
}

TSqlStatement TSqlDatabase::Prepare(const char* sql) {
    return TSqlStatement(m_db, sql);
}

int TSqlDatabase::Changes() const {
    return sqlite3_changes(m_db);
}

TSqlStatement::TSqlStatement(sqlite3* db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) Fail(db, "prepare");
}

TSqlStatement::~TSqlStatement() {
    sqlite3_finalize(m_stmt);
}

TSqlStatement::TSqlStatement(TSqlStatement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    // Finalizing a null statement does nothing, so the handle is released once, by the new owner.
    other.m_stmt = nullptr;
}

TSqlStatement& TSqlStatement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) Fail(m_db, "bind");
    return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, std::string_view value) {
    if (sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        Fail(m_db, "bind");
    return *this;
}

TSqlStatement& TSqlStatement::BindNull(int index) {
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) Fail(m_db, "bind");
    return *this;
}

bool TSqlStatement::Step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(m_db, "step");
}

void TSqlStatement::Run() {
    while (Step()) {
    }
    Reset();
}

void TSqlStatement::Reset() {
    sqlite3_reset(m_stmt);
    // Resetting alone would keep the old values; after clearing, a parameter not bound again is
    // null.
    sqlite3_clear_bindings(m_stmt);
}

bool TSqlStatement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t TSqlStatement::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string TSqlStatement::Text(int column) const {
    return std::string(View(column));
}

std::string_view TSqlStatement::View(int column) const {
    // Fetching the text first matters: it may convert the value, and the byte count must be that
    // of the converted text.
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (!text) return {};
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::optional<std::string> TSqlStatement::OptText(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Text(column);
}

TSqlTransaction::TSqlTransaction(TSqlDatabase& db) : m_db(db) {
    m_db.Exec("BEGIN IMMEDIATE");
}

TSqlTransaction::~TSqlTransaction() {
    if (!m_done) {
        try {
            m_db.Exec("ROLLBACK");
        } catch (...) {
            // A failed rollback leaves SQLite to roll back when the connection closes.
        }
    }
}

void TSqlTransaction::Commit() {
    m_db.Exec("COMMIT");
    // Set only after COMMIT succeeds, so that the destructor still rolls back a failed one.
    m_done = true;
}
