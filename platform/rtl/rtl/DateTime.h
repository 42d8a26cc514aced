#pragma once
// TDateTime: days since 1899-12-30 as a double, the time of day in the fraction.
#include <optional>
#include <string>

using TDateTime = double;

// Builds a date; throws EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Builds a time of day (fraction of a day); throws EConvertError when out of range.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);

TDateTime Now();
TDateTime Date();
// The whole day of a date-time, truncated toward zero.
TDateTime DateOf(TDateTime value);
// True when the value carries a time of day other than midnight (to the millisecond).
bool HasTimeOfDay(TDateTime value);

// "yyyy-mm-dd".
std::string DateToStr(TDateTime value);
// "yyyy-mm-dd", plus " hh:nn:ss" when the time of day is not midnight.
std::string DateTimeToStr(TDateTime value);
// "yyyy-mm-ddThh:nn:ss" as the rowset format writes it.
std::string DateTimeToIso(TDateTime value);

// Reads "yyyy-mm-dd" (also "/" or "." as separators, one-digit month and day, or "yyyymmdd"), optionally
// followed by a blank or "T" and "hh:nn[:ss[.zzz]]"; a lone "hh:nn[:ss]" is a time. No trailing garbage.
std::optional<TDateTime> TryStrToDateTime(const std::string& text);
TDateTime StrToDateTimeDef(const std::string& text, TDateTime fallback);
// Throws EConvertError naming the text.
TDateTime StrToDateTime(const std::string& text);
