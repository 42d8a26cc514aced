#pragma once
// How a desktop reaches znserver over HTTPS: one POST per call, its body the parameter XML and the
// answer's body the result XML (or the refusal's text), the session's token in the Authorization
// header. Nothing a desktop sends names a user but the login.
#include <arpa/inet.h>

#include <string>

namespace znprotocol {

// Plain HTTP goes only to and from a loopback address (127.0.0.0/8, ::1), never across a network.
inline bool IsLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// <login user="code" password="..."/> → 200 <session token="64 hex digits" user="N"/>, or 403 and
// the refusal's text.
inline constexpr const char* LoginPath = "/login";
// Ends the caller's session → 200.
inline constexpr const char* LogoutPath = "/logout";
// <password old="..." new="..."/> → 200 when changed, else 403 and the refusal's text.
inline constexpr const char* PasswordPath = "/password";
// /call/METHOD, body the parameter XML → 200 with ResultHeader the call's code, the body the result
// XML (code ≥ 0) or the refusal's text (code < 0).
inline constexpr const char* CallPrefix = "/call/";
inline constexpr const char* ResultHeader = "Zn-Result";
// 401: the token is missing, unknown, logged out or idle too long; the body says which for the user.
inline constexpr int SessionEnded = 401;
// 403: a login or password change refused; 503: the server is busy, nothing was done.
inline constexpr int Refused = 403;
inline constexpr int Busy = 503;

} // namespace znprotocol
