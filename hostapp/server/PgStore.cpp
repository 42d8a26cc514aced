// The store over PostgreSQL through libpqxx: one connection, opened when first needed and again
// after it was lost; statements prepared once per connection; serializable transactions, so that a
// clash with another desktop surfaces as a conflict to run again; bounded waits everywhere.
#include <pqxx/pqxx>

#include <charconv>
#include <map>
#include <vector>

#include "rtl/SysUtils.h"
#include "Store.h"

namespace znserver {

namespace {

// Connection settings that bound every wait: connecting, a silent peer (keep-alives, unacknowledged
// data), a statement, a lock. Added to the URI unless it sets them itself.
constexpr struct {
    const char* key;
    const char* value;
} kBounds[] = {
    {"connect_timeout", "5"},       {"keepalives", "1"},       {"keepalives_idle", "5"},
    {"keepalives_interval", "2"},   {"keepalives_count", "3"}, {"tcp_user_timeout", "10000"},
    {"application_name", "znhost"},
};
constexpr const char* kSessionSettings =
    "SET DateStyle = ISO, YMD; SET statement_timeout = 30000; SET lock_timeout = 10000";

std::string BoundedUri(const std::string& uri) {
    std::string out = uri;
    const size_t query = uri.find('?');
    const std::string params = query == std::string::npos ? std::string() : uri.substr(query + 1);
    bool first = query == std::string::npos;
    for (const auto& b : kBounds) {
        const std::string key = std::string(b.key) + "=";
        const bool given = StartsText(key, params) || ContainsText(params, "&" + key);
        if (given) continue;
        out += (first ? "?" : "&") + key + b.value;
        first = false;
    }
    return out;
}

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
    explicit TPgStore(const std::string& uri) : m_uri(BoundedUri(uri)) { Connection(); }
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
        Guard([&] {
            // A commit whose answer is lost leaves the outcome unknown: libpqxx says so as in_doubt_error.
            auto tx = std::move(m_tx);
            tx->commit();
            return pqxx::result();
        });
    }
    void Rollback() noexcept override {
        try {
            if (m_tx) m_tx->abort();
        } catch (...) {
            // The server rolls back a transaction whose connection went.
        }
        m_tx.reset();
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
                auto conn = std::make_unique<pqxx::connection>(m_uri);
                pqxx::nontransaction n(*conn);
                n.exec(kSessionSettings);
                m_conn = std::move(conn);
            } catch (const pqxx::broken_connection& e) {
                throw EStoreLost(std::string("无法连接数据库：") + e.what());
            }
        }
        return *m_conn;
    }

    // Forgets the connection, its transaction and its prepared statements.
    void Drop() noexcept {
        Rollback();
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
        throw EStoreLost(std::string("与数据库的连接已断开，本次操作没有完成，请重试：") + e.what());
    }

    // Runs `work`, turning libpqxx's failures into the store's.
    template <class F> pqxx::result Guard(F work) {
        try {
            return work();
        } catch (const EStoreError&) {
            throw;
        } catch (const pqxx::in_doubt_error& e) {
            Drop();
            throw EStoreLost(std::string("提交时与数据库的连接已断开，无法确定操作是否完成，请刷新后查看：") +
                             e.what());
        } catch (const pqxx::broken_connection& e) {
            Lose(e);
        } catch (const pqxx::transaction_rollback& e) {
            Rollback();
            throw EStoreConflict(e.what());
        } catch (const pqxx::unique_violation& e) {
            throw EStoreDuplicate(e.what());
        } catch (const pqxx::sql_error& e) {
            // The server ended the session (shut down, or its backend was terminated).
            const std::string& state = e.sqlstate();
            if (Lost() || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) {
                Lose(e);
            }
            throw EStoreError(e.what());
        } catch (const pqxx::failure& e) {
            if (Lost()) {
                Lose(e);
            }
            throw EStoreError(e.what());
        }
    }

    std::string m_uri;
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

std::unique_ptr<IStore> OpenPostgreSqlStore(const std::string& uri) {
    return std::make_unique<TPgStore>(uri);
}

} // namespace znserver
