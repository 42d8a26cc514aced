// Field definitions and TField with its typed subclasses: how each field type reads its value as a
// Variant, text, number, date or money, unsigned and out-of-range values shown as they are.
#include <cmath>
#include <cstdio>
#include <optional>

#include "data/DB.h"
#include "rtl/SysUtils.h"
#include "ValueText.h"

using namespace data_internal;

// The return after the switch serves a value that is none of the enumerators, such as one cast
// from a number.
const char* FieldTypeName(TFieldType type) {
    switch (type) {
    case ftUnknown:
        return "ftUnknown";
    case ftString:
        return "ftString";
    case ftSmallint:
        return "ftSmallint";
    case ftInteger:
        return "ftInteger";
    case ftWord:
        return "ftWord";
    case ftBoolean:
        return "ftBoolean";
    case ftFloat:
        return "ftFloat";
    case ftCurrency:
        return "ftCurrency";
    case ftBCD:
        return "ftBCD";
    case ftDate:
        return "ftDate";
    case ftTime:
        return "ftTime";
    case ftDateTime:
        return "ftDateTime";
    case ftBytes:
        return "ftBytes";
    case ftVarBytes:
        return "ftVarBytes";
    case ftAutoInc:
        return "ftAutoInc";
    case ftBlob:
        return "ftBlob";
    case ftMemo:
        return "ftMemo";
    case ftFixedChar:
        return "ftFixedChar";
    case ftWideString:
        return "ftWideString";
    case ftLargeint:
        return "ftLargeint";
    case ftVariant:
        return "ftVariant";
    case ftGuid:
        return "ftGuid";
    case ftFMTBcd:
        return "ftFMTBcd";
    case ftFixedWideChar:
        return "ftFixedWideChar";
    case ftWideMemo:
        return "ftWideMemo";
    }
    return "ftUnknown";
}

bool IsNumericFieldType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// ---- TFieldDef, TFieldDefs ----

TFieldDef::TFieldDef(std::string name, TFieldType dataType, int size, int precision,
                     TFieldAttributes attributes, int fieldNo)
    : m_name(std::move(name)), m_dataType(dataType), m_size(size), m_precision(precision),
      m_attributes(attributes), m_fieldNo(fieldNo) {}

const TFieldDef& TFieldDefs::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<size_t>(index)];
}

// Case does not matter, and of two definitions with the same name the first is found. No match
// gives -1, which Find turns into a null pointer.
int TFieldDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameText(m_items[i].Name(), name)) return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[static_cast<size_t>(i)];
}

// Count() is read before the definition is appended, so field numbers start at 1 while list
// indexes start at 0.
const TFieldDef& TFieldDefs::Add(std::string name, TFieldType dataType, int size, int precision,
                                 TFieldAttributes attributes) {
    m_items.emplace_back(std::move(name), dataType, size, precision, attributes, Count() + 1);
    return m_items.back();
}

// ---- TField ----

TField::TField(TDataSet* dataSet, const TFieldDef& def)
    : m_dataSet(dataSet), m_fieldName(def.Name()), m_dataType(def.DataType()), m_fieldNo(def.FieldNo()),
      m_size(def.Size()), m_precision(def.Precision()), m_required(def.Attributes().Contains(faRequired)),
      m_readOnly(def.Attributes().Contains(faReadonly)) {
    switch (m_dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        // A text field is as wide as its declared size, or 20 when the definition gives none.
        m_displayWidth = m_size > 0 ? m_size : 20;
        break;
    case ftDate:
        m_displayWidth = 10;
        break;
    case ftDateTime:
        m_displayWidth = 19;
        break;
    default:
        m_displayWidth = 10;
        break;
    }
}

TField::~TField() = default;

// The getters of the numeric, date and binary fields start from this value. With no data set or no
// current record it is Null, which the base getters turn into 0, false or a zero Currency instead
// of raising an error.
Variant TField::RawValue() const {
    return m_dataSet ? m_dataSet->GetFieldValue(*this) : Variant::Null();
}

bool TField::IsNull() const {
    return m_dataSet ? m_dataSet->IsFieldNull(*this) : true;
}

Variant TField::GetAsVariant() const {
    return RawValue();
}

std::string TField::GetAsString() const {
    return RawValue().ToString();
}

int64_t TField::GetAsLargeInt() const {
    Variant v = RawValue();
    return VarIsClear(v) ? 0 : v.ToInt64();
}

double TField::GetAsFloat() const {
    Variant v = RawValue();
    return VarIsClear(v) ? 0.0 : v.ToDouble();
}

bool TField::GetAsBoolean() const {
    Variant v = RawValue();
    return VarIsClear(v) ? false : v.ToBool();
}

TDateTime TField::GetAsDateTime() const {
    Variant v = RawValue();
    return VarIsClear(v) ? 0.0 : v.ToDate();
}

Currency TField::GetAsCurrency() const {
    Variant v = RawValue();
    return VarIsClear(v) ? Currency{} : v.ToCurrency();
}

// ---- text fields ----

Variant TStringField::GetAsVariant() const {
    Variant v = RawValue();
    return VarIsClear(v) ? Variant::Null() : Variant(v.ToString());
}

// The text comes from the data set itself and not from converting the Variant, so it need not
// match GetAsVariant().ToString().
std::string TStringField::GetAsString() const {
    return DataSet() ? DataSet()->GetFieldText(*this) : std::string();
}

// Unlike the base getter, this has no test for null: it parses whatever text the field gives, and
// text that is not an integer raises EConvertError.
int64_t TStringField::GetAsLargeInt() const {
    std::string text = GetAsString();
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

double TStringField::GetAsFloat() const {
    return StrToFloat(GetAsString());
}

bool TStringField::GetAsBoolean() const {
    std::string text = GetAsString();
    if (text.empty()) return false;
    // Only the first character counts: "Yes", "true" and "1" are true, while "no", "0" and text
    // that starts with a blank are false.
    char c = text[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1';
}

TDateTime TStringField::GetAsDateTime() const {
    return StrToDateTime(GetAsString());
}

Currency TStringField::GetAsCurrency() const {
    std::string text = GetAsString();
    int64_t raw = 0;
    // raw counts ten-thousandths, so 12.34 is held as 123400. Blanks are trimmed for parsing, but
    // the error quotes the text untrimmed.
    if (!ParseCurrency(TrimBlanks(text), raw))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return Currency{raw};
}

// ---- numbers ----

// Unsigned columns (ui4, ui8) can hold values beyond the field's signed type; such a value is
// read and shown as it is, never wrapped into another number.
namespace {
// The type is tested first, so that other values are not converted to Decimal. 9223372036854775807
// still fits in int64_t, and the next number is the first one beyond.
bool IsBeyondInt64(const Variant& v) {
    return v.VarType() == varUInt64 && v.ToDecimal().mantissa > INT64_MAX;
}
} // namespace

Variant TIntegerField::GetAsVariant() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return Variant::Null();
    if (IsBeyondInt64(v)) return v;
    const int64_t n = v.ToInt64();
    // The Variant's type depends on the value: 42 comes back as an int, but 3000000000 is above
    // INT32_MAX and comes back as a 64-bit integer. Callers must not count on one VarType.
    return n >= INT32_MIN && n <= INT32_MAX ? Variant(static_cast<int>(n)) : Variant(n);
}

std::string TIntegerField::GetAsString() const {
    Variant v = RawValue();
    return VarIsClear(v) ? std::string() : IntToStr(v.ToInt64());
}

Variant TLargeintField::GetAsVariant() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return Variant::Null();
    return IsBeyondInt64(v) ? v : Variant(v.ToInt64());
}

std::string TLargeintField::GetAsString() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return std::string();
    return IsBeyondInt64(v) ? v.ToString() : IntToStr(v.ToInt64());
}

Variant TFloatField::GetAsVariant() const {
    Variant v = RawValue();
    return VarIsClear(v) ? Variant::Null() : Variant(v.ToDouble());
}

std::string TFloatField::GetAsString() const {
    Variant v = RawValue();
    return VarIsClear(v) ? std::string() : FloatToStr(v.ToDouble());
}

namespace {

// The exact value rounded half away from zero to four decimal places, as a Currency holds it;
// nothing when it lies beyond Currency's range.
std::optional<Currency> RoundedToCurrency(const Variant& v) {
    if (v.VarType() == varCurrency) return v.ToCurrency();
    if (v.VarType() == varDouble || v.VarType() == varSingle) {
        const double scaled = v.ToDouble() * 10000.0;
        // As a double this limit is 2 to the power 63, one more than int64_t can hold, so the
        // comparison has to be strict.
        if (!(std::fabs(scaled) < 9223372036854775807.0)) return std::nullopt; // NaN fails too
        return Currency{static_cast<int64_t>(std::llround(scaled))};
    }
    const Decimal d = v.ToDecimal();
    __int128 m = d.mantissa;
    if (d.scale < 4) {
        for (int s = d.scale; s < 4; ++s) {
            // Testing before each multiplication keeps m within ten times the int64_t range, far
            // inside __int128. For 12.5 the mantissa 125 with scale 1 takes three rounds and
            // becomes 125000.
            if (m > INT64_MAX || m < INT64_MIN) return std::nullopt; // growing further cannot fit
            m *= 10;
        }
    } else {
        __int128 div = 1;
        for (int s = 4; s < d.scale; ++s)
            div *= 10;
        // The division cuts towards zero and leaves the lost digits in r. For 1.23455, mantissa
        // 123455 with scale 5, div is 10, q is 12345 and r is 5; twice r reaches div, so the
        // result is 12346.
        __int128 q = m / div, r = m % div;
        if (r < 0) r = -r;
        // The direction comes from m because q may be 0 and has no sign then: -0.00005 gives q 0
        // and r 5 and has to become -1.
        if (r * 2 >= div) q += m < 0 ? -1 : 1;
        m = q;
    }
    if (m > INT64_MAX || m < INT64_MIN) return std::nullopt;
    return Currency{static_cast<int64_t>(m)};
}

// A value beyond Currency's range is still held exactly by the recordset: it is shown and read
// exactly, as a wider BCD field would, rather than refused.
Variant ExactValue(const Variant& v) {
    // A double comes here when it is too large for Currency or is NaN. It stays a double, as a
    // Decimal might not be able to hold it.
    if (v.VarType() == varDouble || v.VarType() == varSingle) return Variant(v.ToDouble());
    return Variant(NormaliseDecimal(v.ToDecimal()));
}

} // namespace

// The result is a Currency while the value fits, with digits past the fourth decimal rounded off.
// Beyond that range it is a Decimal or a double, so callers have to look at the type.
Variant TBCDField::GetAsVariant() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return Variant::Null();
    const std::optional<Currency> c = RoundedToCurrency(v);
    return c ? Variant(*c) : ExactValue(v);
}

std::string TBCDField::GetAsString() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return std::string();
    const std::optional<Currency> c = RoundedToCurrency(v);
    return c ? c->ToString() : ExactValue(v).ToString();
}

double TBCDField::GetAsFloat() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return 0.0;
    const std::optional<Currency> c = RoundedToCurrency(v);
    return c ? c->ToDouble() : v.ToDouble();
}

// Currency is the return type, so there is no exact value to fall back on and a value out of range
// raises an error. DataSet() cannot be null at that point: without one, RawValue gives Null and
// the method has already returned.
Currency TBCDField::GetAsCurrency() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return Currency{};
    const std::optional<Currency> c = RoundedToCurrency(v);
    if (!c)
        DataSet()->DatabaseError("Value of field '" + FieldName() + "' is out of the range of a BCD field",
                                 dekOutOfRange);
    return *c;
}

Variant TFMTBCDField::GetAsVariant() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return Variant::Null();
    // A Currency's raw count with scale 4 is the same number as a Decimal: raw 125000 is 12.5000.
    if (v.VarType() == varCurrency) return Variant(Decimal{v.ToCurrency().raw, 4});
    return Variant(v.ToDecimal());
}

// Only the text is normalised; GetAsVariant hands out the Decimal with the scale it came with.
std::string TFMTBCDField::GetAsString() const {
    Variant v = GetAsVariant();
    return VarIsClear(v) ? std::string() : NormaliseDecimal(v.ToDecimal()).ToString();
}

// ---- Booleans, dates, binary ----

Variant TBooleanField::GetAsVariant() const {
    Variant v = RawValue();
    return VarIsClear(v) ? Variant::Null() : Variant(v.ToBool());
}

std::string TBooleanField::GetAsString() const {
    Variant v = RawValue();
    return VarIsClear(v) ? std::string() : (v.ToBool() ? "True" : "False");
}

Variant TDateTimeField::GetAsVariant() const {
    Variant v = RawValue();
    return VarIsClear(v) ? Variant::Null() : Variant::FromDate(v.ToDate());
}

std::string TDateTimeField::GetAsString() const {
    Variant v = RawValue();
    return VarIsClear(v) ? std::string() : DateTimeToStr(v.ToDate());
}

std::string TDateField::GetAsString() const {
    Variant v = RawValue();
    return VarIsClear(v) ? std::string() : DateToStr(v.ToDate());
}

std::string TTimeField::GetAsString() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return std::string();
    int64_t days;
    int ms;
    // The day part is split off and not shown. 45296000 ms prints as 12:34:56, and a fraction of a
    // second is cut, not rounded.
    SplitDateTime(v.ToDate(), days, ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    return buf;
}

std::string TBinaryField::GetAsString() const {
    Variant v = RawValue();
    if (VarIsClear(v)) return std::string();
    if (!v.IsArray()) return v.ToString();
    std::string bytes;
    // Each array element becomes one char, and the loop keeps to the array's own bounds. The
    // string may contain zero bytes, so its size() counts, not a terminator.
    for (int i = v.ArrayLowBound(); i <= v.ArrayHighBound(); ++i)
        bytes.push_back(static_cast<char>(v[i].ToInt()));
    return bytes;
}

// This asks only whether the field is null and does not build the byte string.
std::string TBinaryField::GetDisplayText() const {
    return IsNull() ? std::string() : "(BLOB)";
}

// ---- TFields ----

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<size_t>(index)].get();
}

// Case does not matter, and the first match wins. The pointer belongs to the list and lasts only
// until the data set destroys its fields.
TField* TFields::FindField(const std::string& name) const {
    for (const auto& f : m_items)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

// The result is never null, because DatabaseError throws; use FindField when a missing name is
// acceptable.
TField* TFields::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) m_dataSet->DatabaseError("Field '" + name + "' not found", dekFieldNotFound);
    return f;
}
