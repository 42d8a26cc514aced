#pragma once
// Row storage shared by a recordset and its clones: one typed column per field, a null flag per cell
// and a deleted flag per row. Rows are only appended; a deleted row keeps its slot so that the row
// numbers (bookmarks) of the other rows never change.
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/Recordset.h"
#include "PodVector.h"
#include "ValueText.h"

namespace data_internal {

// How a column keeps its values.
enum class Kind : uint8_t {
    Int,      // integers of every width; the column's type code gives the Variant type
    Double,   // single and double floats
    Currency, // money, the value times 10,000
    Decimal,  // exact numerics
    Bool,
    Date,   // date, time and date-time as TDateTime
    String, // text and GUIDs
    Bytes,  // binary
};

// The storage kind of a type code; false for a code this layer does not know.
bool KindOfType(int adoType, Kind& kind);
// The Variant type code of an integer column's values.
uint16_t IntVariantType(int adoType);
// The rowset name of a type ("i4", "string", "dateTime", ...).
const char* TypeNameOf(int adoType);
// The type a rowset schema gives a column: its dt:type (trimmed, in lower case), its rs:dbtype and
// its fixed-length and long flags; adEmpty for a type this layer does not know.
int RowsetTypeCode(const std::string& dtType, const std::string& dbType, bool fixed, bool isLong);
// Whether an integer lies in the range of an integer type (the unsigned 64-bit type keeps its bits).
bool FitsIntType(int adoType, int64_t value);

struct StrRef {
    uint32_t offset{0};
    uint32_t length{0};
};

struct Column {
    Kind kind{Kind::String};
    int type{adVarWChar};
    PodVector<uint8_t> nulls;  // 1 = null
    PodVector<int64_t> ints;   // Int, Currency (raw), Bool
    PodVector<double> dbls;    // Double, Date
    std::vector<Decimal> decs; // Decimal
    PodVector<StrRef> strs;    // String, Bytes: slices of the arena
    std::string arena;
    // Every text stored so far folds to its ASCII lower case (FoldsLikeAscii), so that searches
    // without regard to case may fold on the fly instead of copying each text.
    bool foldsLikeAscii{true};
    // The typed cell (RecordsetCell) this column stores as it is: Int, Date or Text; Null for none.
    RecordsetCell::Type ownCell{RecordsetCell::Type::Null};

    size_t Size() const { return nulls.size(); }
    void Reserve(size_t rows);
    // Appends a null cell.
    void AppendNull();
    // Whether the column stores a typed cell as it is: a null, or a cell of its own kind (a date
    // only when finite). Texts are bounded apart (the arena's 4 GB).
    bool TakesAsItIs(const RecordsetCell& cell) const {
        return cell.type == RecordsetCell::Type::Null ||
               (cell.type == ownCell && (cell.type != RecordsetCell::Type::Date || std::isfinite(cell.d)));
    }
    // Appends a typed cell of this column's own kind, or a null; false (nothing appended) otherwise.
    bool AppendOwnCell(const RecordsetCell& cell);
    // Takes back the last cell appended (its text stays in the arena).
    void DropLast();
    // Grows with null cells or shrinks to `rows` cells.
    void Resize(size_t rows);
    std::string_view Str(uint32_t row) const {
        const StrRef& r = strs[row];
        return std::string_view(arena.data() + r.offset, r.length);
    }
    // Stores a rowset value's (decoded) text in `row` as this column's kind reads it, blanks around a
    // number, date or bytes ignored; false, the cell left undefined, when it does not read.
    // `scratch` holds a binary value's bytes on the way. The null flag is the caller's.
    bool StoreText(uint32_t row, std::string_view value, std::string& scratch);
    // Stores text for a String or Bytes cell; the old text stays in the arena until the store dies.
    void SetStr(uint32_t row, std::string_view text);
};

// A hash index over live rows by the values of some columns, for searches by key values. It is
// built at the second search since the values changed: a single search scans for less.
struct KeyIndex {
    std::vector<int> columns;
    bool caseInsensitive{false};
    bool built{false};
    uint64_t scannedAt{UINT64_MAX}; // the valuesVersion of the last search that scanned instead
    uint64_t builtAt{0};            // the store's valuesVersion when it was built
    uint32_t rowsCovered{0};        // rows [0, rowsCovered) are in it
    std::vector<uint32_t> heads;    // bucket -> first row, UINT32_MAX when empty
    std::vector<uint32_t> next;     // row -> next row of its bucket
    uint64_t mask{0};
};

// A value in the form one column's kind keeps it: `i` for Int, Currency (raw) and Bool, `d` for
// Double and Date, `dec` for Decimal, `s` for String and Bytes.
struct CellValue {
    int64_t i{0};
    double d{0};
    Decimal dec{};
    std::string s;
};

// A search value converted to one column's kind.
struct KeyValue : CellValue {
    bool isNull{false};
    bool never{false}; // cannot equal any value of the column (text that is no number, ...)
};

struct RecordStore {
    std::vector<RecordsetField> fields;
    std::vector<Column> columns;
    PodVector<uint8_t> deleted;
    uint32_t rows{0};
    uint32_t live{0};
    uint32_t presized{0}; // cells made ahead by PresizeRows
    // Bumped when a row is deleted; views then drop it.
    uint64_t deleteVersion{0};
    // Bumped when values change; search indexes are then rebuilt (appended rows are added to them).
    uint64_t valuesVersion{0};
    std::unordered_map<std::string, int> byName; // folded name -> column
    std::vector<std::unique_ptr<KeyIndex>> indexes;

    // Validates the fields and sets up empty columns; throws ERecordsetError.
    void Init(std::vector<RecordsetField> f);
    int FieldIndex(std::string_view name) const;
    void CheckField(int field) const;
    void Reserve(size_t rowCount);

    // Appends a row of nulls and returns its number; the caller fills its cells.
    uint32_t AppendNullRow() {
        if (rows < presized) {
            ++live;
            return rows++;
        }
        return AppendNullRowSlow();
    }
    uint32_t AppendNullRowSlow();
    // For a reader that knows about how many rows come: the columns get that many null cells at once,
    // AppendNullRow hands them out, and TrimPresized drops those left over.
    void PresizeRows(uint32_t rowCount);
    void TrimPresized();
    // Appends a row converting each Variant; throws ERecordsetError and appends nothing on failure.
    void AppendVariants(std::span<const Variant> values);
    // The same for typed cells: those of the column's own kind are stored as they are, others
    // through their Variant.
    void AppendCells(std::span<const RecordsetCell> cells);
    // Sets one cell from a Variant; throws ERecordsetError when it does not convert.
    void SetCell(int col, uint32_t row, const Variant& value);
    void DeleteRow(uint32_t row);
    // Appends a row whose `count` cells `store(i, row)` fills; when one refuses, the row is taken
    // back and ERecordsetError names the value `shown(i)` gives.
    template <class Store, class Shown> void AppendConverting(size_t count, Store store, Shown shown);

    bool IsNull(int col, uint32_t row) const { return columns[static_cast<size_t>(col)].nulls[row] != 0; }
    Variant CellVariant(int col, uint32_t row) const;
    // Text of the cell as the Variant would give it, cheaper for text columns.
    std::string CellText(int col, uint32_t row) const;

    // Converts a search value to a column's kind.
    KeyValue MakeKey(int col, const Variant& value, bool caseInsensitive) const;
    bool CellEquals(int col, uint32_t row, const KeyValue& key, bool caseInsensitive, bool partial) const;
    uint64_t CellHash(int col, uint32_t row, bool caseInsensitive) const;
    uint64_t KeyHash(int col, const KeyValue& key, bool caseInsensitive) const;
    uint64_t RowKeyHash(std::span<const int> cols, uint32_t row, bool caseInsensitive) const;
    uint64_t KeysHash(std::span<const int> cols, std::span<const KeyValue> keys, bool caseInsensitive) const;
    // The index on those columns for a search, built or brought up to date; null for the first
    // search since the values changed, which should scan the rows instead.
    const KeyIndex* IndexForSearch(std::span<const int> cols, bool caseInsensitive);
    // Hashes of every row's values in those columns, as RowKeyHash gives them, a column at a time.
    void HashRows(std::span<const int> cols, bool caseInsensitive, std::vector<uint64_t>& hashes) const;
};

[[noreturn]] void ThrowRecordset(const std::string& message);

} // namespace data_internal
