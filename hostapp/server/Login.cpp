// Logins and sessions. Everything a later call needs lives in the store (password hashes, failures
// in a row, sessions by the hash of their token), so that several servers on one store serve the
// same desktops.
#include <sodium.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "BusinessServer.h"
#include "rtl/SysUtils.h"

namespace znserver {

using namespace std::chrono;

namespace {

constexpr const char* WrongLogin = "用户名或密码错误";
constexpr const char* BadSession = "会话无效，请重新登录";
constexpr const char* EndedSession = "会话已过期，请重新登录";
// A session's last use is written at most this often, not at every call.
constexpr seconds LastUseStep{60};
// A code's failures in a row are forgotten this long after the last one.
constexpr seconds FailureMemory{hours{24}};
constexpr size_t MaxPasswordBytes = 256;
constexpr size_t MinPasswordChars = 8;

void InitSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// What the store keeps of a token or a typed code: its SHA-256, so that neither a token nor the
// text someone typed as a code is stored as it came.
std::string Digest(std::string_view text) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return Hex(out, sizeof out);
}

bool IsToken(std::string_view token) {
    if (token.size() != 64) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<int> ParseUserCode(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}

bool Verify(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// What the user reads of a failure: a store's error is already in the user's terms; anything else
// goes to the log, and the user hears only what did not happen.
std::string FailureText(const std::function<void(const std::string&)>& log, const std::string& what,
                        const std::exception& e) {
    if (dynamic_cast<const EStoreError*>(&e)) return what + "失败：" + e.what();
    log(what + " failed: " + ForLog(e.what()));
    return what + "失败：服务器内部错误";
}

} // namespace

TPasswordCost TPasswordCost::Default() {
    return {3, size_t{64} << 20};
}

TPasswordCost TPasswordCost::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

seconds LockoutDelay(int failures) {
    if (failures < LockoutFailures) return seconds{0};
    const int doublings = std::min(failures - LockoutFailures, 5);
    return std::min(seconds{30} * (1 << doublings), seconds{minutes{15}});
}

void TBusinessServer::SetLoginSettings(TLoginSettings settings) {
    m_login = std::move(settings);
}

sys_seconds TBusinessServer::Now() const {
    return m_login.now ? m_login.now() : floor<seconds>(system_clock::now());
}

std::string TBusinessServer::HashPassword(std::string_view password) const {
    InitSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), m_login.cost.passes, m_login.cost.memory) !=
        0)
        throw std::runtime_error("out of memory for the password hash");
    return hash;
}

std::string TBusinessServer::PasswordFault(std::string_view password) {
    if (password.size() > MaxPasswordBytes) return "密码太长（最多256字节）";
    size_t chars = 0;
    for (unsigned char c : password)
        if ((c & 0xC0) != 0x80) ++chars;
    if (chars < MinPasswordChars) return "密码至少需要8个字符";
    return {};
}

std::string TBusinessServer::CountAttempt(const std::string& key, int64_t now) {
    // The attempt is counted as a failure before its password is checked, and forgotten on success,
    // so that attempts in flight at once cannot pass the limit between them.
    return RetryClashes(*m_store, [&]() -> std::string {
        TStoreTransaction transaction(*m_store);
        int count = 1;
        {
            TStatement q = Sql("SELECT l_count, l_until FROM login_failure WHERE vc_code = $1");
            q.Bind(1, key);
            if (q.Step()) {
                // A locked code is refused without its password being checked, nor this counted.
                if (q.Int(0) >= LockoutFailures && q.Int(1) > now)
                    return "登录失败次数过多，请" + std::to_string(q.Int(1) - now) + "秒后再试";
                if (q.Int(1) + FailureMemory.count() > now) count = static_cast<int>(q.Int(0)) + 1;
            }
        }
        const int64_t until = count >= LockoutFailures ? now + LockoutDelay(count).count() : now;
        Sql("INSERT INTO login_failure (vc_code, l_count, l_until) VALUES ($1, $2, $3) "
            "ON CONFLICT (vc_code) DO UPDATE SET l_count = excluded.l_count, l_until = "
            "excluded.l_until")
            .Bind(1, key)
            .Bind(2, count)
            .Bind(3, until)
            .Run();
        Sql("DELETE FROM login_failure WHERE l_until < $1").Bind(1, now - FailureMemory.count()).Run();
        transaction.Commit();
        return {};
    });
}

TLoginResult TBusinessServer::Login(std::string_view code, std::string_view password) {
    InitSodium();
    const std::string typed = Trim(code);
    const std::string key = Digest(typed);
    const sys_seconds now = Now();
    const int64_t nowValue = now.time_since_epoch().count();
    try {
        if (std::string locked = CountAttempt(key, nowValue); !locked.empty()) return {{}, 0, locked};

        // An unknown code, or a user without a password, is checked against a hash of the same cost
        // so that the refusal takes as long as a wrong password's.
        std::optional<int> user = ParseUserCode(typed);
        std::string hash;
        if (user) {
            RetryClashes(*m_store, [&] {
                TStatement q = Sql("SELECT p.vc_hash FROM user_password p JOIN app_user u "
                                   "ON u.l_userid = p.l_userid WHERE p.l_userid = $1");
                q.Bind(1, *user);
                hash = q.Step() ? q.Text(0) : std::string();
            });
        }
        bool ok = false;
        if (!hash.empty() && password.size() <= MaxPasswordBytes) {
            ok = Verify(hash, password);
        } else {
            static std::mutex mutex;
            static std::string dummy;
            static TPasswordCost dummyCost{0, 0};
            std::string against;
            {
                std::lock_guard lock(mutex);
                if (dummy.empty() || dummyCost.passes != m_login.cost.passes ||
                    dummyCost.memory != m_login.cost.memory) {
                    dummy = HashPassword("not a password of anyone");
                    dummyCost = m_login.cost;
                }
                against = dummy;
            }
            Verify(against, password.substr(0, MaxPasswordBytes));
        }

        if (!ok) {
            return {{}, 0, WrongLogin};
        }

        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        std::string token = Hex(random, sizeof random);
        sodium_memzero(random, sizeof random);
        RetryClashes(*m_store, [&] {
            TStoreTransaction transaction(*m_store);
            Sql("DELETE FROM login_failure WHERE vc_code = $1").Bind(1, key).Run();
            Sql("DELETE FROM user_session WHERE l_expires <= $1").Bind(1, nowValue).Run();
            Sql("INSERT INTO user_session (vc_token, l_userid, l_lastuse, l_expires) VALUES ($1, $2, $3, $4)")
                .Bind(1, Digest(token))
                .Bind(2, *user)
                .Bind(3, nowValue)
                .Bind(4, nowValue + m_login.idleTimeout.count())
                .Run();
            transaction.Commit();
        });
        return {std::move(token), *user, {}};
    } catch (const EStoreLost& e) {
        return {{}, 0, StoreLostText(e)};
    } catch (const std::exception& e) {
        return {{}, 0, FailureText(m_log, "登录", e)};
    }
}

TSessionCheck TBusinessServer::CheckSession(std::string_view token) {
    if (!IsToken(token)) return {0, BadSession};
    const std::string key = Digest(token);
    const int64_t now = Now().time_since_epoch().count();
    try {
        return RetryClashes(*m_store, [&]() -> TSessionCheck {
            TStatement q = Sql("SELECT l_userid, l_lastuse, l_expires FROM user_session WHERE vc_token = $1");
            q.Bind(1, key);
            if (!q.Step()) return {0, BadSession};
            const int user = static_cast<int>(q.Int(0));
            const int64_t lastUse = q.Int(1);
            const int64_t expires = q.Int(2);
            q.Reset();
            if (now >= expires) {
                Sql("DELETE FROM user_session WHERE vc_token = $1").Bind(1, key).Run();
                return {0, EndedSession};
            }
            if (now - lastUse >= LastUseStep.count())
                Sql("UPDATE user_session SET l_lastuse = $2, l_expires = $3 WHERE vc_token = $1")
                    .Bind(1, key)
                    .Bind(2, now)
                    .Bind(3, now + m_login.idleTimeout.count())
                    .Run();
            return {user, {}};
        });
    } catch (const EStoreLost& e) {
        return {0, StoreLostText(e), true};
    } catch (const std::exception& e) {
        return {0, FailureText(m_log, "检查登录", e), true};
    }
}

void TBusinessServer::Logout(std::string_view token) {
    if (!IsToken(token)) return;
    try {
        RetryClashes(*m_store, [&] {
            Sql("DELETE FROM user_session WHERE vc_token = $1").Bind(1, Digest(token)).Run();
        });
    } catch (const EStoreError&) {
        // The session ends by itself when idle.
    }
}

void TBusinessServer::StorePassword(int userId, std::string_view password) {
    Sql("INSERT INTO user_password (l_userid, vc_hash) VALUES ($1, $2) "
        "ON CONFLICT (l_userid) DO UPDATE SET vc_hash = excluded.vc_hash")
        .Bind(1, userId)
        .Bind(2, HashPassword(password))
        .Run();
    Sql("DELETE FROM user_session WHERE l_userid = $1").Bind(1, userId).Run();
}

bool TBusinessServer::SetPassword(int userId, std::string_view password) {
    if (!QueryUser(userId)) return false;
    RetryClashes(*m_store, [&] {
        TStoreTransaction transaction(*m_store);
        StorePassword(userId, password);
        transaction.Commit();
    });
    return true;
}

std::string TBusinessServer::ChangePassword(int userId, std::string_view oldPassword,
                                            std::string_view newPassword) {
    InitSodium();
    // The old password is guessed under the same count as the user's logins.
    const std::string key = Digest(std::to_string(userId));
    try {
        if (std::string locked = CountAttempt(key, Now().time_since_epoch().count()); !locked.empty())
            return locked;
        std::string hash;
        RetryClashes(*m_store, [&] {
            TStatement q = Sql("SELECT vc_hash FROM user_password WHERE l_userid = $1");
            q.Bind(1, userId);
            hash = q.Step() ? q.Text(0) : std::string();
        });
        if (hash.empty() || oldPassword.size() > MaxPasswordBytes || !Verify(hash, oldPassword))
            return "原密码错误";
        RetryClashes(*m_store,
                     [&] { Sql("DELETE FROM login_failure WHERE vc_code = $1").Bind(1, key).Run(); });
        if (std::string fault = PasswordFault(newPassword); !fault.empty()) return fault;
        if (!SetPassword(userId, newPassword)) return "用户不存在";
        return {};
    } catch (const EStoreLost& e) {
        return StoreLostText(e);
    } catch (const std::exception& e) {
        return FailureText(m_log, "修改密码", e);
    }
}

bool TBusinessServer::RemoveGrant(int userId, int number) {
    return Sql("DELETE FROM user_grant WHERE l_userid = $1 AND l_ztbh = $2")
               .Bind(1, userId)
               .Bind(2, number)
               .Run() > 0;
}

} // namespace znserver
