#pragma once
// The recordset: typed columns of rows shared by every view made from it (the recordset itself and
// its clones), each view with its own filter, sort order and current record.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataErrors.h"
#include "rtl/Variant.h"

// Column data types, by the codes the rowset format and its consumers use.
enum DataTypeEnum : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// Column attribute bits.
enum FieldAttributeEnum : uint32_t {
    adFldMayDefer = 0x2,
    adFldUpdatable = 0x4,
    adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowID = 0x100,
    adFldKeyColumn = 0x8000,
};

// AbsolutePosition codes when the cursor stands on no record.
enum PositionEnum : int {
    adPosUnknown = -1,
    adPosBOF = -2,
    adPosEOF = -3,
};

// One column of a recordset.
struct RecordsetField {
    std::string name;     // the column's real name
    int type{adVarWChar}; // a DataTypeEnum code
    int definedSize{0};   // declared length of text and binary columns, byte width of others
    int precision{0};     // digits of exact numerics
    int numericScale{0};  // digits after the decimal point of exact numerics
    uint32_t attributes{adFldIsNullable | adFldMayBeNull | adFldUpdatable};
    bool hidden{false}; // added by the provider, not selected by the query
    bool keyColumn{false};
    bool autoIncrement{false};
    std::string baseCatalog, baseTable, baseColumn;

    bool IsNullable() const { return (attributes & (adFldIsNullable | adFldMayBeNull)) != 0; }
    bool IsLong() const { return (attributes & adFldLong) != 0; }
};

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

// Identifies one row of the shared storage; valid in every view over it, as long as the row lives.
struct RecordsetBookmark {
    uint32_t row{UINT32_MAX};
    bool IsValid() const { return row != UINT32_MAX; }
    friend bool operator==(RecordsetBookmark, RecordsetBookmark) = default;
};

// Options of a search by key values.
struct RecordsetFindOptions {
    bool caseInsensitive{false}; // strings compare without regard to letter case (ICU case folding)
    bool partialKey{false};      // a string key value matches a field that begins with it
};

// One value of a row appended by Recordset::AppendCells: what a typed source (a database cursor)
// has at hand, stored as the Variant of that type would be, without making one.
struct RecordsetCell {
    enum class Type : uint8_t { Null, Int, Double, Date, Text };
    Type type{Type::Null};
    int64_t i{0};
    double d{0};
    std::string_view text; // must stay valid until AppendCells returns

    static RecordsetCell Null() { return {}; }
    static RecordsetCell Int(int64_t v) { return {Type::Int, v, 0, {}}; }
    static RecordsetCell Double(double v) { return {Type::Double, 0, v, {}}; }
    static RecordsetCell Date(TDateTime v) { return {Type::Date, 0, v, {}}; }
    static RecordsetCell Text(std::string_view v) { return {Type::Text, 0, 0, v}; }
    // The Variant AppendRow would be given for it.
    Variant ToVariant() const;
};

namespace data_internal {
struct RecordStore;
struct RecordsetView;
struct RecordsetAccess;
} // namespace data_internal

class Recordset {
public:
    // An empty recordset with the given columns. Throws ERecordsetError for an empty name or an
    // unknown type code; of two columns with one name, lookups by name find the first.
    static RecordsetPtr Create(std::vector<RecordsetField> fields);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // A new view over the same rows: no filter, no sort, its cursor on the first record. A read-only
    // clone refuses Delete, AppendRow and SetValue.
    RecordsetPtr Clone(bool readOnly = true) const;
    bool ReadOnly() const;

    // ---- columns ----
    int FieldCount() const;
    // Throws ERecordsetError for an index out of range.
    const RecordsetField& Field(int index) const;
    // Index of the column named `name` (letter case ignored), or -1.
    int FieldIndex(std::string_view name) const;
    // The same for a column that must be there: throws ERecordsetError "Field 'X' not found in the
    // recordset" when there is none.
    int FieldIndexOrThrow(std::string_view name) const;
    const RecordsetField* FindField(std::string_view name) const;
    // Throws ERecordsetError "Field 'X' not found in the recordset".
    const RecordsetField& FieldByName(std::string_view name) const;

    // ---- rows ----
    // Appends a row (values in column order; missing trailing values are Null) to the shared storage.
    // Each value is converted to its column's type; a value that does not convert raises
    // ERecordsetError and appends nothing. Every view sees the new row at its next access, at its
    // end when it passes the view's filter; this view's cursor moves to it.
    void AppendRow(std::span<const Variant> values);
    void AppendRow(std::initializer_list<Variant> values) {
        AppendRow(std::span<const Variant>(values.begin(), values.size()));
    }
    // The same for typed cells, each as AppendRow takes its Variant (RecordsetCell::ToVariant).
    void AppendCells(std::span<const RecordsetCell> cells);
    // Number of live rows in the storage, whatever the filters of the views.
    int StoredRowCount() const;
    // Grows whenever rows are appended, deleted or changed through any view of the storage, so that
    // an answer kept about its records is known to be stale.
    uint64_t ChangeCount() const;

    // ---- the current record ----
    // Field value as a Variant of the column's kind (Null for a null value). Raise ERecordsetError
    // when the cursor stands on no record or on a deleted one.
    Variant Value(int field) const;
    Variant Value(std::string_view fieldName) const;
    bool IsNull(int field) const;
    // Changes a value of the current record in the shared storage (the server builds results this
    // way); views keep their order until their filter or sort is set again.
    void SetValue(int field, const Variant& value);
    // Removes the current record from the storage and so from every view. The cursor then stands on
    // the deleted record (no values, AbsolutePosition unknown) until it moves; MoveNext goes to the
    // record that followed it, MovePrevious to the one before.
    void Delete();

    // ---- cursor ----
    bool Bof() const;
    bool Eof() const;
    void MoveFirst();
    void MoveLast();
    // Raise ERecordsetError when already past the end (MoveNext) or before the start (MovePrevious).
    void MoveNext();
    void MovePrevious();
    // Passing records in the current filter.
    int RecordCount() const;
    // 1-based position in the current filter and order, or adPosBOF, adPosEOF, adPosUnknown.
    int AbsolutePosition() const;
    // Moves to position 1..RecordCount; throws ERecordsetError otherwise.
    void SetAbsolutePosition(int position);
    // The current record's bookmark; invalid when there is none.
    RecordsetBookmark Bookmark() const;
    // Moves to the bookmarked record; throws ERecordsetError when it is deleted or not in this view.
    void SetBookmark(RecordsetBookmark bookmark);

    // ---- rows by position, without moving the cursor ----
    // `position` is 0-based in the current filter and order; each call is O(1). Throw ERecordsetError
    // for a position out of range.
    Variant ValueAt(int position, int field) const;
    bool IsNullAt(int position, int field) const;
    // Text of a string or GUID column without building a Variant (empty for null); binary columns
    // give hexadecimal digits, other kinds the Variant's text.
    std::string TextAt(int position, int field) const;
    RecordsetBookmark BookmarkAt(int position) const;
    // 0-based position of a bookmarked row in this view, or -1 when it is not in it.
    int PositionOf(RecordsetBookmark bookmark) const;

    // ---- filter and sort ----
    const std::string& Filter() const;
    // Sets the filter text (empty removes it) and moves to the first passing record. A text that does
    // not parse or names a missing field raises ERecordsetError and leaves the previous filter, order
    // and cursor as they were.
    void SetFilter(std::string_view text);
    const std::string& Sort() const;
    // Sets the sort text ("A, B DESC"; empty restores storage order); stable, nulls first ascending.
    // The current record stays current. A bad text raises ERecordsetError and changes nothing.
    void SetSort(std::string_view text);

    // ---- searching by key fields ----
    // Position (0-based, current order) of the first record whose fields equal `values`, or none.
    // Each value is converted to its field's type; Null matches null. The first search on those
    // fields since values last changed scans them; without partialKey the next one builds a hash
    // index on them, kept (appended rows join it) until values change, so that the searches after
    // it cost O(1) on average.
    std::optional<int> FindPosition(std::span<const int> fields, std::span<const Variant> values,
                                    RecordsetFindOptions options = {}) const;
    // The same by field names separated by ";" or "," and a value or an array of values (a node ID); moves
    // the cursor to the record found. Throws ERecordsetError for a missing field or a value count
    // that differs from the field count.
    bool Locate(std::string_view fieldNames, const Variant& values, RecordsetFindOptions options = {});

private:
    friend struct data_internal::RecordsetAccess;
    Recordset(std::shared_ptr<data_internal::RecordStore> store, bool readOnly);
    // Takes in rows deleted or appended through other views.
    void Sync() const;
    void MoveFirstUnsynced() const;
    uint32_t CurrentRow() const;
    uint32_t RowAtPosition(int position) const;
    void EnsurePositions() const;
    bool IsStorageOrder() const;
    void CheckWritable() const;
    // Appends a row to the storage through `appendToStore`, keeping this view in step.
    void Append(const std::function<void()>& appendToStore);
    // Places the cursor on the record at `position` (0-based) of the current order.
    void MoveTo(size_t position);

    std::shared_ptr<data_internal::RecordStore> m_store;
    std::unique_ptr<data_internal::RecordsetView> m_view;
};
