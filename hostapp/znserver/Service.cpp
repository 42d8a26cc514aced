// TService on cpp-httplib: a bounded worker queue, a pool of store connections, a gate on logins
// hashing at once, and the login, logout, password and call routes checked against the session.
#include "Service.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pugixml.hpp>
#include <thread>
#include <vector>

#include "Protocol.h"

namespace znservice {

using namespace std::chrono;
using znserver::TBusinessServer;

// Stricter than the check on the configuration file, since group bits count too: 0640 is refused,
// 0600 and 0400 pass. A file that cannot be examined is a fault as well, so an empty result means
// the mode was really read.
std::string KeyModeFault(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "the key file " + path + " cannot be read";
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return {};
    char mode[8];
    // The mask leaves at most four octal digits, so the text and its terminator fit the eight
    // bytes.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the key file " + path + " is open to its group or others (mode " + mode +
           "): a private key is its owner's alone (chmod 600 " + path + ")";
}

namespace {

// The workers of the HTTP server, with a bounded queue: when it is full the acceptor waits for a
// worker to finish, so that connections wait in the kernel's backlog rather than in memory.
class TBoundedPool : public httplib::TaskQueue {
public:
    // The threads start in the constructor's body, when all members, m_shutdown included, are
    // initialised; Work may use them at once.
    TBoundedPool(size_t workers, size_t limit) : m_limit(limit) {
        for (size_t i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(m_mutex);
        // The caller blocks here while the queue is full. Shutdown also ends the wait, or a
        // blocked caller would never return once the workers are gone; the job is then queued even
        // beyond the limit.
        m_space.wait(lock, [&] { return m_jobs.size() < m_limit || m_shutdown; });
        m_jobs.push_back(std::move(fn));
        m_ready.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the mutex so that no thread can test its condition, miss the
            // change and then sleep through the notification. The lock is released before the
            // joins, because the workers need it to finish.
            m_shutdown = true;
        }
        m_ready.notify_all();
        m_space.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_jobs.empty() || m_shutdown; });
                // Shutdown alone does not end a worker: it leaves only when the queue is empty
                // too, so jobs already queued are still run.
                if (m_jobs.empty()) return;
                fn = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_space.notify_one();
            }
            // The job runs without the mutex; holding it would let one worker run at a time and
            // block enqueue for the length of a request.
            fn();
        }
    }

    size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_shutdown{false};
};

// Store connections, each a business server of its own, made when first needed up to a bound.
class TServerPool {
public:
    TServerPool(std::string location, size_t limit, seconds wait, znserver::TLoginSettings login,
                std::function<void(const std::string&)> log)
        : m_location(std::move(location)), m_limit(limit), m_wait(wait), m_login(std::move(login)),
          m_log(std::move(log)) {}

    class TLease {
    public:
        // A lease owns its server until it dies and then hands it back to the pool, so the pool
        // has to outlive its leases.
        TLease(TServerPool& pool, std::unique_ptr<TBusinessServer> server)
            : m_pool(pool), m_server(std::move(server)) {}
        ~TLease() {
            // A lease that was moved from holds a null pointer and returns nothing; only the last
            // holder gives the server back.
            if (m_server) m_pool.Release(std::move(m_server));
        }
        TLease(TLease&&) = default;
        TBusinessServer* operator->() { return m_server.get(); }
        TBusinessServer& operator*() { return *m_server; }

    private:
        TServerPool& m_pool;
        std::unique_ptr<TBusinessServer> m_server;
    };

    // Opens a connection without touching the pool's lock or its count. The caller accounts for
    // the result, either through Add or by reserving a place first as Acquire does.
    std::unique_ptr<TBusinessServer> Make() {
        auto server = std::make_unique<TBusinessServer>(m_location);
        server->SetLoginSettings(m_login);
        if (m_log) server->SetLog(m_log);
        return server;
    }
    // A server, or none when every one stayed busy for the wait. Throws EStoreError when a new
    // connection cannot be made.
    std::optional<TLease> Acquire() {
        std::unique_lock lock(m_mutex);
        // Two things end the wait: an idle server, or room to make another. m_made counts the
        // servers lent out as well as the idle ones, so it is the number that is held to the
        // limit.
        if (!m_changed.wait_for(lock, m_wait, [&] { return !m_idle.empty() || m_made < m_limit; }))
            return std::nullopt;
        // Idle servers are preferred to new connections, and the one returned last is taken first.
        if (!m_idle.empty()) {
            auto server = std::move(m_idle.back());
            m_idle.pop_back();
            return TLease(*this, std::move(server));
        }
        // The place is reserved before the lock is dropped for the slow connect. With a limit of
        // 16 and 15 made, the first thread raises the count to 16 and a second one waits instead
        // of opening a seventeenth.
        ++m_made;
        lock.unlock();
        try {
            return TLease(*this, Make());
        } catch (...) {
            // The reserved place is given back and a waiter woken, or each failed connect would
            // shrink the pool for good.
            lock.lock();
            --m_made;
            m_changed.notify_one();
            throw;
        }
    }
    void Add(std::unique_ptr<TBusinessServer> server) {
        std::lock_guard lock(m_mutex);
        ++m_made;
        m_idle.push_back(std::move(server));
    }
    // Takes no lock and needs an idle server, so it is for the time before serving; TService's
    // constructor puts one in with Add.
    TBusinessServer& First() { return *m_idle.front(); }

private:
    void Release(std::unique_ptr<TBusinessServer> server) {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(server));
        m_changed.notify_one();
    }

    std::string m_location;
    size_t m_limit;
    seconds m_wait;
    znserver::TLoginSettings m_login;
    std::function<void(const std::string&)> m_log;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<TBusinessServer>> m_idle;
    size_t m_made{0};
};

// At most `running` logins hash at once and at most `limit` are in the building; a login beyond
// them is refused at once, so that a flood of logins holds few workers and the calls go on.
class TLoginGate {
public:
    TLoginGate(int running, int limit) : m_running(running), m_limit(limit) {}
    // m_inside counts the logins waiting and running, m_active only those running. With 2 running
    // and a limit of 32, two hash, thirty wait and the next is refused without waiting. True means
    // a place is held and Leave must follow, exactly once.
    bool Enter(seconds wait) {
        std::unique_lock lock(m_mutex);
        if (m_inside >= m_limit) return false;
        ++m_inside;
        if (!m_free.wait_for(lock, wait, [&] { return m_active < m_running; })) {
            // A login that gives up waiting was counted inside but never active, so only that
            // count is taken back.
            --m_inside;
            return false;
        }
        ++m_active;
        return true;
    }
    void Leave() {
        std::lock_guard lock(m_mutex);
        --m_active;
        --m_inside;
        m_free.notify_one();
    }

private:
    int m_running;
    int m_limit;
    int m_inside{0};
    int m_active{0};
    std::mutex m_mutex;
    std::condition_variable m_free;
};

// A place among the logins for as long as it lives; false when none was free in time.
class TLoginSlot {
public:
    // m_gate is declared before m_entered and so is set first; the slot remembers the outcome, so
    // that a refused login does not call Leave.
    TLoginSlot(TLoginGate& gate, seconds wait) : m_gate(gate), m_entered(gate.Enter(wait)) {}
    ~TLoginSlot() {
        if (m_entered) m_gate.Leave();
    }
    // A copy would call Leave a second time for one Enter and push the counts too low.
    TLoginSlot(const TLoginSlot&) = delete;
    TLoginSlot& operator=(const TLoginSlot&) = delete;
    explicit operator bool() const { return m_entered; }

private:
    TLoginGate& m_gate;
    bool m_entered;
};

// The request body's root element `name`; an empty node when the body is not that document.
pugi::xml_node RequestRoot(pugi::xml_document& doc, const httplib::Request& req, const char* name) {
    // The node returned is a handle into doc, so the caller must keep doc alive while it reads the
    // node.
    if (!doc.load_buffer(req.body.data(), req.body.size(), pugi::parse_default, pugi::encoding_utf8))
        return {};
    return doc.child(name);
}

constexpr const char* TextType = "text/plain; charset=utf-8";
constexpr const char* XmlType = "text/xml; charset=utf-8";
constexpr const char* BusyText = "服务器繁忙，请稍后再试";

// The prefix is matched exactly, case and single space included. A missing header or another
// scheme gives the empty string, which SessionUser treats as not logged in.
std::string Bearer(const httplib::Request& req) {
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : std::string();
}

void Text(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, TextType);
}

} // namespace

// The handlers run on many workers at once and share this object. The options are not changed
// after the constructor, and the pool and the gate each guard their own state with a mutex.
struct TService::TImpl {
    TServiceOptions options;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<TServerPool> pool;
    std::unique_ptr<TLoginGate> logins;

    void Routes();
    void HandleLogin(const httplib::Request& req, httplib::Response& res);
    void HandleCall(const httplib::Request& req, httplib::Response& res);
    void HandleLogout(const httplib::Request& req, httplib::Response& res);
    void HandlePassword(const httplib::Request& req, httplib::Response& res);
    // A store connection, or the refusal answered: busy, or (no new connection to the store) lost,
    // nothing done; a call's refusal is a call's answer.
    std::optional<TServerPool::TLease> Lease(httplib::Response& res, bool call);
    // The session's user on `server`, or the 401 answered.
    std::optional<int> SessionUser(TBusinessServer& server, const httplib::Request& req,
                                   httplib::Response& res, bool call);
    // A store that failed: nothing done, the refusal answered (a call's as a call's answer).
    void StoreFailed(httplib::Response& res, bool call, const std::string& text);
    void Log(const std::string& line) const;
};

TService::TService(TServiceOptions options) : m_impl(std::make_unique<TImpl>()) {
    TImpl& s = *m_impl;
    // The options are moved in first and o refers to the stored copy, since the parameter is empty
    // from here on.
    s.options = std::move(options);
    const TServiceOptions& o = s.options;
    if (o.plainHttp) {
        // Without TLS, passwords and session tokens would cross the network in the clear, so any
        // other address is refused before a server is made.
        if (!znprotocol::IsLoopbackAddress(o.listen))
            throw EServiceError("plain HTTP is served only on a loopback address, not on " + o.listen);
        s.http = std::make_unique<httplib::Server>();
    } else {
        for (const auto& [what, file] : {std::pair{"certificate", o.certificate}, std::pair{"key", o.key}}) {
            if (file.empty()) throw EServiceError(std::string("no ") + what + " file is configured");
            if (access(file.c_str(), R_OK) != 0)
                throw EServiceError(std::string("the ") + what + " file " + file + " cannot be read");
        }
        // The mode is checked after the file is known to be readable and before the TLS library is
        // given the key.
        if (std::string fault = KeyModeFault(o.key); !fault.empty()) throw EServiceError(fault);
        auto tls = std::make_unique<httplib::SSLServer>(o.certificate.c_str(), o.key.c_str());
        if (!tls->is_valid())
            throw EServiceError("the certificate " + o.certificate + " and key " + o.key +
                                " do not load as a matching PEM pair");
        s.http = std::move(tls);
    }
    if (o.database.empty()) throw EServiceError("no database is configured");
    if (o.database == ":memory:" && o.storeConnections != 1)
        throw EServiceError("an in-memory store is one connection's own: it needs StoreConnections = 1");
    s.pool = std::make_unique<TServerPool>(o.database, static_cast<size_t>(std::max(1, o.storeConnections)),
                                           seconds{o.storeWaitSeconds}, o.login, o.log);
    try {
        // The first connection is opened here, so that an unreachable store stops the start and
        // not the first call. It also gives Store() its server.
        s.pool->Add(s.pool->Make());
    } catch (const std::exception& e) {
        throw EServiceError(std::string("the store cannot be opened: ") + e.what());
    }
    s.logins = std::make_unique<TLoginGate>(std::max(1, o.loginThreads), std::max(1, o.loginQueue));

    const size_t workers = static_cast<size_t>(std::max(1, o.workers));
    const size_t queue = static_cast<size_t>(std::max(1, o.queueLimit));
    // The numbers are captured by value because the factory is called after this constructor's
    // locals are gone. The HTTP server owns the pool it returns.
    s.http->new_task_queue = [workers, queue] { return new TBoundedPool(workers, queue); };
    s.http->set_keep_alive_timeout(o.keepAliveSeconds);
    s.http->set_keep_alive_max_count(static_cast<size_t>(std::max(1, o.keepAliveRequests)));
    s.http->set_payload_max_length(o.maxRequestBytes);
    s.http->set_read_timeout(o.readTimeoutSeconds, 0);
    s.http->set_write_timeout(o.writeTimeoutSeconds, 0);
    s.http->set_tcp_nodelay(true);
    // The library's default, SO_REUSEPORT, would let a second server share a port already served:
    // SO_REUSEADDR alone allows a restart beside old connections and refuses a port in use.
    s.http->set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    s.Routes();
}

TService::~TService() {
    Stop();
}

bool TService::IsRunning() const {
    return m_impl->http->is_running();
}

znserver::TBusinessServer& TService::Store() {
    return m_impl->pool->First();
}

// Must succeed before Run, which listens on the socket bound here. With port 0 the system picks
// the port and m_port keeps the real number.
int TService::Bind() {
    const TServiceOptions& o = m_impl->options;
    if (o.port == 0) {
        m_port = m_impl->http->bind_to_any_port(o.listen);
        if (m_port <= 0) throw EServiceError("no port can be bound on " + o.listen);
    } else {
        if (!m_impl->http->bind_to_port(o.listen, o.port))
            throw EServiceError("port " + std::to_string(o.port) + " on " + o.listen +
                                " cannot be bound: it is in use or the address is not this machine's");
        m_port = o.port;
    }
    return m_port;
}

void TService::Run() {
    m_impl->http->listen_after_bind();
}

// Called from another thread while Run blocks, which makes Run return; the destructor calls it
// too.
void TService::Stop() {
    if (m_impl && m_impl->http) m_impl->http->stop();
}

void TService::TImpl::Routes() {
    http->Post(znprotocol::LoginPath,
               [this](const httplib::Request& req, httplib::Response& res) { HandleLogin(req, res); });
    http->Post(znprotocol::LogoutPath,
               [this](const httplib::Request& req, httplib::Response& res) { HandleLogout(req, res); });
    http->Post(znprotocol::PasswordPath,
               [this](const httplib::Request& req, httplib::Response& res) { HandlePassword(req, res); });
    // The pattern bounds the call's name to 64 letters, digits and underscores before any handler
    // sees it; HandleCall reads it as the first capture.
    http->Post(R"(/call/([A-Za-z0-9_]{1,64}))",
               [this](const httplib::Request& req, httplib::Response& res) { HandleCall(req, res); });
}

std::optional<TServerPool::TLease> TService::TImpl::Lease(httplib::Response& res, bool call) {
    std::string lost;
    // A lease can be moved into place but not assigned, since it holds a reference. The lambda
    // therefore yields the optional in one step and turns an exception into none plus the text in
    // lost.
    std::optional<TServerPool::TLease> server = [&]() -> std::optional<TServerPool::TLease> {
        try {
            return pool->Acquire();
        } catch (const std::exception& e) {
            lost = e.what();
            return std::nullopt;
        }
    }();
    if (!lost.empty()) {
        // The store's own words name its host and port: the log has them, the desktop does not.
        Log("store connection failed: " + znserver::ForLog(lost));
        StoreFailed(res, call, "与数据库的连接已断开，本次操作没有完成，请重试");
    } else if (!server) {
        Text(res, znprotocol::Busy, BusyText);
    }
    return server;
}

void TService::TImpl::StoreFailed(httplib::Response& res, bool call, const std::string& text) {
    // A call's failure travels as status 200 with result -1, in the form HandleCall gives its own
    // errors; the other routes answer with the busy status.
    if (call) res.set_header(znprotocol::ResultHeader, "-1");
    Text(res, call ? 200 : znprotocol::Busy, text);
}

void TService::TImpl::Log(const std::string& line) const {
    if (options.log)
        options.log(line);
    else
        std::fprintf(stderr, "znserver: %s\n", line.c_str());
}

// Works on the connection the caller already leased. Taking a second one here could wait for
// itself: with one store connection the caller holds the only one.
std::optional<int> TService::TImpl::SessionUser(TBusinessServer& server, const httplib::Request& req,
                                                httplib::Response& res, bool call) {
    const std::string token = Bearer(req);
    if (token.empty()) {
        Text(res, znprotocol::SessionEnded, "未登录，请先登录");
        return std::nullopt;
    }
    znserver::TSessionCheck check = server.CheckSession(token);
    // Tested before Failed, so that a check the store could not carry out is answered as a store
    // failure and not as an ended session, which would send the user back to the login.
    if (check.unchecked) {
        StoreFailed(res, call, check.error);
        return std::nullopt;
    }
    if (check.Failed()) {
        Text(res, znprotocol::SessionEnded, check.error);
        return std::nullopt;
    }
    return check.userId;
}

void TService::TImpl::HandleLogin(const httplib::Request& req, httplib::Response& res) {
    pugi::xml_document doc;
    const pugi::xml_node root = RequestRoot(doc, req, "login");
    if (!root) return Text(res, 400, "登录请求格式错误");
    // The slot is taken before the connection, so logins queued for hashing keep no store
    // connection from the calls. Both waits use the same bound: with 10 seconds a login may wait
    // up to 20 in all. On return the lease is released first, then the slot.
    const TLoginSlot slot(*logins, seconds{options.storeWaitSeconds});
    if (!slot) return Text(res, znprotocol::Busy, BusyText);
    std::optional<TServerPool::TLease> server = Lease(res, false);
    if (!server) return;
    znserver::TLoginResult r =
        (*server)->Login(root.attribute("user").as_string(), root.attribute("password").as_string());
    if (r.Failed()) return Text(res, znprotocol::Refused, r.error);
    pugi::xml_document out;
    pugi::xml_node session = out.append_child("session");
    // The document is built with pugixml, which escapes the values, rather than by joining
    // strings.
    session.append_attribute("token") = r.token.c_str();
    session.append_attribute("user") = r.userId;
    std::ostringstream xml;
    out.save(xml, "", pugi::format_raw);
    res.set_content(xml.str(), XmlType);
}

// No session check comes first: whatever token the header carries, even an empty one, goes to
// Logout, and the answer is 200 either way.
void TService::TImpl::HandleLogout(const httplib::Request& req, httplib::Response& res) {
    std::optional<TServerPool::TLease> server = Lease(res, false);
    if (!server) return;
    (*server)->Logout(Bearer(req));
    Text(res, 200, "");
}

void TService::TImpl::HandlePassword(const httplib::Request& req, httplib::Response& res) {
    pugi::xml_document doc;
    const pugi::xml_node root = RequestRoot(doc, req, "password");
    if (!root) return Text(res, 400, "修改密码请求格式错误");
    // Changing a password passes the same gate as a login, so the two together stay within its
    // limits.
    const TLoginSlot slot(*logins, seconds{options.storeWaitSeconds});
    if (!slot) return Text(res, znprotocol::Busy, BusyText);
    std::optional<TServerPool::TLease> server = Lease(res, false);
    if (!server) return;
    // The user comes from the session and not from the request's body, so a request can only name
    // the passwords, not whose they are. The double star goes through the optional and then the
    // lease.
    std::optional<int> user = SessionUser(**server, req, res, false);
    if (!user) return;
    const std::string error = (*server)->ChangePassword(*user, root.attribute("old").as_string(),
                                                        root.attribute("new").as_string());
    if (!error.empty()) return Text(res, znprotocol::Refused, error);
    Text(res, 200, "");
}

void TService::TImpl::HandleCall(const httplib::Request& req, httplib::Response& res) {
    std::optional<TServerPool::TLease> server = Lease(res, true);
    if (!server) return;
    std::optional<int> user = SessionUser(**server, req, res, true);
    if (!user) return;
    znserver::TCallResult r = (*server)->Call(*user, req.matches[1].str(), req.body);
    // The result code is sent on success and failure alike. Both answer 200, so the header tells a
    // refusal by the business server from a result, and the body is text or XML accordingly.
    res.set_header(znprotocol::ResultHeader, std::to_string(r.code));
    if (r.Failed())
        Text(res, 200, r.error);
    else
        res.set_content(r.xml, XmlType);
}

} // namespace znservice
