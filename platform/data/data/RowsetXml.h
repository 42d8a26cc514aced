#pragma once
// The rowset persistence format: a schema of the columns followed by the rows as attributes.
#include <string>
#include <string_view>

#include "data/Recordset.h"

// Namespace URIs of the format; elements and attributes are matched by these, never by prefix.
inline constexpr std::string_view kRowsetSchemaNs = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
inline constexpr std::string_view kRowsetDataTypeNs = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
inline constexpr std::string_view kRowsetNs = "urn:schemas-microsoft-com:rowset";
inline constexpr std::string_view kRowsetRowNs = "#RowsetSchema";

// Reads a rowset document (UTF-8) into a new recordset, its cursor on the first record. Pending
// changes are applied: inserted rows are included, deleted rows left out, updated rows hold their
// new values. Returns null when the document holds no rowset (neither a schema nor a data section;
// also for an empty text): there is no data. A schema without rows gives an empty recordset.
// Throws ERowsetError for malformed XML, a schema it cannot use, or a row whose value contradicts its
// column's type; nothing half-read is ever returned.
RecordsetPtr ReadRowsetXml(std::string_view xml);

// Writes the rows of `rs` in its current filter and order, with the full schema (names, types,
// sizes, precision, scale, nullable and hidden flags), in the form ReadRowsetXml reads back.
std::string WriteRowsetXml(const Recordset& rs);
