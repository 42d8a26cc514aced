/*
 * Chooses the storage engine from the location's prefix alone: PostgreSQL URIs open that store,
 * anything else is taken as an SQLite path.
 */
#include "rtl/SysUtils.h"
#include "Store.h"

namespace znserver {

bool IsPostgreSqlLocation(std::string_view location) {
    return StartsText("postgresql://", location) || StartsText("postgres://", location);
}

std::unique_ptr<IStore> OpenStore(const std::string& location) {
    return IsPostgreSqlLocation(location) ? OpenPostgreSqlStore(location) : OpenSqliteStore(location);
}

} // namespace znserver
