// RecordStore: column kinds from the recordset types, conversion of values into a column's type on
// append and set, cell reads, and the hashes and key index used by searches.
#include "RecordStore.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "rtl/Collation.h"
#include "rtl/SysUtils.h"

namespace data_internal {

void ThrowRecordset(const std::string& message) {
    throw ERecordsetError(message);
}

// Returns false and leaves kind untouched for a type with no storage here; Init turns that into an
// error. GUID and variant columns are kept as text, so their cells come back as strings.
bool KindOfType(int adoType, Kind& kind) {
    switch (adoType) {
    case adTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adUnsignedBigInt:
        kind = Kind::Int;
        return true;
    case adSingle:
    case adDouble:
        kind = Kind::Double;
        return true;
    case adCurrency:
        kind = Kind::Currency;
        return true;
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
        kind = Kind::Decimal;
        return true;
    case adBoolean:
        kind = Kind::Bool;
        return true;
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
        kind = Kind::Date;
        return true;
    case adBSTR:
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
    case adGUID:
    case adVariant:
        kind = Kind::String;
        return true;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        kind = Kind::Bytes;
        return true;
    default:
        return false;
    }
}

// Meant for columns of Kind::Int, where the only type left for the default is adInteger.
// CellVariant uses the result to give a cell back in the width of its column.
uint16_t IntVariantType(int adoType) {
    switch (adoType) {
    case adTinyInt:
        return varShortInt;
    case adSmallInt:
        return varSmallint;
    case adBigInt:
        return varInt64;
    case adUnsignedTinyInt:
        return varByte;
    case adUnsignedSmallInt:
        return varWord;
    case adUnsignedInt:
        return varLongWord;
    case adUnsignedBigInt:
        return varUInt64;
    default:
        return varInteger;
    }
}

// Several types share a name: money and all decimal types are "number", so the name alone does not
// lead back to the exact type.
const char* TypeNameOf(int adoType) {
    switch (adoType) {
    case adTinyInt:
        return "i1";
    case adSmallInt:
        return "i2";
    case adInteger:
        return "int";
    case adBigInt:
        return "i8";
    case adUnsignedTinyInt:
        return "ui1";
    case adUnsignedSmallInt:
        return "ui2";
    case adUnsignedInt:
        return "ui4";
    case adUnsignedBigInt:
        return "ui8";
    case adSingle:
        return "r4";
    case adDouble:
        return "float";
    case adCurrency:
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
        return "number";
    case adBoolean:
        return "boolean";
    case adDate:
    case adDBTimeStamp:
        return "dateTime";
    case adDBDate:
        return "date";
    case adDBTime:
        return "time";
    case adGUID:
        return "uuid";
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        return "bin.hex";
    default:
        return "string";
    }
}

// Takes the general type dt and refines it by db and the two flags. The comparisons are exact and
// in lower case, so "dateTime" must arrive as "datetime". An unknown dt gives adEmpty, which
// KindOfType does not accept.
int RowsetTypeCode(const std::string& dt, const std::string& db, bool fixed, bool isLong) {
    if (dt.empty() || dt == "string") {
        // For text, fixed wins over isLong: "str" with both set is adChar, with only isLong
        // adLongVarChar, with neither adVarChar.
        if (db == "str") return fixed ? adChar : (isLong ? adLongVarChar : adVarChar);
        if (db == "bstr") return adBSTR;
        if (db == "variant") return adVariant;
        return fixed ? adWChar : (isLong ? adLongVarWChar : adVarWChar);
    }
    if (dt == "char") return adWChar;
    if (dt == "i1") return adTinyInt;
    if (dt == "i2") return adSmallInt;
    if (dt == "i4" || dt == "int") return adInteger;
    if (dt == "i8") return db == "currency" ? adCurrency : adBigInt;
    if (dt == "ui1") return adUnsignedTinyInt;
    if (dt == "ui2") return adUnsignedSmallInt;
    if (dt == "ui4") return adUnsignedInt;
    if (dt == "ui8") return adUnsignedBigInt;
    if (dt == "r4") return adSingle;
    if (dt == "r8" || dt == "float") return db == "currency" ? adCurrency : adDouble;
    if (dt == "number") {
        if (db == "currency") return adCurrency;
        if (db == "decimal") return adDecimal;
        if (db == "varnumeric") return adVarNumeric;
        return adNumeric;
    }
    if (dt == "fixed.14.4") return adCurrency;
    if (dt == "boolean") return adBoolean;
    if (dt == "datetime" || dt == "datetime.tz") return db == "variantdate" ? adDate : adDBTimeStamp;
    if (dt == "date") return adDBDate;
    if (dt == "time" || dt == "time.tz") return adDBTime;
    if (dt == "bin.hex") return fixed ? adBinary : (isLong ? adLongVarBinary : adVarBinary);
    if (dt == "uuid") return adGUID;
    return adEmpty;
}

// Tells whether a signed value lies in the range of an integer type; adBigInt takes every int64
// through the default. StoreText does not ask this for adUnsignedBigInt, because values from 2^63
// up are negative once kept as int64 bits.
bool FitsIntType(int type, int64_t v) {
    switch (type) {
    case adTinyInt:
        return v >= INT8_MIN && v <= INT8_MAX;
    case adSmallInt:
        return v >= INT16_MIN && v <= INT16_MAX;
    case adInteger:
        return v >= INT32_MIN && v <= INT32_MAX;
    case adUnsignedTinyInt:
        return v >= 0 && v <= UINT8_MAX;
    case adUnsignedSmallInt:
        return v >= 0 && v <= UINT16_MAX;
    case adUnsignedInt:
        return v >= 0 && v <= UINT32_MAX;
    case adUnsignedBigInt:
        return v >= 0;
    default:
        return true;
    }
}

// ---- Column ----

namespace {
// Calls op on the value vector that the column's kind keeps.
template <class Op> void ForValues(Column& c, Op&& op) {
    // A column fills just one of its value vectors, chosen by kind. The null flags are not part of
    // this, so a caller that changes the length here must change nulls by the same amount, or row
    // numbers stop matching.
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
        op(c.ints);
        break;
    case Kind::Double:
    case Kind::Date:
        op(c.dbls);
        break;
    case Kind::Decimal:
        op(c.decs);
        break;
    case Kind::String:
    case Kind::Bytes:
        op(c.strs);
        break;
    }
}
} // namespace

void Column::Reserve(size_t rows) {
    nulls.reserve(rows);
    ForValues(*this, [rows](auto& values) { values.reserve(rows); });
}

// Works in both directions: PresizeRows grows with it and TrimPresized cuts back. Rows that are
// added start as null over a zero value; when shrinking, the fill value plays no part.
void Column::Resize(size_t rows) {
    nulls.resize(rows, 1);
    ForValues(*this, [rows](auto& values) { values.resize(rows); });
}

// A null still takes a place in the value vector, so that the same row number indexes both the
// flags and the values.
void Column::AppendNull() {
    nulls.push_back(1);
    ForValues(*this, [](auto& values) { values.emplace_back(); });
}

// Parses text straight into an existing cell. The null flag is not touched, on success or failure,
// so the caller has to set it. After false the slot may already hold a partial or zero result and
// must not be read as a value. The scratch buffer is used for byte columns only, to hold the
// decoded hex.
bool Column::StoreText(uint32_t row, std::string_view value, std::string& scratch) {
    switch (kind) {
    case Kind::String:
        SetStr(row, value);
        return true;
    case Kind::Int: {
        int64_t v = 0;
        const std::string_view t = TrimBlanks(value);
        // The unsigned 64-bit type is kept as the bits of its value.
        const bool ok =
            type == adUnsignedBigInt ? ParseUnsigned64(t, v) : ParseInt64(t, v) && FitsIntType(type, v);
        ints[row] = v;
        return ok;
    }
    case Kind::Double: {
        double v = 0;
        bool ok = ParseDouble(TrimBlanks(value), v);
        // The value is rounded to a single and widened again, as ConvertVariant does with search
        // keys. Without the same rounding on both sides, a search for 0.1 would compare the double
        // 0.1 with the widened single and miss.
        if (type == adSingle) {
            v = static_cast<float>(v);
            ok = ok && std::isfinite(v); // beyond the range of a single
        }
        dbls[row] = v;
        return ok;
    }
    case Kind::Currency:
        return ParseCurrency(TrimBlanks(value), ints[row]);
    case Kind::Decimal:
        return ParseDecimal(TrimBlanks(value), decs[row]);
    case Kind::Bool: {
        bool b = false;
        const bool ok = ParseBool(TrimBlanks(value), b);
        ints[row] = b;
        return ok;
    }
    case Kind::Date:
        if (!ParseIsoDateTime(TrimBlanks(value), dbls[row])) return false;
        // Date-only and time-only columns are reduced to their part before storing. ConvertVariant
        // treats keys the same way, so both sides of an equality test have the same form.
        dbls[row] = DateOrTimeOnly(type == adDBDate, type == adDBTime, dbls[row]);
        return true;
    case Kind::Bytes:
        if (!ParseHex(TrimBlanks(value), scratch)) return false;
        SetStr(row, scratch);
        return true;
    }
    return false;
}

// Grows the column by one value and one null flag, or by nothing at all when it returns false.
// AppendCells relies on this: after a refusal it takes back only the columns before the one that
// refused.
bool Column::AppendOwnCell(const RecordsetCell& cell) {
    if (!TakesAsItIs(cell)) return false;
    switch (cell.type) {
    case RecordsetCell::Type::Null:
        AppendNull();
        return true;
    case RecordsetCell::Type::Int:
        ints.push_back(cell.i);
        break;
    case RecordsetCell::Type::Date:
        dbls.push_back(cell.d);
        break;
    case RecordsetCell::Type::Text:
        // Offsets and lengths are 32-bit, so the arena may not grow past UINT32_MAX bytes. The
        // test stands before the first push, which leaves the column unchanged when it refuses.
        if (arena.size() + cell.text.size() > UINT32_MAX) return false;
        strs.push_back(StrRef{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(cell.text.size())});
        arena.append(cell.text);
        // This flag goes from true to false and is not set back here, even when the text that
        // cleared it is later overwritten or dropped. Once it is false, further texts need no
        // test.
        if (foldsLikeAscii && !FoldsLikeAscii(cell.text)) foldsLikeAscii = false;
        break;
    case RecordsetCell::Type::Double:
        return false;
    }
    nulls.push_back(0);
    return true;
}

// Undoes one append. The bytes of a dropped text stay in the arena with nothing pointing at them,
// so the arena does not shrink.
void Column::DropLast() {
    nulls.pop_back();
    ForValues(*this, [](auto& values) { values.pop_back(); });
}

// Text is never overwritten in place: the new bytes go to the end of the arena and the cell is
// pointed at them. With "abc" stored as offset 0, length 3, setting the cell to "xy" gives offset
// 3, length 2 and an arena of "abcxy". The replaced bytes still count towards the limit.
void Column::SetStr(uint32_t row, std::string_view text) {
    if (arena.size() + text.size() > UINT32_MAX) ThrowRecordset("Text storage of a column exceeds 4 GB");
    strs[row] = StrRef{static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(text.size())};
    arena.append(text);
    if (foldsLikeAscii && !FoldsLikeAscii(text)) foldsLikeAscii = false;
}

// ---- RecordStore ----

void RecordStore::Init(std::vector<RecordsetField> f) {
    // Rebuilds the fields, the columns and the name map only. The row count, deletion flags and
    // indexes are left as they are, so this belongs before the first row is added.
    fields = std::move(f);
    columns.clear();
    byName.clear();
    columns.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const RecordsetField& field = fields[i];
        if (field.name.empty()) ThrowRecordset("Column " + std::to_string(i + 1) + " has no name");
        Column c;
        if (!KindOfType(field.type, c.kind))
            ThrowRecordset("Column '" + field.name + "' has an unknown data type " +
                           std::to_string(field.type));
        c.type = field.type;
        // Marks the columns that can take a cell of one type without converting it. Unsigned
        // 64-bit integers are left out because they need their own range check, date-only and
        // time-only columns because their values must first be reduced to one part. StoreOwnKind
        // makes the same exceptions, and the two have to stay in step.
        if (c.kind == Kind::Int && c.type != adUnsignedBigInt)
            c.ownCell = RecordsetCell::Type::Int;
        else if (c.kind == Kind::Date && c.type != adDBDate && c.type != adDBTime)
            c.ownCell = RecordsetCell::Type::Date;
        else if (c.kind == Kind::String)
            c.ownCell = RecordsetCell::Type::Text;
        // Two columns of one name (a join may give them) stay apart; lookups by name find the first.
        byName.emplace(LowerCase(field.name), static_cast<int>(i));
        columns.push_back(std::move(c));
    }
}

// Ignores case by lowering the name as Init did for the map; returns -1 when there is no such
// column.
int RecordStore::FieldIndex(std::string_view name) const {
    std::string key = LowerCase(name);
    auto it = byName.find(key);
    return it == byName.end() ? -1 : it->second;
}

void RecordStore::CheckField(int field) const {
    if (field < 0 || static_cast<size_t>(field) >= columns.size())
        ThrowRecordset("Field index " + std::to_string(field) + " is out of range");
}

void RecordStore::Reserve(size_t rowCount) {
    deleted.reserve(rowCount);
    for (Column& c : columns)
        c.Reserve(rowCount);
}

// Lengthens all columns to rowCount ahead of filling, but leaves rows and live alone: the extra
// places are not rows yet. Until they are filled or cut off by TrimPresized, the columns are
// longer than rows, and anything that appends by push_back would land behind them. A count not
// above rows does nothing.
void RecordStore::PresizeRows(uint32_t rowCount) {
    if (rowCount <= rows) return;
    deleted.resize(rowCount, 0);
    for (Column& c : columns)
        c.Resize(rowCount);
    presized = rowCount;
}

// Cuts off the places that PresizeRows made and that no row has taken. With 1000 places and 940
// rows, the last 60 go. When all were used there is nothing to cut, and only the mark is reset.
void RecordStore::TrimPresized() {
    if (presized <= rows) {
        presized = 0;
        return;
    }
    deleted.resize(rows);
    for (Column& c : columns)
        c.Resize(rows);
    presized = 0;
}

// Adds a row at the very end of the columns, so they must be exactly rows long for the returned
// number to be the place written. The limit keeps the highest row number below UINT32_MAX, which
// the key index uses as its end-of-chain mark.
uint32_t RecordStore::AppendNullRowSlow() {
    if (rows == UINT32_MAX - 1) ThrowRecordset("Too many rows");
    for (Column& c : columns)
        c.AppendNull();
    deleted.push_back(0);
    ++live;
    return rows++;
}

namespace {

// What converting a Variant for a column gave.
enum class Conversion : uint8_t { Null, Value, Fails };

// How a number that the column cannot hold exactly is treated: stored as the nearest value the
// column holds (2.6 in an integer column is 3, 1.23456 as money is 1.2346), or refused, since a
// search for it can match nothing.
enum class Fit : uint8_t { Nearest, Exact };

// An exact decimal of a value: text parsed, a float through its shortest text (0.1 is 0.1, not
// its binary fraction), every other value converted.
bool DecimalOf(const Variant& v, Decimal& d) {
    // False comes only from text that does not parse. ToDecimal reports its trouble by throwing,
    // which ConvertVariant catches.
    if (v.IsStr()) return ParseDecimal(TrimBlanks(v.ToString()), d);
    if (v.VarType() == varDouble || v.VarType() == varSingle)
        return ParseDecimal(FormatDouble(v.ToDouble()), d);
    d = v.ToDecimal();
    return true;
}

bool IntOf(const Variant& v, Fit fit, int64_t& out) {
    // Nearest leaves rounding to the parser or the Variant. Exact goes through a decimal instead,
    // so that a fraction is seen and refused: 2.6 fails, while the text "5.0" becomes mantissa 5
    // with scale 0 after normalising and is found as 5.
    if (fit == Fit::Nearest) {
        if (v.IsStr()) return ParseInt64(TrimBlanks(v.ToString()), out);
        out = v.ToInt64();
        return true;
    }
    Decimal d;
    if (v.VarType() == varDouble || v.VarType() == varSingle || v.VarType() == varDate) {
        double x = v.ToDouble();
        // The bound lies just under 2^63, so the cast below cannot overflow. Not-a-number fails
        // the first test because it differs from itself, and infinity fails the second.
        if (x != std::trunc(x) || std::fabs(x) > 9.2e18) return false;
        d = Decimal{static_cast<int64_t>(x), 0};
    } else if (!DecimalOf(v, d)) {
        return false;
    }
    d = NormaliseDecimal(d);
    // The mantissa is wider than 64 bits, so the range has to be tested before it is narrowed. A
    // scale left after normalising means a real fraction.
    if (d.scale != 0 || d.mantissa > INT64_MAX || d.mantissa < INT64_MIN) return false;
    out = static_cast<int64_t>(d.mantissa);
    return true;
}

// An unsigned 64-bit value, kept as the bits of an int64: 2^63 and above are valid.
bool UnsignedOf(const Variant& v, Fit fit, int64_t& out) {
    // Both modes go through a decimal here, since an int64 on the way could not carry 2^63 and
    // above.
    Decimal d;
    if (!DecimalOf(v, d)) return false;
    d = NormaliseDecimal(d);
    __int128 m = d.mantissa;
    if (d.scale != 0) {
        if (fit == Fit::Exact) return false;
        __int128 unit = 1;
        for (int s = 0; s < d.scale; ++s)
            unit *= 10;
        const __int128 half = unit / 2;
        // Division cuts towards zero, so half a unit is added in the direction of the sign first.
        // For 2.5 the mantissa is 25 and the unit 10: (25 + 5) / 10 is 3; for 2.4 it is 29 / 10,
        // which is 2. A value of -0.4 gives -9 / 10, which is 0, and so passes the sign test
        // below.
        m = (m < 0 ? m - half : m + half) / unit; // half away from zero
    }
    if (m < 0 || m > static_cast<__int128>(UINT64_MAX)) return false;
    // The largest value, UINT64_MAX, is stored as -1. Equality and hashing work on these bits
    // unchanged, but comparing them as signed numbers would put the upper half first.
    out = static_cast<int64_t>(static_cast<uint64_t>(m));
    return true;
}

// Money as its raw value, the amount times 10,000.
bool CurrencyOf(const Variant& v, Fit fit, int64_t& raw) {
    if (fit == Fit::Nearest) {
        if (v.IsStr()) return ParseCurrency(TrimBlanks(v.ToString()), raw);
        raw = v.ToCurrency().raw;
        return true;
    }
    Decimal d;
    if (!DecimalOf(v, d)) return false;
    d = NormaliseDecimal(d);
    // More than four decimals cannot equal any stored amount: 1.23456 is refused. A shorter one is
    // scaled up below: 1.5 is mantissa 15 with scale 1 and takes three steps to 15000.
    if (d.scale > 4) return false;
    __int128 scaled = d.mantissa;
    for (int s = d.scale; s < 4; ++s) {
        if (scaled > INT64_MAX || scaled < INT64_MIN) return false; // before it could overflow
        scaled *= 10;
    }
    if (scaled > INT64_MAX || scaled < INT64_MIN) return false;
    raw = static_cast<int64_t>(scaled);
    return true;
}

// Converts a Variant to the kind of column `c`, for storing in it or for searching it.
Conversion ConvertVariant(const Column& c, const Variant& v, Fit fit, CellValue& out) {
    // Null and empty both count as null. Fit matters only to integer and money columns; the other
    // kinds convert in one way. On Fails, out may be half written and must not be used. The two
    // conversion errors become Fails, while other exceptions pass through to the caller.
    if (v.IsNull() || v.IsEmpty()) return Conversion::Null;
    bool ok = true;
    try {
        switch (c.kind) {
        case Kind::Int:
            ok = c.type == adUnsignedBigInt ? UnsignedOf(v, fit, out.i) : IntOf(v, fit, out.i);
            break;
        case Kind::Double:
            if (v.IsStr())
                ok = ParseDouble(TrimBlanks(v.ToString()), out.d);
            else
                out.d = v.ToDouble();
            if (ok && c.type == adSingle) out.d = static_cast<float>(out.d);
            // Not-a-number would break every ordering and equality the views rely on; a value
            // beyond the range of a single would become infinity.
            ok = ok && std::isfinite(out.d);
            break;
        case Kind::Currency:
            ok = CurrencyOf(v, fit, out.i);
            break;
        case Kind::Decimal:
            ok = DecimalOf(v, out.dec);
            break;
        case Kind::Bool: {
            bool b = false;
            if (v.IsStr())
                ok = ParseBool(TrimBlanks(v.ToString()), b);
            else
                b = v.ToBool();
            out.i = b;
            break;
        }
        case Kind::Date:
            if (v.IsStr())
                ok = ParseIsoDateTime(TrimBlanks(v.ToString()), out.d);
            else
                out.d = v.ToDate();
            ok = ok && std::isfinite(out.d);
            if (ok) out.d = DateOrTimeOnly(c.type == adDBDate, c.type == adDBTime, out.d);
            break;
        case Kind::String:
            out.s = v.ToString();
            break;
        case Kind::Bytes:
            if (v.IsArray()) {
                // Both bounds are inclusive, so an array whose high bound is below its low one
                // gives no bytes. Each element is cut to one byte. A value that is not an array
                // supplies the characters of its text as they are, not as hex, unlike StoreText.
                for (int i = v.ArrayLowBound(); i <= v.ArrayHighBound(); ++i)
                    out.s.push_back(static_cast<char>(v[i].ToInt()));
            } else {
                out.s = v.ToString();
            }
            break;
        }
    } catch (const EVariantTypeCastError&) {
        ok = false;
    } catch (const EConvertError&) {
        ok = false;
    }
    return ok ? Conversion::Value : Conversion::Fails;
}

// Converts a Variant into a cell of column `c`; false when it does not convert.
bool StoreVariant(Column& c, uint32_t row, const Variant& v) {
    // Converts into a local value first, so a failed conversion leaves the cell as it was. For
    // null only the flag is set and the old value stays in its slot, which is why readers must
    // look at the flag first. The flag is cleared last, after the value is in place.
    CellValue value;
    switch (ConvertVariant(c, v, Fit::Nearest, value)) {
    case Conversion::Fails:
        return false;
    case Conversion::Null:
        c.nulls[row] = 1;
        return true;
    case Conversion::Value:
        break;
    }
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
        c.ints[row] = value.i;
        break;
    case Kind::Double:
    case Kind::Date:
        c.dbls[row] = value.d;
        break;
    case Kind::Decimal:
        c.decs[row] = value.dec;
        break;
    case Kind::String:
    case Kind::Bytes:
        c.SetStr(row, value.s);
        break;
    }
    c.nulls[row] = 0;
    return true;
}

// A cell of the column's own kind, stored as StoreVariant would store its Variant; false for any
// other, which goes through its Variant.
bool StoreOwnKind(Column& c, uint32_t row, const RecordsetCell& cell) {
    switch (cell.type) {
    case RecordsetCell::Type::Null:
        c.nulls[row] = 1;
        return true;
    case RecordsetCell::Type::Int:
        if (c.kind != Kind::Int || c.type == adUnsignedBigInt) return false;
        c.ints[row] = cell.i;
        break;
    case RecordsetCell::Type::Date:
        // An infinite or not-a-number date is turned away here and then refused by ConvertVariant,
        // so no such value reaches the column by this path.
        if (c.kind != Kind::Date || c.type == adDBDate || c.type == adDBTime || !std::isfinite(cell.d))
            return false;
        c.dbls[row] = cell.d;
        break;
    case RecordsetCell::Type::Text:
        if (c.kind != Kind::String) return false;
        c.SetStr(row, cell.text);
        break;
    case RecordsetCell::Type::Double:
        return false;
    }
    c.nulls[row] = 0;
    return true;
}

} // namespace

// Adds a row of nulls, then calls store(i, row) for each value given. A short row is allowed: two
// values for three columns leave the third null. When store returns false the new row is removed
// and an error thrown; shown(i) supplies the value's text and is called only for that message.
template <class Store, class Shown>
void RecordStore::AppendConverting(size_t count, Store store, Shown shown) {
    if (count > columns.size())
        ThrowRecordset("A row of " + std::to_string(count) + " values does not fit " +
                       std::to_string(columns.size()) + " columns");
    uint32_t row = AppendNullRow();
    for (size_t i = 0; i < count; ++i) {
        if (!store(i, row)) {
            // Take the half-made row back out: nothing else has seen it yet.
            for (Column& c : columns) {
                c.nulls.pop_back();
                ForValues(c, [](auto& values) { values.pop_back(); });
            }
            deleted.pop_back();
            --rows;
            --live;
            ThrowRecordset("Value '" + shown(i) + "' does not fit column '" + fields[i].name + "' (" +
                           TypeNameOf(fields[i].type) + ")");
        }
    }
}

void RecordStore::AppendVariants(std::span<const Variant> values) {
    AppendConverting(
        values.size(), [&](size_t i, uint32_t row) { return StoreVariant(columns[i], row, values[i]); },
        [&](size_t i) { return values[i].ToString(); });
}

void RecordStore::AppendCells(std::span<const RecordsetCell> cells) {
    // A full row of cells of their columns' own kinds grows each column by its value at once,
    // instead of by a null cell that is then overwritten; a row with another cell is taken back and
    // converted cell by cell.
    if (cells.size() == columns.size() && rows >= presized && rows < UINT32_MAX - 1) {
        // This path pushes at the end of each column, so it is entered only when no presized
        // places are left over; otherwise the values would land behind them.
        size_t i = 0;
        while (i < cells.size() && columns[i].AppendOwnCell(cells[i]))
            ++i;
        if (i == cells.size()) {
            // The row counts only once all columns have taken their value, so a refusal leaves
            // rows, live and deleted with nothing to undo.
            deleted.push_back(0);
            ++live;
            ++rows;
            return;
        }
        // Column i refused and added nothing, so the undo starts one before it. If column 2
        // refuses, columns 1 and 0 drop their last value.
        while (i > 0)
            columns[--i].DropLast();
    }
    AppendConverting(
        cells.size(),
        [&](size_t i, uint32_t row) {
            // The direct store is tried first; false means only that the cell is not of the
            // column's own kind. An integer cell for a money column, for example, then goes
            // through its Variant and is converted.
            return StoreOwnKind(columns[i], row, cells[i]) ||
                   StoreVariant(columns[i], row, cells[i].ToVariant());
        },
        [&](size_t i) { return cells[i].ToVariant().ToString(); });
}

// Only the column number is checked, so the caller must pass a row that exists.
void RecordStore::SetCell(int col, uint32_t row, const Variant& value) {
    CheckField(col);
    Column& c = columns[static_cast<size_t>(col)];
    uint8_t wasNull = c.nulls[row];
    if (!StoreVariant(c, row, value)) {
        c.nulls[row] = wasNull;
        ThrowRecordset("Value '" + value.ToString() + "' does not fit column '" +
                       fields[static_cast<size_t>(col)].name + "' (" +
                       TypeNameOf(fields[static_cast<size_t>(col)].type) + ")");
    }
    // Makes every index built so far stale, because the changed cell may now belong in another
    // chain. It rises even when the new value equals the old one.
    ++valuesVersion;
}

// Only marks the row: its cells stay readable and the numbers of other rows do not move. Deleting
// it again, or giving a row past the end, changes nothing. The values version is left alone, so an
// index stays in use with the deleted row still in its chain, and whoever walks a chain must test
// the flag.
void RecordStore::DeleteRow(uint32_t row) {
    if (row >= rows || deleted[row]) return;
    deleted[row] = 1;
    --live;
    ++deleteVersion;
}

Variant RecordStore::CellVariant(int col, uint32_t row) const {
    const Column& c = columns[static_cast<size_t>(col)];
    if (c.nulls[row]) return Variant::Null();
    switch (c.kind) {
    case Kind::Int: {
        // The Variant carries the column's own integer type: a cell of an adSmallInt column comes
        // back as varSmallint, not as a 64-bit number.
        uint16_t vt = IntVariantType(c.type);
        return vt == varInt64 ? Variant(c.ints[row]) : Variant::FromTypedInt(c.ints[row], vt);
    }
    case Kind::Double:
        return c.type == adSingle ? Variant::FromSingle(static_cast<float>(c.dbls[row]))
                                  : Variant(c.dbls[row]);
    case Kind::Currency:
        return Variant(Currency{c.ints[row]});
    case Kind::Decimal:
        return Variant(c.decs[row]);
    case Kind::Bool:
        return Variant(c.ints[row] != 0);
    case Kind::Date:
        return Variant::FromDate(c.dbls[row]);
    case Kind::String:
        return Variant(c.Str(row));
    case Kind::Bytes: {
        std::string_view bytes = c.Str(row);
        // Zero bytes give the bounds 0 to -1, an empty array rather than a null.
        Variant arr = Variant::Array(0, static_cast<int>(bytes.size()) - 1);
        // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed: 0xFF
        // becomes 255, not -1.
        for (size_t i = 0; i < bytes.size(); ++i)
            arr.At(static_cast<int>(i)) =
                Variant::FromTypedInt(static_cast<unsigned char>(bytes[i]), varByte);
        return arr;
    }
    }
    return Variant::Null();
}

std::string RecordStore::CellText(int col, uint32_t row) const {
    const Column& c = columns[static_cast<size_t>(col)];
    // A null and an empty text both give an empty string, so a caller that must tell them apart
    // has to look at the null flag.
    if (c.nulls[row]) return std::string();
    if (c.kind == Kind::String) return std::string(c.Str(row));
    if (c.kind == Kind::Bytes) return FormatHex(c.Str(row));
    // A time-only or date-only column shows no day or time that it does not hold.
    if (c.type == adDBTime) return FormatIsoTime(c.dbls[row]);
    if (c.type == adDBDate) return FormatIsoDate(c.dbls[row]);
    return CellVariant(col, row).ToString();
}

// ---- search keys ----

namespace {

// Spreads every input bit over the whole word. The index keeps only the low bits of a hash, and
// the doubles 1.0 and 2.0, for instance, have nothing but zeros there, so unmixed they would share
// a bucket.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t HashBytes(std::string_view s, bool fold) {
    uint64_t h = 1469598103934665603ULL;
    for (char ch : s) {
        h ^= static_cast<unsigned char>(fold ? FoldAscii(ch) : ch);
        h *= 1099511628211ULL;
    }
    return Mix(h);
}

uint64_t HashDouble(double d) {
    if (d == 0) d = 0; // -0.0 and 0.0 are equal
    return Mix(std::bit_cast<uint64_t>(d));
}

// Equal decimals must hash alike whatever their scale: 1.50 (150, scale 2) and 1.5 (15, scale 1)
// are normalised to the same pair first. Both halves of the wide mantissa take part.
uint64_t HashDecimal(const Decimal& value) {
    Decimal n = NormaliseDecimal(value);
    auto m = static_cast<unsigned __int128>(n.mantissa);
    return Mix(static_cast<uint64_t>(m) ^ Mix(static_cast<uint64_t>(m >> 64)) ^
               (static_cast<uint64_t>(n.scale) << 56));
}

// One fixed hash for every null. A value that happens to hash to the same number does no harm,
// since CellEquals compares the null flags.
constexpr uint64_t kNullHash = 0x9e3779b97f4a7c15ULL;

} // namespace

// Prepares a search value once so that it can be compared with many cells. The key is marked never
// when no cell could equal it, such as 2.6 for an integer column. Text is folded here if case is
// ignored, so the same caseInsensitive must be passed on to CellEquals, KeyHash and the index.
KeyValue RecordStore::MakeKey(int col, const Variant& value, bool caseInsensitive) const {
    KeyValue k;
    const Column& c = columns[static_cast<size_t>(col)];
    if (value.IsArray() && c.kind != Kind::Bytes) {
        k.never = true;
        return k;
    }
    switch (ConvertVariant(c, value, Fit::Exact, k)) {
    case Conversion::Null:
        k.isNull = true;
        break;
    case Conversion::Fails:
        k.never = true;
        break;
    case Conversion::Value:
        if (c.kind == Kind::Decimal) k.dec = NormaliseDecimal(k.dec);
        if (c.kind == Kind::String && caseInsensitive) k.s = FoldCase(k.s);
        break;
    }
    return k;
}

// Null equals null here, unlike in SQL, and a never key equals nothing. The partial flag affects
// text columns only and asks for a prefix: the key "ab" matches "abc", and an empty key matches
// every text that is not null. Hashes cover the whole text, so they cannot be used to find partial
// matches.
bool RecordStore::CellEquals(int col, uint32_t row, const KeyValue& key, bool caseInsensitive,
                             bool partial) const {
    const Column& c = columns[static_cast<size_t>(col)];
    if (key.never) return false;
    bool null = c.nulls[row] != 0;
    if (key.isNull || null) return key.isNull && null;
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
        return c.ints[row] == key.i;
    case Kind::Double:
    case Kind::Date:
        return c.dbls[row] == key.d;
    case Kind::Decimal:
        return CompareDecimal(c.decs[row], key.dec) == 0;
    case Kind::String: {
        std::string_view s = c.Str(row);
        if (caseInsensitive) return FoldedEquals(s, key.s, partial); // the key is folded
        return partial ? s.starts_with(key.s) : s == key.s;
    }
    case Kind::Bytes:
        return c.Str(row) == key.s;
    }
    return false;
}

// Must give the same number as KeyHash for any cell and key that CellEquals calls equal in full;
// otherwise an indexed search would look in the wrong chain. A change to one needs the same change
// in the other.
uint64_t RecordStore::CellHash(int col, uint32_t row, bool caseInsensitive) const {
    const Column& c = columns[static_cast<size_t>(col)];
    if (c.nulls[row]) return kNullHash;
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
        return Mix(static_cast<uint64_t>(c.ints[row]));
    case Kind::Double:
    case Kind::Date:
        return HashDouble(c.dbls[row]);
    case Kind::Decimal:
        return HashDecimal(c.decs[row]);
    case Kind::String: {
        // As the key is hashed: folded. ASCII folds on the fly, byte for byte as FoldCase does.
        const std::string_view s = c.Str(row);
        if (!caseInsensitive || IsAsciiText(s)) return HashBytes(s, caseInsensitive);
        return HashBytes(FoldCase(s), false);
    }
    case Kind::Bytes:
        return HashBytes(c.Str(row), false);
    }
    return 0;
}

// Does not look at the never flag, so a caller has to deal with such a key before hashing it.
uint64_t RecordStore::KeyHash(int col, const KeyValue& key, bool caseInsensitive) const {
    if (key.isNull) return kNullHash;
    const Column& c = columns[static_cast<size_t>(col)];
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
        return Mix(static_cast<uint64_t>(key.i));
    case Kind::Double:
    case Kind::Date:
        return HashDouble(key.d);
    case Kind::Decimal:
        return HashDecimal(key.dec);
    case Kind::String:
        return HashBytes(key.s, false); // already folded when case is ignored
    case Kind::Bytes:
        return HashBytes(key.s, false);
    }
    return 0;
}

namespace {
// The result depends on order: columns A, B and B, A hash differently. Rows and keys must
// therefore be combined in the same column order, starting from the same zero seed.
uint64_t CombineHash(uint64_t seed, uint64_t h) {
    return Mix(seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}
} // namespace

uint64_t RecordStore::RowKeyHash(std::span<const int> cols, uint32_t row, bool caseInsensitive) const {
    uint64_t h = 0;
    for (int col : cols)
        h = CombineHash(h, CellHash(col, row, caseInsensitive));
    return h;
}

// Each key belongs to the column at the same position, so there must be at least as many keys as
// columns.
uint64_t RecordStore::KeysHash(std::span<const int> cols, std::span<const KeyValue> keys,
                               bool caseInsensitive) const {
    uint64_t h = 0;
    for (size_t i = 0; i < cols.size(); ++i)
        h = CombineHash(h, KeyHash(cols[i], keys[i], caseInsensitive));
    return h;
}

// Gives each row the number RowKeyHash would give it, but works through one column at a time.
// Deleted rows are hashed too. A build uses this function while later rows are added with
// RowKeyHash, so both must keep agreeing or one table would hold two kinds of hashes.
void RecordStore::HashRows(std::span<const int> cols, bool caseInsensitive,
                           std::vector<uint64_t>& hashes) const {
    hashes.assign(rows, 0);
    uint64_t* h = hashes.data();
    for (int col : cols) {
        const Column& c = columns[static_cast<size_t>(col)];
        const uint8_t* nulls = c.nulls.data();
        // One loop per kind, so that the kind is not asked again for every cell.
        switch (c.kind) {
        case Kind::Int:
        case Kind::Currency:
        case Kind::Bool: {
            const int64_t* v = c.ints.data();
            for (uint32_t r = 0; r < rows; ++r)
                h[r] = CombineHash(h[r], nulls[r] ? kNullHash : Mix(static_cast<uint64_t>(v[r])));
            break;
        }
        case Kind::Double:
        case Kind::Date: {
            const double* v = c.dbls.data();
            for (uint32_t r = 0; r < rows; ++r)
                h[r] = CombineHash(h[r], nulls[r] ? kNullHash : HashDouble(v[r]));
            break;
        }
        default:
            for (uint32_t r = 0; r < rows; ++r)
                h[r] = CombineHash(h[r], CellHash(col, r, caseInsensitive));
            break;
        }
    }
}

// Returns nullptr when the caller should scan the rows itself this time. Otherwise the index
// belongs to the store, and a later call may extend, rebuild or discard it, so the pointer should
// not be kept. Columns are matched in order and number: an index on A, B does not serve B, A.
const KeyIndex* RecordStore::IndexForSearch(std::span<const int> cols, bool caseInsensitive) {
    KeyIndex* found = nullptr;
    for (auto& idx : indexes)
        if (idx->caseInsensitive == caseInsensitive &&
            std::equal(idx->columns.begin(), idx->columns.end(), cols.begin(), cols.end())) {
            found = idx.get();
            break;
        }
    if (found && found->built && found->builtAt == valuesVersion) {
        if (found->rowsCovered == rows) return found;
        // Rows appended since (a server building its result and searching it as it goes) join the
        // chains while they stay short; only changed values or a crowded table call for a new build.
        if (found->rowsCovered < rows && rows <= found->mask) {
            // An index built for 100 rows has 256 buckets and a mask of 255, so it takes new rows
            // until there are 255. At 256 it is rebuilt at once, without another scan, because
            // scannedAt still equals the current version.
            KeyIndex& idx = *found;
            idx.next.resize(rows, UINT32_MAX);
            for (uint32_t r = idx.rowsCovered; r < rows; ++r) {
                if (deleted[r]) continue;
                uint64_t b = RowKeyHash(idx.columns, r, caseInsensitive) & idx.mask;
                // The new row goes in front of its chain, which needs no walk to the end. A
                // deleted row is skipped and keeps the end mark in next.
                idx.next[r] = idx.heads[b];
                idx.heads[b] = r;
            }
            idx.rowsCovered = rows;
            return found;
        }
    }
    if (!found) {
        // A handful of key sets are ever searched; keep the most recent few.
        if (indexes.size() >= 4) indexes.erase(indexes.begin());
        // Held by pointer, so an index stays at its address when the vector moves its elements.
        // The one erased to make room is the one created first, however recently it was searched.
        indexes.push_back(std::make_unique<KeyIndex>());
        found = indexes.back().get();
        found->columns.assign(cols.begin(), cols.end());
        found->caseInsensitive = caseInsensitive;
    }
    KeyIndex& idx = *found;
    // The first search since the values changed scans: a list that keeps its current record across
    // a refresh searches a fresh recordset once, and building costs several scans.
    if (idx.scannedAt != valuesVersion) {
        // Records that this version has had its scan; the next search for the same columns with
        // unchanged values goes on to build.
        idx.scannedAt = valuesVersion;
        return nullptr;
    }
    // Two buckets per row keep chains short. A chain's order does not matter: a search takes the
    // match that comes first in the view's order.
    uint64_t buckets = std::bit_ceil(static_cast<uint64_t>(rows) * 2 + 2);
    // The bucket count is a power of two, so masking a hash replaces a division. Three rows ask
    // for 8 buckets and get a mask of 7; an empty store gets 2 buckets. UINT32_MAX marks an empty
    // bucket and the end of a chain.
    idx.mask = buckets - 1;
    idx.heads.assign(buckets, UINT32_MAX);
    idx.next.assign(rows, UINT32_MAX);
    std::vector<uint64_t> hashes;
    HashRows(idx.columns, caseInsensitive, hashes);
    // Counts down to row 0 and does nothing for an empty store. With rows 2 and 5 in one bucket, 5
    // goes in first, then 2 becomes the head with next[2] = 5 and next[5] the end mark.
    for (uint32_t r = rows; r-- > 0;) {
        if (deleted[r]) continue;
        uint64_t b = hashes[r] & idx.mask;
        idx.next[r] = idx.heads[b];
        idx.heads[b] = r;
    }
    // Set only when the tables are complete: these three fields are what the next call reads to
    // decide whether the index can be reused, extended or must be rebuilt.
    idx.built = true;
    idx.builtAt = valuesVersion;
    idx.rowsCovered = rows;
    return found;
}

} // namespace data_internal
