// Integer and float conversions, shortest float texts, FormatFloat pictures, text and file-name
// helpers, and EOSError's code and message.
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace {

// Checks conversions between text and numbers, number pictures, text and file-name helpers, and
// the system error exception. The conversion tests run through tables that pair an input with its
// expected result, where nullopt marks text that must be refused. SCOPED_TRACE names the failing
// row, so a new case needs only a new row.
TEST(SysUtils, IntegerConversions) {
    // Leading blanks are skipped, but a trailing blank or a leading tab is refused. The sign comes
    // before the hexadecimal prefix, so "-$10" is -16. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"-17", -17},
        {"+5", 5},
        {"$1F", 31},
        {"0x1f", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {" 5", 5},
        {"  -5", -5},
        {"5 ", std::nullopt},
        {"\t5", std::nullopt},
        {"- 5", std::nullopt},
        {" ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.0", std::nullopt},
        {"$", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int v = 99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(v, *c.value);
        }
        // No row expects -99, so getting it shows that the default was used, as for "12a".
        EXPECT_EQ(StrToIntDef(c.text, -99), c.value.value_or(-99));
    }
    int64_t big = 0;
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
    EXPECT_EQ(big, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    try {
        StrToInt("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
}

TEST(SysUtils, FloatConversions) {
    // Unlike integers, floats may have blanks on both sides. A value too small to hold becomes 0,
    // while one too large is refused.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.5", 1.5},
        {" -2.25 ", -2.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"+7", 7.0},
        {"1e-400", 0.0},
        {"1e400", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1.5x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.value.has_value());
        if (c.value) {
            EXPECT_DOUBLE_EQ(v, *c.value);
        }
    }
    EXPECT_THROW(StrToFloat("abc"), EConvertError);
}

TEST(SysUtils, FloatToStrShortest15Digits) {
    // Fifteen significant digits hide the binary error: 0.1 + 0.2 gives "0.3". 123456789012345
    // still fits in plain form, but 1e15 needs sixteen digits and switches to an exponent.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},       {-0.0, "0"},          {1.5, "1.5"},
        {-100, "-100"}, {0.1 + 0.2, "0.3"},   {123456789012345.0, "123456789012345"},
        {1e15, "1E15"}, {1.25e-7, "1.25E-7"}, {0.0001, "0.0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.v), c.text);
        double back = 0;
        // Only readability is checked, since "0.3" reads back as a different double than 0.1 +
        // 0.2.
        ASSERT_TRUE(TryStrToFloat(FloatToStr(c.v), back));
    }
}

TEST(SysUtils, FormatFloatPictures) {
    // Sections are for positive, negative and zero values. A negative section supplies its own
    // sign, so -1234.5 gives "(1,234.50)" without a minus. Rounding comes before grouping and
    // sign: 999.995 gains a thousands separator, and -0.001 loses its minus.
    const struct {
        const char* format;
        double v;
        const char* text;
    } cases[] = {
        {",0.00", 1234567.891, "1,234,567.89"},
        {",0.00", 0.5, "0.50"},
        {",0.00", 999.995, "1,000.00"},
        {",0.00", -1234.5, "-1,234.50"},
        {",0.00", -0.001, "0.00"},
        {",0.00;-,0.00", -1234.5, "-1,234.50"},
        {",0.00;(,0.00)", -1234.5, "(1,234.50)"},
        {",0.00;-,0.00", 12.0, "12.00"},
        {"#,##0.00", 1000000, "1,000,000.00"},
        {"0.00", 1234.5, "1234.50"},
        {"0", 2.5, "3"}, // half away from zero
        {"0.##", 1.5, "1.5"},
        {"0.##", 2.0, "2"},
        {"#.##", 0.25, ".25"},
        {"000", 7, "007"},
        {"0.00;-0.00;零", 0, "零"},
        {"0.00元", 3, "3.00元"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.v);
        EXPECT_EQ(FormatFloat(c.format, c.v), c.text);
    }
}

TEST(SysUtils, TextHelpers) {
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(Trim(std::string("\x01 x \x1f", 5)), "x");
    EXPECT_EQ(Trim("　x"), "　x"); // the ideographic space is no control character
    EXPECT_EQ(TrimLeft("  x  "), "x  ");
    EXPECT_EQ(TrimRight("  x  "), "  x");
    EXPECT_EQ(UpperCase("abc账套xyz"), "ABC账套XYZ");
    EXPECT_EQ(LowerCase("ÄBC"), "Äbc"); // only ASCII letters change
    EXPECT_TRUE(SameText("Width", "WIDTH"));
    EXPECT_FALSE(SameText("Width", "Widths"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_EQ(Pos("b", "abcb"), 2u);
    // Positions count from 1 and 0 means not found; the search from 3 still answers a position in
    // the whole text.
    EXPECT_EQ(Pos("b", "abcb", 3), 4u);
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    // The first character takes three bytes in UTF-8, so the second starts at byte 4.
    EXPECT_EQ(Pos("套", "账套"), 4u); // byte position
    EXPECT_EQ(StringReplace("a,b,,c", ",", ";"), "a;b;;c");
    // Replaced text is not searched again, or this would never end.
    EXPECT_EQ(StringReplace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(StringReplace("a,b", ",", ";", 0), "a;b");
    // Flags of 0 replace the first match only, so the second comma stays; without the argument all
    // matches are replaced.
    EXPECT_EQ(StringReplace("a,b,c", ",", "", 0), "ab,c");
    EXPECT_EQ(StringReplace("Left LEFT", "left", "R", rfReplaceAll | rfIgnoreCase), "R R");
    EXPECT_EQ(StringReplace("abc", "", "x"), "abc");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_TRUE(ContainsText("ALIGN=RIGHTx", "right"));
    // The prefix or suffix comes first here, while ContainsText takes the searched text first.
    EXPECT_TRUE(StartsText("vc_", "VC_LLR"));
    EXPECT_TRUE(EndsText(".INI", "host.ini"));
}

TEST(SysUtils, FileNames) {
    EXPECT_EQ(ChangeFileExt("/opt/host/znhost", ".ini"), "/opt/host/znhost.ini");
    // The dot in the folder name must not be taken for the start of an extension.
    EXPECT_EQ(ChangeFileExt("/opt/host.d/znhost.exe", ".ini"), "/opt/host.d/znhost.ini");
    EXPECT_EQ(ExtractFilePath("/opt/host/znhost"), "/opt/host/");
    EXPECT_EQ(ExtractFileName("/opt/host/znhost"), "znhost");
    EXPECT_EQ(ExtractFileExt("a/b.c/d"), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_TRUE(FileExists(ExecutableFileName()));
    EXPECT_FALSE(FileExists("/tmp"));
    EXPECT_TRUE(DirectoryExists("/tmp"));
}

TEST(OSError, CarriesCodeAndMessage) {
    try {
        RaiseLastOSError(2, "opening x");
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        // The message joins the code, the system's text for it and the caller's context, each on
        // its own line.
        EXPECT_EQ(e.Message(), "System Error.  Code: 2.\nNo such file or directory\nopening x");
    }
}

} // namespace
