// The runtime's text parsers (integers, floating-point numbers, decimals, date-times) and code page
// conversions, each checked against a small reference reading of the same text: what the parser
// takes is what the reference takes, with the same value, and its text form reads back the same;
// decoding always gives UTF-8, and GB18030 gives every text back whole.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "FuzzCheck.h"
#include "rtl/CodePage.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "rtl/Variant.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Leading spaces, a sign, then decimal digits: the decimal integers every reading agrees on.
std::optional<__int128> ReferenceDecimalInteger(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    __int128 v = 0;
    for (; i < t.size(); ++i) {
        if (!IsDigit(t[i])) return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > (__int128(1) << 64)) return v * (negative ? -1 : 1); // out of range either way
    }
    return negative ? -v : v;
}

void CheckInteger(std::string_view text) {
    int64_t v = 0;
    const bool ok = TryStrToInt64(text, v);
    int small = 0;
    const bool okSmall = TryStrToInt(text, small);
    FUZZ_CHECK(okSmall == (ok && v >= INT32_MIN && v <= INT32_MAX) && (!okSmall || small == v),
               "the int and int64 readings differ");
    if (ok) {
        int64_t back = 0;
        FUZZ_CHECK(TryStrToInt64(IntToStr(v), back) && back == v, "an integer's text reads back differently");
    }
    // A hexadecimal text may read past int64 as the framework wraps it; decimal ones are exact.
    if (text.find_first_of("$xX") != std::string_view::npos) return;
    const std::optional<__int128> ref = ReferenceDecimalInteger(text);
    const bool refOk = ref && *ref >= INT64_MIN && *ref <= INT64_MAX;
    FUZZ_CHECK(ok == refOk, ok ? "an integer text was taken that is none" : "an integer text was refused");
    if (ok) FUZZ_CHECK(v == static_cast<int64_t>(*ref), "an integer text read as another value");
}

// Blanks around, a sign, digits with at most one point (one digit at least), an exponent.
bool FloatShape(std::string_view t, std::string& plain) {
    size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= ' ')
        --e;
    t = t.substr(b, e - b);
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < t.size() && IsDigit(t[i]); ++i)
        ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && IsDigit(t[i]); ++i)
            ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp = 0;
        for (; i < t.size() && IsDigit(t[i]); ++i)
            ++exp;
        if (exp == 0) return false;
    }
    plain = std::string(t);
    return i == t.size();
}

void CheckFloat(std::string_view text) {
    double v = 0;
    const bool ok = TryStrToFloat(text, v);
    std::string plain;
    const bool shape = FloatShape(text, plain);
    const double ref = shape ? std::strtod(plain.c_str(), nullptr) : 0;
    FUZZ_CHECK(ok == (shape && std::isfinite(ref)),
               ok ? "a number text was taken that is none" : "a number text was refused");
    if (!ok) return;
    FUZZ_CHECK(v == ref || (v == 0 && std::fabs(ref) < 1e-300), "a number text read as another value");
    double back = 0;
    FUZZ_CHECK(TryStrToFloat(FloatToStr(v), back), "a number's text is refused");
    FUZZ_CHECK(std::fabs(back - v) <= std::fabs(v) * 1e-14,
               "a number's text reads back as " + FloatToStr(back));
}

void CheckDecimal(std::string_view text) {
    Decimal d;
    const bool ok = Decimal::TryParse(text, d);
    if (!ok) {
        // A plain short number is always taken.
        const bool shortPlain = text.size() <= 18 && !text.empty() &&
                                text.find_first_not_of("0123456789") == std::string_view::npos;
        FUZZ_CHECK(!shortPlain, "a plain decimal text was refused");
        return;
    }
    Decimal back;
    FUZZ_CHECK(Decimal::TryParse(d.ToString(), back) && back.mantissa == d.mantissa && back.scale == d.scale,
               "a decimal's text " + d.ToString() + " reads back differently");
    // The digits and the point the text holds give the same mantissa and scale.
    std::string_view t = text;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
        t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
        t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) negative = t[0] == '-', t.remove_prefix(1);
    // Zeros that end a fraction add no value; left off, the digits fit the reference's integer.
    if (t.find('.') != std::string_view::npos)
        while (!t.empty() && t.back() == '0')
            t.remove_suffix(1);
    __int128 m = 0;
    int scale = 0;
    bool point = false;
    for (char c : t) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        FUZZ_CHECK(IsDigit(c), "a decimal text with '" + std::string(1, c) + "' was taken");
        m = m * 10 + (c - '0');
        scale += point;
    }
    // Fraction zeros past what the scale holds may be left off: the same value.
    auto reduce = [](__int128& mantissa, int& digits) {
        while (digits > 0 && mantissa % 10 == 0)
            mantissa /= 10, --digits;
    };
    __int128 got = d.mantissa;
    int gotScale = d.scale;
    m = negative ? -m : m;
    reduce(m, scale);
    reduce(got, gotScale);
    FUZZ_CHECK(m == got && scale == gotScale, "a decimal text read as " + d.ToString());
}

void CheckDateTime(std::string_view text) {
    const std::optional<TDateTime> v = TryStrToDateTime(std::string(text));
    // "yyyy-mm-dd" alone is a date exactly when the calendar has that day.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        bool digits = true;
        for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
            digits = digits && IsDigit(text[i]);
        if (digits) {
            const int y = std::atoi(std::string(text.substr(0, 4)).c_str());
            const int m = std::atoi(std::string(text.substr(5, 2)).c_str());
            const int d = std::atoi(std::string(text.substr(8, 2)).c_str());
            const bool valid =
                y >= 1 && m >= 1 && m <= 12 && d >= 1 &&
                std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{unsigned(m)},
                                            std::chrono::day{unsigned(d)}}
                    .ok();
            FUZZ_CHECK(v.has_value() == valid,
                       valid ? "a calendar day was refused" : "a day that is none was taken");
            if (v) FUZZ_CHECK(DateToStr(*v) == text, "a day reads as " + DateToStr(*v));
        }
    }
    if (!v) return;
    // What it reads as stays in the calendar and its text reads back as the same second.
    const std::string shown = DateTimeToStr(*v);
    const std::optional<TDateTime> back = TryStrToDateTime(shown);
    FUZZ_CHECK(back, "the text " + shown + " of a date-time is refused");
    FUZZ_CHECK(DateTimeToStr(*back) == shown, "the text " + shown + " reads back as " + DateTimeToStr(*back));
    FUZZ_CHECK(TryStrToDateTime(DateTimeToIso(*v)), "the ISO text " + DateTimeToIso(*v) + " is refused");
}

void CheckCodePages(std::string_view bytes) {
    for (const char* codePage : {"GB18030", "GBK", "UTF-8"}) {
        const std::string text = ConvertToUtf8(bytes, codePage);
        FUZZ_CHECK(IsUtf8(text), std::string("decoding from ") + codePage + " gave what is not UTF-8");
        FUZZ_CHECK(text.size() <= bytes.size() * 3 + 3, "decoding grew out of proportion");
    }
    const std::string text = Utf8Sanitize(bytes);
    FUZZ_CHECK(ConvertToUtf8(ConvertFromUtf8(text, "GB18030"), "GB18030") == text,
               "GB18030 did not give a text back whole");
    // A code page without a character writes "?" in its place, never drops or splits one.
    const std::string gbk = ConvertToUtf8(ConvertFromUtf8(text, "GBK"), "GBK");
    FUZZ_CHECK(Utf8Length(gbk) == Utf8Length(text), "GBK changed the number of characters");
}

} // namespace

// Input: a byte choosing the parser, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text = FuzzText(data + 1, size - 1);
    NoOtherException("parsing", [&] {
        switch (data[0] % 5) {
        case 0:
            CheckInteger(text);
            break;
        case 1:
            CheckFloat(text);
            break;
        case 2:
            CheckDecimal(text);
            break;
        case 3:
            CheckDateTime(text);
            break;
        default:
            CheckCodePages(text);
            break;
        }
    });
    return 0;
}
