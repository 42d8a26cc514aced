// The server's calendar: the date texts hosts send, adding months, and monthly and weekly periods
// around holidays and within the limit.
#include <gtest/gtest.h>

#include "Calendar.h"

using namespace znserver;
using namespace std::chrono;

namespace {

// Checks with literal dates how day and date-time texts are parsed, how months are added and how
// GeneratePeriods lays out its periods. The parsing tests walk tables in which std::nullopt stands
// for a refused text, and a sweep sends days through DayToText and back. The period tests mostly
// compare whole lists of start and end days, so a wrong count, order or date shows. D does not
// check its arguments, so an expected value must be a date that exists.
Day D(int y, unsigned m, unsigned d) {
    return Day{year{y} / month{m} / day{d}};
}

} // namespace

TEST(HostServerCalendar, ParsesTheDateTextsHostsSend) {
    // A time after the day is checked and then dropped: 10:30 leaves the day, 25:00 refuses the
    // whole text. The two separators must be the same, so 2011/12/1 passes and 2011-12/01 does
    // not.
    struct Case {
        const char* text;
        std::optional<Day> expected;
    } cases[] = {
        {"2011-12-01", D(2011, 12, 1)},
        {"2011/12/1", D(2011, 12, 1)},
        {"2011.2.28", D(2011, 2, 28)},
        {"20111201", D(2011, 12, 1)},
        {"2011-12-01T10:30:00", D(2011, 12, 1)},
        {"2011-12-01 10:30", D(2011, 12, 1)},
        {"2011-12-01T10:30:00.250", D(2011, 12, 1)},
        {"2012-02-29", D(2012, 2, 29)},
        {"2011-02-29", std::nullopt},
        {"2011-13-01", std::nullopt},
        {"2011-12-01x", std::nullopt},
        {"2011-12-01T25:00", std::nullopt},
        {"2011-12/01", std::nullopt},
        {"", std::nullopt},
        {"1; DROP TABLE period", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDay(c.text), c.expected);
    }
}

// The stored forms are read at fixed places; what does not fit them goes the general way.
TEST(HostServerCalendar, ReadsTheStoredDateTimeFormsToTheSecond) {
    // The colon follows '9' in ASCII, so careless digit arithmetic would take it for ten: "201:"
    // would become 2020 and "1:" hour 20, both in range. These rows demand a real digit check. A
    // fraction is cut off, not rounded: 59.5 gives 59.
    struct Case {
        const char* text;
        std::optional<sys_seconds> expected;
    } cases[] = {
        {"2011-12-01T10:30:59", sys_seconds{D(2011, 12, 1)} + 10h + 30min + 59s},
        {"2011-12-01 23:59:59", sys_seconds{D(2011, 12, 1)} + 23h + 59min + 59s},
        {"2011-12-01", sys_seconds{D(2011, 12, 1)}},
        {"0000-01-01", sys_seconds{D(0, 1, 1)}},
        {"2011-12-01T10:30", sys_seconds{D(2011, 12, 1)} + 10h + 30min},
        {"2011-12-01T10:30:59.5", sys_seconds{D(2011, 12, 1)} + 10h + 30min + 59s},
        {"2011-12-1T10:30:59", sys_seconds{D(2011, 12, 1)} + 10h + 30min + 59s},
        {"2011-12-01T10:30:60", std::nullopt},
        {"2011-12-01T24:00:00", std::nullopt},
        {"2011-12-01X10:30:00", std::nullopt},
        {"2011-12-00", std::nullopt},
        {"2011-00-01", std::nullopt},
        {"2011-04-31", std::nullopt},
        {"2011-1a-01", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"201:-12-01", std::nullopt},
        {"2011-1:-01", std::nullopt},
        {"2011-12-01T10:30:5:", std::nullopt},
        {"2011-12-01T1::30:59", std::nullopt},
        {"2000-02-29T00:00:01", sys_seconds{D(2000, 2, 29)} + 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDateTime(c.text), c.expected);
    }
}

// Every seventh day the store can hold, as it writes days, reads back as that day, with a time too.
TEST(HostServerCalendar, ReadsEveryStoredDayAsTheCalendarCountsIt) {
    for (Day day = D(0, 1, 1); day <= LastDay; day += days{7}) {
        const std::string text = DayToText(day);
        // ASSERT ends the sweep at the first bad day; EXPECT could print a message for every step
        // after it.
        ASSERT_EQ(ParseDateTime(text), sys_seconds{day}) << text;
        ASSERT_EQ(ParseDateTime(text + "T13:45:07"), sys_seconds{day} + 13h + 45min + 7s) << text;
    }
}

TEST(HostServerCalendar, AddMonthsKeepsTheDayOrTakesTheMonthsLast) {
    EXPECT_EQ(AddMonths(D(2011, 1, 31), 1), D(2011, 2, 28));
    EXPECT_EQ(AddMonths(D(2012, 1, 31), 1), D(2012, 2, 29));
    // Goes straight to March; by way of 28 February the day would come out as 28.
    EXPECT_EQ(AddMonths(D(2011, 1, 31), 2), D(2011, 3, 31));
    EXPECT_EQ(AddMonths(D(2011, 12, 15), 1), D(2012, 1, 15));
    EXPECT_EQ(AddMonths(D(2011, 3, 15), -5), D(2010, 10, 15));
}

TEST(HostServerCalendar, MonthlyPeriodsEndTheDayBeforeTheNextStartOnATradingDay) {
    TTradingCalendar calendar;
    // Only ends move to a trading day. 1 January 2012 is a Sunday and still starts the second
    // period, which therefore overlaps the first. The last start equals the range's end and
    // counts, and its period runs on past the range to 29 February.
    std::vector<TPeriodDates> periods =
        GeneratePeriods(D(2011, 12, 1), D(2012, 2, 1), TFrequency::Monthly, calendar);
    // 31 December 2011 is a Saturday: that period runs to Monday 2 January.
    std::vector<TPeriodDates> expected{
        {D(2011, 12, 1), D(2012, 1, 2)}, {D(2012, 1, 1), D(2012, 1, 31)}, {D(2012, 2, 1), D(2012, 2, 29)}};
    EXPECT_EQ(periods, expected);
}

TEST(HostServerCalendar, MonthlyStepsCountFromTheFirstStart) {
    // The third start is 31 January plus two months, 31 March. Adding one month to the second
    // start, 28 February, would give 28 March.
    std::vector<TPeriodDates> periods =
        GeneratePeriods(D(2011, 1, 31), D(2011, 3, 31), TFrequency::Monthly, TTradingCalendar{});
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[1].start, D(2011, 2, 28));
    EXPECT_EQ(periods[2].start, D(2011, 3, 31));
    EXPECT_EQ(periods[0].end, D(2011, 2, 28)); // Sunday 27 February moves to Monday
}

TEST(HostServerCalendar, WeeklyPeriodsAndHolidays) {
    TTradingCalendar calendar;
    calendar.AddHoliday(D(2011, 12, 19));
    std::vector<TPeriodDates> periods =
        GeneratePeriods(D(2011, 12, 6), D(2011, 12, 20), TFrequency::Weekly, calendar);
    // The second period would end on Monday 19 December and moves to Tuesday 20. The third still
    // starts on the 20th, because a moved end does not push the next start.
    std::vector<TPeriodDates> expected{{D(2011, 12, 6), D(2011, 12, 12)},
                                       {D(2011, 12, 13), D(2011, 12, 20)}, // Monday 19th is a holiday
                                       {D(2011, 12, 20), D(2011, 12, 26)}};
    EXPECT_EQ(periods, expected);
}

TEST(HostServerCalendar, NoPeriodsForAnInvertedRangeAndAtMostTheLimit) {
    EXPECT_TRUE(
        GeneratePeriods(D(2011, 12, 2), D(2011, 12, 1), TFrequency::Weekly, TTradingCalendar{}).empty());
    EXPECT_EQ(GeneratePeriods(D(2011, 12, 1), D(2011, 12, 1), TFrequency::Weekly, TTradingCalendar{}).size(),
              1u);
    // Weekly steps over some 8,000 years would make more than 400,000 periods; the last argument
    // stops the list at five.
    EXPECT_EQ(GeneratePeriods(D(1900, 1, 1), D(9999, 1, 1), TFrequency::Weekly, TTradingCalendar{}, 5).size(),
              5u);
}
