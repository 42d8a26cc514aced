#pragma once
// Typed errors of the data layer. Each carries the user's message as its what().
#include <cstddef>
#include <string>

#include "rtl/Exceptions.h"

// What kind of refusal a data set's error is, for callers and tests that must tell them apart
// without reading the message.
enum TDatabaseErrorKind {
    dekOther,         // none of the kinds below (a recordset's error passed on, a caller's own)
    dekFieldNotFound, // a field name the data set does not have
    dekClosed,        // an operation that needs an open data set
    dekEmpty,         // an operation that needs a record, on an empty data set
    dekReadOnly,      // a change to a data set that cannot be changed
    dekNoRecordset,   // an ADO data set opened without a recordset
    dekNoRecord,      // a bookmarked or located record that is gone or filtered out
    dekBadKey,        // key fields and values to locate by that do not match
    dekOutOfRange,    // a value beyond what its field can hold
};

// An error of a data set, a field or a data source ("Field 'X' not found", "Cannot perform this
// operation on a closed dataset").
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(const std::string& message, TDatabaseErrorKind kind = dekOther)
        : Exception(message), m_databaseKind(kind) {}
    TDatabaseErrorKind DatabaseKind() const { return m_databaseKind; }

private:
    TDatabaseErrorKind m_databaseKind;
};

// What kind of refusal a recordset error is, for callers and tests that must tell them apart
// without reading the message.
enum TRecordsetErrorKind {
    rekOther,        // none of the kinds below
    rekSyntax,       // a filter or sort text that does not read: a token missing, unexpected or not closed
    rekUnknownField, // a field the recordset does not have
    rekBadValue,     // a literal that is not a valid date or number
    rekTypeMismatch, // a value or operator that does not fit the field's type
    rekTooDeep,      // parentheses nested past the bound
    rekNoRecord,     // no current record to read or move from
    rekReadOnly,     // a change through a read-only view
    rekOutOfRange,   // a position, bookmark or field index outside the recordset
};

// An error raised by a recordset: a filter or sort text it refuses, a field it does not have, a
// move without a current record, a change through a read-only clone.
class ERecordsetError : public EDatabaseError {
public:
    explicit ERecordsetError(const std::string& message, TRecordsetErrorKind kind = rekOther)
        : EDatabaseError(message), m_kind(kind) {}
    TRecordsetErrorKind Kind() const { return m_kind; }

private:
    TRecordsetErrorKind m_kind;
};

// What kind of fault made a rowset document unreadable; callers and tests tell them apart by this,
// not by the English text.
enum TRowsetErrorKind {
    rwkMalformedXml,      // not well-formed XML (or a character XML 1.0 does not allow)
    rwkNoSchema,          // a data section without the schema that describes it
    rwkBadSchema,         // a schema the reader cannot use (no columns, a column twice, an unknown type)
    rwkUnexpectedContent, // an element or text where the format has none
    rwkBadValue,          // a row's value that contradicts its column's type
};

// A rowset document that cannot be read: malformed XML, a schema it cannot use, or a row that
// contradicts its schema. what() says what and where; the parts are kept for callers and tests.
class ERowsetError : public ERecordsetError {
public:
    ERowsetError(TRowsetErrorKind kind, const std::string& what, std::ptrdiff_t offset, int line,
                 int position, int row, std::string column);

    // What is wrong with the document (Kind() is rekBadValue for a value, rekOther otherwise).
    TRowsetErrorKind RowsetKind() const { return m_kind; }
    // Byte offset into the document, or -1 when unknown.
    std::ptrdiff_t Offset() const { return m_offset; }
    // 1-based line of the document, or 0 when unknown.
    int Line() const { return m_line; }
    // 1-based character (not byte) within that line, or 0 when unknown.
    int Position() const { return m_position; }
    // 1-based number of the row within the data section, or 0 when the error is not in a row.
    int Row() const { return m_row; }
    // Column name involved, or empty.
    const std::string& Column() const { return m_column; }
    // The description without the position suffix.
    const std::string& Reason() const { return m_reason; }

private:
    TRowsetErrorKind m_kind;
    std::ptrdiff_t m_offset{-1};
    int m_line{0};
    int m_position{0};
    int m_row{0};
    std::string m_column;
    std::string m_reason;
};
