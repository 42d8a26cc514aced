#pragma once
// The rowset persistence format: a schema of the columns followed by the rows as attributes.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Rows of typed cells written as the text WriteRowsetXml gives for a recordset of `fields` with the
// same rows appended by AppendCells, for a source of many rows that needs no recordset of its own (a
// database cursor). Rows whose cells are all of their columns' own kinds are kept packed, a few
// bytes a cell, until the text is made, once, at its size; a row with a cell to convert turns the
// rows into a recordset, which then writes them.
class TRowsetXmlWriter {
public:
    // Throws ERecordsetError for columns a recordset refuses.
    explicit TRowsetXmlWriter(std::vector<RecordsetField> fields);
    ~TRowsetXmlWriter();
    TRowsetXmlWriter(const TRowsetXmlWriter&) = delete;
    TRowsetXmlWriter& operator=(const TRowsetXmlWriter&) = delete;

    // Throws ERecordsetError, and keeps nothing of the row, for a row AppendCells refuses.
    void AppendCells(std::span<const RecordsetCell> cells);
    int RowCount() const;
    // The document of the rows appended so far; throws ERecordsetError as WriteRowsetXml does.
    std::string Text() const;

private:
    struct Packed;
    std::unique_ptr<Packed> m_packed;
    RecordsetPtr m_table; // the columns; the rows too once one had a cell to convert
};
