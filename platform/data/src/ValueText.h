#pragma once
// Locale-free reading and writing of the value texts of the rowset format and of filter texts.
// Kept allocation-free on the reading side: a 100,000-row document goes through here cell by cell.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Variant.h"

namespace data_internal {

// Blanks (space, tab, CR, LF) stripped from both ends.
inline std::string_view TrimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// Optional sign and decimal digits; no blanks.
bool ParseInt64(std::string_view text, int64_t& value);
// An optional '+' and decimal digits up to 2^64 - 1, as the bits of an int64; no blanks.
bool ParseUnsigned64(std::string_view text, int64_t& value);
// Decimal number with optional sign, fraction and exponent; "." is the decimal point.
bool ParseDouble(std::string_view text, double& value);
// Exact decimal with optional sign, fraction and exponent; at most 28 fraction digits and 38
// significant digits.
bool ParseDecimal(std::string_view text, Decimal& value);
// Money to four decimal places, rounded half away from zero beyond them.
bool ParseCurrency(std::string_view text, int64_t& raw);
// "0"/"1"/"true"/"false" (letter case ignored), also "-1" as true.
bool ParseBool(std::string_view text, bool& value);
// "yyyy-mm-dd", optionally followed by "T" or a blank and a time; a lone "hh:nn[:ss[.fff]]" is a time
// of day. A trailing "Z", or after a time an offset "+hh:mm"/"-hh:mm", is accepted; the value is the
// clock time as written.
bool ParseIsoDateTime(std::string_view text, double& value);
// Two hexadecimal digits per byte.
bool ParseHex(std::string_view text, std::string& bytes);

// Days since 1899-12-30 of a civil date (years 1 to 9999); false when the date does not exist.
// Written out with constant divisions only: the rowset reader calls it for every date it reads.
inline bool CivilToDays(int year, int month, int day, int64_t& days) {
    static constexpr uint8_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    // Unsigned from here: the divisions by constants need no correction for a sign.
    const auto uy = static_cast<uint32_t>(year), um = static_cast<uint32_t>(month),
               ud = static_cast<uint32_t>(day);
    const bool leap = (uy % 4 == 0 && uy % 100 != 0) || uy % 400 == 0;
    if (ud > kMonthDays[um - 1] + (um == 2 && leap ? 1u : 0u)) return false;
    const uint32_t y = uy - (um <= 2 ? 1 : 0); // years from March 1st; year 0 for the first two months
    const uint32_t era = y / 400;
    const uint32_t yoe = y - era * 400;
    const uint32_t doy = (153 * (um > 2 ? um - 3 : um + 9) + 2) / 5 + ud - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Days since 1970-01-01, then moved to the 1899-12-30 epoch (25569 days earlier).
    days = static_cast<int64_t>(era) * 146097 + doe - 719468 + 25569;
    return true;
}

void DaysToCivil(int64_t days, int& year, int& month, int& day);
// Splits a date-time value into whole days and milliseconds of the day (the sign applies to the
// day part only, as the date type defines).
void SplitDateTime(double value, int64_t& days, int& msecOfDay);
inline double JoinDateTime(int64_t days, int msecOfDay) {
    if (msecOfDay == 0) return static_cast<double>(days); // most dates are days: no division
    double fraction = static_cast<double>(msecOfDay) / 86400000.0;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}
// What a column of date-only or time-only type keeps of a date-time (adDBDate: the day at midnight,
// adDBTime: the time of day on day 0); other types keep it whole. The rowset format writes no more,
// so anything else would change on a round trip.
inline double DateOrTimeOnly(bool dateOnly, bool timeOnly, double value) {
    if (!dateOnly && !timeOnly) return value;
    int64_t days = 0;
    int ms = 0;
    SplitDateTime(value, days, ms);
    return dateOnly ? JoinDateTime(days, 0) : JoinDateTime(0, ms);
}

// A date-time as a count of days whose natural order is time order. Stored values before 1899-12-30
// are negative days with a positive time of day (-1.25 is 1899-12-29 06:00), so a later time of
// such a day has the smaller value; the linear count is the day plus the time.
inline double DateOrder(double value) {
    if (value >= 0) return value;
    const double day = std::trunc(value);
    return day + (day - value);
}

// Shortest text that reads back as the same double.
std::string FormatDouble(double value);
// "yyyy-mm-ddThh:nn:ss" with ".zzz" when there are milliseconds.
std::string FormatIsoDateTime(double value);
std::string FormatIsoDate(double value);
std::string FormatIsoTime(double value);
// The same texts written at `out`, which has room for kMaxIsoDateTimeChars; each returns the end.
constexpr size_t kMaxIsoDateTimeChars = 48;
char* PutIsoDateTime(char* out, double value);
char* PutIsoDate(char* out, double value);
char* PutIsoTime(char* out, double value);
std::string FormatHex(std::string_view bytes);

// Compares exact decimals; values that cannot be aligned in 128 bits compare as doubles.
int CompareDecimal(const Decimal& a, const Decimal& b);
// The decimal with trailing fraction zeros removed, so that equal values look alike.
Decimal NormaliseDecimal(Decimal value);

// ASCII letter folding, byte-wise safe on UTF-8.
inline char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether `text`, case-folded (FoldCase), equals `folded` (or begins with it, for `prefix`). ASCII
// text is folded on the fly, without making a copy.
bool FoldedEquals(std::string_view text, std::string_view folded, bool prefix);

// The byte width a column of `type` has when its schema gives no maximum length (0: none).
int DefaultFieldSize(int type);

// For text and binary types, rs:fixedlength and rs:long are part of the type (they tell char from
// varchar from long varchar): the column's fixed and long flags follow the type, whatever the
// document or the attribute bits say. Other types carry the flags as they are.
bool TypeTellsLength(int type);
bool IsFixedLengthType(int type);
bool IsLongType(int type);

} // namespace data_internal
