#pragma once
// How the host's services reach the business server: the embedded one in the login user's name, or
// znserver over HTTPS in the session's.
#include <string>

#include "BusinessServer.h"

class IBusinessTransport {
public:
    virtual ~IBusinessTransport() = default;
    // Never throws: every failure is a negative code with the text the user reads.
    virtual znserver::TCallResult Call(const std::string& method, const std::string& paramXml) = 0;
};

// The embedded server, for one person's own store.
class TEmbeddedTransport : public IBusinessTransport {
public:
    TEmbeddedTransport(znserver::TBusinessServer& server, int userId) : m_server(server), m_userId(userId) {}
    znserver::TCallResult Call(const std::string& method, const std::string& paramXml) override {
        return m_server.Call(m_userId, method, paramXml);
    }

private:
    znserver::TBusinessServer& m_server;
    int m_userId;
};
