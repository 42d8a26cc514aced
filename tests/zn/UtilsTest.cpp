// The host maker's utilities: date texts, Trunc, StrToArray, isNumeric, IIF and GetVarValue, the
// stable list sort, rights from the host, and library lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "zn/FakeHost.h"
#include "zn/Utils.h"

TEST(ZnUtils, DateTextsUseTheHostsFormAndFallBackOnBadText) {
    const TDateTime d = EncodeDate(2011, 12, 10);
    EXPECT_EQ(znDateToStr(d + EncodeTime(10, 0, 0, 0)), "2011-12-10");
    // The second argument is the fallback for unreadable text, so a result equal to the day proves
    // the text was read.
    EXPECT_EQ(znStrToDateTime("2011-12-10", 0), d);
    EXPECT_EQ(znStrToDateTime(" 2011-12-10 ", 0), d);
    // Ten o'clock is 10/24 of a day, a fraction a double cannot hold exactly, hence the tolerance.
    EXPECT_NEAR(znStrToDateTime("2011-12-10T10:00:00", 0), d + 10.0 / 24, 1e-9);
    EXPECT_EQ(znStrToDateTime("", 7), 7);
    EXPECT_EQ(znStrToDateTime("2011-13-01", 7), 7);
    EXPECT_EQ(znStrToDateTime("not a date", 7), 7);
}

TEST(ZnUtils, TruncGivesTheWholeDayTowardZeroAndRefusesWhatDoesNotFit) {
    EXPECT_EQ(Trunc(40887.99), 40887);
    // Rounding down would give -2 here.
    EXPECT_EQ(Trunc(-1.5), -1);
    EXPECT_EQ(Trunc(0.0), 0);
    EXPECT_THROW(Trunc(std::nan("")), EConvertError);
    EXPECT_THROW(Trunc(std::numeric_limits<double>::infinity()), EConvertError);
    // 1e19 lies above the largest signed 64-bit integer, about 9.22e18.
    EXPECT_THROW(Trunc(1e19), EConvertError);
}

TEST(ZnUtils, StrToArraySplitsAtEveryDelimiterKeepingEmptyPieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(StrToArray("A|B|C", "|"), (V{"A", "B", "C"}));
    // Three delimiters make four pieces; the last is empty because the text ends in a delimiter.
    EXPECT_EQ(StrToArray("A||B|", "|"), (V{"A", "", "B", ""}));
    EXPECT_EQ(StrToArray("短期|理财", "|"), (V{"短期", "理财"}));
    // A longer delimiter matches as a whole; splitting at each colon would add an empty piece in
    // the middle.
    EXPECT_EQ(StrToArray("a::b", "::"), (V{"a", "b"}));
    // Empty text gives no pieces at all, not one empty piece.
    EXPECT_EQ(StrToArray("", "|"), V{});
    EXPECT_EQ(StrToArray("abc", ""), V{"abc"});
}

TEST(ZnUtils, IsNumeric) {
    // Outer blanks, a leading point and an exponent pass; a sign, point or exponent mark without
    // its digits fails, and so does the full-width zero, which is not the ASCII digit.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},    {"7", true},      {"-12", true}, {"3.25", true}, {".5", true}, {"1e3", true},
        {" 42 ", true}, {"", false},      {"-", false},  {".", false},   {"a", false}, {"1a", false},
        {"1e", false},  {"1.2.3", false}, {"０", false}, {";", false},
    };
    for (const auto& [text, numeric] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isNumeric(text), numeric);
    }
}

TEST(ZnUtils, IIFAndGetVarValue) {
    EXPECT_EQ(IIF(true, 1, 2), 1);
    EXPECT_EQ(IIF(false, std::string("a"), std::string("b")), "b");
    EXPECT_EQ(IIF(false, Variant("x"), Variant::Null()).VarType(), varNull);
    EXPECT_TRUE(GetVarValue(TVarRec{}).IsNull());
    EXPECT_EQ(GetVarValue(TVarRec{42}).ToInt(), 42);
    EXPECT_EQ(GetVarValue(TVarRec{std::string("账套")}).ToString(), "账套");
    // A boolean and a date keep their own type instead of turning into the plain numbers 1 and 5.
    EXPECT_EQ(GetVarValue(TVarRec{true}).VarType(), varBoolean);
    EXPECT_EQ(GetVarValue(TVarRec{Variant::FromDate(5)}).VarType(), varDate);
}

TEST(ZnUtils, DoListSortIsStableAndSurvivesAnInconsistentCompare) {
    struct Item {
        int key;
        int tag;
    };
    // Each tag is the item's starting position, so the tags show whether equal keys kept their
    // order.
    std::vector<Item> items{{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}, {0, 5}};
    doListSort(items, [](const Item& a, const Item& b) { return a.key - b.key; });
    std::vector<int> tags;
    for (const Item& i : items)
        tags.push_back(i.tag);
    // Key 0 has tag 5, key 1 tags 1 and 3, key 2 tag 2, key 3 tags 0 and 4.
    EXPECT_EQ(tags, (std::vector<int>{5, 1, 3, 2, 0, 4}));

    // A compare that answers at random (like one comparing missing controls as equal to all).
    std::vector<int> many(1000);
    for (int i = 0; i < 1000; ++i)
        many[static_cast<size_t>(i)] = i;
    // The fixed seed makes the random answers, -1, 0 or 1, the same in each run.
    unsigned seed = 1;
    doListSort(many, [&](const int&, const int&) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 3) - 1;
    });
    // No particular order can be expected here, so a sorted copy is checked for lost or doubled
    // values.
    std::vector<int> sorted = many;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(sorted[static_cast<size_t>(i)], i); // a permutation
}

TEST(ZnUtils, UserAndFormRightsComeFromTheHost) {
    // These two checks must stand before the host is created: without one, both calls answer 0.
    EXPECT_EQ(CurrentUserID(), 0);
    EXPECT_EQ(GetFormGrantFunc(5), 0);
    TFakeHostServices host;
    host.UserID = 17;
    host.FormRights = 1;
    // A window's own entry wins over the general rights: window 5 gets 6, window 9 falls back to
    // 1.
    host.FormRightsByWindow[5] = 6;
    EXPECT_EQ(CurrentUserID(), 17);
    EXPECT_EQ(GetFormGrantFunc(5), 6);
    EXPECT_EQ(GetFormGrantFunc(9), 1);
}

TEST(ZnUtils, GetLibProcAddressFindsAnExportAndNeverRaisesForWhatIsMissing) {
    // The C library is always there; its "strlen" is a known export.
    using Strlen = size_t (*)(const char*);
    const auto fn = reinterpret_cast<Strlen>(GetLibProcAddress("libc.so.6", "strlen"));
    // Stops the test before a null pointer could be called.
    ASSERT_NE(fn, nullptr);
    // Two Chinese characters of three UTF-8 bytes each.
    EXPECT_EQ(fn("账套"), 6u);
    EXPECT_EQ(GetLibProcAddress("libc.so.6", "no_such_function_zn"), nullptr);
    EXPECT_EQ(GetLibProcAddress("libznNoSuchLibrary.so", "FillDictionaryToItems"), nullptr);
    EXPECT_EQ(GetLibProcAddress("", "strlen"), nullptr);
}
