#pragma once
// The server's result tables and their rowset XML form (the persisted-recordset format that the
// module's XmlToRecordSet reads).
#include <optional>
#include <string>
#include <vector>

namespace znserver {

enum class TColumnKind { Integer, Text, DateTime };

struct TResultColumn {
    std::string name;
    TColumnKind kind{TColumnKind::Text};
    int maxLength{255}; // text columns only
};

// Values stand in their rowset text form: decimal integers, "yyyy-mm-ddThh:nn:ss" date-times;
// an absent value is null.
using TResultRow = std::vector<std::optional<std::string>>;

struct TResultTable {
    std::vector<TResultColumn> columns;
    std::vector<TResultRow> rows;
};

// The whole rowset document: schema first, then the data section (present also when empty).
std::string ToRowsetXml(const TResultTable& table);

} // namespace znserver
