#pragma once
// znserver in the test's own process: a test CA and a server certificate for 127.0.0.1 made with
// openssl, and the service serving a store on a free loopback port in a thread of its own.
#include <memory>
#include <string>
#include <thread>

#include "Service.h"

namespace testservice {

// A CA, a server certificate it signed for 127.0.0.1 alone, and a second CA that signed
// nothing, in a temporary folder of their own (made once per test program, removed at its end).
struct TCertificates {
    std::string caFile;
    std::string otherCaFile;
    std::string certificate;
    std::string key;
};
const TCertificates& Certificates();

// Options for a test service on `database`: HTTPS with the test certificate, any free port,
// the cheapest password hashes.
znservice::TServiceOptions TestOptions(const std::string& database);

class TRunningService {
public:
    explicit TRunningService(znservice::TServiceOptions options);
    ~TRunningService();
    znservice::TService& Service() { return *m_service; }
    int Port() const { return m_port; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port); }
    void Stop();

private:
    std::unique_ptr<znservice::TService> m_service;
    std::thread m_thread;
    int m_port{0};
};

} // namespace testservice
