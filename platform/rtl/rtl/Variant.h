#pragma once
// Variant with the framework's semantics: Empty, Null, integers, Double, Currency, Date, String,
// Boolean, Decimal (type 14, exact) and one-dimensional arrays with bounds.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"

// The framework's variant type codes, as VarType answers them.
enum : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varDecimal = 0x000E,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
};

// Fixed-point money: the value times 10,000.
struct Currency {
    int64_t raw{0};
    static Currency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(raw) / 10000.0; }
    std::string ToString() const;
    friend bool operator==(Currency a, Currency b) = default;
};

// Exact decimal number: mantissa / 10^scale, scale 0..28.
struct Decimal {
    __int128 mantissa{0};
    uint8_t scale{0};
    // Reads "-123.4500" or "1e3"-free decimal text; false when it is not a plain decimal number.
    static bool TryParse(std::string_view text, Decimal& out);
    static Decimal FromInt(int64_t v) { return Decimal{v, 0}; }
    double ToDouble() const;
    // Plain decimal text without exponent, trailing fraction zeros kept as the scale says.
    std::string ToString() const;
    // Compares the exact values; false from `ok` when aligning scales would overflow.
    static int Compare(const Decimal& a, const Decimal& b, bool& ok);
};

class Variant {
public:
    Variant() = default;
    Variant(bool v);
    Variant(int v);
    Variant(int64_t v);
    Variant(long long v);          // varInt64
    Variant(unsigned v);           // varLongWord
    Variant(unsigned long v);      // varUInt64
    Variant(unsigned long long v); // varUInt64
    Variant(double v);
    Variant(const char* v);
    Variant(std::string v);
    Variant(std::string_view v);
    Variant(Currency v);
    Variant(Decimal v);

    static Variant Null();
    static Variant FromDate(TDateTime v);
    // An integer of a given integer type code (varSmallint, varByte, varWord, varLongWord, ...).
    static Variant FromTypedInt(int64_t v, uint16_t typeCode);
    static Variant FromSingle(float v);
    // A one-dimensional array of Empty elements with bounds low..high (inclusive).
    static Variant Array(int low, int high);
    // An array with bounds 0..n-1 holding the given elements.
    static Variant ArrayOf(std::initializer_list<Variant> items);
    static Variant ArrayOf(std::vector<Variant> items);

    uint16_t VarType() const { return m_type; }
    bool IsEmpty() const { return m_type == varEmpty; }
    bool IsNull() const { return m_type == varNull; }
    bool IsArray() const { return (m_type & varArray) != 0; }
    bool IsNumeric() const; // integers, floats, currency, decimal
    bool IsStr() const { return m_type == varOleStr || m_type == varString; }

    int ArrayLowBound() const;
    int ArrayHighBound() const;
    int ArrayLength() const;
    // Element at `index` within the bounds; throws EVariantTypeCastError otherwise or when not an array.
    const Variant& operator[](int index) const;
    Variant& At(int index);

    // Text form: Null and Empty give "", dates "yyyy-mm-dd[ hh:nn:ss]", Booleans "True"/"False".
    std::string ToString() const&;
    // The same from a variant that is going away: a string's text is taken, not copied (a business
    // call's answer may be hundreds of megabytes).
    std::string ToString() &&;
    // Conversions raise EVariantTypeCastError where the framework does (Null, arrays, text that is no
    // number).
    int64_t ToInt64() const; // floats round half to even, as the framework's variant conversion
    int ToInt() const;
    double ToDouble() const;
    TDateTime ToDate() const;
    bool ToBool() const;
    Currency ToCurrency() const;
    Decimal ToDecimal() const;

    // Equality as node IDs and selections need it: same shape and equal values; numbers of any kind
    // compare by value; text compares with letter case.
    bool operator==(const Variant& other) const { return Equals(other, false); }
    bool Equals(const Variant& other, bool ignoreCase) const;
    // A hash consistent with Equals (for the same ignoreCase).
    size_t Hash(bool ignoreCase = false) const;

    std::string TypeName() const;

    // A compact copy of the value in bytes appended to `out` (type, then only what that type holds;
    // array elements inline), for stores that keep many small values without a heap block each.
    void Pack(std::vector<char>& out) const;
    // The value Pack wrote at `p`, which is left after it; throws EVariantError when the bytes up
    // to `end` do not hold one.
    static Variant Unpack(const char*& p, const char* end);

private:
    struct ArrayData {
        int low{0};
        std::vector<Variant> items;
    };

    uint16_t m_type{varEmpty};
    union {
        int64_t i;
        double d;
        bool b;
    } m_v{0};
    Decimal m_dec{};
    std::string m_str;
    std::shared_ptr<ArrayData> m_arr; // shared until written (copy on write)

    bool IsIntegerType() const;
    bool IsExact() const;
    double NumericValue() const;
    [[noreturn]] void CastError(const char* target) const;
    size_t PackedSize() const;
    char* PackTo(char* p) const;
};

inline uint16_t VarType(const Variant& v) {
    return v.VarType();
}
inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
inline std::string VarToStr(const Variant& v) {
    return v.ToString();
}
inline int VarArrayLowBound(const Variant& v) {
    return v.ArrayLowBound();
}
inline int VarArrayHighBound(const Variant& v) {
    return v.ArrayHighBound();
}
// Null or Empty.
inline bool VarIsClear(const Variant& v) {
    return v.IsNull() || v.IsEmpty();
}

struct VariantHash {
    size_t operator()(const Variant& v) const { return v.Hash(false); }
};
struct VariantEqual {
    bool operator()(const Variant& a, const Variant& b) const { return a.Equals(b, false); }
};
