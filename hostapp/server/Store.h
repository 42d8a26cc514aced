#pragma once
// The business server's store: statements with bound parameters, transactions and the schema, over
// SQLite (one desktop, the default) or PostgreSQL (several desktops sharing one database). Every
// value reaches a statement as a bound parameter; SQL texts are constants of the server, written
// once for both engines, with parameters numbered $1, $2 ...
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace znserver {

// A failure of the store, with the engine's message. An engine's own words that name its host,
// port or statements can be kept apart as `detail`: what() tells both (for the operator), UserText()
// only what the user reads, so that a server sends no details to its desktops.
class EStoreError : public std::runtime_error {
public:
    explicit EStoreError(const std::string& text, const std::string& detail = {})
        : std::runtime_error(detail.empty() ? text : text + "：" + detail), m_text(text),
          m_hasDetail(!detail.empty()) {}
    const std::string& UserText() const { return m_text; }
    bool HasDetail() const { return m_hasDetail; }

private:
    std::string m_text;
    bool m_hasDetail;
};
// The connection to the store was lost; the next use connects again.
class EStoreLost : public EStoreError {
public:
    using EStoreError::EStoreError;
};
// The transaction clashed with another one and was rolled back: running it again may succeed.
class EStoreConflict : public EStoreError {
public:
    using EStoreError::EStoreError;
};
// A row would break a uniqueness constraint.
class EStoreDuplicate : public EStoreError {
public:
    using EStoreError::EStoreError;
};

enum class TStoreKind { Sqlite, PostgreSql };

// One value of the current row, as TStatement::ReadRow gives it. `asInt` says how the caller
// reads the column: as an integer into `i`, or as a text into `text` (valid until the next Step or
// Reset). A null leaves both empty.
struct TStoreCell {
    bool asInt{false};
    bool null{false};
    int64_t i{0};
    std::string_view text;
};

// One prepared statement. Columns count from 0; a column's text stays valid until the next Step
// or Reset.
class IStoreStatement {
public:
    virtual ~IStoreStatement() = default;
    virtual void Bind(int index, int64_t value) = 0;
    virtual void Bind(int index, std::string_view value) = 0;
    virtual void BindNull(int index) = 0;
    // Runs the statement on the first call; then moves to the next row, false when done.
    virtual bool Step() = 0;
    // Runs a statement that returns no rows; the number of rows it changed. Resets afterwards.
    virtual int64_t Run() = 0;
    // Back to before the first row, so that the statement can run again with new values.
    virtual void Reset() = 0;
    virtual bool IsNull(int column) const = 0;
    virtual int64_t Int(int column) const = 0;
    virtual std::string_view Text(int column) const = 0;
    // Columns 0 .. cells.size() - 1 at once, the same values IsNull, Int and Text give: a list of
    // many rows makes one call a row instead of two a value.
    virtual void ReadRow(std::span<TStoreCell> cells) const {
        for (size_t c = 0; c < cells.size(); ++c) {
            TStoreCell& cell = cells[c];
            const int column = static_cast<int>(c);
            cell.null = IsNull(column);
            cell.i = cell.null || !cell.asInt ? 0 : Int(column);
            cell.text = cell.null || cell.asInt ? std::string_view() : Text(column);
        }
    }
};

class IStore {
public:
    virtual ~IStore() = default;
    virtual TStoreKind Kind() const = 0;
    virtual std::unique_ptr<IStoreStatement> Prepare(std::string_view sql) = 0;
    // Runs constant SQL without parameters, several statements allowed (the schema).
    virtual void Exec(std::string_view sql) = 0;
    // A transaction in which concurrent writers cannot interleave unnoticed: one that clashes
    // throws EStoreConflict, at any statement or at Commit.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;

    // Until cleared, every wait for another connection's lock ends by `deadline`, so that one
    // bound holds for a whole call with its runs again; without one each wait has its own bound.
    // Only SQLite waits for locks on the client; PostgreSQL bounds its own waits.
    virtual void SetLockDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        m_lockDeadline = deadline;
    }
    bool HasLockDeadline() const { return m_lockDeadline.has_value(); }
    bool LockDeadlinePassed() const {
        return m_lockDeadline && std::chrono::steady_clock::now() >= *m_lockDeadline;
    }

protected:
    std::optional<std::chrono::steady_clock::time_point> m_lockDeadline;
};

// How long a call, or a start, waits in all for other connections' locks.
constexpr std::chrono::seconds kLockBound{5};

// One lock bound for what runs while this lives; an outer one stays.
class TStoreLockBound {
public:
    explicit TStoreLockBound(IStore& store, std::chrono::steady_clock::duration bound = kLockBound)
        : m_store(store), m_outer(store.HasLockDeadline()) {
        if (!m_outer) m_store.SetLockDeadline(std::chrono::steady_clock::now() + bound);
    }
    ~TStoreLockBound() {
        if (!m_outer) m_store.SetLockDeadline(std::nullopt);
    }
    TStoreLockBound(const TStoreLockBound&) = delete;
    TStoreLockBound& operator=(const TStoreLockBound&) = delete;

private:
    IStore& m_store;
    bool m_outer;
};

// "postgresql://..." or "postgres://..." (in lower case, as libpq takes them) opens PostgreSQL
// through that URI; another "scheme://..." is refused; anything else is an SQLite file (":memory:"
// a private one in memory).
std::unique_ptr<IStore> OpenStore(const std::string& location);
bool IsPostgreSqlLocation(std::string_view location);
std::unique_ptr<IStore> OpenSqliteStore(const std::string& path);
// The client's own bounds on PostgreSQL's waits, kept even when the server or its kernel keeps
// the connection open but never answers: connecting (libpq's connect_timeout, unless the URI sets
// a positive one), and each statement or commit, after which the connection is given up.
struct TPgBounds {
    std::chrono::seconds connect{5};
    std::chrono::seconds statement{32}; // the server's own statement_timeout of 30 s speaks first
};
std::unique_ptr<IStore> OpenPostgreSqlStore(const std::string& uri, const TPgBounds& bounds = {});

// A statement as the server uses it: chained binds of its own value types.
class TStatement {
public:
    explicit TStatement(std::unique_ptr<IStoreStatement> statement) : m_s(std::move(statement)) {}

    TStatement& Bind(int index, int64_t value) {
        m_s->Bind(index, value);
        return *this;
    }
    TStatement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    TStatement& Bind(int index, std::string_view value) {
        m_s->Bind(index, value);
        return *this;
    }
    TStatement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    TStatement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    TStatement& BindNull(int index) {
        m_s->BindNull(index);
        return *this;
    }
    // An empty text binds null.
    TStatement& BindOrNull(int index, std::string_view value) {
        return value.empty() ? BindNull(index) : Bind(index, value);
    }

    bool Step() { return m_s->Step(); }
    int64_t Run() { return m_s->Run(); }
    void Reset() { m_s->Reset(); }
    bool IsNull(int column) const { return m_s->IsNull(column); }
    int64_t Int(int column) const { return m_s->Int(column); }
    std::string_view View(int column) const { return m_s->Text(column); }
    std::string Text(int column) const { return std::string(m_s->Text(column)); }
    void ReadRow(std::span<TStoreCell> cells) const { m_s->ReadRow(cells); }

private:
    std::unique_ptr<IStoreStatement> m_s;
};

// A transaction that rolls back unless committed.
class TStoreTransaction {
public:
    explicit TStoreTransaction(IStore& store) : m_store(store) { m_store.Begin(); }
    ~TStoreTransaction() {
        if (!m_done) m_store.Rollback();
    }
    TStoreTransaction(const TStoreTransaction&) = delete;
    TStoreTransaction& operator=(const TStoreTransaction&) = delete;
    void Commit() {
        m_done = true;
        m_store.Commit();
    }

private:
    IStore& m_store;
    bool m_done{false};
};

// Runs `work`, which opens and commits its own transaction, again after a short pause growing with
// each try when it clashed with a concurrent transaction or met a row that one has just stored (two
// first starts seeding the same store); after `attempts` tries, or once the store's lock deadline
// has passed, the last clash is thrown.
template <class F> auto RetryClashes(IStore& store, F work, int attempts = 8) {
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const EStoreConflict&) {
            if (attempt >= attempts || store.LockDeadlinePassed()) throw;
        } catch (const EStoreDuplicate&) {
            if (attempt >= attempts || store.LockDeadlinePassed()) throw;
        }
        // Varying by thread and by try, so that those that clashed do not meet again in step.
        const auto salt = std::hash<std::thread::id>{}(std::this_thread::get_id());
        std::this_thread::sleep_for(std::chrono::milliseconds{5 * attempt + static_cast<int>(salt % 17)});
    }
}

} // namespace znserver
