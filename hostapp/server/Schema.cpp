// The schema's steps, written once for both engines with their date types filled in, and applying
// the missing steps in one transaction that two servers starting at once may both attempt.
#include "Schema.h"

#include "rtl/SysUtils.h"

namespace znserver {

namespace {

// Each step brings the schema from the version before it to its own; a released step never
// changes, a new one goes at the end. The texts are written once for both engines: {DATE} and
// {TIMESTAMP} become the engine's types (SQLite keeps "yyyy-mm-dd" texts, which order as days).
// The primary key of a period is the uniqueness of its start within its account set, which the
// store itself enforces, so that two desktops adding at once cannot both store one start.
constexpr const char* Steps[] = {
    R"sql(
CREATE TABLE IF NOT EXISTS app_user (
    l_userid    INTEGER PRIMARY KEY,
    vc_name     TEXT NOT NULL,
    l_formgrant INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS account_set (
    l_ztbh     INTEGER PRIMARY KEY,
    vc_name    TEXT NOT NULL,
    vc_type    TEXT NOT NULL,
    l_manage   INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS user_grant (
    l_userid INTEGER NOT NULL REFERENCES app_user(l_userid) ON DELETE CASCADE,
    l_ztbh   INTEGER NOT NULL REFERENCES account_set(l_ztbh) ON DELETE CASCADE,
    l_grant  INTEGER NOT NULL,
    PRIMARY KEY (l_userid, l_ztbh)
);
CREATE TABLE IF NOT EXISTS holiday (
    d_date  {DATE} PRIMARY KEY,
    vc_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS period (
    l_ztbh   INTEGER NOT NULL REFERENCES account_set(l_ztbh),
    d_ksrq   {DATE} NOT NULL,
    d_jsrq   {DATE} NOT NULL,
    l_pl     INTEGER,
    l_jsrqms INTEGER,
    l_state  INTEGER NOT NULL DEFAULT 0,
    vc_llr   TEXT,
    vc_fhr   TEXT,
    d_lrsj   {TIMESTAMP},
    PRIMARY KEY (l_ztbh, d_ksrq)
);
CREATE TABLE IF NOT EXISTS sys_param (
    vc_key   TEXT PRIMARY KEY,
    vc_value TEXT
);
)sql",
    // Logins: a password only as its argon2id hash, failures in a row per typed code (known or not),
    // and sessions by the hash of their token, so that any server on the store accepts them. Times
    // are Unix seconds.
    R"sql(
CREATE TABLE IF NOT EXISTS user_password (
    l_userid INTEGER PRIMARY KEY REFERENCES app_user(l_userid) ON DELETE CASCADE,
    vc_hash  TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS login_failure (
    vc_code  TEXT PRIMARY KEY,
    l_count  INTEGER NOT NULL,
    l_until  BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS user_session (
    vc_token  TEXT PRIMARY KEY,
    l_userid  INTEGER NOT NULL REFERENCES app_user(l_userid) ON DELETE CASCADE,
    l_lastuse BIGINT NOT NULL,
    l_expires BIGINT NOT NULL
);
)sql",
};

constexpr int kStepCount = static_cast<int>(std::size(Steps));

std::string ForEngine(std::string_view sql, TStoreKind kind) {
    const bool pg = kind == TStoreKind::PostgreSql;
    std::string out = StringReplace(sql, "{DATE}", pg ? "DATE" : "TEXT");
    return StringReplace(out, "{TIMESTAMP}", pg ? "TIMESTAMP(0)" : "TEXT");
}

} // namespace

int CurrentSchemaVersion() {
    return kStepCount;
}

void ApplySchema(IStore& store) {
    // Two servers starting on a new store at once: the loser's transaction clashes and runs again,
    // then finds the steps done.
    TStoreLockBound bound(store);
    RetryClashes(store, [&] {
        TStoreTransaction transaction(store);
        store.Exec("CREATE TABLE IF NOT EXISTS schema_version (l_version INTEGER NOT NULL)");
        TStatement q(store.Prepare("SELECT MAX(l_version) FROM schema_version"));
        const int version = q.Step() && !q.IsNull(0) ? static_cast<int>(q.Int(0)) : 0;
        q.Reset();
        if (version > kStepCount)
            throw EStoreError("the database's schema version " + std::to_string(version) +
                              " is newer than this server's " + std::to_string(kStepCount));
        if (version == kStepCount) return;
        for (int step = version; step < kStepCount; ++step)
            store.Exec(ForEngine(Steps[step], store.Kind()));
        TStatement(store.Prepare("DELETE FROM schema_version")).Run();
        TStatement(store.Prepare("INSERT INTO schema_version (l_version) VALUES ($1)"))
            .Bind(1, kStepCount)
            .Run();
        transaction.Commit();
    });
}

} // namespace znserver
