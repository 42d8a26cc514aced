#pragma once
// Calendar arithmetic of the business server: days, date texts, trading days and the generation of
// operating periods from a rule.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace znserver {

using Day = std::chrono::sys_days;

// The days the server takes, stores and gives back: every date text has a four-digit year.
inline constexpr Day FirstDay{std::chrono::year{1} / std::chrono::January / 1};
inline constexpr Day LastDay{std::chrono::year{9999} / std::chrono::December / 31};
inline bool InDateRange(Day day) {
    return day >= FirstDay && day <= LastDay;
}

// "yyyy-mm-dd".
std::string DayToText(Day day);
// "yyyy-mm-ddThh:nn:ss", the rowset form of a date-time.
std::string DateTimeToRowsetText(std::chrono::sys_seconds value);
// Reads the date part of "yyyy-mm-dd", "yyyy/mm/dd", "yyyy.mm.dd" (one-digit month and day allowed) or
// "yyyymmdd", optionally followed by a blank or "T" and a time "hh:nn[:ss[.fff]]", which is dropped.
// Anything else, or a day that does not exist, gives nothing; the year may be 0000 (callers check
// InDateRange, so that a day out of range is refused as such, not as a bad text).
std::optional<Day> ParseDay(std::string_view text);
// The same texts with their time kept (to the second; midnight when there is none).
std::optional<std::chrono::sys_seconds> ParseDateTime(std::string_view text);
// The forms the store keeps, "yyyy-mm-dd" and "yyyy-mm-ddThh:nn:ss" (or with a blank), read at fixed
// places: the day (days since 1970-01-01) and the seconds of its time. False for any other text or a
// day that does not exist, which ParseDateTime then decides: every list reads millions of them.
bool ReadStoredForm(std::string_view text, int64_t& day, int& secondsOfDay);

// The wall clock, read as local time, to the second.
std::chrono::sys_seconds LocalNow();

// The same day `months` months later; a day past the end of the target month becomes its last day.
Day AddMonths(Day day, int months);
bool IsWeekend(Day day);

// Weekends and the listed holidays are closed; every other day trades.
class TTradingCalendar {
public:
    void AddHoliday(Day day) { m_holidays.insert(day); }
    bool IsTradingDay(Day day) const;
    // `day` itself when it trades, else the first trading day after it.
    Day OnOrAfter(Day day) const;

private:
    std::set<Day> m_holidays;
};

enum class TFrequency { Monthly = 1, Weekly = 2 };

struct TPeriodDates {
    Day start;
    Day end;
    friend bool operator==(const TPeriodDates&, const TPeriodDates&) = default;
};

// The periods whose start dates step from `first` by the frequency up to `last` (inclusive). Each
// period ends the day before the next one starts, moved on to the next trading day when that day
// does not trade. Monthly steps count from `first` itself, so 31 January steps to the last day of
// February and then to 31 March. Empty when `first` is after `last`; at most `limit` periods.
std::vector<TPeriodDates> GeneratePeriods(Day first, Day last, TFrequency frequency,
                                          const TTradingCalendar& calendar, size_t limit = SIZE_MAX);

} // namespace znserver
