// TRemoteServer over cpp-httplib: the server URL checked, login, logout and password change, and
// calls on a kept connection, with writes never repeated once sent.
#include "RemoteServer.h"

#include <httplib.h>
#include <openssl/x509.h>
#include <signal.h>

#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "Protocol.h"

namespace {

// Used where trying again does no harm: the connection was never made, or the unanswered call was
// a read.
constexpr const char* LostText = "与服务器的连接已断开，本次操作没有完成，请重试";
// Used for a write that was sent and got no answer. It asks for a refresh and not for another try,
// because a second add or delete could come on top of one already done.
constexpr const char* UnknownOutcomeText = "与服务器的连接已断开，无法确定操作是否完成，请刷新后查看";
constexpr const char* UnknownPasswordText =
    "与服务器的连接已断开，无法确定密码是否已修改，请用原密码或新密码重新登录";

struct TUrl {
    bool https{false};
    std::string host; // without brackets
    int port{0};
};

std::optional<TUrl> ParseUrl(const std::string& url, std::string& fault) {
    TUrl out;
    std::string rest;
    if (url.rfind("https://", 0) == 0) {
        out.https = true;
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        fault = "服务器地址须以https://开头：" + url;
        return std::nullopt;
    }
    // Only one closing slash is dropped. A path leaves a "/" in the host or in the port text, and
    // the check further down refuses it.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            fault = "服务器地址无效：" + url;
            return std::nullopt;
        }
        // For "[::1]:8443" the bracket closes at index 4, so the host is the 3 characters from
        // index 1 and the port text starts at index 6.
        out.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                fault = "服务器地址无效：" + url;
                return std::nullopt;
            }
            portText = rest.substr(close + 2);
        }
    } else {
        // An IPv6 address without brackets does not get through: "::1" leaves an empty host, and
        // "fe80::1" leaves ":1" as the port text, which is not all digits.
        const size_t colon = rest.find(':');
        out.host = rest.substr(0, colon);
        if (colon != std::string::npos) portText = rest.substr(colon + 1);
    }
    // The limit of five digits keeps std::stoi below from overflowing: 99999 still fits an int and
    // is then refused by the range check. An empty port text passes and takes the scheme's
    // default.
    if (out.host.empty() || out.host.find_first_of("/?#@ ") != std::string::npos ||
        portText.find_first_not_of("0123456789") != std::string::npos || portText.size() > 5) {
        fault = "服务器地址无效：" + url;
        return std::nullopt;
    }
    out.port = portText.empty() ? (out.https ? 443 : 80) : std::stoi(portText);
    if (out.port <= 0 || out.port > 65535) {
        fault = "服务器地址的端口无效：" + url;
        return std::nullopt;
    }
    return out;
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || znprotocol::IsLoopbackAddress(host);
}

// Decides how a lost connection is handled. A method not named here counts as a read and may be
// sent twice by TImpl::Post, so a call that changes data has to be listed.
bool IsWrite(const std::string& method) {
    return method == "MOVRTANIK_MOVRTANIK_ADD" || method == "MOVRTANIK_MOVRTANIK_DEL";
}

// A request's body: one element `name` with the attributes given.
std::string RequestXml(const char* name,
                       std::initializer_list<std::pair<const char*, std::string_view>> attributes) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child(name);
    for (const auto& [attribute, value] : attributes)
        node.append_attribute(attribute).set_value(value.data(), value.size());
    std::ostringstream body;
    doc.save(body, "", pugi::format_raw);
    return body.str();
}

// Builds the result of a call that failed on this side: a negative code, no data, and the text in
// the place where Send also puts a server's refusal.
znserver::TCallResult Refuse(std::string text) {
    return {-1, {}, std::move(text)};
}

} // namespace

// Keeps the cpp-httplib types out of RemoteServer.h, which only declares this struct.
struct TRemoteServer::TImpl {
    TRemoteOptions options;
    TUrl url;
    std::unique_ptr<httplib::Client> client;
    // When the last answer came: a connection idle for long may have been closed by the server.
    std::chrono::steady_clock::time_point lastAnswer{};

    // Why a request got no answer, for the user.
    std::string Failure(const httplib::Result& r) const {
        // An empty return means there is no special text for this error, and the caller then picks
        // its own wording.
        switch (r.error()) {
        case httplib::Error::SSLServerVerification: {
            // OpenSSL reports 0 when the certificate chain itself verified, so what failed in that
            // case is the match between certificate and server name.
            const long code = client->get_openssl_verify_result();
            return "服务器" + url.host + "的证书无法验证，拒绝连接：" +
                   (code ? std::string(X509_verify_cert_error_string(code))
                         : std::string("证书与服务器名不符"));
        }
        case httplib::Error::SSLLoadingCerts:
            return "无法读取验证服务器证书所用的CA证书：" + options.caFile;
        default:
            return {};
        }
    }
    // A write goes on a fresh connection unless the kept one answered a moment ago: one the server
    // closed meanwhile would leave a write sent and unanswered, its outcome unknown. A read that met
    // a kept connection closed meanwhile goes once more on a new one: it changes nothing.
    httplib::Result Post(const std::string& path, const httplib::Headers& headers, const std::string& body,
                         bool write) {
        // Login and Logout call the client directly and leave `lastAnswer` alone, so a first write
        // straight after a login normally starts on a new connection too. A write 0.4 s after an
        // answer reuses the connection; one 3 s after it does not.
        const auto idle = std::chrono::steady_clock::now() - lastAnswer;
        if (write && idle > std::chrono::seconds{1}) client->stop();
        httplib::Result r = client->Post(path, headers, body, "text/xml; charset=utf-8");
        // When the connection could not even be made, a second attempt would only wait for the
        // connect timeout again, so that error goes straight back to the caller.
        if (!r && !write && !NotSent(r.error()))
            r = client->Post(path, headers, body, "text/xml; charset=utf-8");
        if (r) lastAnswer = std::chrono::steady_clock::now();
        return r;
    }
    // Nothing reached the server: the connection could not be made.
    static bool NotSent(httplib::Error e) {
        // An error missing from this list counts as sent. That is the cautious side, since a write
        // is then reported as of unknown outcome and not as undone.
        return e == httplib::Error::Connection || e == httplib::Error::ConnectionTimeout ||
               e == httplib::Error::SSLConnection || e == httplib::Error::SSLServerVerification ||
               e == httplib::Error::SSLLoadingCerts || e == httplib::Error::BindIPAddress;
    }
};

std::string TRemoteServer::UrlFault(const std::string& url) {
    std::string fault;
    std::optional<TUrl> parsed = ParseUrl(url, fault);
    if (!parsed) return fault;
    // Over plain HTTP the password and the session token would cross the network unencrypted.
    if (!parsed->https && !IsLoopbackHost(parsed->host))
        return "只有本机地址可以用http://连接，其他服务器须用https://：" + url;
    return {};
}

TRemoteServer::TRemoteServer(TRemoteOptions options) : m_impl(std::make_unique<TImpl>()) {
    // A write to a connection the server has closed must fail as a call, not end the desktop.
    static const bool pipeIgnored = [] {
        // Only the default action is replaced, so a SIGPIPE handler the host installed stays in
        // force. The static makes this run once per process.
        struct sigaction old {};
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipeIgnored;
    // UrlFault runs first, so the ParseUrl below cannot come back empty when it is dereferenced.
    // The URL is parsed before `options` is moved away.
    if (std::string fault = UrlFault(options.url); !fault.empty()) throw std::invalid_argument(fault);
    std::string fault;
    m_impl->url = *ParseUrl(options.url, fault);
    m_impl->options = std::move(options);
    const TUrl& u = m_impl->url;
    // ParseUrl took the brackets off. An IPv6 host needs them again, or its colons would run into
    // the one before the port: "::1" becomes "[::1]".
    const std::string host = u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host;
    m_impl->client = std::make_unique<httplib::Client>((u.https ? "https://" : "http://") + host + ":" +
                                                       std::to_string(u.port));
    httplib::Client& c = *m_impl->client;
    if (u.https) {
        c.enable_server_certificate_verification(true);
        if (!m_impl->options.caFile.empty()) c.set_ca_cert_path(m_impl->options.caFile.c_str());
    }
    c.set_connection_timeout(m_impl->options.connectTimeout);
    c.set_write_timeout(m_impl->options.sendTimeout);
    c.set_read_timeout(m_impl->options.waitTimeout);
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
}

TRemoteServer::~TRemoteServer() = default;

// Token, user id and session flag are set only after a token has been read from the answer, so a
// refused or failed login leaves an earlier session as it was.
std::string TRemoteServer::Login(const std::string& code, const std::string& password) {
    const std::string body = RequestXml("login", {{"user", code}, {"password", password}});
    httplib::Result r = m_impl->client->Post(znprotocol::LoginPath, body, "text/xml; charset=utf-8");
    if (!r) {
        std::string failure = m_impl->Failure(r);
        return failure.empty() ? "无法连接服务器" + m_impl->options.url + "：" + httplib::to_string(r.error())
                               : failure;
    }
    if (r->status != 200) return r->body.empty() ? "登录失败（" + std::to_string(r->status) + "）" : r->body;
    pugi::xml_document answer;
    if (!answer.load_buffer(r->body.data(), r->body.size())) return "服务器的应答无法读取";
    // pugixml hands out null nodes and attributes for what is missing, and those read as "". An
    // answer without a session element therefore ends at the empty-token check.
    pugi::xml_node session = answer.child("session");
    std::string token = session.attribute("token").as_string();
    if (token.empty()) return "服务器的应答无法读取";
    m_token = std::move(token);
    m_userId = session.attribute("user").as_int();
    m_sessionEnded = false;
    return {};
}

// The server's answer is ignored and the token dropped in any case, so logging out works with the
// server gone. The next Send is then refused here without a request.
void TRemoteServer::Logout() {
    if (m_token.empty()) return;
    httplib::Headers headers{{"Authorization", "Bearer " + m_token}};
    m_impl->client->Post(znprotocol::LogoutPath, headers, "", "text/plain");
    m_token.clear();
}

std::string TRemoteServer::ChangePassword(const std::string& oldPassword, const std::string& newPassword) {
    const std::string body = RequestXml("password", {{"old", oldPassword}, {"new", newPassword}});
    httplib::Headers headers{{"Authorization", "Bearer " + m_token}};
    // A write: sent once, and when unanswered it may have been done, ending the user's sessions.
    httplib::Result r = m_impl->Post(znprotocol::PasswordPath, headers, body, true);
    if (!r) {
        if (std::string failure = m_impl->Failure(r); !failure.empty()) return failure;
        return TImpl::NotSent(r.error()) ? LostText : UnknownPasswordText;
    }
    if (r->status != 200) return r->body;
    return {};
}

// Logs in again at most once per call: the second Send's result is returned even if the session
// has ended again. The refusal's text goes to the handler as the reason.
znserver::TCallResult TRemoteServer::Call(const std::string& method, const std::string& paramXml) {
    znserver::TCallResult r = Send(method, paramXml);
    if (m_sessionEnded && m_relogin && m_relogin(*this, r.error)) r = Send(method, paramXml);
    return r;
}

znserver::TCallResult TRemoteServer::Send(const std::string& method, const std::string& paramXml) {
    // Cleared for each request, so that SessionEnded() speaks of the last one only.
    m_sessionEnded = false;
    if (m_token.empty()) {
        m_sessionEnded = true;
        return Refuse("未登录，请先登录");
    }
    httplib::Headers headers{{"Authorization", "Bearer " + m_token}};
    const std::string path = znprotocol::CallPrefix + method;
    const bool write = IsWrite(method);
    httplib::Result r = m_impl->Post(path, headers, paramXml, write);
    if (!r) {
        std::string failure = m_impl->Failure(r);
        if (!failure.empty()) return Refuse(failure);
        // Sent and unanswered: a write may have been done. It is never sent again by itself.
        if (!TImpl::NotSent(r.error()) && write) return Refuse(UnknownOutcomeText);
        return Refuse(LostText);
    }
    // Dropping the token makes LoggedIn() false, and later calls are refused without asking the
    // server.
    if (r->status == znprotocol::SessionEnded) {
        m_sessionEnded = true;
        m_token.clear();
        return Refuse(r->body);
    }
    if (r->status != 200 || !r->has_header(znprotocol::ResultHeader))
        return Refuse(r->body.empty() ? "服务器错误（" + std::to_string(r->status) + "）" : r->body);
    int code = -1;
    try {
        // std::stoi throws for text that is no number and for one out of range; both end as an
        // unreadable answer.
        code = std::stoi(r->get_header_value(znprotocol::ResultHeader));
    } catch (const std::exception&) {
        return Refuse("服务器的应答无法读取");
    }
    // The sign tells what the body is: with -3 it becomes the error text, with 0 or more it is the
    // data.
    if (code < 0) return {code, {}, std::move(r->body)};
    return {code, std::move(r->body), {}};
}
