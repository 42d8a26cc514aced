// TDateTime: encoding and decoding, invalid dates and times, rounding at the day and the calendar's
// ends, and the text forms written and parsed.
#include <gtest/gtest.h>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

namespace {

// Builds each value from its parts, compares it with the known day number where one is given, and
// takes it apart again. The rows cover day 0, leap days, both ends of the calendar and dates
// before day 0.
TEST(DateTime, EncodeDecodeRoundTrips) {
    const struct {
        int y, m, d, h, n, s, ms;
        double serial; // the framework's day number, or 0 when not checked
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {2011, 12, 10, 10, 0, 0, 0, 40887 + 10.0 / 24},
        {2000, 2, 29, 23, 59, 59, 999, 0},
        {2024, 2, 29, 12, 0, 0, 0, 45351.5},
        {1, 1, 1, 0, 0, 0, 0, -693593},
        {9999, 12, 31, 23, 59, 59, 999, 0},
        {1899, 12, 29, 6, 0, 0, 0, -1.25}, // before day 0 the time counts as a positive fraction
        {1800, 6, 15, 18, 30, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.y << "-" << c.m << "-" << c.d);
        TDateTime date = EncodeDate(c.y, c.m, c.d);
        TDateTime time = EncodeTime(c.h, c.n, c.s, c.ms);
        // Before day 0 the time moves the value away from zero: 1899-12-29 is -1, and 06:00 is
        // 0.25, which gives -1.25. Adding would give -0.75, which no longer has -1 as its whole
        // part.
        TDateTime value = date < 0 ? date - time : date + time;
        // A serial of 0 means "not checked", except for 1899-12-30, whose day number really is 0.
        if (c.serial != 0 || (c.y == 1899 && c.d == 30)) {
            EXPECT_NEAR(value, c.serial, 1e-9);
        }
        int y, m, d, h, n, s, ms;
        DecodeDate(value, y, m, d);
        DecodeTime(value, h, n, s, ms);
        EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}),
                  std::vector<int>({c.y, c.m, c.d, c.h, c.n, c.s, c.ms}));
        EXPECT_EQ(DateOf(value), date);
        EXPECT_EQ(StrToDateTime(DateToStr(value)), date);
    }
}

// 2011 is no leap year, months end at 12, years start at 1 and hours end at 23. The Try forms
// return false for bad parts, the plain forms throw EConvertError.
TEST(DateTime, InvalidDatesAndTimes) {
    TDateTime r = 0;
    EXPECT_FALSE(TryEncodeDate(2011, 2, 29, r));
    EXPECT_FALSE(TryEncodeDate(2011, 13, 1, r));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
    EXPECT_THROW(EncodeDate(2011, 4, 31), EConvertError);
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
}

TEST(DateTime, WholeDayTruncatesAndMillisecondRoundingCarries) {
    const TDateTime day = EncodeDate(2011, 12, 10);
    EXPECT_EQ(DateOf(day + 0.9), day);
    EXPECT_EQ(DateOf(-1.75), -1.0); // toward zero
    EXPECT_FALSE(HasTimeOfDay(DateOf(Now())));
    EXPECT_EQ(DateOf(Now()), Date());
    // Half a millisecond before midnight rounds up into the next day, in every reading of it.
    const TDateTime almost = day + 1 - 0.4 / 86400000.0;
    EXPECT_EQ(DateOf(almost), day + 1);
    EXPECT_EQ(DateToStr(almost), "2011-12-11");
    EXPECT_FALSE(HasTimeOfDay(almost));
    int h, n, s, ms;
    // The same carry within a day: 0.4 ms before ten reads as 10:00:00.000, not as 09:59:59.999.
    DecodeTime(day + EncodeTime(10, 0, 0, 0) - 0.4 / 86400000.0, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({h, n, s, ms}), std::vector<int>({10, 0, 0, 0}));
}

TEST(DateTime, RoundingStaysInsideTheCalendarAtItsEnds) {
    // The last half millisecond of 9999-12-31, and the first day's earliest reading, do not carry
    // out of the calendar; the texts read back.
    const TDateTime last = EncodeDate(9999, 12, 31) + 1 - 0.4 / 86400000.0;
    EXPECT_EQ(DateTimeToIso(last), "9999-12-31T23:59:59");
    EXPECT_EQ(DateOf(last), EncodeDate(9999, 12, 31));
    const auto parsed = TryStrToDateTime("9999-12-31 23:59:59.9999");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(DateTimeToStr(*parsed), "9999-12-31 23:59:59");
    EXPECT_TRUE(TryStrToDateTime(DateTimeToIso(*parsed)));
    int h, n, s, ms;
    DecodeTime(last, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({h, n, s, ms}), std::vector<int>({23, 59, 59, 999}));
    // Before day 0 the fraction counts away from zero: this is -693593 with a fraction just under
    // 1. Rounding it to the next whole number would give -693594, which lies before year 1, so the
    // date must stay at 0001-01-01.
    const TDateTime first = EncodeDate(1, 1, 1) - 1 + 0.4 / 86400000.0;
    EXPECT_EQ(DateToStr(first), "0001-01-01");
}

TEST(DateTime, TextForms) {
    const TDateTime v = EncodeDate(2011, 12, 10) + EncodeTime(9, 5, 7, 0);
    EXPECT_EQ(DateToStr(v), "2011-12-10");
    EXPECT_EQ(DateTimeToStr(v), "2011-12-10 09:05:07");
    // At midnight DateTimeToStr leaves the time out, while DateTimeToIso still writes it as
    // T00:00:00.
    EXPECT_EQ(DateTimeToStr(DateOf(v)), "2011-12-10");
    EXPECT_EQ(DateTimeToIso(DateOf(v)), "2011-12-10T00:00:00");
    EXPECT_EQ(DateToStr(EncodeDate(5, 1, 2)), "0005-01-02");
}

// Each text either gives a value or, with nullopt, must be refused. A date may use any one of
// three separators but not mix them, and without separators it needs all eight digits. A time
// alone falls on day 0, so 10:30 is just its fraction.
TEST(DateTime, Parsing) {
    const TDateTime day = EncodeDate(2011, 12, 10);
    const struct {
        const char* text;
        std::optional<TDateTime> value;
    } cases[] = {
        {"2011-12-10", day},
        {"2011/12/10", day},
        {"2011.12.10", day},
        {"2011-1-2", EncodeDate(2011, 1, 2)},
        {"20111210", day},
        {" 2011-12-10 ", day},
        {"2011-12-10 10:30", day + EncodeTime(10, 30, 0, 0)},
        {"2011-12-10T10:30:15", day + EncodeTime(10, 30, 15, 0)},
        {"2011-12-10T10:30:15.250", day + EncodeTime(10, 30, 15, 250)},
        {"10:30", EncodeTime(10, 30, 0, 0)},
        {"1899-12-29 06:00", -1.25},
        {"2011-12-10x", std::nullopt},
        {"2011-12-32", std::nullopt},
        {"2011-02-29", std::nullopt},
        {"2011-12/10", std::nullopt},
        {"2011121", std::nullopt},
        {"25:00", std::nullopt},
        {"2011-12-10 10:61", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = TryStrToDateTime(c.text);
        // Stops the test on a mismatch, because the comparison below dereferences both values.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.value, 1e-9);
        }
    }
    // The three parsers differ only in how they fail: an empty optional, the caller's default, or
    // an exception that quotes the text.
    EXPECT_EQ(StrToDateTimeDef("bad", 7.0), 7.0);
    try {
        StrToDateTime("bad");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'bad' is not a valid date and time");
    }
}

} // namespace
