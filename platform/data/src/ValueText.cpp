// The value texts of the rowset format and of filters: numbers, exact decimals, money, Booleans,
// ISO dates and times and hex, read without allocating and written with to_chars and fixed digits.
#include "ValueText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/Recordset.h"
#include "rtl/Collation.h"
#include "rtl/SysUtils.h"

namespace data_internal {

namespace {

using int128 = __int128;

// The most fraction digits a parsed decimal may keep; ParseDecimal drops trailing zeros to get
// down to it and refuses the text if that is not enough.
constexpr int kMaxDecimalScale = 28;
// Any 38-digit number fits a signed 128-bit mantissa, whose limit is about 1.7e38; with a 39th
// digit some would overflow.
constexpr int kMaxDecimalDigits = 38;
constexpr int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;

// Holds for n up to 38, the last power of ten below the 128-bit limit; zero or a negative n gives
// 1.
int128 Pow10(int n) {
    int128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// A plain range test, so the answer depends on no locale and a char with a negative value is
// simply not a digit, where std::isdigit would be undefined.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` digits (or 1..count when `atLeastOne`) at text[i]; advances i.
bool ReadDigits(std::string_view text, size_t& i, int minCount, int maxCount, int& value) {
    // On failure i has already moved past the digits that were read and value holds them, so a
    // caller has to give up rather than retry from i. The callers ask for four digits at most,
    // which keeps the int far from overflow.
    int n = 0;
    value = 0;
    while (i < text.size() && n < maxCount && IsDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++n;
    }
    return n >= minCount;
}

// "hh:nn[:ss[.fff…]]" at text[i..]; milliseconds of the day.
bool ReadTime(std::string_view text, size_t& i, int64_t& msOfDay) {
    int h = 0, m = 0, s = 0;
    if (!ReadDigits(text, i, 1, 2, h)) return false;
    if (i >= text.size() || text[i] != ':') return false;
    ++i;
    if (!ReadDigits(text, i, 2, 2, m)) return false;
    double fraction = 0;
    if (i < text.size() && text[i] == ':') {
        ++i;
        if (!ReadDigits(text, i, 2, 2, s)) return false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            double scale = 0.1;
            size_t start = i;
            while (i < text.size() && IsDigit(text[i])) {
                fraction += (text[i] - '0') * scale;
                scale /= 10;
                ++i;
            }
            // A point needs at least one digit after it: "10:20:30." is refused.
            if (i == start) return false;
        }
    }
    if (h > 23 || m > 59 || s > 59) return false;
    // The fraction is rounded to whole milliseconds, so "23:59:59.9996" gives 86400000, a full
    // day. Callers must expect msOfDay to equal kMsPerDay and either carry it into the date or
    // refuse it.
    msOfDay = (static_cast<int64_t>(h) * 3600 + m * 60 + s) * 1000 + std::llround(fraction * 1000.0);
    return true;
}

// from_chars takes no '+': skips one, and answers false where no number can follow it ("+", "+-1").
bool SkipPlusSign(const char*& first, const char* last) {
    // Reads *first without a length check, so callers turn away empty text beforehand.
    if (*first != '+') return true;
    ++first;
    return first != last && *first != '-';
}

} // namespace

bool ParseInt64(std::string_view text, int64_t& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (!SkipPlusSign(first, last)) return false;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be consumed. For "12x" from_chars has already stored 12 when this
    // answers false, so value means something only after true.
    return ec == std::errc() && ptr == last;
}

// Differs from ParseInt64 in taking the full unsigned range and no minus sign.
// "18446744073709551615" comes out as -1, the same 64 bits; v is written only on success.
bool ParseUnsigned64(std::string_view t, int64_t& v) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    uint64_t u = 0;
    for (char ch : t) {
        if (ch < '0' || ch > '9') return false;
        // Both steps can overflow: the multiplication from twenty digits up, the addition when the
        // product lies just below 2^64. Unsigned wrap-around would otherwise pass as a valid
        // smaller number.
        if (__builtin_mul_overflow(u, 10u, &u) ||
            __builtin_add_overflow(u, static_cast<uint64_t>(ch - '0'), &u))
            return false;
    }
    v = static_cast<int64_t>(u);
    return true;
}

bool ParseDouble(std::string_view text, double& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (!SkipPlusSign(first, last)) return false;
    // from_chars also takes "inf" and "nan"; a rowset number is a plain decimal text.
    if (first != last && !(IsDigit(*first) || *first == '.' || *first == '-')) return false;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // "-inf" gets past the first-character test because of its minus sign and is stopped by
    // isfinite; numbers too large for a double come back with an error code.
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

namespace {

// "[-]digits[.digits]" with at most 18 digits: the common case, read without 128-bit arithmetic.
bool ParsePlainDecimal(std::string_view text, Decimal& value) {
    size_t i = 0;
    const size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t m = 0;
    int digits = 0;
    int scale = -1;
    for (; i < n; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            // Every digit counts here, leading zeros too. Eighteen digits stay below 10^18, so
            // neither m nor the signed copy below can overflow; longer texts go to the general
            // reader.
            if (++digits > 18) return false;
            m = m * 10 + static_cast<uint64_t>(c - '0');
            // scale is -1 until the point is seen and then counts fraction digits: "12.50" ends as
            // mantissa 1250 and scale 2. A second point finds scale >= 0 and falls to the refusal.
            if (scale >= 0) ++scale;
        } else if (c == '.' && scale < 0) {
            scale = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    int64_t signedM = static_cast<int64_t>(m);
    value.mantissa = negative ? -signedM : signedM;
    value.scale = static_cast<uint8_t>(scale < 0 ? 0 : scale);
    return true;
}

} // namespace

bool ParseDecimal(std::string_view text, Decimal& value) {
    // The short reader writes value only when it succeeds, so on failure the text is read again
    // from the start, now with long digit runs and an exponent allowed.
    if (ParsePlainDecimal(text, value)) return true;
    size_t i = 0;
    const size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int128 mantissa = 0;
    int digits = 0; // significant digits taken into the mantissa
    int scale = 0;
    bool anyDigit = false;
    while (i < n && IsDigit(text[i])) {
        anyDigit = true;
        int d = text[i++] - '0';
        // Leading zeros are not significant and must not use up the 38 digits, however many there
        // are.
        if (digits == 0 && d == 0) continue;
        if (digits >= kMaxDecimalDigits) return false;
        mantissa = mantissa * 10 + d;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            anyDigit = true;
            int d = text[i++] - '0';
            if (digits >= kMaxDecimalDigits) {
                // Beyond 38 digits only zeros may follow: they do not change the value.
                if (d != 0) return false;
                continue;
            }
            mantissa = mantissa * 10 + d;
            // Zeros straight after the point raise the scale but not the digit count: "0.001"
            // becomes mantissa 1, digits 1, scale 3.
            if (mantissa != 0) ++digits;
            ++scale;
        }
    }
    if (!anyDigit) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        int exponent = 0;
        size_t start = i;
        while (i < n && IsDigit(text[i])) {
            exponent = exponent * 10 + (text[i++] - '0');
            // Stops long before the int could overflow; no exponent of this size is of use with 38
            // digits.
            if (exponent > 1000) return false;
        }
        if (i == start) return false;
        // The exponent only moves the point: "1.5e3" has mantissa 15 and scale 1, which becomes 1
        // - 3 = -2.
        scale += expNegative ? exponent : -exponent;
    }
    if (i != n) return false;
    if (scale < 0) {
        // A negative scale means zeros to append, and digits - scale is the length afterwards. For
        // "1.5e3" that is 2 + 2 = 4, and the mantissa becomes 1500 with scale 0. Checking first
        // keeps the multiplication within 128 bits.
        if (digits - scale > kMaxDecimalDigits) return false;
        mantissa *= Pow10(-scale);
        scale = 0;
    }
    // Gives up trailing zeros only as far as the scale limit demands: "1.0e-28" arrives as 10 with
    // scale 29 and leaves as 1 with scale 28. Otherwise the scale stays as written, so "1.50"
    // keeps scale 2.
    while (scale > kMaxDecimalScale && mantissa % 10 == 0 && mantissa != 0) {
        mantissa /= 10;
        --scale;
    }
    // Zero is zero at any scale, so "0e-40" is accepted with the scale cut to 28.
    if (mantissa == 0 && scale > kMaxDecimalScale) scale = kMaxDecimalScale;
    if (scale > kMaxDecimalScale) return false;
    value.mantissa = negative ? -mantissa : mantissa;
    value.scale = static_cast<uint8_t>(scale);
    return true;
}

// raw counts ten-thousandths: "12.5" is read as 125 with scale 1 and scaled by 10^3 to 125000.
bool ParseCurrency(std::string_view text, int64_t& raw) {
    Decimal d;
    if (!ParseDecimal(text, d)) return false;
    int128 m = d.mantissa;
    if (d.scale < 4) {
        // Beyond Currency's range already: scaling up could only overflow the 128 bits.
        if (m > INT64_MAX || m < INT64_MIN) return false;
        m *= Pow10(4 - d.scale);
    } else if (d.scale > 4) {
        int128 div = Pow10(d.scale - 4);
        int128 q = m / div;
        // The remainder has the sign of m, so its magnitude decides the rounding and the sign of m
        // its direction. "-1.23455" is -123455 with scale 5: q is -12345, r is 5, 5 * 2 >= 10, and
        // the result is -12346.
        int128 r = m % div;
        if (r < 0) r = -r;
        if (r * 2 >= div) q += (m < 0 ? -1 : 1);
        m = q;
    }
    // Needed after scaling and rounding as well, since either can push the number past 64 bits.
    if (m > INT64_MAX || m < INT64_MIN) return false;
    raw = static_cast<int64_t>(m);
    return true;
}

bool ParseBool(std::string_view text, bool& value) {
    // The text must match whole, without blanks; other numbers such as "2" are refused and leave
    // value alone.
    if (text == "1" || text == "-1" || SameText(text, "true")) {
        value = true;
        return true;
    }
    if (text == "0" || SameText(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

void DaysToCivil(int64_t days, int& year, int& month, int& day) {
    // Within some 27,000 years of the epoch: Neri and Schneider's reckoning in 32-bit words, a few
    // multiplications and shifts; the rowset writer calls it for every date it writes.
    if (days > -10000000 && days < 10000000) {
        // The bias moves the day count to March-based years and adds 82 eras of 400 years, so that
        // n is positive over the whole branch; kYears takes those 32800 years off again. At the
        // upper end 4 * n + 3 still fits 32 bits.
        constexpr uint32_t kShift = 82, kBias = 719468 + 146097 * kShift, kYears = 400 * kShift;
        // Day 0 traced through: n = 12673853, century = 346, yearOfCentury = 99, dayOfYear = 304,
        // n3 = 848777. That gives m = 12, day = 29 + 1 and year = 34699 - 32800, hence 1899-12-30.
        const uint32_t n = static_cast<uint32_t>(days - kUnixEpochDays) + kBias;
        const uint32_t n1 = 4 * n + 3;
        const uint32_t century = n1 / 146097;
        const uint32_t n2 = n1 % 146097 / 4 * 4 + 3;
        const uint64_t p2 = uint64_t{2939745} * n2;
        const auto yearOfCentury = static_cast<uint32_t>(p2 >> 32);
        const uint32_t dayOfYear = static_cast<uint32_t>(p2) / 2939745 / 4; // from March 1st
        // One linear formula yields both parts: the high 16 bits are the month, 3 for March up to
        // 14 for February, and the low 16 bits divided by 2141 are the day counted from 0.
        const uint32_t n3 = 2141 * dayOfYear + 197913;
        const uint32_t m = n3 >> 16;
        const bool january = dayOfYear >= 306; // January or February of the next year
        year = static_cast<int>(100 * century + yearOfCentury) - static_cast<int>(kYears) + (january ? 1 : 0);
        month = static_cast<int>(january ? m - 12 : m);
        day = static_cast<int>((n3 & 0xFFFF) / 2141 + 1);
        return;
    }
    // Beyond: by eras of 400 years from 0000-03-01 in 64-bit words.
    const int64_t z = days - kUnixEpochDays + 719468;
    // Division truncates towards zero, so negative z is shifted first to round down: z = -1 gives
    // era -1 and day 146096 of it, which keeps doe from going negative.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<uint32_t>(z - era * 146097);
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on have 153 days together, which this formula spreads over them; mp
    // is 0 for March and 11 for February. January and February belong to the next calendar year,
    // hence the 1 added to the year below.
    const uint32_t mp = (5 * doy + 2) / 153;
    const uint32_t m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
    month = static_cast<int>(m);
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
}

void SplitDateTime(double value, int64_t& days, int& msecOfDay) {
    int64_t ms;
    if (std::fabs(value) < 1e15) {
        // Every date a column can hold: the whole part and the rounding (half away from zero, as
        // llround) by integer casts, which are exact in this range and cost no library call.
        days = static_cast<int64_t>(value);
        // The time is the distance from the whole day whatever the sign: -1.25 gives day -1 and
        // 0.25 * 86400000 = 21600000 ms, which is 06:00.
        const double scaled = std::fabs(value - static_cast<double>(days)) * static_cast<double>(kMsPerDay);
        ms = static_cast<int64_t>(scaled);
        if (scaled - static_cast<double>(ms) >= 0.5) ++ms;
    } else {
        const double whole = std::trunc(value);
        ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
        days = static_cast<int64_t>(whole);
    }
    if (ms >= kMsPerDay) {
        // A time that rounds up to midnight is the start of the next day, before the epoch too.
        ms -= kMsPerDay;
        days += 1;
    }
    msecOfDay = static_cast<int>(ms);
}

// After a time: "Z" or an offset "+hh:mm" / "-hh:mm" (dateTime.tz, time.tz). The value keeps the
// clock time as written: the server writes its own offset, the local time of the data.
void SkipZone(std::string_view text, size_t& i) {
    const size_t n = text.size();
    if (i < n && text[i] == 'Z') {
        ++i;
        return;
    }
    // An offset counts only if it is exactly the last six characters. Anything else leaves i where
    // it was, and the caller then refuses the text because i has not reached the end.
    if (i + 6 == n && (text[i] == '+' || text[i] == '-') && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) &&
        text[i + 3] == ':' && IsDigit(text[i + 4]) && IsDigit(text[i + 5])) {
        const int hours = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
        const int minutes = (text[i + 4] - '0') * 10 + (text[i + 5] - '0');
        if (hours <= 14 && minutes <= 59) i += 6;
    }
}

bool ParseIsoDateTime(std::string_view text, double& value) {
    size_t i = 0;
    const size_t n = text.size();
    int64_t ms = 0;
    // A lone time: "h:nn..." or "hh:nn...".
    if ((n > 1 && text[1] == ':') || (n > 2 && text[2] == ':' && IsDigit(text[0]) && IsDigit(text[1]))) {
        if (!ReadTime(text, i, ms)) return false;
        SkipZone(text, i);
        // A lone time that rounds up to 24:00 has no day to carry into, so it is refused.
        if (i != n || ms >= kMsPerDay) return false;
        value = JoinDateTime(0, static_cast<int>(ms));
        return true;
    }
    int y = 0, m = 0, d = 0;
    if (!ReadDigits(text, i, 4, 4, y)) return false;
    if (i >= n || text[i] != '-') return false;
    ++i;
    if (!ReadDigits(text, i, 1, 2, m)) return false;
    if (i >= n || text[i] != '-') return false;
    ++i;
    if (!ReadDigits(text, i, 1, 2, d)) return false;
    int64_t days = 0;
    // Turns away days that do not exist, such as 2023-02-29, and years outside 1 to 9999.
    if (!CivilToDays(y, m, d, days)) return false;
    if (i < n && (text[i] == 'T' || text[i] == ' ')) {
        ++i;
        if (!ReadTime(text, i, ms)) return false;
        SkipZone(text, i);
    } else if (i < n && text[i] == 'Z') {
        ++i;
    }
    if (i != n) return false;
    // The carry has to come before the join, which gives the time the sign of the day.
    // "1899-12-29T23:59:59.9996" becomes day 0 with 0 ms, so the value is 0.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++days;
    }
    value = JoinDateTime(days, static_cast<int>(ms));
    return true;
}

bool ParseHex(std::string_view text, std::string& bytes) {
    // Odd length is refused with bytes untouched, while a bad digit further on leaves the bytes
    // decoded so far in it. Empty text is valid and gives no bytes.
    if (text.size() % 2 != 0) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

std::string FormatDouble(double value) {
    char buf[64];
    // to_chars ignores the locale and writes large values with an exponent, such as "1e+21", a
    // form ParseDouble reads back.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    return std::string(buf, ptr);
}

namespace {

// "00" to "99", for writing two digits at once.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` (0 to 99) as two digits at `out`.
char* PutTwoDigits(char* out, unsigned value) {
    // The pair for value starts at index 2 * value, so anything above 99 would read past the
    // table. No terminator is written; the returned end is the only mark of where the text stops.
    std::memcpy(out, kDigitPairs + 2 * value, 2);
    return out + 2;
}

// "yyyy-mm-dd" of a day count.
char* PutDay(char* out, int64_t days) {
    int y, m, d;
    DaysToCivil(days, y, m, d);
    // A year outside 0..9999 goes through the general formatter; rowsets carry many dates, so the
    // common case writes its digits directly.
    if (y < 0 || y > 9999) return out + std::snprintf(out, 32, "%04d-%02d-%02d", y, m, d);
    out = PutTwoDigits(out, static_cast<unsigned>(y / 100));
    out = PutTwoDigits(out, static_cast<unsigned>(y % 100));
    *out++ = '-';
    out = PutTwoDigits(out, static_cast<unsigned>(m));
    *out++ = '-';
    return PutTwoDigits(out, static_cast<unsigned>(d));
}

// "hh:nn:ss", with ".zzz" when there are milliseconds.
char* PutTimeOfDay(char* out, int ms) {
    if (ms == 0) return static_cast<char*>(std::memcpy(out, "00:00:00", 8)) + 8; // most dates are days
    const auto t = static_cast<unsigned>(ms);
    out = PutTwoDigits(out, t / 3600000);
    *out++ = ':';
    out = PutTwoDigits(out, t / 60000 % 60);
    *out++ = ':';
    out = PutTwoDigits(out, t / 1000 % 60);
    if (t % 1000 == 0) return out;
    *out++ = '.';
    *out++ = static_cast<char>('0' + t % 1000 / 100);
    // Together with the hundreds digit this pads to three places: 7 ms gives '0' and then "07",
    // hence ".007".
    return PutTwoDigits(out, t % 100);
}

} // namespace

char* PutIsoDate(char* out, double value) {
    int64_t days;
    int ms;
    // Splitting first matters even though the time is dropped: a value within half a millisecond
    // of midnight already belongs to the next day, so date and time texts of one value agree.
    SplitDateTime(value, days, ms);
    return PutDay(out, days);
}

char* PutIsoTime(char* out, double value) {
    int64_t days;
    int ms;
    SplitDateTime(value, days, ms);
    return PutTimeOfDay(out, ms);
}

char* PutIsoDateTime(char* out, double value) {
    int64_t days;
    int ms;
    SplitDateTime(value, days, ms);
    out = PutDay(out, days);
    *out++ = 'T';
    return PutTimeOfDay(out, ms);
}

std::string FormatIsoDate(double value) {
    char buf[kMaxIsoDateTimeChars];
    return std::string(buf, PutIsoDate(buf, value));
}

std::string FormatIsoTime(double value) {
    char buf[kMaxIsoDateTimeChars];
    return std::string(buf, PutIsoTime(buf, value));
}

std::string FormatIsoDateTime(double value) {
    char buf[kMaxIsoDateTimeChars];
    return std::string(buf, PutIsoDateTime(buf, value));
}

std::string FormatHex(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are taken as unsigned; a negative char shifted right would index before the table.
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

Decimal NormaliseDecimal(Decimal value) {
    // Zero is handled apart, since its remainder is always 0 and its scale means nothing: 0.00 and
    // 0 both become {0, 0}. Otherwise {1500, 3} becomes {15, 1}, while zeros before the point
    // stay.
    if (value.mantissa == 0) return Decimal{0, 0};
    while (value.scale > 0 && value.mantissa % 10 == 0) {
        value.mantissa /= 10;
        --value.scale;
    }
    return value;
}

int CompareDecimal(const Decimal& a, const Decimal& b) {
    int128 x = a.mantissa, y = b.mantissa;
    // The side with the smaller scale is multiplied up to the other: 1.5 against 1.25 is {15, 1}
    // and {125, 2}, so x becomes 150 and is the greater.
    int diff = static_cast<int>(a.scale) - static_cast<int>(b.scale);
    // Align only while the product cannot overflow 127 bits (about 1.7e38).
    auto scaleUp = [](int128& v, int by) {
        static const int128 kLimit = Pow10(37);
        for (int k = 0; k < by; ++k) {
            // Below 10^37 one more factor of ten stays under 10^38 and so within the type.
            if (v >= kLimit || v <= -kLimit) return false;
            v *= 10;
        }
        return true;
    };
    bool ok = diff >= 0 ? scaleUp(y, diff) : scaleUp(x, -diff);
    if (!ok) {
        // Uses a and b, not x and y, because a failed alignment may already have scaled one of
        // them part of the way.
        double dx = a.ToDouble(), dy = b.ToDouble();
        return dx < dy ? -1 : (dx > dy ? 1 : 0);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool FoldedEquals(std::string_view text, std::string_view folded, bool prefix) {
    // Folding other letters may change the byte count, so the length test further down holds for
    // ASCII only. folded must already be in folded form: an upper-case ASCII letter in it would
    // match nothing.
    if (!IsAsciiText(text)) {
        const std::string f = FoldCase(text);
        return prefix ? std::string_view(f).starts_with(folded) : f == folded;
    }
    if (prefix ? text.size() < folded.size() : text.size() != folded.size()) return false;
    for (size_t i = 0; i < folded.size(); ++i)
        if (FoldAscii(text[i]) != folded[i]) return false;
    return true;
}

int DefaultFieldSize(int type) {
    // These are widths of the binary values, not of their texts: a Boolean takes 2 bytes and a
    // date held as a double 8. Types whose length varies by column fall to 0.
    switch (type) {
    case adTinyInt:
    case adUnsignedTinyInt:
        return 1;
    case adSmallInt:
    case adUnsignedSmallInt:
    case adBoolean:
        return 2;
    case adInteger:
    case adUnsignedInt:
    case adSingle:
        return 4;
    case adBigInt:
    case adUnsignedBigInt:
    case adDouble:
    case adCurrency:
    case adDate:
        return 8;
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
    case adGUID:
        return 16;
    case adDBDate:
        return 6;
    case adDBTime:
        return 6;
    case adDBTimeStamp:
        return 16;
    default:
        return 0;
    }
}

bool TypeTellsLength(int type) {
    // Of these nine types three are fixed, three are long, and adVarChar, adVarWChar and
    // adVarBinary are neither.
    switch (type) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        return true;
    default:
        return false;
    }
}

bool IsFixedLengthType(int type) {
    // False for numbers and dates too, although their width never varies, so the answer counts
    // only where TypeTellsLength is true.
    return type == adChar || type == adWChar || type == adBinary;
}

bool IsLongType(int type) {
    return type == adLongVarChar || type == adLongVarWChar || type == adLongVarBinary;
}

} // namespace data_internal
