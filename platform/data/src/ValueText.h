#pragma once
// Locale-free reading and writing of the value texts of the rowset format and of filter texts.
// Kept allocation-free on the reading side: a 100,000-row document goes through here cell by cell.
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/Variant.h"

namespace data_internal {

// Blanks (space, tab, CR, LF) stripped from both ends.
std::string_view TrimBlanks(std::string_view text);

// Optional sign and decimal digits; no blanks.
bool ParseInt64(std::string_view text, int64_t& value);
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
// of day. A trailing "Z" is accepted.
bool ParseIsoDateTime(std::string_view text, double& value);
// Two hexadecimal digits per byte.
bool ParseHex(std::string_view text, std::string& bytes);

// Days since 1899-12-30 of a civil date; false when the date does not exist.
bool CivilToDays(int year, int month, int day, int64_t& days);
void DaysToCivil(int64_t days, int& year, int& month, int& day);
// Splits a date-time value into whole days and milliseconds of the day (the sign applies to the
// day part only, as the date type defines).
void SplitDateTime(double value, int64_t& days, int& msecOfDay);
double JoinDateTime(int64_t days, int msecOfDay);

// Shortest text that reads back as the same double.
std::string FormatDouble(double value);
// Plain decimal text, trailing zeros of the fraction kept as the scale says.
std::string FormatDecimal(const Decimal& value);
// Decimal text of a currency without trailing fraction zeros ("12.5").
std::string FormatCurrency(int64_t raw);
// "yyyy-mm-ddThh:nn:ss" with ".zzz" when there are milliseconds.
std::string FormatIsoDateTime(double value);
std::string FormatIsoDate(double value);
std::string FormatIsoTime(double value);
std::string FormatHex(std::string_view bytes);

// Compares exact decimals; values that cannot be aligned in 128 bits compare as doubles.
int CompareDecimal(const Decimal& a, const Decimal& b);
// The decimal with trailing fraction zeros removed, so that equal values look alike.
Decimal NormaliseDecimal(Decimal value);

// ASCII letter folding, byte-wise safe on UTF-8.
inline char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool EqualsFolded(std::string_view a, std::string_view b);
int CompareFolded(std::string_view a, std::string_view b);
bool StartsWithFolded(std::string_view text, std::string_view prefix);
std::string FoldedCopy(std::string_view text);

} // namespace data_internal
