// The store over PostgreSQL through libpqxx: one connection, opened when first needed and again
// after it was lost; statements prepared once per connection; serializable transactions, so that a
// clash with another desktop surfaces as a conflict to run again; bounded waits everywhere.
#include <pqxx/pqxx>

#include <sys/socket.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "Store.h"

namespace znserver {

namespace {

// Connection settings that bound every wait the server can see: connecting, a silent peer
// (keep-alives, unacknowledged data), a statement, a lock. Added to the URI unless it sets them
// itself; a connect_timeout of 0 (wait for ever) or one that does not read is replaced.
constexpr struct {
    const char* key;
    const char* value;
} kBounds[] = {
    {"keepalives", "1"},       {"keepalives_idle", "5"},      {"keepalives_interval", "2"},
    {"keepalives_count", "3"}, {"tcp_user_timeout", "10000"}, {"application_name", "znhost"},
};
constexpr const char* kSessionSettings =
    "SET DateStyle = ISO, YMD; SET statement_timeout = 30000; SET lock_timeout = 10000";

std::string BoundedUri(const std::string& uri, std::chrono::seconds connect) {
    const size_t query = uri.find('?');
    std::string out = uri.substr(0, query);
    std::vector<std::string> params;
    if (query != std::string::npos) params = SplitText(uri.substr(query + 1), "&");
    bool connectGiven = false;
    for (std::string& p : params) {
        if (!StartsText("connect_timeout=", p)) continue;
        const std::string value = p.substr(std::strlen("connect_timeout="));
        int seconds = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (ec != std::errc() || end != value.data() + value.size() || seconds <= 0)
            p = "connect_timeout=" + std::to_string(connect.count());
        connectGiven = true;
    }
    if (!connectGiven) params.push_back("connect_timeout=" + std::to_string(connect.count()));
    for (const auto& b : kBounds) {
        const std::string key = std::string(b.key) + "=";
        bool given = false;
        for (const std::string& p : params)
            given = given || StartsText(key, p);
        if (!given) params.push_back(key + b.value);
    }
    for (size_t i = 0; i < params.size(); ++i)
        out += (i == 0 ? "?" : "&") + params[i];
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The password a URI carries (in its user part or as a "password" parameter), as written and as
// meant, so that no message of the store repeats it.
std::vector<std::string> UriSecrets(const std::string& uri) {
    std::vector<std::string> secrets;
    const size_t start = uri.find("://");
    if (start == std::string::npos) return secrets;
    const size_t authorityEnd = uri.find_first_of("/?#", start + 3);
    const std::string authority = uri.substr(
        start + 3, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - start - 3);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string user = authority.substr(0, at);
        if (const size_t colon = user.find(':'); colon != std::string::npos)
            secrets.push_back(user.substr(colon + 1));
    }
    if (const size_t query = uri.find('?'); query != std::string::npos)
        for (const std::string& p : SplitText(uri.substr(query + 1), "&"))
            if (StartsText("password=", p)) secrets.push_back(p.substr(std::strlen("password=")));
    const size_t written = secrets.size();
    for (size_t i = 0; i < written; ++i)
        secrets.push_back(PercentDecoded(secrets[i]));
    std::erase_if(secrets, [](const std::string& s) { return s.empty(); });
    return secrets;
}

// Gives the connection up when a wait outlasts its bound. A stopped backend's kernel keeps
// answering, so neither keep-alives nor the server's own timeouts end such a wait; shutting the
// socket down makes libpq's wait return at once with a broken connection.
class TWatchdog {
public:
    TWatchdog() : m_thread([this] { Watch(); }) {}
    ~TWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

    void Arm(int socket, std::chrono::steady_clock::time_point deadline) {
        {
            std::lock_guard lock(m_mutex);
            m_socket = socket;
            m_deadline = deadline;
            m_fired = false;
        }
        m_wake.notify_all();
    }
    // True when the wait ran out and the socket was shut down.
    bool Disarm() {
        std::lock_guard lock(m_mutex);
        m_socket = -1;
        return std::exchange(m_fired, false);
    }

private:
    void Watch() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_socket < 0) {
                m_wake.wait_for(lock, std::chrono::seconds{1});
                continue;
            }
            if (std::chrono::steady_clock::now() < m_deadline) {
                m_wake.wait_until(lock, m_deadline);
                continue;
            }
            ::shutdown(m_socket, SHUT_RDWR);
            m_socket = -1;
            m_fired = true;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_socket{-1};
    std::chrono::steady_clock::time_point m_deadline;
    bool m_fired{false};
    bool m_stop{false};
    std::thread m_thread;
};

class TPgStore;

class TPgStatement : public IStoreStatement {
public:
    TPgStatement(TPgStore& store, std::string_view sql) : m_store(store), m_sql(sql) {}

    void Bind(int index, int64_t value) override { Slot(index) = std::to_string(value); }
    void Bind(int index, std::string_view value) override { Slot(index) = std::string(value); }
    void BindNull(int index) override { Slot(index).reset(); }
    bool Step() override;
    int64_t Run() override;
    void Reset() override {
        m_ran = false;
        m_result = pqxx::result();
        m_next = 0;
        m_cells.clear();
        m_params.clear();
    }
    bool IsNull(int column) const override { return Cell(column).null; }
    int64_t Int(int column) const override {
        const TCell& c = Cell(column);
        int64_t value = 0;
        std::from_chars(c.text, c.text + c.size, value);
        return value;
    }
    std::string_view Text(int column) const override {
        const TCell& c = Cell(column);
        return c.null ? std::string_view() : std::string_view(c.text, c.size);
    }

private:
    std::optional<std::string>& Slot(int index) {
        if (index <= 0) throw EStoreError("no parameter $" + std::to_string(index));
        if (static_cast<size_t>(index) > m_params.size()) m_params.resize(static_cast<size_t>(index));
        return m_params[static_cast<size_t>(index) - 1];
    }
    // A value of the current row; the texts stay the result's own.
    struct TCell {
        const char* text{nullptr};
        size_t size{0};
        bool null{true};
    };
    const TCell& Cell(int column) const {
        if (column < 0 || static_cast<size_t>(column) >= m_cells.size())
            throw EStoreError("no column " + std::to_string(column));
        return m_cells[static_cast<size_t>(column)];
    }
    // Reads the current row's values once: each field libpqxx hands out holds a counted
    // reference to the whole result.
    void LoadRow() {
        const pqxx::row row = m_result[static_cast<pqxx::result::size_type>(m_current)];
        m_cells.resize(row.size());
        for (pqxx::row::size_type c = 0; c < row.size(); ++c) {
            const pqxx::field f = row[c];
            m_cells[c] = {f.c_str(), f.size(), f.is_null()};
        }
    }

    TPgStore& m_store;
    std::string m_sql;
    std::vector<std::optional<std::string>> m_params;
    pqxx::result m_result;
    bool m_ran{false};
    size_t m_next{0};
    size_t m_current{0};
    std::vector<TCell> m_cells;
};

class TPgStore : public IStore {
public:
    TPgStore(const std::string& uri, const TPgBounds& bounds)
        : m_uri(BoundedUri(uri, bounds.connect)), m_secrets(UriSecrets(uri)), m_bounds(bounds) {
        Connection();
    }
    ~TPgStore() override { Drop(); }

    TStoreKind Kind() const override { return TStoreKind::PostgreSql; }
    std::unique_ptr<IStoreStatement> Prepare(std::string_view sql) override {
        return std::make_unique<TPgStatement>(*this, sql);
    }
    void Exec(std::string_view sql) override {
        Guard([&] {
            const std::string text(sql);
            if (m_tx) return m_tx->exec(text);
            pqxx::nontransaction n(Connection());
            return n.exec(text);
        });
    }
    void Begin() override {
        Guard([&] {
            m_tx = std::make_unique<pqxx::transaction<pqxx::serializable>>(Connection());
            return pqxx::result();
        });
    }
    void Commit() override {
        if (!m_tx) throw EStoreLost("与数据库的连接已断开，事务没有提交，请重试");
        Guard(
            [&] {
                // A commit whose answer is lost leaves the outcome unknown: libpqxx says so as
                // in_doubt_error.
                auto tx = std::move(m_tx);
                tx->commit();
                return pqxx::result();
            },
            true);
    }
    void Rollback() noexcept override {
        if (m_tx && m_conn)
            m_watchdog.Arm(m_conn->sock(), std::chrono::steady_clock::now() + m_bounds.statement);
        try {
            if (m_tx) m_tx->abort();
        } catch (...) {
            // The server rolls back a transaction whose connection went.
        }
        m_tx.reset();
        if (m_watchdog.Disarm()) Forget();
    }

    // Runs `sql` with `params` as a prepared statement, in the open transaction or on its own.
    pqxx::result Execute(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
        return Guard([&] {
            pqxx::connection& c = Connection();
            auto it = m_prepared.find(sql);
            if (it == m_prepared.end()) {
                std::string name = "zn" + std::to_string(m_prepared.size() + 1);
                c.prepare(name, sql);
                it = m_prepared.emplace(sql, std::move(name)).first;
            }
            std::vector<const char*> values;
            values.reserve(params.size());
            for (const std::optional<std::string>& p : params)
                values.push_back(p ? p->c_str() : nullptr);
            auto dynamic = pqxx::prepare::make_dynamic_params(values);
            if (m_tx) return m_tx->exec_prepared(it->second, dynamic);
            pqxx::nontransaction n(c);
            return n.exec_prepared(it->second, dynamic);
        });
    }

private:
    pqxx::connection& Connection() {
        if (!m_conn) {
            try {
                // libpq's connect_timeout bounds the connecting; the watchdog the first statement.
                auto conn = std::make_unique<pqxx::connection>(m_uri);
                m_watchdog.Arm(conn->sock(), std::chrono::steady_clock::now() + m_bounds.statement);
                try {
                    pqxx::nontransaction n(*conn);
                    n.exec(kSessionSettings);
                } catch (...) {
                    if (m_watchdog.Disarm()) throw EStoreLost(NoAnswer());
                    throw;
                }
                if (m_watchdog.Disarm()) throw EStoreLost(NoAnswer());
                m_conn = std::move(conn);
            } catch (const pqxx::broken_connection& e) {
                throw EStoreLost("无法连接数据库", Said(e));
            }
        }
        return *m_conn;
    }

    std::string NoAnswer() const {
        return "数据库" + std::to_string(m_bounds.statement.count()) +
               "秒内没有应答，已断开与数据库的连接，本次操作没有完成，请重试";
    }

    // An engine's message with no password of the URI in it.
    std::string Said(const std::exception& e) const {
        std::string text = e.what();
        for (const std::string& secret : m_secrets)
            text = StringReplace(text, secret, "******");
        return text;
    }

    // Forgets the connection, its transaction and its prepared statements.
    void Drop() noexcept {
        Rollback();
        Forget();
    }
    void Forget() noexcept {
        m_tx.reset();
        m_prepared.clear();
        if (m_conn) {
            try {
                m_conn->disconnect();
            } catch (...) {
            }
        }
        m_conn.reset();
    }

    bool Lost() const { return !m_conn || !m_conn->is_open(); }

    // Forgets the lost connection and says the operation did not happen.
    [[noreturn]] void Lose(const std::exception& e) {
        Drop();
        throw EStoreLost("与数据库的连接已断开，本次操作没有完成，请重试", Said(e));
    }

    // Runs `work` within the statement bound, turning libpqxx's failures into the store's. A wait
    // the watchdog ended gives the connection up; at a commit its outcome is unknown.
    template <class F> pqxx::result Guard(F work, bool commit = false) {
        Connection();
        m_watchdog.Arm(m_conn->sock(), std::chrono::steady_clock::now() + m_bounds.statement);
        std::optional<pqxx::result> result;
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (m_watchdog.Disarm()) {
            m_tx.reset(); // the server rolls back what the connection held
            Forget();
            if (result) return *result;
            if (commit)
                throw EStoreLost("提交时数据库" + std::to_string(m_bounds.statement.count()) +
                                 "秒内没有应答，已断开连接，无法确定操作是否完成，请刷新后查看");
            throw EStoreLost(NoAnswer());
        }
        if (!failure) return *result;
        try {
            std::rethrow_exception(failure);
        } catch (const EStoreError&) {
            throw;
        } catch (const pqxx::in_doubt_error& e) {
            Drop();
            throw EStoreLost("提交时与数据库的连接已断开，无法确定操作是否完成，请刷新后查看", Said(e));
        } catch (const pqxx::broken_connection& e) {
            Lose(e);
        } catch (const pqxx::transaction_rollback& e) {
            Rollback();
            throw EStoreConflict(Said(e));
        } catch (const pqxx::unique_violation& e) {
            throw EStoreDuplicate(Said(e));
        } catch (const pqxx::sql_error& e) {
            // The server ended the session (shut down, or its backend was terminated).
            const std::string& state = e.sqlstate();
            if (Lost() || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) {
                Lose(e);
            }
            // A table or type another connection has just made (two first starts making the
            // schema at once): a clash like a duplicate row, to run again.
            if (state == "42P07" || state == "42710") throw EStoreDuplicate(Said(e));
            throw EStoreError(Said(e));
        } catch (const pqxx::failure& e) {
            if (Lost()) {
                Lose(e);
            }
            throw EStoreError(Said(e));
        }
    }

    std::string m_uri;
    std::vector<std::string> m_secrets;
    TPgBounds m_bounds;
    TWatchdog m_watchdog;
    std::unique_ptr<pqxx::connection> m_conn;
    std::unique_ptr<pqxx::transaction<pqxx::serializable>> m_tx;
    std::map<std::string, std::string> m_prepared; // SQL text → statement name on this connection
};

bool TPgStatement::Step() {
    if (!m_ran) {
        m_result = m_store.Execute(m_sql, m_params);
        m_ran = true;
        m_next = 0;
    }
    if (m_next >= m_result.size()) return false;
    m_current = m_next++;
    LoadRow();
    return true;
}

int64_t TPgStatement::Run() {
    pqxx::result r = m_store.Execute(m_sql, m_params);
    Reset();
    return static_cast<int64_t>(r.affected_rows());
}

} // namespace

std::unique_ptr<IStore> OpenPostgreSqlStore(const std::string& uri, const TPgBounds& bounds) {
    return std::make_unique<TPgStore>(uri, bounds);
}

} // namespace znserver
