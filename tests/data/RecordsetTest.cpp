// The recordset: filters and their errors, stable sorts over every type, cursors, clones sharing the
// rows, deletions, stored values, Locate by scan and by index, and bookmarks.
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/Recordset.h"
#include "rtl/Collation.h"
#include "TestRowsets.h"

namespace {

// Five rows with a null in most columns somewhere, mixed letter case and a quote in a name.
RecordsetPtr Fruit() {
    // Column positions are part of the fixture: other tests read ID as 0, AMT as 2 and FULL NAME
    // as 5, so new columns can only go at the end.
    RecordsetPtr rs =
        Recordset::Create({Field("ID", adInteger), Field("NAME", adVarWChar), Field("AMT", adNumeric, 18, 2),
                           Field("D", adDBTimeStamp), Field("FLAG", adBoolean),
                           Field("FULL NAME", adVarWChar), Field("C", adCurrency)});
    // The nulls are spread on purpose: row 3 lacks AMT, FULL NAME and C, row 4 lacks D, FLAG and
    // C. Rows 2 and 5 hold the same amount written as 20.00 and 20, which gives the sort tests a
    // tie and the search tests two candidates. Row 5 has an empty FULL NAME, which must stay
    // distinct from the null in row 3.
    const Variant null = Variant::Null();
    rs->AppendRow({1, "Apple", "10.50", "2011-12-10", true, "Red Apple", "1.5"});
    rs->AppendRow({2, "banana", "20.00", "2011-12-11", false, "Yellow Banana", "2"});
    rs->AppendRow({3, "O'Neil", null, "2011-12-12T10:00:00", true, null, null});
    rs->AppendRow({4, "apricot", "5.25", null, null, "Apricot Jam", null});
    rs->AppendRow({5, "Cherry", "20", "2012-01-01", false, "", "3.25"});
    // Appending leaves the cursor on the new row, so it is put back on ID 1, where the tests
    // expect to start.
    rs->MoveFirst();
    return rs;
}

// IDs of the records in the view's current order, walking a clone so the cursor stays put.
std::vector<int> Ids(const Recordset& rs) {
    // Reads by zero-based view position through ValueAt, so the cursor is neither used nor moved
    // and a const reference is enough. Column 0 must be an integer ID.
    std::vector<int> ids;
    for (int p = 0; p < rs.RecordCount(); ++p)
        ids.push_back(rs.ValueAt(p, 0).ToInt());
    return ids;
}

// Collects the IDs through the cursor instead of by position, so it also exercises MoveFirst,
// MoveNext and Eof. It leaves the cursor past the last record. On an empty view MoveFirst must not
// raise and Eof must hold at once, which gives an empty list.
std::vector<int> WalkIds(Recordset& rs) {
    std::vector<int> ids;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        ids.push_back(rs.Value("ID").ToInt());
    return ids;
}

} // namespace

// ---- filter grammar ----

struct FilterCase {
    // Passed to SetFilter as it stands; an empty text means no filter and is printed as "(none)".
    const char* text;
    // The IDs expected in storage order, since the filter tests set no sort.
    std::vector<int> ids;
};
// Test names show the text, not the bytes of the case.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << (*c.text ? c.text : "(none)");
}

class RecordsetFilter : public ::testing::TestWithParam<FilterCase> {};

// Checks the result twice, by walking the cursor and by RecordCount, so a view whose count and
// navigation disagree fails even when one of them is right.
TEST_P(RecordsetFilter, SelectsTheRecordsTheTextDescribes) {
    RecordsetPtr rs = Fruit();
    rs->SetFilter(GetParam().text);
    EXPECT_EQ(WalkIds(*rs), GetParam().ids);
    EXPECT_EQ(rs->RecordCount(), static_cast<int>(GetParam().ids.size()));
}

// AND binds tighter than OR: "ID = 1 OR ID = 2 AND AMT > 15" keeps 1 and 2, while the
// parenthesised form keeps only 2. Nulls satisfy no ordering test, so row 4 is absent from "D <
// #12/11/2011#". Slashed dates are month first, and two-digit years split between 29 and 30:
// #1/1/30# is 1930, before all the dates, and #1/1/29# is 2029, after them. Both * and % are
// wildcards in LIKE.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordsetFilter,
    ::testing::Values(
        FilterCase{"", {1, 2, 3, 4, 5}}, FilterCase{"ID = 2", {2}}, FilterCase{"ID <> 2", {1, 3, 4, 5}},
        FilterCase{"ID > 2 AND ID < 5", {3, 4}}, FilterCase{"ID <= 2 OR ID >= 5", {1, 2, 5}},
        FilterCase{"id = 1", {1}}, FilterCase{"NAME = 'apple'", {1}}, FilterCase{"NAME = 'O''Neil'", {3}},
        FilterCase{"NAME LIKE 'a*'", {1, 4}}, FilterCase{"NAME LIKE 'A%'", {1, 4}},
        FilterCase{"NAME LIKE '%AN%'", {2}}, FilterCase{"NAME like '*y'", {5}},
        FilterCase{"NAME > 'b'", {2, 3, 5}}, FilterCase{"AMT = 20", {2, 5}}, FilterCase{"AMT > 10.5", {2, 5}},
        FilterCase{"AMT >= 10.50", {1, 2, 5}}, FilterCase{"AMT = NULL", {3}},
        FilterCase{"AMT <> null", {1, 2, 4, 5}}, FilterCase{"C = $2", {2}}, FilterCase{"C < 2", {1}},
        FilterCase{"C > 3.2E0", {5}}, FilterCase{"D = #2011-12-10#", {1}},
        FilterCase{"D > #2011-12-11#", {3, 5}}, FilterCase{"D < #12/11/2011#", {1}},
        FilterCase{"D = #12/10/11#", {1}}, FilterCase{"D > #1/1/30#", {1, 2, 3, 5}},
        FilterCase{"D > #1/1/29#", {}}, FilterCase{"D = #2011-12-12 10:00:00#", {3}},
        FilterCase{"D >= '2012-01-01'", {5}}, FilterCase{"FLAG = TRUE", {1, 3}},
        FilterCase{"FLAG = 0", {2, 5}}, FilterCase{"[FULL NAME] LIKE '*apple'", {1}},
        FilterCase{"[FULL NAME] = ''", {5}}, FilterCase{"(ID = 1 OR ID = 2) AND AMT > 15", {2}},
        FilterCase{"ID = 1 OR ID = 2 AND AMT > 15", {1, 2}},
        FilterCase{"(NAME like '%b%') or (NAME like '%c%')", {2, 4, 5}},
        FilterCase{"NAME LIKE '%P%'", {1, 4}}, FilterCase{"NAME LIKE '*RR*'", {5}},
        FilterCase{"NAME LIKE '%o''n%'", {3}}, FilterCase{"NAME LIKE '%%'", {1, 2, 3, 4, 5}},
        FilterCase{"NAME LIKE '%an%an%'", {2}}, FilterCase{"NAME LIKE '%bananas%'", {}},
        FilterCase{"((ID=1))OR(ID=3)", {1, 3}}, FilterCase{"ID = -1", {}},
        FilterCase{"[FULL NAME] LIKE '%a%'", {1, 2, 4}}, FilterCase{"NAME LIKE '%a%' AND ID > 1", {2, 4}}));

// A filter text that must be refused, a fragment its message must contain and the error kind
// callers can branch on. Only a fragment is compared, so the rest of the wording may change
// freely.
struct FilterErrorCase {
    const char* text;
    const char* reason;
    TRecordsetErrorKind kind;
};
// Test names show the text, not the bytes of the case.
void PrintTo(const FilterErrorCase& c, std::ostream* os) {
    *os << c.text;
}

class RecordsetFilterError : public ::testing::TestWithParam<FilterErrorCase> {};

// A refused filter must leave the filter text, the record set and the cursor as they were. That
// holds only if the new text is fully parsed and checked before any of the view's state is
// replaced.
TEST_P(RecordsetFilterError, RaisesAndKeepsThePreviousFilter) {
    RecordsetPtr rs = Fruit();
    rs->SetFilter("ID > 1");
    // Setting the filter put the cursor on ID 2, the first match. Moving on to 3 lets the last
    // check tell a kept cursor from one reset to the first record.
    rs->MoveNext(); // on ID 3
    // A plain try block is used because the kind and the message are inspected, which EXPECT_THROW
    // alone does not allow. FAIL returns from the test, so the state checks below run only after a
    // refusal.
    try {
        rs->SetFilter(GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const ERecordsetError& e) {
        EXPECT_EQ(e.Kind(), GetParam().kind) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
        // The message must quote the whole filter text as well as the reason.
        EXPECT_NE(std::string(e.what()).find(GetParam().text), std::string::npos) << e.what();
    }
    EXPECT_EQ(rs->Filter(), "ID > 1");
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(rs->Value("ID").ToInt(), 3);
}

// The kinds separate three failures. Text that breaks the grammar is rekSyntax, a well-delimited
// literal with an impossible value, such as month 13, is rekBadValue, and a sound literal used on
// the wrong column or operator is rekTypeMismatch. "ID > NULL" is in the last group because NULL
// works only with = and <>. The dates with oversized parts must be refused rather than overflow
// into some valid day.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordsetFilterError,
    ::testing::Values(FilterErrorCase{"ID = ", "a value is expected", rekSyntax},
                      FilterErrorCase{"ID", "an operator", rekSyntax},
                      FilterErrorCase{"XYZ = 1", "field 'XYZ' not found", rekUnknownField},
                      FilterErrorCase{"ID = 'abc'", "does not match the type of field 'ID'", rekTypeMismatch},
                      FilterErrorCase{"NAME = 'abc", "not closed by a quote", rekSyntax},
                      FilterErrorCase{"(ID = 1", "'(' is not closed", rekSyntax},
                      FilterErrorCase{"ID = 1)", "')' without a matching '('", rekSyntax},
                      FilterErrorCase{"ID = 1 AND", "a field name is expected", rekSyntax},
                      FilterErrorCase{"D = #2011-13-45#", "is not a valid date", rekBadValue},
                      FilterErrorCase{"D = #2011-12-10", "not closed by '#'", rekSyntax},
                      FilterErrorCase{"ID LIKE '1*'", "LIKE needs a text field", rekTypeMismatch},
                      FilterErrorCase{"ID > NULL", "NULL can only be compared", rekTypeMismatch},
                      FilterErrorCase{"ID = 1 XOR ID = 2", "AND or OR expected", rekSyntax},
                      FilterErrorCase{"[NAME = 'x'", "not closed", rekSyntax},
                      FilterErrorCase{"NAME = abc", "a value is expected", rekSyntax},
                      FilterErrorCase{"ID = 1.2.3", "not a valid number", rekBadValue},
                      FilterErrorCase{"D = #1/1/55555555555#", "is not a valid date", rekBadValue},
                      FilterErrorCase{"D = #99999/1/2011#", "is not a valid date", rekBadValue}));

// Nesting is bounded so that no text can exhaust the stack; the bound is far above real use.
TEST(RecordsetFilterNesting, DeepParenthesesAreRefusedNotRecursedInto) {
    // Wraps one comparison in the given number of parentheses: nested(2) is "((ID = 3))". The text
    // is always balanced, so depth is the only thing that can be refused.
    auto nested = [](int depth) { return std::string(depth, '(') + "ID = 3" + std::string(depth, ')'); };
    RecordsetPtr rs = Fruit();
    // Exactly 100 levels must still work, and this filter is also the one that has to survive the
    // refusals below.
    rs->SetFilter(nested(100));
    EXPECT_EQ(rs->RecordCount(), 1);
    // 101 is the first depth past the bound and pins it exactly. The larger depths show that the
    // check comes while descending, not after the nesting has been followed to its end.
    for (int depth : {101, 5000, 200000}) {
        SCOPED_TRACE(depth);
        try {
            rs->SetFilter(nested(depth));
            ADD_FAILURE() << "accepted";
        } catch (const ERecordsetError& e) {
            EXPECT_EQ(e.Kind(), rekTooDeep);
            EXPECT_NE(std::string(e.what()).find("nested deeper than 100"), std::string::npos);
        }
        EXPECT_EQ(rs->RecordCount(), 1); // the previous filter stands
    }
}

// ---- sort ----

struct SortCase {
    // Passed to SetSort as it stands; an empty text means storage order.
    const char* text;
    std::vector<int> ids;
};
// Test names show the text, not the bytes of the case.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << (*c.text ? c.text : "(none)");
}

class RecordsetSort : public ::testing::TestWithParam<SortCase> {};

// Nulls come first in ascending order and last in descending order, and equal keys keep storage
// order in both directions.
TEST_P(RecordsetSort, OrdersStablyWithNullsFirst) {
    RecordsetPtr rs = Fruit();
    rs->SetSort(GetParam().text);
    EXPECT_EQ(Ids(*rs), GetParam().ids);
}

// In "AMT DESC" rows 2 and 5 tie at 20 and stay 2, 5, so a descending sort is not an ascending one
// reversed. "FLAG, ID DESC" shows that DESC belongs to one key only: null (4), then false (5, 2),
// then true (3, 1). In "[FULL NAME] ASC" the null of row 3 comes before the empty string of row 5.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordsetSort,
    ::testing::Values(SortCase{"", {1, 2, 3, 4, 5}}, SortCase{"ID DESC", {5, 4, 3, 2, 1}},
                      SortCase{"NAME", {1, 4, 2, 5, 3}}, SortCase{"name asc", {1, 4, 2, 5, 3}},
                      SortCase{"AMT", {3, 4, 1, 2, 5}}, SortCase{"AMT DESC", {2, 5, 1, 4, 3}},
                      SortCase{"FLAG, ID DESC", {4, 5, 2, 3, 1}}, SortCase{"D DESC", {5, 3, 2, 1, 4}},
                      SortCase{"D", {4, 1, 2, 3, 5}}, SortCase{"[FULL NAME] ASC", {3, 5, 4, 1, 2}},
                      SortCase{"C DESC, NAME", {5, 2, 1, 4, 3}}));

// The ends of each fixed-width type's range, values that differ only in a high byte, -0 beside 0,
// dates before 1899-12-30 (a later time of such a day has the smaller stored value) and a null.
RecordsetPtr Extremes() {
    // Rows 2 and 7 share both integer values, rows 1, 2 and 7 share a zero in F, rows 2 and 6
    // share a date, and so do rows 1 and 7. These ties are what reveal an unstable sort.
    RecordsetPtr rs =
        Recordset::Create({Field("ID", adInteger), Field("I8", adBigInt), Field("U8", adUnsignedBigInt),
                           Field("F", adDouble), Field("D", adDBTimeStamp)});
    const Variant null = Variant::Null();
    // The unsigned values are given as text because 2^63 and above do not fit a signed 64-bit
    // literal.
    rs->AppendRow({1, Variant(int64_t{256}), "9223372036854775808", 0.0, Variant::FromDate(1.5)});
    rs->AppendRow({2, Variant(int64_t{-1}), "1", -0.0, Variant::FromDate(-1.25)});
    rs->AppendRow({3, Variant(INT64_MIN), "18446744073709551615", -1e300, Variant::FromDate(-1.75)});
    rs->AppendRow({4, null, null, null, null});
    rs->AppendRow({5, Variant(INT64_MAX), "0", 1e-300, Variant::FromDate(0.0)});
    rs->AppendRow({6, Variant(int64_t{-256}), "9223372036854775807", -5.5, Variant::FromDate(-1.25)});
    rs->AppendRow({7, Variant(int64_t{-1}), "1", 0.0, Variant::FromDate(1.5)});
    rs->AppendRow({8, Variant(int64_t{0}), "255", 1e300, Variant::FromDate(40000.5)});
    return rs;
}

TEST(RecordsetSortKeys, OrderTheWholeRangeOfEachTypeAndKeepTiesInStorageOrder) {
    // Worked through for D: the null (4), then -1.25 (2 and 6), then -1.75 (3), which is the same
    // day at a later time, then 0, 1.5, 1.5 and 40000.5. For F, -0 equals 0, so 1, 2, 7 keep
    // storage order; with I8 as second key they become 2, 7, 1, because -1 comes before 256.
    const std::vector<SortCase> cases = {
        {"I8", {4, 3, 6, 2, 7, 8, 1, 5}},         {"I8 DESC", {5, 1, 8, 2, 7, 6, 3, 4}},
        {"U8", {4, 5, 2, 7, 8, 6, 1, 3}},         {"U8 DESC", {3, 1, 6, 8, 2, 7, 5, 4}},
        {"F", {4, 3, 6, 1, 2, 7, 5, 8}},          {"F DESC", {8, 5, 1, 2, 7, 6, 3, 4}},
        {"D", {4, 2, 6, 3, 5, 1, 7, 8}},          {"D DESC", {8, 1, 7, 5, 3, 2, 6, 4}},
        {"F DESC, I8", {8, 5, 2, 7, 1, 6, 3, 4}}, {"D, U8 DESC", {4, 6, 2, 3, 5, 1, 7, 8}},
    };
    // This view is kept across the cases, so each sort starts from the order the previous case
    // left. Ties must still come out in storage order, not in the order they happened to have in
    // the view.
    RecordsetPtr resorted = Extremes();
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.text);
        RecordsetPtr rs = Extremes();
        rs->SetSort(c.text);
        EXPECT_EQ(Ids(*rs), c.ids);
        // Sorting a view already in another order gives the same order.
        resorted->SetSort(c.text);
        EXPECT_EQ(Ids(*resorted), c.ids);
    }
}

// Enough rows for digits wider than a byte, and keys that differ in a few middle bits (whole days),
// in the low bits only (small integers with a shared high part), or everywhere: each order must be
// std::stable_sort's over the same values, ties in storage order.
TEST(RecordsetSortKeys, ManyRowsSortAsAStableSortOfTheirValues) {
    // A named way to turn a random number into a test value. Each one spreads the differing bits
    // over another part of the 64-bit key.
    struct Spread {
        const char* name;
        std::function<int64_t(uint64_t)> value;
    };
    // The ranges are small next to the row count, which forces ties: 20000 rows over 3650 days is
    // about five rows a day, and over 300 values about 67 rows each. The last entry multiplies in
    // unsigned arithmetic, where wrapping is defined, and so reaches negative values as well.
    const Spread spreads[] = {
        {"whole days", [](uint64_t r) { return static_cast<int64_t>(40000 + r % 3650); }},
        {"shared high part", [](uint64_t r) { return static_cast<int64_t>((uint64_t{7} << 40) + r % 300); }},
        {"everywhere", [](uint64_t r) { return static_cast<int64_t>(r * 0x9E3779B97F4A7C15ULL); }},
    };
    constexpr int kRows = 20000;
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(spread.name);
        RecordsetPtr rs = Recordset::Create(
            {Field("ID", adInteger), Field("I8", adBigInt), Field("F", adDouble), Field("D", adDBTimeStamp)});
        std::vector<int64_t> values;
        // The fixed seed makes every run build the same rows, so a failure can be reproduced.
        uint64_t seed = 12345;
        for (int i = 0; i < kRows; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The low bits of a generator that wraps at a power of two repeat with short periods,
            // so they are shifted out before use.
            const int64_t v = spread.value(seed >> 20);
            values.push_back(v);
            // Days from 1899-12-30 on: earlier ones order by DateOrder, not as stored.
            const double d = static_cast<double>((v % 2000000 + 2000000) % 2900000) +
                             static_cast<double>(seed % 86400) / 86400;
            // The ID equals the storage position, which the comparison below relies on. The date
            // cannot be negative: v % 2000000 is at least -1999999, so adding 2000000 gives at
            // least 1 before the second remainder. The fraction is a whole number of seconds below
            // one day.
            rs->AppendRow({i, Variant(v), static_cast<double>(v) / 3, Variant::FromDate(d)});
        }
        for (const char* text : {"I8", "I8 DESC", "F", "F DESC", "D", "D DESC"}) {
            SCOPED_TRACE(text);
            const bool desc = std::string(text).find("DESC") != std::string::npos;
            const int col = std::string(text)[0] == 'I' ? 1 : (text[0] == 'F' ? 2 : 3);
            std::vector<int> expected(kRows);
            for (int i = 0; i < kRows; ++i)
                expected[static_cast<size_t>(i)] = i;
            // ValueAt takes a view position, so treating the ID as one is right only while the
            // view is unsorted.
            const auto key = [&](int id) { return rs->ValueAt(id, col).ToDouble(); };
            // Drops the sort left by the previous text. Without this, the keys read next would
            // belong to other rows than their IDs say.
            rs->SetSort("");
            // Keys are copied out once, before sorting, so the comparator does not depend on the
            // view. The integer column is left at zero here because a double cannot hold every
            // 64-bit integer exactly; its exact values are compared instead.
            std::vector<double> keys(kRows);
            for (int i = 0; i < kRows; ++i)
                keys[static_cast<size_t>(i)] = col == 1 ? 0 : key(i);
            // The reference starts as 0, 1, 2 and so on, so std::stable_sort leaves ties in
            // storage order. Descending swaps the comparison instead of reversing the result,
            // which would also reverse the ties.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                if (col == 1) return desc ? values[a] > values[b] : values[a] < values[b];
                return desc ? keys[a] > keys[b] : keys[a] < keys[b];
            });
            rs->SetSort(text);
            EXPECT_EQ(Ids(*rs), expected);
        }
    }
}

// A refused sort must leave both the stored sort text and the order of the records alone, so the
// text has to be checked completely before the view is rearranged. "ID DESC NAME" is such a case:
// its first key is valid and only the rest is wrong.
TEST(RecordsetSortErrors, RaiseAndLeaveTheOrderUnchanged) {
    const std::vector<std::tuple<const char*, const char*, TRecordsetErrorKind>> cases = {
        {"XYZ", "field 'XYZ' not found", rekUnknownField}, {"ID UP", "ASC or DESC expected", rekSyntax},
        {"ID,", "a field name is expected", rekSyntax},    {",ID", "a field name is expected", rekSyntax},
        {"ID DESC NAME", "',' expected", rekSyntax},       {"[NAME", "not closed", rekSyntax}};
    for (const auto& [text, reason, kind] : cases) {
        SCOPED_TRACE(text);
        RecordsetPtr rs = Fruit();
        rs->SetSort("ID DESC");
        // The inner block inspects the error and throws it again, so EXPECT_THROW still sees it.
        // If the error were swallowed there, the outer check would report that nothing was thrown.
        EXPECT_THROW(
            {
                try {
                    rs->SetSort(text);
                } catch (const ERecordsetError& e) {
                    EXPECT_EQ(e.Kind(), kind) << e.what();
                    EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
                    throw;
                }
            },
            ERecordsetError);
        EXPECT_EQ(rs->Sort(), "ID DESC");
        EXPECT_EQ(Ids(*rs), (std::vector<int>{5, 4, 3, 2, 1}));
    }
}

TEST(RecordsetSortAndFilter, SortKeepsTheCurrentRecordAndFilterMovesToTheFirst) {
    RecordsetPtr rs = Fruit();
    // Absolute positions count from 1, unlike the positions ValueAt takes.
    rs->SetAbsolutePosition(2); // banana
    rs->SetSort("NAME DESC");
    EXPECT_EQ(rs->Value("NAME").ToString(), "banana");
    EXPECT_EQ(rs->AbsolutePosition(), 3); // O'Neil, Cherry, banana, apricot, Apple
    // Apricot at 5.25 and the null amount drop out. Unlike a sort, a new filter does not follow
    // the current record: the cursor goes to Cherry, the first match in the current order,
    // although banana is still in the view.
    rs->SetFilter("AMT > 6");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{5, 2, 1})); // the order still applies
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    // Clearing the sort returns the filtered records to storage order, and the filter stays in
    // force.
    rs->SetSort("");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 5}));
}

// ---- cursor and positions ----

// The kind of the recordset error `f` raises; rekOther with a failure when it raises none.
template <class F> TRecordsetErrorKind KindOf(F&& f) {
    // Only ERecordsetError is caught; an exception of another type passes through and fails the
    // calling test.
    try {
        f();
    } catch (const ERecordsetError& e) {
        return e.Kind();
    }
    // ADD_FAILURE is used because FAIL returns without a value and so cannot be used in a function
    // that returns one.
    ADD_FAILURE() << "no error";
    return rekOther;
}

TEST(RecordsetCursor, ReportsPositionCodesAtTheEnds) {
    RecordsetPtr rs = Fruit();
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    EXPECT_FALSE(rs->Bof());
    // Stepping off the first record is allowed once and lands on the position before it. Only a
    // further step in the same direction raises an error; the end of the view behaves the same
    // way.
    rs->MovePrevious();
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->AbsolutePosition(), adPosBOF);
    EXPECT_EQ(KindOf([&] { rs->Value(0); }), rekNoRecord);
    EXPECT_EQ(KindOf([&] { rs->MovePrevious(); }), rekNoRecord);
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->AbsolutePosition(), adPosEOF);
    EXPECT_EQ(KindOf([&] { rs->MoveNext(); }), rekNoRecord);
    // From past the end, one step back lands on the last record, not on the one before it.
    rs->MovePrevious();
    EXPECT_EQ(rs->Value("ID").ToInt(), 5);

    // With five records the valid positions are 1 to 5, so these are the nearest values outside on
    // each side.
    EXPECT_EQ(KindOf([&] { rs->SetAbsolutePosition(0); }), rekOutOfRange);
    EXPECT_EQ(KindOf([&] { rs->SetAbsolutePosition(6); }), rekOutOfRange);
    // An empty view is at both ends at once, and its position is adPosUnknown, not one of the two
    // end codes.
    rs->SetFilter("ID = 99");
    EXPECT_TRUE(rs->Bof());
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(rs->AbsolutePosition(), adPosUnknown);
}

TEST(RecordsetCursor, FieldsAreFoundByNameIgnoringCase) {
    RecordsetPtr rs = Fruit();
    EXPECT_EQ(rs->FieldIndex("full name"), 5);
    EXPECT_EQ(rs->FieldByName("amt").numericScale, 2);
    // FindField reports an unknown name with a null pointer, while access by name through Value
    // raises an error.
    EXPECT_EQ(rs->FindField("nope"), nullptr);
    try {
        rs->Value("NOPE");
        FAIL();
    } catch (const ERecordsetError& e) {
        EXPECT_STREQ(e.what(), "Field 'NOPE' not found in the recordset");
        EXPECT_EQ(e.Kind(), rekUnknownField);
    }
}

TEST(RecordsetCursor, ValuesKeepTheirColumnKinds) {
    RecordsetPtr rs = Fruit();
    EXPECT_EQ(rs->Value("ID").VarType(), varInteger);
    EXPECT_EQ(rs->Value("AMT").VarType(), varDecimal);
    EXPECT_EQ(rs->Value("AMT").ToString(), "10.50");
    EXPECT_EQ(rs->Value("C").VarType(), varCurrency);
    EXPECT_EQ(rs->Value("D").VarType(), varDate);
    EXPECT_EQ(rs->Value("FLAG").VarType(), varBoolean);
    rs->SetAbsolutePosition(3);
    EXPECT_TRUE(rs->Value("AMT").IsNull());
    EXPECT_TRUE(rs->IsNull(2));
    // The text cannot become an integer for ID, so the append is refused and the stored row count
    // stays at five. The short row is not the reason: another test appends a row with only two
    // values.
    EXPECT_THROW(rs->AppendRow({"x"}), ERecordsetError);
    EXPECT_EQ(rs->StoredRowCount(), 5);
}

// ---- clones ----

TEST(RecordsetClone, HasItsOwnCursorFilterAndSortOverTheSameRows) {
    RecordsetPtr rs = Fruit();
    rs->SetFilter("ID > 2");
    RecordsetPtr clone = rs->Clone();
    // A clone starts with no filter and no sort, even when the view it is made from has them.
    EXPECT_EQ(clone->RecordCount(), 5);
    EXPECT_EQ(clone->Filter(), "");
    EXPECT_TRUE(clone->ReadOnly());
    clone->SetSort("ID DESC");
    clone->MoveLast();
    EXPECT_EQ(clone->Value("ID").ToInt(), 1);
    EXPECT_EQ(rs->Value("ID").ToInt(), 3);
    EXPECT_EQ(Ids(*rs), (std::vector<int>{3, 4, 5}));
    // Clones are read-only, so deletions have to go through the original view.
    EXPECT_EQ(KindOf([&] { clone->Delete(); }), rekReadOnly);

    // Bookmarks are shared: the clone's record is found in the original.
    clone->SetAbsolutePosition(2); // ID 4
    rs->SetBookmark(clone->Bookmark());
    EXPECT_EQ(rs->Value("ID").ToInt(), 4);
    clone->MoveLast(); // ID 1, not in the original's filter
    // The row still exists, but the original's filter hides it, so there is no position to move to
    // and the bookmark is refused as out of range.
    EXPECT_EQ(KindOf([&] { rs->SetBookmark(clone->Bookmark()); }), rekOutOfRange);
}

TEST(RecordsetClone, SeesDeletionsMadeThroughAnotherView) {
    RecordsetPtr rs = Fruit();
    RecordsetPtr clone = rs->Clone();
    clone->SetAbsolutePosition(3); // ID 3
    // A second clone, whose cursor is not on the doomed record, shows that the deletion reaches
    // each view and not only one standing on the deleted row.
    RecordsetPtr later = rs->Clone();
    rs->SetAbsolutePosition(3);
    rs->Delete();
    EXPECT_EQ(clone->RecordCount(), 4);
    EXPECT_EQ(later->RecordCount(), 4);
    EXPECT_EQ(Ids(*clone), (std::vector<int>{1, 2, 4, 5}));
    // The clone's current record is gone: no values until it moves on.
    EXPECT_EQ(clone->AbsolutePosition(), adPosUnknown);
    EXPECT_THROW(clone->Value(0), ERecordsetError);
    // The gap left by the deletion sits between 2 and 4, so moving on must land on 4 and not skip
    // past it.
    clone->MoveNext();
    EXPECT_EQ(clone->Value("ID").ToInt(), 4);
    EXPECT_EQ(rs->StoredRowCount(), 4);
}

TEST(RecordsetClone, WithTheSameFilterAndSortMatchesPositions) {
    RecordsetPtr rs = Fruit();
    rs->SetFilter("AMT <> NULL");
    rs->SetSort("AMT DESC, NAME");
    RecordsetPtr clone = rs->Clone();
    // A filter and a sort carry over as text. Because sorting is stable over shared rows, equal
    // texts give equal positions: here 2, 5, 1, 4 in both views, with the tie at 20 settled by
    // NAME.
    clone->SetFilter(rs->Filter());
    clone->SetSort(rs->Sort());
    for (int p = 1; p <= rs->RecordCount(); ++p) {
        rs->SetAbsolutePosition(p);
        clone->SetAbsolutePosition(p);
        EXPECT_EQ(clone->Value("ID").ToInt(), rs->Value("ID").ToInt());
    }
}

// ---- delete ----

TEST(RecordsetDelete, FromTheMiddleAndFromTheEnd) {
    RecordsetPtr rs = Fruit();
    rs->SetAbsolutePosition(3);
    rs->Delete();
    // After a deletion the cursor stands on no record, yet it is not at the end either. The next
    // move decides which neighbour becomes current.
    EXPECT_EQ(rs->AbsolutePosition(), adPosUnknown);
    EXPECT_FALSE(rs->Eof());
    rs->MoveNext();
    EXPECT_EQ(rs->Value("ID").ToInt(), 4);
    // ID 4 has moved up into the position the deleted record had.
    EXPECT_EQ(rs->AbsolutePosition(), 3);

    rs->MoveLast();
    rs->Delete();
    // Nothing follows the deleted last record, so moving on reaches the end, and stepping back
    // from there finds the new last record.
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    rs->MovePrevious();
    EXPECT_EQ(rs->Value("ID").ToInt(), 4);
    EXPECT_EQ(WalkIds(*rs), (std::vector<int>{1, 2, 4}));

    rs->MoveLast();
    rs->Delete();
    // Moving back from the gap goes straight to the record before it, without passing through the
    // end first.
    rs->MovePrevious();
    EXPECT_EQ(rs->Value("ID").ToInt(), 2);
    // A filter set afterwards passes over the deleted rows.
    rs->SetFilter("ID > 1 OR NAME LIKE '%e%'");
    // Rows 3, 4 and 5 would all satisfy ID > 1, so any deleted row that was scanned again would
    // show up here.
    EXPECT_EQ(WalkIds(*rs), (std::vector<int>{1, 2}));
}

// ---- searching by key values ----

// A stored value takes the nearest value its column holds; a searched one must be held exactly.
TEST(RecordsetValues, StoreTheNearestValueAndSearchForExactOnes) {
    // An integer column refuses "4.5" instead of rounding it, while currency rounds 1.23456 to its
    // four places, 1.2346. A numeric keeps the scale it was given, so "12.50" does not become
    // "12.5".
    const struct {
        int type;
        Variant stored;
        const char* text; // nullptr: refused
    } stores[] = {
        {adInteger, Variant(" 42 "), "42"},        {adInteger, Variant("4.5"), nullptr},
        {adInteger, Variant("x"), nullptr},        {adCurrency, Variant("1.23456"), "1.2346"},
        {adCurrency, Variant(2.5), "2.5"},         {adNumeric, Variant(0.1), "0.1"},
        {adNumeric, Variant("12.50"), "12.50"},    {adDouble, Variant("abc"), nullptr},
        {adBoolean, Variant("true"), "True"},      {adDBTimeStamp, Variant("2011-12-10"), "2011-12-10"},
        {adDBTimeStamp, Variant("soon"), nullptr}, {adInteger, Variant::Null(), ""},
    };
    for (const auto& c : stores) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.stored.ToString());
        RecordsetPtr rs = Recordset::Create({Field("V", c.type, 18, 4)});
        if (!c.text) {
            EXPECT_THROW(rs->AppendRow({c.stored}), ERecordsetError);
            // A refused row must not stay behind, not even as an empty one.
            EXPECT_EQ(rs->StoredRowCount(), 0);
            continue;
        }
        rs->AppendRow({c.stored});
        EXPECT_EQ(rs->Value(0).ToString(), c.text);
    }

    // A sought value is not rounded to fit the column. If 1.50001 were cut to the four places of
    // currency it would become 1.5 and match by mistake. A value the column cannot hold at all,
    // such as "x" for an integer, is simply not found and raises no error.
    const struct {
        int type;
        Variant stored;
        Variant sought;
        bool found;
    } searches[] = {
        {adInteger, Variant(3), Variant("3.0"), true},
        {adInteger, Variant(3), Variant(3.0), true},
        {adInteger, Variant(3), Variant(3.5), false},
        {adInteger, Variant(3), Variant("x"), false},
        {adCurrency, Variant("1.5"), Variant(1.5), true},
        {adCurrency, Variant("1.5"), Variant("1.50"), true},
        {adCurrency, Variant("1.5"), Variant("1.50001"), false},
        {adNumeric, Variant("0.1"), Variant(0.1), true},
        {adNumeric, Variant("0.10"), Variant("0.1"), true},
        {adDouble, Variant(0.5), Variant("0.5"), true},
        {adBoolean, Variant(true), Variant("true"), true},
        {adDBTimeStamp, Variant("2011-12-10"), Variant("2011-12-10"), true},
        {adInteger, Variant::Null(), Variant::Null(), true},
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.stored.ToString() + " " + c.sought.ToString());
        RecordsetPtr rs = Recordset::Create({Field("V", c.type, 18, 4)});
        rs->AppendRow({c.stored});
        EXPECT_EQ(rs->Locate("V", c.sought), c.found);
    }
}

TEST(RecordsetValues, TypedCellsAreStoredAsTheirVariantsWouldBe) {
    const int types[] = {adInteger, adUnsignedBigInt, adDouble, adCurrency,
                         adBoolean, adDBTimeStamp,    adDBDate, adVarWChar};
    const RecordsetCell cells[] = {
        RecordsetCell::Null(),         RecordsetCell::Int(-7),    RecordsetCell::Double(2.5),
        RecordsetCell::Date(40000.75), RecordsetCell::Text("12"), RecordsetCell::Text("ab"),
    };
    for (int type : types)
        for (const RecordsetCell& cell : cells) {
            SCOPED_TRACE(std::to_string(type) + " " + cell.ToVariant().ToString());
            // The key column comes first so that, when V is refused, one cell of the row has
            // already been accepted. That is the state AppendCells has to undo.
            RecordsetPtr typed = Recordset::Create({Field("K", adInteger), Field("V", type, 18, 4)});
            RecordsetPtr viaVariant = Recordset::Create({Field("K", adInteger), Field("V", type, 18, 4)});
            const RecordsetCell row[] = {RecordsetCell::Int(1), cell};
            // The Variant path decides what is expected: for each pair of type and cell,
            // AppendCells must accept or refuse exactly as AppendRow does.
            bool refused = false;
            try {
                viaVariant->AppendRow({Variant(1), cell.ToVariant()});
            } catch (const ERecordsetError&) {
                refused = true;
            }
            if (refused) {
                // Refused alike, and the half-made row is taken back out.
                EXPECT_THROW(typed->AppendCells(row), ERecordsetError);
                EXPECT_EQ(typed->StoredRowCount(), 0);
                continue;
            }
            typed->AppendCells(row);
            // An ASSERT, because the reads below need a current record.
            ASSERT_EQ(typed->StoredRowCount(), 1);
            const Variant a = typed->Value(1), b = viaVariant->Value(1);
            EXPECT_EQ(a.VarType(), b.VarType());
            EXPECT_EQ(a.ToString(), b.ToString());
            // Locate is evaluated first, so it runs for a null too; a null only excuses its
            // result.
            EXPECT_TRUE(typed->Locate("V", b) || b.IsNull());
        }
}

TEST(RecordsetLocate, ByOneAndTwoFieldsWithNodeIdArrays) {
    RecordsetPtr rs = Fruit();
    EXPECT_TRUE(rs->Locate("ID", 4));
    EXPECT_EQ(rs->Value("NAME").ToString(), "apricot");
    // With several fields the values come as an array in the order of the field names, and all of
    // them must match the same record. Day 40888 is the date of row 2; with 40887, the date of row
    // 1, the same ID is not found.
    EXPECT_TRUE(rs->Locate("ID;D", Variant::ArrayOf({2, Variant::FromDate(40888)}))); // 2011-12-11
    EXPECT_EQ(rs->Value("ID").ToInt(), 2);
    EXPECT_FALSE(rs->Locate("ID;D", Variant::ArrayOf({2, Variant::FromDate(40887)})));
    EXPECT_TRUE(rs->Locate("ID, D",
                           Variant::ArrayOf({1, Variant::FromDate(40887)}))); // "," as the key lists write it
    EXPECT_EQ(rs->Value("ID").ToInt(), 1);
    ASSERT_TRUE(rs->Locate("ID", 2));
    EXPECT_EQ(rs->Value("ID").ToInt(), 2); // not found: the cursor stays
    // An array with one element is accepted for a single field.
    EXPECT_TRUE(rs->Locate("id", Variant::ArrayOf({5})));
    EXPECT_TRUE(rs->Locate("ID", "3"));      // text converted to the field's type
    EXPECT_FALSE(rs->Locate("ID", "three")); // never equal, not an error
    EXPECT_TRUE(rs->Locate("AMT", 20));      // exact numerics compare by value
    EXPECT_EQ(rs->Value("ID").ToInt(), 2);
    EXPECT_TRUE(rs->Locate("AMT", Variant::Null())); // null matches null
    EXPECT_EQ(rs->Value("ID").ToInt(), 3);
    // Two fields with a single value is a wrong call, not a failed search, so it raises an error;
    // an unknown field name does too.
    EXPECT_THROW(rs->Locate("ID;D", 2), ERecordsetError);
    EXPECT_THROW(rs->Locate("ID;NOPE", Variant::ArrayOf({1, 2})), ERecordsetError);
}

TEST(RecordsetLocate, StringsWithAndWithoutLetterCase) {
    RecordsetPtr rs = Fruit();
    // Without options a search respects letter case.
    EXPECT_FALSE(rs->Locate("NAME", "APPLE"));
    EXPECT_TRUE(rs->Locate("NAME", "APPLE", {.caseInsensitive = true}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 1);
    // Ignoring case, "Ap" is a prefix of both Apple and apricot, and Apple comes first in the
    // view. Respecting case, "AP" begins no name and "ap" begins only apricot.
    EXPECT_TRUE(rs->Locate("NAME", "Ap", {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 1);
    EXPECT_FALSE(rs->Locate("NAME", "AP", {.caseInsensitive = false, .partialKey = true}));
    EXPECT_TRUE(rs->Locate("NAME", "ap", {.caseInsensitive = false, .partialKey = true}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 4);
}

TEST(RecordsetLocate, FindsTheFirstMatchInTheViewsOrder) {
    RecordsetPtr rs = Fruit();
    rs->SetSort("ID DESC");
    // Rows 2 and 5 both hold 20. The match follows the view, so the descending order finds 5
    // first, and once the filter hides 5 the same search finds 2.
    EXPECT_TRUE(rs->Locate("AMT", 20));
    EXPECT_EQ(rs->Value("ID").ToInt(), 5);
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->SetFilter("ID < 5");
    EXPECT_TRUE(rs->Locate("AMT", 20));
    EXPECT_EQ(rs->Value("ID").ToInt(), 2);
    EXPECT_FALSE(rs->Locate("ID", 5));
}

TEST(RecordsetLocate, SeesRowsAddedChangedAndDeletedAfterTheIndexWasBuilt) {
    RecordsetPtr rs = Fruit();
    ASSERT_TRUE(rs->Locate("ID", 2)); // builds the index
    rs->AppendRow({6, "Date"});
    EXPECT_TRUE(rs->Locate("ID", 6));
    // Locate left the cursor on the new row, so the change and the later deletion apply to it. The
    // old key 6 must stop matching as soon as the value has changed.
    rs->SetValue(0, 60);
    EXPECT_FALSE(rs->Locate("ID", 6));
    EXPECT_TRUE(rs->Locate("ID", 60));
    rs->Delete();
    EXPECT_FALSE(rs->Locate("ID", 60));
    EXPECT_TRUE(rs->Locate("ID", 5));
}

// A search after the values changed scans the rows; the next one builds the hash index and those
// after it use the index. All of them must find the same record, in every kind of view.
TEST(RecordsetLocate, ScanAndIndexFindTheSameRecord) {
    RecordsetPtr rs = Recordset::Create(
        {Field("ID", adInteger), Field("K", adInteger), Field("F", adDouble), Field("NAME", adVarWChar)});
    const Variant null = Variant::Null();
    rs->AppendRow({1, 7, 0.0, "a"});
    rs->AppendRow({2, 7, -0.0, "B"});
    rs->AppendRow({3, 7, 1.5, "b"});
    // The append left the cursor on row 3, so it is that row whose K becomes null.
    rs->SetValue(1, null); // a null that once held 7 must not match 7
    rs->AppendRow({4, 8, null, null});
    rs->AppendRow({5, 7, 1.5, "A"});
    // Fields are given by column index and may come in any order, each paired with the value at
    // the same place in the list.
    struct Search {
        std::vector<int> fields;
        std::vector<Variant> values;
        bool caseInsensitive;
        int id; // in storage order; 0 for none
    };
    // Searching -0.0 must find row 1, which stores 0.0: the two compare equal, so they must also
    // hash alike. K = 7 with F = 1.5 gives 5 because row 3 lost its 7. Ignoring case, "b" finds
    // the "B" of row 2 first; respecting case, it finds row 3. The text "7" is converted to the
    // field's integer type.
    const std::vector<Search> searches = {
        {{1}, {7}, false, 1},           {{1}, {null}, false, 3},       {{1, 2}, {7, 0.0}, false, 1},
        {{1, 2}, {7, -0.0}, false, 1},  {{1, 2}, {7, 1.5}, false, 5},  {{2}, {null}, false, 4},
        {{3}, {"b"}, true, 2},          {{3}, {"b"}, false, 3},        {{1}, {9}, false, 0},
        {{2, 1}, {1.5, "7"}, false, 5}, {{3, 1}, {null, 8}, false, 4},
    };
    // Turns an optional position into an ID. No row has ID 0, so it can stand for no match.
    const auto idAt = [&](std::optional<int> p) { return p ? rs->ValueAt(*p, 0).ToInt() : 0; };
    // The steps build on one another: storage order, then descending, then descending with ID 1
    // filtered out, and finally both cleared with row 2 deleted. Changing their order changes what
    // each view tests.
    const std::vector<std::function<void()>> views = {
        [] {},
        [&] { rs->SetSort("ID DESC"); },
        [&] { rs->SetFilter("ID <> 1"); },
        [&] {
            rs->SetFilter("");
            rs->SetSort("");
            ASSERT_TRUE(rs->Locate("ID", 2));
            rs->Delete();
        },
    };
    for (size_t v = 0; v < views.size(); ++v) {
        views[v]();
        for (const Search& s : searches) {
            SCOPED_TRACE("view " + std::to_string(v) + ", id " + std::to_string(s.id));
            // SetValue needs a current record, and the last view has just deleted the one the
            // cursor was on.
            rs->MoveFirst();
            rs->SetValue(0, rs->Value(0)); // values changed: the next search scans again
            RecordsetFindOptions options{.caseInsensitive = s.caseInsensitive};
            const std::optional<int> first = rs->FindPosition(s.fields, s.values, options);
            // The listed IDs hold only for storage order with all rows present. In the other views
            // the first search serves as the reference for the repeated ones.
            if (v == 0) {
                EXPECT_EQ(idAt(first), s.id);
            }
            // Repeating the search without changing a value in between takes it past the scan and
            // through both the building and the use of the index.
            for (int again = 0; again < 3; ++again)
                EXPECT_EQ(rs->FindPosition(s.fields, s.values, options), first);
        }
    }
}

TEST(RecordsetBookmark, SurvivesSortingAndIsRefusedWhenDeleted) {
    RecordsetPtr rs = Fruit();
    rs->SetAbsolutePosition(2);
    // The bookmark identifies the row and not its position: sorting moves banana from position 2
    // to 3, and the bookmark still finds it.
    RecordsetBookmark bm = rs->Bookmark();
    rs->SetSort("NAME DESC");
    rs->MoveFirst();
    rs->SetBookmark(bm);
    EXPECT_EQ(rs->Value("ID").ToInt(), 2);
    // PositionOf counts from 0 and AbsolutePosition from 1.
    EXPECT_EQ(rs->PositionOf(bm), rs->AbsolutePosition() - 1);
    rs->Delete();
    // PositionOf reports a deleted row with -1, while SetBookmark raises an error for it.
    EXPECT_EQ(rs->PositionOf(bm), -1);
    EXPECT_THROW(rs->SetBookmark(bm), ERecordsetError);
}

// Deleting walks a gap through the view's order; whatever the order of the deletions, positions,
// values and the cursor must match a plain list.
TEST(RecordsetDelete, InAnyOrderMatchesAPlainList) {
    RecordsetPtr rs = Recordset::Create({Field("ID", adInteger)});
    std::vector<int> model;
    for (int i = 0; i < 300; ++i) {
        rs->AppendRow({i});
        model.push_back(i);
    }
    RecordsetPtr clone = rs->Clone();
    uint32_t seed = 12345;
    // The comma advances the seed first and then returns bits 16 to 30 of it, a number from 0 to
    // 32767. Unsigned arithmetic makes the overflow well defined, and the fixed seed repeats the
    // same deletions in each run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    // Backwards with every third kept, as the record filter does, then at random places.
    for (int p = static_cast<int>(model.size()) - 1; p >= 0; --p) {
        // Going backwards, a deletion shifts only positions already visited, so p stays valid in
        // both the view and the model. Of the 300 rows, 100 remain.
        if (p % 3 == 0) continue;
        rs->SetAbsolutePosition(p + 1);
        rs->Delete();
        model.erase(model.begin() + p);
    }
    while (!model.empty()) {
        int p = static_cast<int>(next() % model.size());
        rs->SetAbsolutePosition(p + 1);
        rs->Delete();
        model.erase(model.begin() + p);
        ASSERT_EQ(rs->RecordCount(), static_cast<int>(model.size()));
        // The full comparison costs a pass over all rows, so it runs only when the size is a
        // multiple of 17: at 85, 68, 51, 34, 17 and 0 rows.
        if (model.size() % 17 == 0) {
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(rs->ValueAt(static_cast<int>(i), 0).ToInt(), model[i]);
            ASSERT_EQ(Ids(*clone), model);
            // After a deletion at p, moving on must land on the record that slid into p. If p was
            // the last position there is none, and the cursor must reach the end.
            rs->MoveNext();
            if (static_cast<size_t>(p) < model.size()) {
                ASSERT_EQ(rs->Value(0).ToInt(), model[static_cast<size_t>(p)]);
            } else {
                ASSERT_TRUE(rs->Eof());
            }
        }
    }
    EXPECT_TRUE(rs->Bof());
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(clone->RecordCount(), 0);
}

TEST(RecordsetLocate, FindsRowsAppendedBetweenSearches) {
    RecordsetPtr rs = Recordset::Create({Field("K", adInteger), Field("S", adVarWChar)});
    for (int i = 0; i < 600; ++i) {
        rs->AppendRow({i * 7, "n" + std::to_string(i)});
        // Searching every 37 rows lets the appends and searches alternate, so whatever an earlier
        // search built must take in the rows added since.
        if (i % 37 == 0) {
            for (int k = 0; k <= i; k += 13) {
                ASSERT_TRUE(rs->Locate("K", k * 7)) << k;
                ASSERT_EQ(rs->Value("S").ToString(), "n" + std::to_string(k));
            }
            // This is the key the next iteration appends, so it must not be found yet.
            ASSERT_FALSE(rs->Locate("K", (i + 1) * 7));
            ASSERT_TRUE(rs->Locate("S", "N" + std::to_string(i), {.caseInsensitive = true}));
        }
    }
}

// Before 1899-12-30 a stored date-time is a negative day with a positive time of day: the later
// time of such a day has the smaller value, and still sorts and filters as the later time.
TEST(RecordsetDates, BeforeTheEpochOrderByTime) {
    RecordsetPtr rs =
        Recordset::Create({Field("ID", adInteger), Field("D", adDBTimeStamp), Field("K", adInteger)});
    rs->AppendRow({1, "1899-12-29T18:00:00", 0}); // -1.75
    rs->AppendRow({2, "1899-12-29T06:00:00", 0}); // -1.25
    rs->AppendRow({3, "1899-12-30T12:00:00", 0}); //  0.5
    rs->AppendRow({4, "1899-12-28T12:00:00", 0}); // -2.5
    rs->AppendRow({5, "1899-12-30T00:00:00", 0}); //  0
    // Row 1 at -1.75 is later than noon of that day, -1.5, although its number is smaller. A plain
    // numeric comparison would pick row 2 at -1.25 for the first filter instead of row 1.
    const struct {
        const char* sort;
        const char* filter;
        std::vector<int> ids;
    } cases[] = {
        {"D", "", {4, 2, 1, 5, 3}},
        {"D DESC", "", {3, 5, 1, 2, 4}},
        {"K, D", "", {4, 2, 1, 5, 3}}, // through the general comparison
        {"D", "D > #1899-12-29 12:00:00#", {1, 5, 3}},
        {"D", "D < #1899-12-29 12:00:00#", {4, 2}},
        {"D", "D <= '1899-12-29 06:00:00'", {4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sort) + " / " + c.filter);
        rs->SetFilter(c.filter);
        rs->SetSort(c.sort);
        EXPECT_EQ(Ids(*rs), c.ids);
    }
}

// Unsigned 64-bit values at and above 2^63 are valid: stored, compared, sorted and found as the
// unsigned numbers they are.
TEST(RecordsetValues, UnsignedBigIntegersAboveTwoToTheSixtyThird) {
    RecordsetPtr rs = Recordset::Create({Field("ID", adInteger), Field("U", adUnsignedBigInt)});
    rs->AppendRow({1, "18446744073709551615"});
    rs->AppendRow({2, Variant(uint64_t{1} << 63)});
    rs->AppendRow({3, 7});
    EXPECT_EQ(rs->ValueAt(0, 1).ToString(), "18446744073709551615");
    EXPECT_EQ(rs->ValueAt(1, 1).VarType(), varUInt64);
    EXPECT_EQ(rs->TextAt(1, 1), "9223372036854775808");
    rs->SetSort("U");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{3, 2, 1}));
    rs->SetSort("U DESC, ID");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3}));
    // The limit is the largest signed 64-bit value. Read as signed, the values in rows 1 and 2
    // would be negative and fall below it.
    rs->SetFilter("U > 9223372036854775807");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2}));
    rs->SetFilter("");
    rs->SetSort("");
    EXPECT_TRUE(rs->Locate("U", Variant("9223372036854775808"), {}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 2);
    // 2^64 is one more than the column can hold, and -1 lies below its range; both are refused
    // instead of wrapping round.
    EXPECT_THROW(rs->AppendRow({4, "18446744073709551616"}), ERecordsetError);
    EXPECT_THROW(rs->AppendRow({4, -1}), ERecordsetError);
}

// A single holds about ±3.4e38; beyond that it would become infinity, which no reader takes back.
TEST(RecordsetValues, SinglesBeyondTheirRangeAreRefused) {
    RecordsetPtr rs = Recordset::Create({Field("F", adSingle)});
    rs->AppendRow({"3.4e38"});
    EXPECT_THROW(rs->AppendRow({"1e39"}), ERecordsetError);
    EXPECT_THROW(rs->AppendRow({Variant(-1e39)}), ERecordsetError);
    // Changing a stored value is held to the same range as appending one.
    EXPECT_THROW(rs->SetValue(0, Variant(1e300)), ERecordsetError);
    EXPECT_EQ(rs->RecordCount(), 1);
}

// ---- text for people ----

namespace {
// Nine names and a null as row 10. K is the same in each row, so sorting by K and then NAME must
// give the order of NAME alone.
RecordsetPtr Names() {
    RecordsetPtr rs =
        Recordset::Create({Field("ID", adInteger), Field("NAME", adVarWChar), Field("K", adInteger)});
    const char* names[] = {"张三", "李四", "王五", "赵六", "陈七", "ＡＢＣ", "école", "Zeta", "alpha"};
    int id = 1;
    for (const char* n : names)
        rs->AppendRow({id++, n, 0});
    rs->AppendRow({id, Variant::Null(), 0});
    return rs;
}
} // namespace

// Chinese text sorts and compares in pinyin order (陈 chén, 李 lǐ, 王 wáng, 张 zhāng, 赵 zhào), not
// by code point; in the Chinese order Latin letters follow, letter case and width aside.
TEST(RecordsetCollation, SortsAndComparesInTheUsersOrder) {
    RecordsetPtr rs = Names();
    // École sorts between alpha and Zeta, by its base letter. Full-width ＡＢＣ counts as equal to
    // abc in an ordering comparison, so >= and <= together find it and the strict > 'ABC' leaves
    // it out. The null name satisfies none of the comparisons.
    const struct {
        const char* sort;
        const char* filter;
        std::vector<int> ids;
    } cases[] = {
        {"NAME", "", {10, 5, 2, 3, 1, 4, 6, 9, 7, 8}},     {"NAME DESC", "", {8, 7, 9, 6, 4, 1, 3, 2, 5, 10}},
        {"K, NAME", "", {10, 5, 2, 3, 1, 4, 6, 9, 7, 8}}, // through the general comparison
        {"ID", "NAME > '陈七' AND NAME < '张三'", {2, 3}}, {"ID", "NAME >= '张三' AND NAME < 'a'", {1, 4}},
        {"ID", "NAME >= 'abc' AND NAME <= 'abc'", {6}}, // ＡＢＣ is abc but for width and case
        {"ID", "NAME > 'ABC' AND NAME < 'F'", {7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sort) + " / " + c.filter);
        rs->SetFilter(c.filter);
        rs->SetSort(c.sort);
        EXPECT_EQ(Ids(*rs), c.ids);
    }
}

TEST(RecordsetCollation, TheHostChoosesTheLocale) {
    ASSERT_EQ(CollationLocale(), "zh");
    // The locale is shared by the whole process. The destructor puts it back even when an ASSERT
    // leaves the test early, so later tests still sort in the Chinese order.
    struct Restore {
        ~Restore() { SetCollationLocale("zh"); }
    } restore;
    // An unknown locale is reported by the return value, and the one in force stays.
    EXPECT_FALSE(SetCollationLocale("qq_QQ"));
    EXPECT_EQ(CollationLocale(), "zh");
    ASSERT_TRUE(SetCollationLocale("en"));
    RecordsetPtr rs = Names();
    rs->SetFilter("ID <= 5");
    rs->SetSort("NAME");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{1, 2, 3, 4, 5})); // Han characters in code-point order
    ASSERT_TRUE(SetCollationLocale("zh"));
    // The sort is cleared before the same text is set again, so the order is built anew from
    // storage order under the locale just chosen.
    rs->SetSort("");
    rs->SetSort("NAME");
    EXPECT_EQ(Ids(*rs), (std::vector<int>{5, 2, 3, 1, 4}));
}

// Matching without regard to case folds full-width and accented letters too, in filters, LIKE and
// Locate alike; the key index hashes the folded text, so it finds what a scan finds.
TEST(RecordsetCollation, CaseInsensitiveMatchingFoldsEveryLetter) {
    RecordsetPtr rs = Names();
    // Equality folds case but not width: 'ａｂｃ' finds row 6 and plain 'abc' does not, although the
    // ordering comparisons treat the two as equal.
    const struct {
        const char* filter;
        std::vector<int> ids;
    } cases[] = {
        {"NAME = 'ａｂｃ'", {6}},
        {"NAME = 'ÉCOLE'", {7}},
        {"NAME <> 'ÉCOLE' AND ID < 8", {1, 2, 3, 4, 5, 6}},
        {"NAME LIKE 'ａ*'", {6}},
        {"NAME LIKE '%COL%'", {7}},
        {"NAME LIKE '张*'", {1}},
        {"NAME = 'abc'", {}},
        {"NAME = 'ZETA'", {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        rs->SetFilter(c.filter);
        EXPECT_EQ(Ids(*rs), c.ids);
    }
    rs->SetFilter("");
    EXPECT_TRUE(rs->Locate("NAME", "ａＢｃ", {.caseInsensitive = true}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 6);
    EXPECT_TRUE(rs->Locate("NAME", "ÉCO", {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 7);
    EXPECT_FALSE(rs->Locate("NAME", "ÉCOLE"));
    // With several fields, ignoring case affects the text key, while the integer beside it is
    // compared by value.
    EXPECT_TRUE(rs->Locate("NAME;ID", Variant::ArrayOf({"ÉCOLE", 7}), {.caseInsensitive = true}));
    EXPECT_EQ(rs->Value("ID").ToInt(), 7);
}

// Money beyond 128 bits once scaled to four places is refused, never wrapped into another amount.
TEST(RecordsetCurrency, AmountsBeyondTheRangeAreRefusedNotWrapped) {
    // Scaled by 10000, this is 2^128 less 1456. A product that wrapped in a signed 128-bit integer
    // would read as -1456, or -0.1456 in money, which looks like an ordinary amount and would pass
    // a later range check.
    const char* huge = "34028236692093846346337460743176821";
    RecordsetField money;
    money.name = "M";
    money.type = adCurrency;
    RecordsetPtr rs = Recordset::Create({money});
    EXPECT_THROW(rs->AppendRow({Variant(std::string(huge))}), ERecordsetError);
    EXPECT_EQ(rs->StoredRowCount(), 0);
    // Scaled by 10000, this is exactly 2^63 - 1, the largest amount the raw 64-bit value can hold,
    // so it must be stored without loss.
    rs->AppendRow({Variant(std::string("922337203685477.5807"))});
    EXPECT_EQ(rs->Value("M").ToCurrency().raw, INT64_MAX);
    // The same number is built digit by digit as a Decimal, so the conversion is also tested
    // without the text path. There the failure is a cast error from Variant, not a recordset
    // error.
    Decimal d;
    for (const char* p = huge; *p; ++p)
        d.mantissa = d.mantissa * 10 + (*p - '0');
    EXPECT_THROW(Variant(d).ToCurrency(), EVariantTypeCastError);
}
