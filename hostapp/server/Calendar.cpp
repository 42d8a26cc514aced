// Day and date-time texts read and written, months added with the day cut to the month, weekends
// and holidays of the trading calendar, and periods generated from a first and last start.
#include "Calendar.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace znserver {

using namespace std::chrono;

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1..maxDigits digits at `pos`; false when there are none.
bool ReadNumber(std::string_view text, size_t& pos, size_t maxDigits, int& value) {
    // Digits beyond maxDigits stay unread for the caller's next check to reject. The largest cap
    // used, 9, also keeps the value within int.
    size_t start = pos;
    value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits)
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

// "hh:nn[:ss[.fff]]" as seconds of the day; nothing when it does not read.
std::optional<int> ReadTime(std::string_view text) {
    size_t pos = 0;
    int h = 0, n = 0, s = 0;
    if (!ReadNumber(text, pos, 2, h) || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    if (!ReadNumber(text, pos, 2, n) || h > 23 || n > 59) return std::nullopt;
    if (pos < text.size()) {
        if (text[pos] != ':') return std::nullopt;
        ++pos;
        if (!ReadNumber(text, pos, 2, s) || s > 59) return std::nullopt;
        if (pos < text.size()) {
            if (text[pos] != '.') return std::nullopt;
            ++pos;
            int frac = 0;
            // The fraction is checked for form, then dropped: "9:30:00.75" gives 34200.
            if (!ReadNumber(text, pos, 9, frac)) return std::nullopt;
        }
    }
    if (pos != text.size()) return std::nullopt;
    return h * 3600 + n * 60 + s;
}

} // namespace

// The local clock fields are stored as if they were UTC, so the result differs from the true
// system time by the zone offset.
sys_seconds LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Day day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
            std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    return sys_seconds{day} + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

std::string DayToText(Day day) {
    year_month_day ymd{day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

std::string DateTimeToRowsetText(sys_seconds value) {
    // Rounding down, not toward zero, keeps the time of day non-negative for dates before 1970.
    Day day = floor<days>(value);
    hh_mm_ss<seconds> time{value - day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return DayToText(day) + buf;
}

namespace {

// Whether the bytes of `word` in `lanes` are all decimal digits: their high nibble is 3, and adding
// 6 to their low nibble does not carry out of it.
bool DigitLanes(uint64_t word, uint64_t lanes) {
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0, kThrees = 0x3030303030303030, kSixes = 0x0606060606060606;
    return (word & kHigh & lanes) == (kThrees & lanes) &&
           ((word + kSixes) & kHigh & lanes) == (kThrees & lanes);
}

// The digit in byte `lane` of a word whose digits DigitLanes has checked.
unsigned Lane(uint64_t word, int lane) {
    return static_cast<unsigned>(word >> (8 * lane)) & 0x0F;
}

std::optional<sys_seconds> ParseStoredForm(std::string_view text) {
    int64_t day;
    int time;
    if (!ReadStoredForm(text, day, time)) return std::nullopt;
    return sys_seconds{seconds{day * 86400 + time}};
}

} // namespace

bool ReadStoredForm(std::string_view text, int64_t& day, int& secondsOfDay) {
    if (text.size() != 10 && text.size() != 19) return false;
    const char* p = text.data();
    // "yyyy-mm-" as one word (bytes in memory order from the lowest), then "dd".
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (!DigitLanes(w, 0x00FFFF00FFFFFFFF) || (w & 0xFF0000FF00000000) != 0x2D00002D00000000) return false;
    const unsigned d1 = static_cast<unsigned char>(p[8]) - '0', d2 = static_cast<unsigned char>(p[9]) - '0';
    if (d1 > 9 || d2 > 9) return false;
    const unsigned y = Lane(w, 0) * 1000 + Lane(w, 1) * 100 + Lane(w, 2) * 10 + Lane(w, 3);
    const unsigned m = Lane(w, 5) * 10 + Lane(w, 6), d = d1 * 10 + d2;
    static constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    secondsOfDay = 0;
    if (text.size() == 19) {
        // "hh:nn:ss" after the 'T' or blank.
        uint64_t t;
        std::memcpy(&t, p + 11, 8);
        if ((p[10] != 'T' && p[10] != ' ') || !DigitLanes(t, 0xFFFF00FFFF00FFFF) ||
            (t & 0x0000FF0000FF0000) != 0x00003A00003A0000)
            return false;
        const unsigned h = Lane(t, 0) * 10 + Lane(t, 1), n = Lane(t, 3) * 10 + Lane(t, 4),
                       sec = Lane(t, 6) * 10 + Lane(t, 7);
        if (h > 23 || n > 59 || sec > 59) return false;
        secondsOfDay = static_cast<int>(h * 3600 + n * 60 + sec);
    }
    // Days since 1970-01-01 by eras of 400 years from 0000-03-01; the year 0000's first two months
    // belong to the era before.
    const int yy = static_cast<int>(y) - (m <= 2 ? 1 : 0);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = static_cast<int>((153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1);
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    day = int64_t{era} * 146097 + doe - 719468;
    return true;
}

std::optional<sys_seconds> ParseDateTime(std::string_view text) {
    if (std::optional<sys_seconds> stored = ParseStoredForm(text)) return stored;
    size_t pos = 0;
    int y = 0, m = 0, d = 0;
    if (text.size() >= 8 && IsDigit(text[4])) {
        // yyyymmdd
        for (size_t i = 0; i < 8; ++i)
            if (!IsDigit(text[i])) return std::nullopt;
        ReadNumber(text, pos, 4, y);
        ReadNumber(text, pos, 2, m);
        ReadNumber(text, pos, 2, d);
    } else {
        if (!ReadNumber(text, pos, 4, y) || pos != 4 || pos >= text.size()) return std::nullopt;
        char sep = text[pos];
        if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
        ++pos;
        if (!ReadNumber(text, pos, 2, m) || pos >= text.size() || text[pos] != sep) return std::nullopt;
        ++pos;
        if (!ReadNumber(text, pos, 2, d)) return std::nullopt;
    }
    int time = 0;
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        std::optional<int> t = ReadTime(text.substr(pos + 1));
        if (!t) return std::nullopt;
        time = *t;
    }
    year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return sys_seconds{Day{ymd}} + seconds{time};
}

std::optional<Day> ParseDay(std::string_view text) {
    std::optional<sys_seconds> value = ParseDateTime(text);
    if (!value) return std::nullopt;
    return floor<days>(*value);
}

Day AddMonths(Day d, int months) {
    year_month_day ymd{d};
    year_month ym = year_month{ymd.year(), ymd.month()} + std::chrono::months{months};
    auto last = year_month_day_last{ym.year(), month_day_last{ym.month()}}.day();
    // A day missing from the target month becomes its last: 31 January 2024 plus one month is 29
    // February.
    return Day{year_month_day{ym.year(), ym.month(), ymd.day() > last ? last : ymd.day()}};
}

bool IsWeekend(Day day) {
    weekday wd{day};
    return wd == Saturday || wd == Sunday;
}

bool TTradingCalendar::IsTradingDay(Day day) const {
    return !IsWeekend(day) && !m_holidays.contains(day);
}

Day TTradingCalendar::OnOrAfter(Day day) const {
    // A closed stretch is never longer than a few weeks; the bound only guards a corrupt calendar.
    for (int i = 0; i < 366 && !IsTradingDay(day); ++i)
        day += days{1};
    return day;
}

std::vector<TPeriodDates> GeneratePeriods(Day first, Day last, TFrequency frequency,
                                          const TTradingCalendar& calendar, size_t limit) {
    // Each start counts from first, not from the previous start, so monthly periods from 31
    // January go to 29 February and back to 31 March.
    auto startOf = [&](int k) {
        return frequency == TFrequency::Monthly ? AddMonths(first, k) : first + days{7 * k};
    };
    std::vector<TPeriodDates> periods;
    for (int k = 0; periods.size() < limit; ++k) {
        Day start = startOf(k);
        if (start > last) break;
        // The end is the day before the next start, moved forward to a trading day. A week from
        // Monday 1 January 2024 ends on Sunday the 7th, moved to Monday the 8th if open, which is
        // also the next start. Only starts are held to last; an end may pass it.
        periods.push_back({start, calendar.OnOrAfter(startOf(k + 1) - days{1})});
    }
    return periods;
}

} // namespace znserver
