#pragma once
// znserver as a desktop reaches it: HTTPS with the server's certificate verified (the system's CA
// store, or a CA file), plain HTTP only to a loopback address, every call bounded in connecting,
// sending and waiting. A lost connection is told, and the next call connects again; an add or a
// delete sent without an answer is told as of unknown outcome and never sent again by itself.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "BusinessTransport.h"

struct TRemoteOptions {
    std::string url;    // https://HOST:PORT (http:// only for a loopback host)
    std::string caFile; // empty: the system's CA store
    std::chrono::seconds connectTimeout{5};
    std::chrono::seconds sendTimeout{10};
    // The server bounds a store's statement at 30 s and its retries; this waits for that and more.
    std::chrono::seconds waitTimeout{60};
};

class TRemoteServer : public IBusinessTransport {
public:
    // Throws std::invalid_argument with the reason for a URL that is refused.
    explicit TRemoteServer(TRemoteOptions options);
    ~TRemoteServer() override;

    // Why `url` is not one a desktop connects to; empty when it is.
    static std::string UrlFault(const std::string& url);

    // "" when logged in, else the text to show (a refusal, or why the server cannot be reached).
    std::string Login(const std::string& code, const std::string& password);
    void Logout();
    std::string ChangePassword(const std::string& oldPassword, const std::string& newPassword);
    int UserId() const { return m_userId; }
    bool LoggedIn() const { return !m_token.empty(); }

    // A call in the session's name. When the session has ended, `relogin` (when set) is asked to
    // log in again, and the call, refused with nothing done, is sent once more.
    znserver::TCallResult Call(const std::string& method, const std::string& paramXml) override;
    void SetRelogin(std::function<bool(TRemoteServer&, const std::string& reason)> relogin) {
        m_relogin = std::move(relogin);
    }
    // Whether the last call was refused because the session had ended.
    bool SessionEnded() const { return m_sessionEnded; }

    struct TImpl;

private:
    znserver::TCallResult Send(const std::string& method, const std::string& paramXml);

    std::unique_ptr<TImpl> m_impl;
    std::string m_token;
    int m_userId{0};
    bool m_sessionEnded{false};
    std::function<bool(TRemoteServer&, const std::string&)> m_relogin;
};
