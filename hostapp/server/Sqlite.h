#pragma once
// A thin RAII layer over SQLite. Every value reaches a statement through a bound parameter; the
// SQL text itself is always a constant of the server.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// An SQLite failure, with the engine's message.
class ESqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSqlStatement;

class TSqlDatabase {
public:
    // Opens (creating) the database file; ":memory:" gives a private in-memory database.
    explicit TSqlDatabase(const std::string& path);
    ~TSqlDatabase();
    TSqlDatabase(const TSqlDatabase&) = delete;
    TSqlDatabase& operator=(const TSqlDatabase&) = delete;

    // Runs constant SQL without parameters (schema, transactions).
    void Exec(const char* sql);
    TSqlStatement Prepare(const char* sql);
    int Changes() const;

private:
    sqlite3* m_db{nullptr};
};

class TSqlStatement {
public:
    TSqlStatement(sqlite3* db, const char* sql);
    ~TSqlStatement();
    TSqlStatement(TSqlStatement&& other) noexcept;
    TSqlStatement& operator=(TSqlStatement&&) = delete;
    TSqlStatement(const TSqlStatement&) = delete;

    // Parameters count from 1, as SQLite numbers them.
    TSqlStatement& Bind(int index, int64_t value);
    TSqlStatement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    TSqlStatement& Bind(int index, std::string_view value);
    TSqlStatement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    TSqlStatement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    TSqlStatement& BindNull(int index);

    // Advances to the next row; false when done.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    bool IsNull(int column) const;
    int64_t Int(int column) const;
    std::string Text(int column) const;
    // The text without a copy, valid until the next Step or Reset.
    std::string_view View(int column) const;
    std::optional<std::string> OptText(int column) const;

private:
    sqlite3* m_db{nullptr};
    sqlite3_stmt* m_stmt{nullptr};
};

// Begins a transaction that rolls back unless committed.
class TSqlTransaction {
public:
    explicit TSqlTransaction(TSqlDatabase& db);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;
    void Commit();

private:
    TSqlDatabase& m_db;
    bool m_done{false};
};
