#pragma once
// The demo host's business server: named business methods over an SQLite database, answering with
// rowset XML, plus the host-side queries (users, rights, account sets, dictionaries, database date)
// that the host services and the host libraries need.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Calendar.h"
#include "Rowset.h"
#include "ServerMethods.h"
#include "Store.h"

namespace znserver {

// A stored text for a log line: what is not printable ASCII or valid UTF-8 written as \xHH, so
// that a line of the log cannot be forged or broken by what a store holds.
std::string ForLog(std::string_view text);

// Rights bits on an account set.
enum : int { GrantEdit = 1, GrantDelete = 2, GrantReview = 4 };

// The outcome of a business call: a negative code means failure, `error` then saying why.
struct TCallResult {
    int code{0};
    std::string xml;
    std::string error;
    bool Failed() const { return code < 0; }
};

struct TUserInfo {
    int id{0};
    std::string name;
    int formGrant{0};
};

struct TAccountSet {
    int number{0};
    std::string code; // the number in decimal
    std::string name;
    std::string type; // "货币基金", "债券基金", ...
};

struct TDictionaryItem {
    std::string value;
    std::string text;
};

// What a password hash costs: argon2id's passes and memory. The default makes one check take
// about 65 ms on a current 4-core machine; tests use libsodium's minimum.
struct TPasswordCost {
    unsigned long long passes;
    size_t memory;
    static TPasswordCost Default();
    static TPasswordCost Minimum();
};

struct TLoginSettings {
    TPasswordCost cost{TPasswordCost::Default()};
    // A session unused this long ends.
    std::chrono::seconds idleTimeout{std::chrono::hours{8}};
    // The clock logins and sessions read (tests move it).
    std::function<std::chrono::sys_seconds()> now;
};

// A login: the session's token (64 hex digits) and user, or the refusal's text.
struct TLoginResult {
    std::string token;
    int userId{0};
    std::string error;
    bool Failed() const { return token.empty(); }
};

// Whose a session is: the user, or why the token is not (or no longer) one.
struct TSessionCheck {
    int userId{0};
    std::string error;
    // The store failed: the session could not be checked, and may well go on.
    bool unchecked{false};
    bool Failed() const { return userId == 0; }
};

struct TParams;

class TBusinessServer {
public:
    // Opens the store at `location` (an SQLite file, ":memory:" for a private one, or a
    // "postgresql://" URI) and brings its tables up to this server's schema version. Throws
    // EStoreError when the store cannot be opened or its schema is newer than this server's.
    explicit TBusinessServer(const std::string& location = ":memory:");
    // The same over a store opened already (one with bounds of its own, say).
    explicit TBusinessServer(std::unique_ptr<IStore> store);
    ~TBusinessServer();
    TBusinessServer(const TBusinessServer&) = delete;
    TBusinessServer& operator=(const TBusinessServer&) = delete;

    // Runs business method `method` with its parameter XML on behalf of user `userId`. Never throws:
    // every refusal and every internal failure comes back as a negative code with a Chinese text. A
    // call that clashed with another desktop's runs again a bounded number of times; a lost
    // connection is refused with its reason, and the next call connects again.
    TCallResult Call(int userId, std::string_view method, std::string_view paramXml);

    // ---- host-side queries (a failing store answers no user, no rights, no sets, the clock) ----
    std::optional<TUserInfo> FindUser(int userId);
    // The user's rights bits on account set `number`; 0 when the user has none or either is unknown.
    int BookGrant(int userId, int number);
    // The user's rights bits on the module's windows.
    int FormGrant(int userId);
    // The account sets the user may see, of `type` ("" for every type), by number.
    std::vector<TAccountSet> AccountSets(int userId, std::string_view type);
    // Dictionary rows in display order; nothing for an unknown dictionary. "用户账套" is the user's account
    // sets, "基金账套" its fund account sets, "管理账套" its management account sets, "用户列表" the users.
    std::vector<TDictionaryItem> Dictionary(int userId, std::string_view name);
    // The database's date and time: the fixed date when one is set, else the server's local clock.
    std::chrono::sys_seconds DatabaseDate();
    // Fixes the database date (used by the demo seed and by tests); nothing returns to the clock.
    void SetDatabaseDate(std::optional<std::chrono::sys_seconds> value);

    // ---- logins and sessions (kept in the store, so that every server on it knows them) ----
    void SetLoginSettings(TLoginSettings settings);
    const TLoginSettings& LoginSettings() const { return m_login; }
    // Checks code and password; a wrong password, an unknown or unreadable code and a user without
    // a password are refused alike, in about the same time. After LockoutFailures failures in a
    // row a code is refused for a growing delay, without its password being checked.
    TLoginResult Login(std::string_view code, std::string_view password);
    // The session's user, its last use noted at most once a minute; an idle one has ended.
    TSessionCheck CheckSession(std::string_view token);
    void Logout(std::string_view token);
    // A user's new password, checked against the old one under the lockout of the user's logins;
    // "" when done, else the refusal.
    std::string ChangePassword(int userId, std::string_view oldPassword, std::string_view newPassword);
    // Stores the user's password hash (administration); false when there is no such user. Ends the
    // user's sessions.
    bool SetPassword(int userId, std::string_view password);
    // The same within the caller's transaction (seeding).
    void StorePassword(int userId, std::string_view password);
    bool RemoveGrant(int userId, int number);
    // A refusal's text when the password is not one the server takes.
    static std::string PasswordFault(std::string_view password);

    // ---- administration (seed data, tests) ----
    void AddUser(int id, const std::string& name, int formGrant);
    void AddAccountSet(int number, const std::string& name, const std::string& type, bool management = false);
    void Grant(int userId, int number, int bits);
    void AddHoliday(Day day, const std::string& name);
    // Stores periods directly (seed data), bypassing the business checks.
    void StorePeriod(int number, Day start, Day end, int frequency, int state, const std::string& enteredBy,
                     const std::string& reviewedBy);
    bool IsEmpty();
    bool AccountSetExists(int number) { return FindAccountSet(number).has_value(); }
    // Where the server's notes go, one line each without its newline (a stored value it could not
    // send as stored, with the row's key): standard error unless set.
    void SetLog(std::function<void(const std::string&)> log);
    // Runs `seed` when the store holds no user and no account set, the check and every row in one
    // transaction: a start that dies half-way leaves the store empty, and of several first starts
    // at once one seeds and the others find it seeded. True when this call seeded.
    bool SeedIfEmpty(const std::function<void(TBusinessServer&)>& seed);
    TTradingCalendar Calendar();

private:
    TCallResult Dispatch(int userId, std::string_view method, std::string_view paramXml);
    TCallResult List(int userId, const TParams& params);
    TCallResult View(int userId, const TParams& params);
    TCallResult Add(int userId, const TParams& params);
    TCallResult Delete(int userId, const TParams& params);
    TCallResult AccountSetNames(int userId, const TParams& params);
    TCallResult DictionaryCall(int userId, const TParams& params);
    TCallResult DatabaseDateCall();
    TCallResult UserInfoCall(int userId);
    TCallResult UserSetsCall(int userId);

    // The host-side queries as the business methods use them: a store failure throws.
    std::optional<TUserInfo> QueryUser(int userId);
    int QueryGrant(int userId, int number);
    std::vector<TAccountSet> QuerySets(int userId, std::string_view type);
    std::vector<TDictionaryItem> QueryDictionary(int userId, std::string_view name);
    std::chrono::sys_seconds QueryDate();

    TStatement Sql(std::string_view sql);
    std::optional<TAccountSet> FindAccountSet(int number);
    // The account sets that a call names under `name`: one number, or with Many and VisibleOnly
    // numbers joined by ","; each must read, exist and be visible to the user, or the call is refused
    // with the reason, except that VisibleOnly leaves unknown and unseen ones out. Without an
    // error, One and Many give at least one set; a set named twice comes once.
    enum class TSetsRead { One, Many, VisibleOnly };
    struct TAccountSetsParam {
        std::vector<TAccountSet> sets;
        std::string error;
    };
    TAccountSetsParam ReadAccountSets(int userId, const TParams& params, std::string_view name,
                                      TSetsRead read);
    // One period row as the insert takes it; an empty reviewer is stored as null.
    struct TNewPeriod {
        int number;
        Day start;
        Day end;
        int frequency;
        int state;
        std::string enteredBy;
        std::string reviewedBy;
    };
    TStatement PrepareInsert();
    void InsertPeriod(TStatement& insert, const TNewPeriod& period, const std::string& enteredAt);
    // A user sees an account set when any rights entry, even one without bits, links them.
    bool CanSee(int userId, int number);

    std::chrono::sys_seconds Now() const;
    std::string HashPassword(std::string_view password) const;
    // Counts a password attempt for the code whose digest is `key`; the refusal when it is locked.
    std::string CountAttempt(const std::string& key, int64_t now);
    // `text` of row `key`'s `column` as an answer can carry it, logged when it could not be sent as stored.
    std::string SendableText(int key, const char* column, const std::string& text);
    static void DefaultLog(const std::string& line);
    // A lost store as the user reads it; the engine's details go to the log.
    std::string StoreLostText(const EStoreLost& e);

    std::unique_ptr<IStore> m_store;
    TLoginSettings m_login;
    std::function<void(const std::string&)> m_log{DefaultLog};
};

// Failures in a row after which a code's logins are refused for a while, and that while: 30 s after
// the fifth, doubled at each further one, at most 15 minutes.
inline constexpr int LockoutFailures = 5;
std::chrono::seconds LockoutDelay(int failures);

// Fills an empty server (within SeedIfEmpty) with the demo: account sets, users, rights, holidays and
// operating periods around `today`, and fixes the database date to `today` at 09:30 when `fixDate` is set.
void SeedDemoData(TBusinessServer& server, Day today, bool fixDate);
// The demo users' passwords, for a demo znserver only (never an office's store).
struct TDemoLogin {
    int userId;
    const char* password;
};
inline constexpr TDemoLogin DemoLogins[] = {
    {1, "admin-demo-1"}, {2, "zhangmin-demo-2"}, {3, "liqiang-demo-3"}, {4, "wangfang-demo-4"}};
void SeedDemoPasswords(TBusinessServer& server);

} // namespace znserver
