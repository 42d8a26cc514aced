// Variant: construction from each type, the framework's conversions between types (round half to
// even, exact decimals), and equality and hashing that agree across numbers, dates and text.
#include "rtl/Variant.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace {

// Ten times this value still fits easily in a signed 128-bit integer, so TryParse can multiply
// first and compare afterwards.
constexpr __int128 kDecimalMax = (static_cast<__int128>(1) << 96) - 1; // 96-bit mantissa

// Holds for n up to 38, the largest power of ten a signed 128-bit integer can take. Zero or a
// negative n gives 1.
__int128 Pow10(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

std::string Int128ToString(__int128 v) {
    if (v == 0) return "0";
    bool negative = v < 0;
    // Negated as an unsigned value, because the most negative 128-bit number has no positive
    // counterpart in the signed type.
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(v)
                                   : static_cast<unsigned __int128>(v);
    std::string s;
    while (u) {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + s : s;
}

// Removes trailing fraction zeros so that equal values share one representation.
Decimal Normalised(Decimal d) {
    // {1500, 3} becomes {15, 1}. Zeros of the whole part stay, since the loop stops at scale 0:
    // {100, 0} is unchanged.
    while (d.scale > 0 && d.mantissa % 10 == 0) {
        d.mantissa /= 10;
        --d.scale;
    }
    if (d.mantissa == 0) d.scale = 0;
    return d;
}

// The double nearest to an exact decimal. Reading the decimal text back gives the correctly
// rounded value, the same for every representation of one value, which keeps hashing consistent.
double ExactToDouble(const Decimal& d) {
    // Normalising first lets 5.00, held as {500, 2}, take the same integer path as 5. The
    // conversion from int64 rounds once, to the nearest double, so both paths give the nearest
    // value.
    Decimal n = Normalised(d);
    if (n.scale == 0 && n.mantissa >= std::numeric_limits<int64_t>::min() &&
        n.mantissa <= std::numeric_limits<int64_t>::max())
        return static_cast<double>(static_cast<int64_t>(n.mantissa));
    return std::strtod(n.ToString().c_str(), nullptr);
}

// Round half to even, as the framework's variant conversions do; false when out of int64 range.
bool RoundToInt64(double v, int64_t& out) {
    if (!std::isfinite(v)) return false;
    double r = std::nearbyint(v); // default rounding mode: to nearest, ties to even
    // The limits are not symmetrical: -2^63 is a valid int64, while 2^63 is one too many. The
    // largest int64 has no exact double, so the upper test is against 2^63 itself. Ties go to the
    // even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Accepts only the two words, in any case and with blanks around them. On false, out is left as it
// was, and callers go on to try other readings or fail.
bool ReadsAsBool(const std::string& s, bool& out) {
    std::string t = Trim(s);
    if (SameText(t, "true")) {
        out = true;
        return true;
    }
    if (SameText(t, "false")) {
        out = false;
        return true;
    }
    return false;
}

size_t HashDouble(double d) {
    if (d == 0) d = 0; // -0.0 equals 0.0
    return std::hash<double>{}(d);
}

const char* TypeCodeName(uint16_t code) {
    // The mask drops the array flag, so an array's code yields the name of its element type.
    switch (code & varTypeMask) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varBoolean:
        return "Boolean";
    case varVariant:
        return "Variant";
    case varDecimal:
        return "Decimal";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varUInt64:
        return "UInt64";
    case varString:
        return "String";
    default:
        return "Unknown";
    }
}

} // namespace

// ---- Currency ----

Currency Currency::FromDouble(double value) {
    // Currency counts ten-thousandths in an int64. 0.03125 scales to 312.5 and rounds to the even
    // 312, which is 0.0312. NaN, infinities and values beyond the int64 range once scaled raise
    // the error.
    double scaled = value * 10000.0;
    int64_t raw = 0;
    if (!RoundToInt64(scaled, raw)) throw EConvertError("Floating point value out of Currency range");
    return Currency{raw};
}

std::string Currency::ToString() const {
    // The four fixed places are trimmed for display: raw 12500 prints as 1.25 and raw 10000 as 1.
    Decimal d{raw, 4};
    return Normalised(d).ToString();
}

// ---- Decimal ----

bool Decimal::TryParse(std::string_view text, Decimal& out) {
    // Reads an optional sign, digits and at most one point; blanks and exponents are refused, so
    // callers trim first. The digits gather in one integer while scale counts the fraction places.
    // Out is written only on success.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    __int128 m = 0;
    int scale = 0;
    size_t digits = 0;
    bool inFraction = false;
    // Fraction zeros beyond the last significant digit are held back so that a long tail of zeros
    // does not overflow the scale.
    int pendingZeros = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        ++digits;
        int d = c - '0';
        if (inFraction && d == 0) {
            ++pendingZeros;
            continue;
        }
        // A significant digit follows, so the held zeros count after all. In "1.05" the zero makes
        // m 10 with scale 1, then the 5 makes it 105 with scale 2.
        for (; pendingZeros > 0; --pendingZeros) {
            m *= 10;
            ++scale;
            if (m > kDecimalMax || scale > 28) return false;
        }
        m = m * 10 + d;
        if (inFraction) ++scale;
        if (m > kDecimalMax || scale > 28) return false;
    }
    // Refuses an empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (digits == 0) return false;
    // Keep the written number of fraction digits where it fits.
    for (; pendingZeros > 0 && scale < 28 && m * 10 <= kDecimalMax; --pendingZeros) {
        m *= 10;
        ++scale;
    }
    out.mantissa = negative ? -m : m;
    out.scale = static_cast<uint8_t>(scale);
    return true;
}

double Decimal::ToDouble() const {
    return ExactToDouble(*this);
}

std::string Decimal::ToString() const {
    bool negative = mantissa < 0;
    std::string digits = Int128ToString(negative ? -mantissa : mantissa);
    if (scale > 0) {
        // Pads so that at least one digit stands before the point: {5, 3} becomes "0005", and the
        // point then goes in as "0.005".
        if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
        digits.insert(digits.size() - scale, ".");
    }
    return negative ? "-" + digits : digits;
}

int Decimal::Compare(const Decimal& a, const Decimal& b, bool& ok) {
    ok = true;
    __int128 x = a.mantissa, y = b.mantissa;
    // The number with fewer places is scaled up to the other's scale, so 1.5 and 1.50 both compare
    // as 150. Only one side is multiplied.
    if (a.scale < b.scale) {
        if (__builtin_mul_overflow(x, Pow10(b.scale - a.scale), &x)) ok = false;
    } else if (b.scale < a.scale) {
        if (__builtin_mul_overflow(y, Pow10(a.scale - b.scale), &y)) ok = false;
    }
    // The common scale does not fit in 128 bits. The order then comes from doubles, and ok tells
    // the caller that the comparison was not exact.
    if (!ok) {
        double dx = a.ToDouble(), dy = b.ToDouble();
        return dx < dy ? -1 : (dx > dy ? 1 : 0);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- Variant construction ----

Variant::Variant(bool v) : m_type(varBoolean) {
    m_v.b = v;
}
Variant::Variant(int v) : m_type(varInteger) {
    m_v.i = v;
}
Variant::Variant(int64_t v) : m_type(varInt64) {
    m_v.i = v;
}
// long long is a type of its own even where int64_t is long, so it needs its own overload to avoid
// an ambiguous call.
Variant::Variant(long long v) : m_type(varInt64) {
    m_v.i = static_cast<int64_t>(v);
}
Variant::Variant(unsigned v) : m_type(varLongWord) {
    m_v.i = v;
}
Variant::Variant(unsigned long v) : m_type(varUInt64) {
    m_v.i = static_cast<int64_t>(v);
}
// The bits are kept in the signed field, so values above the int64 maximum look negative there.
// Code that reads a varUInt64 must cast back to uint64_t first.
Variant::Variant(unsigned long long v) : m_type(varUInt64) {
    m_v.i = static_cast<int64_t>(v);
}
Variant::Variant(double v) : m_type(varDouble) {
    m_v.d = v;
}
// Without this overload a string literal would choose the bool constructor, because pointer to
// bool is a built-in conversion and is preferred to building a string. A null pointer becomes
// empty text.
Variant::Variant(const char* v) : m_type(varString), m_str(v ? v : "") {}
Variant::Variant(std::string v) : m_type(varString), m_str(std::move(v)) {}
Variant::Variant(std::string_view v) : m_type(varString), m_str(v) {}
// Stores the raw count of ten-thousandths, not the amount, so m_v.i means something only together
// with the type code.
Variant::Variant(Currency v) : m_type(varCurrency) {
    m_v.i = v.raw;
}
Variant::Variant(Decimal v) : m_type(varDecimal), m_dec(v) {}

Variant Variant::Null() {
    Variant v;
    v.m_type = varNull;
    return v;
}

Variant Variant::FromDate(TDateTime d) {
    Variant v;
    v.m_type = varDate;
    v.m_v.d = d;
    return v;
}

// Takes the type code from the caller and fits the value to it: 300 as varByte becomes 44, and 200
// as varShortInt becomes -56. Later reads take m_v.i as it stands, so the narrowing has to happen
// here.
Variant Variant::FromTypedInt(int64_t value, uint16_t typeCode) {
    Variant v;
    v.m_type = typeCode;
    // The value wraps to the width of its type, as storing it in that type would.
    switch (typeCode) {
    case varSmallint:
        v.m_v.i = static_cast<int16_t>(value);
        break;
    case varInteger:
        v.m_v.i = static_cast<int32_t>(value);
        break;
    case varShortInt:
        v.m_v.i = static_cast<int8_t>(value);
        break;
    case varByte:
        v.m_v.i = static_cast<uint8_t>(value);
        break;
    case varWord:
        v.m_v.i = static_cast<uint16_t>(value);
        break;
    case varLongWord:
        v.m_v.i = static_cast<uint32_t>(value);
        break;
    case varInt64:
    case varUInt64:
        v.m_v.i = value;
        break; // UInt64 keeps the bits
    default:
        throw EVariantTypeCastError(std::string("Not an integer variant type (") + TypeCodeName(typeCode) +
                                    ")");
    }
    return v;
}

// Widened to double without loss, so the single nearest 0.1 is not equal to the double 0.1. The
// type code is kept apart so that ToString can limit it to seven digits.
Variant Variant::FromSingle(float f) {
    Variant v;
    v.m_type = varSingle;
    v.m_v.d = static_cast<double>(f);
    return v;
}

Variant Variant::Array(int low, int high) {
    // A high bound just below low is accepted and gives an empty array. Anything lower is an
    // error.
    if (high < low - 1) throw EVariantError("Invalid variant array bounds");
    Variant v;
    v.m_type = varArray | varVariant;
    v.m_arr = std::make_shared<ArrayData>();
    v.m_arr->low = low;
    // Widened to 64 bits because the span of two ints can exceed an int, as from -2000000000 to
    // 2000000000.
    v.m_arr->items.resize(static_cast<size_t>(static_cast<int64_t>(high) - low + 1));
    return v;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> items) {
    return ArrayOf(std::vector<Variant>(items));
}

Variant Variant::ArrayOf(std::vector<Variant> items) {
    Variant v;
    v.m_type = varArray | varVariant;
    v.m_arr = std::make_shared<ArrayData>();
    v.m_arr->items = std::move(items);
    return v;
}

// ---- kinds ----

bool Variant::IsIntegerType() const {
    switch (m_type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

// Exact types are compared as integers or decimals in Equals; singles and doubles are not among
// them.
bool Variant::IsExact() const {
    return IsIntegerType() || m_type == varCurrency || m_type == varDecimal;
}

bool Variant::IsNumeric() const {
    return IsIntegerType() || m_type == varSingle || m_type == varDouble || m_type == varCurrency ||
           m_type == varDecimal;
}

// The value as a double, as used for comparing and hashing. True counts as -1. Types without a
// number give 0.0 rather than an error, so callers check the type first.
double Variant::NumericValue() const {
    switch (m_type) {
    case varUInt64:
        return static_cast<double>(static_cast<uint64_t>(m_v.i));
    case varSingle:
    case varDouble:
    case varDate:
        return m_v.d;
    case varCurrency:
        // Goes through the decimal rather than dividing by 10000.0, so that a currency and an
        // equal decimal give the same double, which Hash relies on.
        return ExactToDouble(Decimal{m_v.i, 4});
    case varDecimal:
        return ExactToDouble(m_dec);
    case varBoolean:
        return m_v.b ? -1.0 : 0.0;
    default:
        return IsIntegerType() ? static_cast<double>(m_v.i) : 0.0;
    }
}

// Throws on every call, so the conversions that end with it need no return value after it.
void Variant::CastError(const char* target) const {
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + TypeName() +
                                ") into type (" + target + ")");
}

std::string Variant::TypeName() const {
    if (IsArray()) return std::string("Array ") + TypeCodeName(m_type & varTypeMask);
    return TypeCodeName(m_type);
}

// ---- arrays ----

int Variant::ArrayLowBound() const {
    if (!IsArray()) throw EVariantTypeCastError("Variant is not an array");
    return m_arr->low;
}

int Variant::ArrayHighBound() const {
    if (!IsArray()) throw EVariantTypeCastError("Variant is not an array");
    // An empty array gives low - 1, so a loop from the low to the high bound does not run at all.
    return m_arr->low + static_cast<int>(m_arr->items.size()) - 1;
}

int Variant::ArrayLength() const {
    if (!IsArray()) throw EVariantTypeCastError("Variant is not an array");
    return static_cast<int>(m_arr->items.size());
}

const Variant& Variant::operator[](int index) const {
    if (!IsArray()) throw EVariantTypeCastError("Variant is not an array");
    // The index is in the array's own bounds: with low 1, index 3 is items[2]. The subtraction is
    // done in 64 bits because two ints far apart would overflow.
    int64_t at = static_cast<int64_t>(index) - m_arr->low;
    if (at < 0 || at >= static_cast<int64_t>(m_arr->items.size()))
        throw EVariantTypeCastError("Variant array index out of bounds (" + std::to_string(index) + ")");
    return m_arr->items[static_cast<size_t>(at)];
}

Variant& Variant::At(int index) {
    (void)static_cast<const Variant&>(*this)[index]; // bounds check
    // Copy on write: if another variant holds the same block, this one takes its own copy before
    // handing out a writable reference. Without it, a write here would show up in the other
    // variant. The bounds check comes first, so a bad index copies nothing.
    if (m_arr.use_count() > 1) m_arr = std::make_shared<ArrayData>(*m_arr);
    return m_arr->items[static_cast<size_t>(static_cast<int64_t>(index) - m_arr->low)];
}

// ---- conversions ----

std::string Variant::ToString() && {
    // On a temporary the text is moved out instead of copied; the other types go through the const
    // overload.
    if (IsStr()) return std::move(m_str);
    return static_cast<const Variant&>(*this).ToString();
}

std::string Variant::ToString() const& {
    switch (m_type) {
    // Both give empty text here, although the numeric conversions accept Empty as 0 and reject
    // Null.
    case varEmpty:
    case varNull:
        return {};
    case varBoolean:
        return m_v.b ? "True" : "False";
    case varSingle:
        return FloatToStrPrec(m_v.d, 7);
    case varDouble:
        return FloatToStr(m_v.d);
    case varCurrency:
        return Currency{m_v.i}.ToString();
    case varDate:
        return DateTimeToStr(m_v.d);
    case varDecimal:
        return m_dec.ToString();
    case varOleStr:
    case varString:
        return m_str;
    case varUInt64:
        // Cast back to unsigned, or values above the int64 maximum would print as negative.
        return std::to_string(static_cast<uint64_t>(m_v.i));
    default:
        if (IsIntegerType()) return std::to_string(m_v.i);
        CastError("String");
    }
}

int64_t Variant::ToInt64() const {
    switch (m_type) {
    case varEmpty:
        return 0;
    case varBoolean:
        return m_v.b ? -1 : 0;
    case varUInt64:
        // The upper half of the unsigned range is refused; returned as it is, it would come out
        // negative.
        if (static_cast<uint64_t>(m_v.i) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            CastError("Int64");
        return m_v.i;
    case varCurrency: {
        // Exact: round raw / 10000 half to even.
        int64_t q = m_v.i / 10000, r = m_v.i % 10000;
        // Division truncates towards zero and the remainder takes the sign of raw, hence a branch
        // for each sign. Raw 25000 gives q 2 and r 5000, and the even 2 stays; 35000 gives 3 and
        // becomes 4; -35000 gives -3 and becomes -4.
        if (r > 5000 || (r == 5000 && (q & 1)))
            ++q;
        else if (r < -5000 || (r == -5000 && (q & 1)))
            --q;
        return q;
    }
    case varOleStr:
    case varString: {
        int64_t v = 0;
        std::string t = Trim(m_str);
        // The integer reading comes first because a double cannot hold every int64:
        // 9007199254740993 would lose its last digit. Only then is the text read as a fraction and
        // rounded, and last as a Boolean word.
        if (TryStrToInt64(t, v)) return v;
        double d = 0;
        if (TryStrToFloat(t, d) && RoundToInt64(d, v)) return v;
        bool b = false;
        if (ReadsAsBool(t, b)) return b ? -1 : 0;
        CastError("Int64");
    }
    default:
        if (IsIntegerType()) return m_v.i;
        if (m_type == varSingle || m_type == varDouble || m_type == varDate || m_type == varDecimal) {
            int64_t v = 0;
            // A value that is not finite or does not fit falls through to the cast error.
            if (RoundToInt64(NumericValue(), v)) return v;
        }
        CastError("Int64");
    }
}

int Variant::ToInt() const {
    int64_t v = 0;
    try {
        v = ToInt64();
    } catch (const EVariantTypeCastError&) {
        // Raised again so that the message names Integer, the type asked for, instead of Int64.
        CastError("Integer");
    }
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) CastError("Integer");
    return static_cast<int>(v);
}

double Variant::ToDouble() const {
    if (m_type == varEmpty) return 0;
    // Null is not covered here or below, so it ends in the cast error, unlike Empty.
    if (IsNumeric() || m_type == varDate || m_type == varBoolean) return NumericValue();
    if (IsStr()) {
        double d = 0;
        if (TryStrToFloat(m_str, d)) return d;
        bool b = false;
        // Matches the Boolean type itself: the text "true" gives -1, not 1.
        if (ReadsAsBool(m_str, b)) return b ? -1.0 : 0.0;
    }
    CastError("Double");
}

TDateTime Variant::ToDate() const {
    if (m_type == varEmpty) return 0;
    if (IsNumeric() || m_type == varDate || m_type == varBoolean) return NumericValue();
    if (IsStr()) {
        // A text that reads both as a date and as a number counts as a date here, whereas Equals
        // and Hash try the number first. A plain number is taken as the date value unchanged.
        if (auto d = TryStrToDateTime(m_str)) return *d;
        double v = 0;
        if (TryStrToFloat(m_str, v)) return v;
    }
    CastError("Date");
}

bool Variant::ToBool() const {
    if (m_type == varEmpty) return false;
    if (m_type == varBoolean) return m_v.b;
    if (IsIntegerType()) return m_v.i != 0;
    if (IsNumeric() || m_type == varDate) return NumericValue() != 0;
    if (IsStr()) {
        bool b = false;
        // The words are tried before the number; a text that is neither raises the cast error
        // instead of counting as false.
        if (ReadsAsBool(m_str, b)) return b;
        double d = 0;
        if (TryStrToFloat(m_str, d)) return d != 0;
    }
    CastError("Boolean");
}

Currency Variant::ToCurrency() const {
    if (m_type == varCurrency) return Currency{m_v.i};
    if (IsIntegerType() || m_type == varBoolean) {
        int64_t v = ToInt64();
        int64_t raw = 0;
        // The scaling by 10000 is checked, since an int64 beyond about 922 trillion has no
        // currency value.
        if (__builtin_mul_overflow(v, int64_t{10000}, &raw)) CastError("Currency");
        return Currency{raw};
    }
    if (m_type == varDecimal) {
        // Rescale exactly to four places, rounding half to even.
        __int128 m = m_dec.mantissa;
        if (m_dec.scale <= 4) {
            // Out of range already; scaling up would only overflow the 128 bits and wrap.
            if (m < std::numeric_limits<int64_t>::min() || m > std::numeric_limits<int64_t>::max())
                CastError("Currency");
            m *= Pow10(4 - m_dec.scale);
        } else {
            // Drops the places beyond the fourth. 1.00005 is {100005, 5}: div is 10, q 10000 and r
            // 5, which is exactly half, so the even q stays. 1.00015 has the odd q 10001 and
            // becomes 10002. For negative values r is negative too, hence the second branch.
            __int128 div = Pow10(m_dec.scale - 4);
            __int128 q = m / div, r = m % div, half = div / 2;
            if (r > half || (r == half && (q & 1)))
                ++q;
            else if (r < -half || (r == -half && (q & 1)))
                --q;
            m = q;
        }
        // Needed after the scaling as well: a mantissa that passed the first test can leave the
        // range when multiplied by up to 10000.
        if (m < std::numeric_limits<int64_t>::min() || m > std::numeric_limits<int64_t>::max())
            CastError("Currency");
        return Currency{static_cast<int64_t>(m)};
    }
    if (IsStr()) {
        Decimal d;
        if (Decimal::TryParse(Trim(m_str), d)) return Variant(d).ToCurrency();
    }
    double v = ToDouble();
    int64_t raw = 0;
    if (!RoundToInt64(v * 10000.0, raw)) CastError("Currency");
    return Currency{raw};
}

Decimal Variant::ToDecimal() const {
    if (m_type == varDecimal) return m_dec;
    if (m_type == varCurrency) return Normalised(Decimal{m_v.i, 4});
    // Handled before the other integers because ToInt64 would reject the values above its maximum.
    if (m_type == varUInt64) return Decimal{static_cast<__int128>(static_cast<uint64_t>(m_v.i)), 0};
    // Empty becomes 0 and True becomes -1, both by way of ToInt64.
    if (IsIntegerType() || m_type == varBoolean || m_type == varEmpty) return Decimal::FromInt(ToInt64());
    if (IsStr()) {
        Decimal d;
        // Keeps the fraction digits as written, so "1.50" stays at scale 2.
        if (Decimal::TryParse(Trim(m_str), d)) return d;
    }
    double v = ToDouble();
    // Through the 15-digit text form, as the framework turns a double into a decimal.
    std::string text = FloatToStr(v);
    Decimal d;
    if (Decimal::TryParse(text, d)) return d;
    // Scientific text: build mantissa and exponent by hand.
    size_t e = text.find('E');
    // The part before the E is a plain decimal that TryParse can read; the exponent then only
    // shifts the scale.
    if (e != std::string::npos && Decimal::TryParse(text.substr(0, e), d)) {
        int exponent = std::atoi(text.c_str() + e + 1);
        // For 1.5E20, d is {15, 1} and the scale becomes 1 - 20 = -19. The loop then multiplies 15
        // by ten 19 times and ends at scale 0.
        int scale = d.scale - exponent;
        // A scale cannot be negative, so the surplus goes into the mantissa. A result beyond 96
        // bits raises the cast error.
        while (scale < 0) {
            if (__builtin_mul_overflow(d.mantissa, static_cast<__int128>(10), &d.mantissa) ||
                d.mantissa > kDecimalMax || d.mantissa < -kDecimalMax)
                CastError("Decimal");
            ++scale;
        }
        if (scale > 28) {
            // Too small for 28 places: round away the excess digits.
            while (scale > 28) {
                d.mantissa /= 10;
                --scale;
            }
        }
        d.scale = static_cast<uint8_t>(scale);
        return Normalised(d);
    }
    CastError("Decimal");
}

// ---- equality and hash ----

namespace {

// The groups Equals sorts types into. Exact and Bool compare without rounding, while a Float or
// Date on either side makes it a comparison of doubles.
enum class Kind { Empty, Null, Exact, Float, Date, Bool, Str, Array, Other };

} // namespace

// Sorts both sides into kinds and settles the special ones first, so that each later step can
// assume they are gone. Whatever it calls equal must also hash alike, so a change here usually
// needs the same change in Hash.
bool Variant::Equals(const Variant& other, bool ignoreCase) const {
    auto kindOf = [](const Variant& v) {
        if (v.IsArray()) return Kind::Array;
        switch (v.m_type) {
        case varEmpty:
            return Kind::Empty;
        case varNull:
            return Kind::Null;
        case varSingle:
        case varDouble:
            return Kind::Float;
        case varDate:
            return Kind::Date;
        case varBoolean:
            return Kind::Bool;
        case varOleStr:
        case varString:
            return Kind::Str;
        default:
            return v.IsExact() ? Kind::Exact : Kind::Other;
        }
    };
    const Kind a = kindOf(*this), b = kindOf(other);
    // Empty and Null each equal only their own kind: Empty is not equal to 0 or to "", though it
    // converts to both.
    if (a == Kind::Empty || b == Kind::Empty || a == Kind::Null || b == Kind::Null) return a == b;
    if (a == Kind::Array || b == Kind::Array) {
        if (a != b) return false;
        // The low bound counts as well, so arrays with the same items but bounds starting at 0 and
        // 1 differ.
        if (m_arr->low != other.m_arr->low || m_arr->items.size() != other.m_arr->items.size()) return false;
        for (size_t i = 0; i < m_arr->items.size(); ++i)
            if (!m_arr->items[i].Equals(other.m_arr->items[i], ignoreCase)) return false;
        return true;
    }
    if (a == Kind::Other || b == Kind::Other) return false;
    // Two texts compare as text: "1" and "1.0" differ although both equal the number 1.
    if (a == Kind::Str && b == Kind::Str)
        return ignoreCase ? SameText(m_str, other.m_str) : m_str == other.m_str;
    if (a == Kind::Str || b == Kind::Str) {
        // Puts the text and the value in fixed roles, so the result does not depend on which side
        // the text is on.
        const Variant& text = a == Kind::Str ? *this : other;
        const Variant& value = a == Kind::Str ? other : *this;
        const Kind vk = a == Kind::Str ? b : a;
        const std::string t = Trim(text.m_str);
        double d = 0;
        if (TryStrToFloat(t, d)) {
            Decimal exact;
            // Through doubles, the text 9007199254740993 would equal the integer 9007199254740992;
            // as decimals they differ. The inner call compares two exact values, so it does not
            // come back to this branch.
            if (vk == Kind::Exact && Decimal::TryParse(t, exact)) return Variant(exact).Equals(value, false);
            // Covers floats, dates and Booleans: "-1" equals True, while "1" does not.
            return d == value.NumericValue();
        }
        if (vk == Kind::Date) {
            auto date = TryStrToDateTime(t);
            return date && *date == value.m_v.d;
        }
        if (vk == Kind::Bool) {
            bool bv = false;
            return ReadsAsBool(t, bv) && bv == value.m_v.b;
        }
        return false;
    }
    // Both numbers, dates or Booleans.
    const bool exactA = a == Kind::Exact || a == Kind::Bool;
    const bool exactB = b == Kind::Exact || b == Kind::Bool;
    if (exactA && exactB) {
        // Plain integers and Booleans compare directly in the signed field. The three excluded
        // types cannot: decimals are stored elsewhere, currency is scaled by 10000, and a large
        // UInt64 looks negative, so its maximum would equal -1.
        if (m_type != varDecimal && other.m_type != varDecimal && m_type != varCurrency &&
            other.m_type != varCurrency && m_type != varUInt64 && other.m_type != varUInt64) {
            auto intOf = [](const Variant& v) {
                return v.m_type == varBoolean ? (v.m_v.b ? -1 : 0) : v.m_v.i;
            };
            return intOf(*this) == intOf(other);
        }
        bool ok = true;
        int c = Decimal::Compare(ToDecimal(), other.ToDecimal(), ok);
        return c == 0;
    }
    // At least one side is a float or a date, so an exact value on the other side is rounded to
    // the nearest double first.
    return NumericValue() == other.NumericValue();
}

// Numbers, dates and Booleans hash by their double, since Equals can match them across types.
// Distinct exact values that share a double, such as 2^53 and 2^53 + 1, get the same hash, which
// is allowed; equal values with different hashes would be lost in a hash table.
size_t Variant::Hash(bool ignoreCase) const {
    if (IsArray()) {
        // Starts from the two things Equals checks before the items, then mixes in each item in
        // order, so the same items in another order normally hash differently.
        size_t h = std::hash<int>{}(m_arr->low) ^ (m_arr->items.size() * 0x9E3779B97F4A7C15ull);
        for (const Variant& item : m_arr->items)
            h = h * 1000003u ^ item.Hash(ignoreCase);
        return h;
    }
    switch (m_type) {
    case varEmpty:
        return 0x5bd1e995u;
    case varNull:
        return 0x27d4eb2du;
    case varOleStr:
    case varString: {
        // A text that reads as a number, date or Boolean may equal one, so it hashes as that value.
        // Only texts whose first non-blank character could begin one are parsed. Ignoring case,
        // the text is read in capitals, so that texts equal but for case ("...t10:00" and
        // "...T10:00") read alike.
        const std::string s = ignoreCase ? UpperCase(m_str) : m_str;
        size_t first = 0;
        while (first < s.size() && static_cast<unsigned char>(s[first]) <= 32)
            ++first;
        // A text that is empty or all blank yields a zero character here and goes straight to the
        // text hash.
        const char c = first < s.size() ? s[first] : '\0';
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            const std::string t = Trim(s);
            double d = 0;
            // Number before date, in the same order as Equals. With the order reversed, a text
            // that reads both ways would hash as a date but equal a number.
            if (TryStrToFloat(t, d)) return HashDouble(d);
            if (auto date = TryStrToDateTime(t)) return HashDouble(*date);
        } else if (c == 't' || c == 'T' || c == 'f' || c == 'F') {
            bool b = false;
            // The same -1 and 0 that NumericValue gives for a Boolean, so "true" and True share a
            // hash.
            if (ReadsAsBool(s, b)) return HashDouble(b ? -1.0 : 0.0);
        }
        return std::hash<std::string>{}(s);
    }
    default:
        if (IsNumeric() || m_type == varDate || m_type == varBoolean) return HashDouble(NumericValue());
        // These types equal nothing in Equals, so the type code is enough.
        return std::hash<uint16_t>{}(m_type);
    }
}

// ---- packed form ----

namespace {

// Copies bytes because the fields are not aligned: after the two-byte type code an eight-byte
// value starts at offset 2. The bytes are in the machine's own order, so both ends must share it.
// There must be room at p, as nothing is checked here.
template <class T> char* PutRaw(char* p, const T& value) {
    std::memcpy(p, &value, sizeof(T));
    return p + sizeof(T);
}

template <class T> T TakeRaw(const char*& p, const char* end) {
    // Tested before the read, so p has not moved past the field that failed.
    if (static_cast<size_t>(end - p) < sizeof(T)) throw EVariantError("Truncated packed variant");
    T value;
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return value;
}

} // namespace

// Must agree with PackTo branch by branch, because Pack makes exactly this much room and PackTo
// writes without checking. The text "abc" takes 2 + 4 + 3 = 9 bytes, an integer 2 + 8 = 10, and an
// array of two integers 2 + 4 + 4 + 20 = 30.
size_t Variant::PackedSize() const {
    size_t size = sizeof(m_type);
    if (IsArray()) {
        size += sizeof(int32_t) + sizeof(uint32_t);
        for (const Variant& item : m_arr->items)
            size += item.PackedSize();
        return size;
    }
    switch (m_type) {
    case varEmpty:
    case varNull:
        return size;
    case varBoolean:
        return size + 1;
    case varDecimal:
        return size + sizeof(m_dec.mantissa) + sizeof(m_dec.scale);
    case varOleStr:
    case varString:
        return size + sizeof(uint32_t) + m_str.size();
    default:
        return size + sizeof(m_v.i);
    }
}

// Writes the type code first, since Unpack needs it to know what follows. Returns the position
// after the last byte, so that array items follow one another without gaps.
char* Variant::PackTo(char* p) const {
    p = PutRaw(p, m_type);
    if (IsArray()) {
        p = PutRaw(p, static_cast<int32_t>(m_arr->low));
        p = PutRaw(p, static_cast<uint32_t>(m_arr->items.size()));
        for (const Variant& item : m_arr->items)
            p = item.PackTo(p);
        return p;
    }
    switch (m_type) {
    case varEmpty:
    case varNull:
        return p;
    case varBoolean:
        return PutRaw(p, static_cast<uint8_t>(m_v.b ? 1 : 0));
    case varDecimal:
        // The mantissa and scale are written one by one, which leaves out any padding the struct
        // may have; Unpack reads them in the same order.
        p = PutRaw(p, m_dec.mantissa);
        return PutRaw(p, m_dec.scale);
    case varOleStr:
    case varString:
        // The length goes before the bytes, so the text may contain zero characters and needs no
        // terminator.
        p = PutRaw(p, static_cast<uint32_t>(m_str.size()));
        if (!m_str.empty()) std::memcpy(p, m_str.data(), m_str.size());
        return p + m_str.size();
    default:
        return PutRaw(p, m_v.i); // integers, floats, currency and dates all live in these eight bytes
    }
}

void Variant::Pack(std::vector<char>& out) const {
    // Sized first and written once: a resize per field cost as much as the rest of the append.
    const size_t at = out.size();
    // Appends after what out already holds. The start is kept as an offset and the pointer is
    // taken only after the resize, which may move the buffer.
    out.resize(at + PackedSize());
    PackTo(out.data() + at);
}

// Reads one value and leaves p just behind it, so that values packed in a row can be read by
// repeated calls. Array items are read the same way, by recursion. Data that ends too early raises
// EVariantError, with p then somewhere inside the value.
Variant Variant::Unpack(const char*& p, const char* end) {
    Variant v;
    v.m_type = TakeRaw<uint16_t>(p, end);
    if (v.IsArray()) {
        const int32_t low = TakeRaw<int32_t>(p, end);
        const uint32_t count = TakeRaw<uint32_t>(p, end);
        // Every element takes at least its type's two bytes: a count beyond that is not ours.
        if (count > static_cast<size_t>(end - p) / sizeof(uint16_t))
            throw EVariantError("Truncated packed variant");
        v.m_arr = std::make_shared<ArrayData>();
        v.m_arr->low = low;
        v.m_arr->items.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            v.m_arr->items.push_back(Unpack(p, end));
        return v;
    }
    switch (v.m_type) {
    case varEmpty:
    case varNull:
        break;
    case varBoolean:
        // PackTo writes 0 or 1, but any byte other than zero is read as True.
        v.m_v.b = TakeRaw<uint8_t>(p, end) != 0;
        break;
    case varDecimal:
        v.m_dec.mantissa = TakeRaw<__int128>(p, end);
        v.m_dec.scale = TakeRaw<uint8_t>(p, end);
        break;
    case varOleStr:
    case varString: {
        const uint32_t size = TakeRaw<uint32_t>(p, end);
        // The length comes from the data, so it is compared with the bytes that remain before the
        // text is copied.
        if (size > static_cast<size_t>(end - p)) throw EVariantError("Truncated packed variant");
        v.m_str.assign(p, size);
        p += size;
        break;
    }
    default:
        // Mirrors the default branch of PackTo: the eight bytes are restored as they were, and the
        // type code decides whether they are read as an integer, a double or a currency.
        v.m_v.i = TakeRaw<int64_t>(p, end);
        break;
    }
    return v;
}
