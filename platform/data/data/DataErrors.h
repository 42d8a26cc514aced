#pragma once
// Typed errors of the data layer. Each carries the user's message as its what().
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/Exceptions.h"

// An error of a data set, a field or a data source ("Field 'X' not found", "Cannot perform this
// operation on a closed dataset").
class EDatabaseError : public Exception {
    using Exception::Exception;
};

// An error raised by a recordset: a filter or sort text it refuses, a field it does not have, a
// move without a current record, a change through a read-only clone.
class ERecordsetError : public EDatabaseError {
    using EDatabaseError::EDatabaseError;
};

// What kind of fault made a rowset document unreadable; callers and tests tell them apart by this,
// not by the English text.
enum class RowsetErrorKind : uint8_t {
    MalformedXml,      // not well-formed XML (or a character XML 1.0 does not allow)
    NoSchema,          // a data section without the schema that describes it
    BadSchema,         // a schema the reader cannot use (no columns, a column twice, an unknown type)
    UnexpectedContent, // an element or text where the format has none
    BadValue,          // a row's value that contradicts its column's type
};

// A rowset document that cannot be read: malformed XML, a schema it cannot use, or a row that
// contradicts its schema. what() says what and where; the parts are kept for callers and tests.
class ERowsetError : public ERecordsetError {
public:
    ERowsetError(RowsetErrorKind kind, const std::string& what, std::ptrdiff_t offset, int line, int position,
                 int row, std::string column);

    RowsetErrorKind Kind() const { return m_kind; }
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
    RowsetErrorKind m_kind;
    std::ptrdiff_t m_offset{-1};
    int m_line{0};
    int m_position{0};
    int m_row{0};
    std::string m_column;
    std::string m_reason;
};
