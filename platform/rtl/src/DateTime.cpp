// TDateTime arithmetic: encoding and decoding dates and times within 0001..9999, the local clock, and
// the "yyyy-mm-dd hh:nn:ss" text forms written and parsed.
#include "rtl/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace {

using namespace std::chrono;

// Represents a moment as a double: whole days counted from 1899-12-30, with the time of day as the
// fraction. Reading a value goes through Split, which rounds once to whole milliseconds, so that
// the date, the time and the midnight test agree on the same instant. Building one from a date
// goes through DayNumber, and Compose then puts the time on the correct side of zero. Parsing
// walks a Cursor over the trimmed text and yields nothing unless all of it is used.
constexpr int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;
// 0001-01-01 and 9999-12-31 as day numbers: the range of dates the calendar functions accept.
constexpr double kMinDay = -693593;
constexpr double kMaxDay = 2958465;

// A date-time split into its signed day number and the milliseconds of the day. Negative values
// keep the day part truncated toward zero and the time as the absolute fraction, as the framework
// reads them (-1.25 is 1899-12-29 06:00). Rounding to the millisecond may carry into the next day,
// though never past the calendar's ends.
struct DaySplit {
    int64_t day;
    int64_t msOfDay;
};

// NaN and infinities read as day 0 at midnight. Finite values beyond the calendar are clamped to
// the first day outside it, which keeps the product within int64_t and decodes as 10000-01-01 or
// 0000-12-31.
DaySplit Split(TDateTime value) {
    if (!std::isfinite(value)) return {0, 0};
    double a = std::fabs(value);
    const double limit = value < 0 ? -kMinDay : kMaxDay;
    const bool inCalendar = a < limit + 1;
    if (!inCalendar) a = limit + 1;
    // Rounds the whole value, not just the fraction, so that a carry reaches the day:
    // 1.999999999999 gives 172800000 ms, hence day 2 at 00:00 and not day 1 with 86400000 ms.
    int64_t total = std::llround(a * static_cast<double>(kMsPerDay));
    // The last half millisecond of the calendar rounds to its last millisecond, not to a day
    // (year 10000 or year 0) that no reader would take back.
    const int64_t end = (static_cast<int64_t>(limit) + 1) * kMsPerDay;
    if (inCalendar && total >= end) total = end - 1;
    int64_t day = total / kMsPerDay;
    int64_t ms = total % kMsPerDay;
    return {value < 0 ? -day : day, ms};
}

// Reverses Split: day -1 with fraction 0.25 gives -1.25. Adding the fraction instead would give
// -0.75, which reads back as day 0 at 18:00.
TDateTime Compose(int64_t day, double timeFraction) {
    return day < 0 ? static_cast<double>(day) - timeFraction : static_cast<double>(day) + timeFraction;
}

bool ValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}}
        .ok();
}

// Does not check its fields: they must have passed ValidDate or come from the system's calendar.
// 1970-01-01 gives 0 + 25569.
int64_t DayNumber(int year, int month, int day) {
    sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
               std::chrono::day{static_cast<unsigned>(day)}};
    return d.time_since_epoch().count() + kUnixEpochDay;
}

std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Cuts to the second instead of rounding, so 23:59:59.999 is written as 23:59:59.
std::string TimeText(TDateTime value) {
    int h, m, s, ms;
    DecodeTime(value, h, m, s, ms);
    return Two(h) + ":" + Two(m) + ":" + Two(s);
}

// A small cursor over the text being parsed.
struct Cursor {
    std::string_view t;
    size_t i{0};
    bool AtEnd() const { return i >= t.size(); }
    char Peek() const { return AtEnd() ? '\0' : t[i]; }
    // Reads between minDigits and maxDigits decimal digits.
    bool Digits(size_t minDigits, size_t maxDigits, int& out, size_t* count = nullptr) {
        size_t start = i;
        int v = 0;
        while (!AtEnd() && i - start < maxDigits && t[i] >= '0' && t[i] <= '9')
            v = v * 10 + (t[i++] - '0');
        // On failure the cursor has already moved and out is untouched, so a caller must give up
        // or go back to a saved position.
        if (i - start < minDigits) return false;
        if (count) *count = i - start;
        out = v;
        return true;
    }
};

// "hh:nn[:ss[.zzz]]" into a fraction of a day.
bool ParseTime(Cursor& c, double& fraction) {
    int h = 0, m = 0, s = 0;
    if (!c.Digits(1, 2, h) || c.Peek() != ':') return false;
    ++c.i;
    if (!c.Digits(2, 2, m)) return false;
    double msPart = 0;
    if (c.Peek() == ':') {
        ++c.i;
        if (!c.Digits(2, 2, s)) return false;
        if (c.Peek() == '.') {
            ++c.i;
            size_t n = 0;
            int frac = 0;
            if (!c.Digits(1, 9, frac, &n)) return false;
            // Scales by the number of digits read: .5 gives 5 * 1000 / 10 = 500 ms, and .05 gives
            // 50 ms. At most nine digits are taken, which keeps the number within an int.
            msPart = frac * 1000.0 / std::pow(10.0, static_cast<double>(n));
        }
    }
    if (h > 23 || m > 59 || s > 59) return false;
    double ms = (h * 3600.0 + m * 60.0 + s) * 1000.0 + msPart;
    fraction = ms / static_cast<double>(kMsPerDay);
    return fraction < 1.0;
}

bool ParseDate(Cursor& c, int64_t& dayNumber) {
    int y = 0, m = 0, d = 0;
    size_t n = 0;
    size_t start = c.i;
    if (!c.Digits(4, 8, y, &n)) return false;
    // Eight digits are one number split by division: 20240229 gives 2024, 2 and 29. Five to seven
    // digits match neither form.
    if (n == 8) {
        int v = y;
        y = v / 10000;
        m = v / 100 % 100;
        d = v % 100;
    } else if (n == 4) {
        char sep = c.Peek();
        if (sep != '-' && sep != '/' && sep != '.') return false;
        ++c.i;
        // The second separator must equal the first, so 2024-01/05 is refused.
        if (!c.Digits(1, 2, m) || c.Peek() != sep) return false;
        ++c.i;
        if (!c.Digits(1, 2, d)) return false;
    } else {
        c.i = start;
        return false;
    }
    if (!ValidDate(y, m, d)) return false;
    dayNumber = DayNumber(y, m, d);
    return true;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (!ValidDate(year, month, day)) return false;
    result = static_cast<double>(DayNumber(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Invalid argument to date encode (" + std::to_string(year) + "-" +
                            std::to_string(month) + "-" + std::to_string(day) + ")");
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The largest sum, for 23:59:59.999, is 86399999 ms and fits an int; 18:00 gives 0.75.
    result =
        static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / static_cast<double>(kMsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r = 0;
    if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    DaySplit s = Split(value);
    year_month_day ymd{sys_days{days{s.day - kUnixEpochDay}}};
    year = static_cast<int>(ymd.year());
    month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int64_t ms = Split(value).msOfDay;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // Date and time come from one clock reading, so a call near midnight cannot pair the old day
    // with the new time.
    int64_t day = DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // A leap second reads as the last second of its minute.
    int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    double ms =
        ((tm.tm_hour * 60.0 + tm.tm_min) * 60.0 + sec) * 1000.0 + static_cast<double>(ts.tv_nsec / 1000000);
    return Compose(day, ms / static_cast<double>(kMsPerDay));
}

TDateTime Date() {
    return DateOf(Now());
}

TDateTime DateOf(TDateTime value) {
    return static_cast<double>(Split(value).day);
}

bool HasTimeOfDay(TDateTime value) {
    // Less than half a millisecond past midnight rounds away, while 200 ms counts as a time, so
    // DateTimeToStr then writes 00:00:00.
    return Split(value).msOfDay != 0;
}

std::string DateToStr(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string DateTimeToStr(TDateTime value) {
    std::string s = DateToStr(value);
    if (HasTimeOfDay(value)) s += " " + TimeText(value);
    return s;
}

std::string DateTimeToIso(TDateTime value) {
    return DateToStr(value) + "T" + TimeText(value);
}

std::optional<TDateTime> TryStrToDateTime(const std::string& text) {
    std::string trimmed = Trim(text);
    Cursor c{trimmed};
    if (c.AtEnd()) return std::nullopt;
    // A lone time of day.
    {
        // Works on a copy of the cursor, so a failed attempt leaves c at the start for ParseDate.
        // 12:00 alone gives 0.5, a time on day 0; 2024-01-05 fails at its third character, which
        // is not a colon.
        Cursor t = c;
        double fraction = 0;
        if (ParseTime(t, fraction) && t.AtEnd()) return fraction;
    }
    int64_t day = 0;
    if (!ParseDate(c, day)) return std::nullopt;
    if (c.AtEnd()) return static_cast<double>(day);
    char sep = c.Peek();
    if (sep != ' ' && sep != 'T') return std::nullopt;
    ++c.i;
    // Several spaces may stand between date and time, but after T the time must follow at once.
    while (sep == ' ' && c.Peek() == ' ')
        ++c.i;
    double fraction = 0;
    if (!ParseTime(c, fraction) || !c.AtEnd()) return std::nullopt;
    return Compose(day, fraction);
}

TDateTime StrToDateTimeDef(const std::string& text, TDateTime fallback) {
    auto v = TryStrToDateTime(text);
    return v ? *v : fallback;
}

TDateTime StrToDateTime(const std::string& text) {
    auto v = TryStrToDateTime(text);
    if (!v) throw EConvertError("'" + text + "' is not a valid date and time");
    return *v;
}
