// OpenStore: a PostgreSQL store for a postgresql:// location, an SQLite file for a path, and any
// other URI refused naming only its scheme, since the rest may hold a password.
#include "Store.h"

namespace znserver {

namespace {

// The scheme of a location written as "scheme://...", as RFC 3986 spells one; empty for a path.
std::string_view UriScheme(std::string_view location) {
    const size_t end = location.find("://");
    if (end == std::string_view::npos || end == 0) return {};
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(location[0])) return {};
    for (char c : location.substr(0, end))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    return location.substr(0, end);
}

} // namespace

// As libpq reads a connection URI: these two schemes, in this letter case.
bool IsPostgreSqlLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<IStore> OpenStore(const std::string& location) {
    if (IsPostgreSqlLocation(location)) return OpenPostgreSqlStore(location);
    // Any other URI is a mistake, never an SQLite file of that odd name; the rest of it may hold a
    // password, so only the scheme is said.
    if (const std::string_view scheme = UriScheme(location); !scheme.empty())
        throw EStoreError(
            "不支持的数据库地址：" + std::string(scheme) +
            "://（PostgreSQL数据库的地址以小写的postgresql://或postgres://开头，其余为SQLite数据库文件）");
    return OpenSqliteStore(location);
}

} // namespace znserver
