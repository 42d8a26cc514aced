#pragma once
// znserver's service: the business server's calls over HTTPS (plain HTTP only on a loopback
// address and only when asked for), each in the name of the session's user, with a bounded pool of
// store connections, a bounded pool of logins and bounded waits everywhere.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "BusinessServer.h"

namespace znservice {

// A failure to start: a missing certificate, a port in use, an unreachable store. The text is
// what the operator reads.
class EServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TServiceOptions {
    std::string listen{"127.0.0.1"};
    int port{8443}; // 0: any free port (Port() says which)
    std::string certificate;
    std::string key;
    bool plainHttp{false};
    std::string database;
    // Each kept-alive desktop holds a worker while its connection lasts: size it for the desktops.
    int workers{160};
    // Connections accepted and waiting for a worker; beyond it the next accept waits.
    int queueLimit{256};
    int keepAliveSeconds{5};
    int keepAliveRequests{1000};
    size_t maxRequestBytes{size_t{1} << 20};
    int readTimeoutSeconds{10};
    int writeTimeoutSeconds{10};
    // Store connections shared by the workers, and how long a call waits for one.
    int storeConnections{16};
    int storeWaitSeconds{10};
    // Logins hashing at once, and logins in the building at most (the rest are refused as busy).
    int loginThreads{2};
    int loginQueue{32};
    znserver::TLoginSettings login;
    // Where the server's log lines go; unset: standard error.
    std::function<void(const std::string&)> log;
};

// Why the TLS key file may not be used: open to its group or others; "" when it is its owner's alone.
std::string KeyModeFault(const std::string& path);

class TService {
public:
    // Checks the options, opens the store and brings its schema up. Throws EServiceError.
    explicit TService(TServiceOptions options);
    ~TService();
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    // Binds the address; the port bound. Throws EServiceError.
    int Bind();
    // Serves until Stop.
    void Run();
    void Stop();
    bool IsRunning() const;
    int Port() const { return m_port; }
    // One of the pool's servers, for administration before serving (seeding).
    znserver::TBusinessServer& Store();

    struct TImpl;

private:
    std::unique_ptr<TImpl> m_impl;
    int m_port{0};
};

} // namespace znservice
