// Variants: equality and hashing across kinds, texts, type codes, conversions and their errors,
// arrays with bounds, and exact decimals.
#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

namespace {

// Checks how a Variant compares, hashes, prints, converts, indexes and packs, mostly through
// tables whose rows a loop runs one by one. Dec turns literal text into the exact decimals these
// tables need; a text that does not parse is recorded as a failure, but the test carries on. The
// equality and hash tests belong together, since a hash container works only if values that
// compare equal also hash alike. The tests share no state, so their order does not matter.
Decimal Dec(const char* text) {
    Decimal d;
    EXPECT_TRUE(Decimal::TryParse(text, d)) << text;
    return d;
}

// The two flags are the expected results of Equals with its second argument false and true. No row
// sets the first without the second: ignoring case can only make more values equal.
struct EqualCase {
    const char* label;
    Variant a;
    Variant b;
    bool equal;
    bool equalIgnoringCase;
};

// Each row is compared in both directions, and the hashes are checked only where the values are
// equal, as unequal values may share a hash.
TEST(VariantEquality, AcrossKindsAndShapes) {
    const TDateTime day = EncodeDate(2011, 12, 10);
    // Currency takes its raw count of ten-thousandths, so Currency{15000} is 1.5 and matches the
    // decimal 1.50. The unsigned row holds 18446744073709551615, which must differ from -1
    // although the 64 bits are the same. The single 0.1f widens to about 0.10000000149, so it is
    // not the double 0.1. True counts as -1, not 1.
    const EqualCase cases[] = {
        {"int vs int64", Variant(5), Variant(int64_t{5}), true, true},
        {"int vs byte", Variant(200), Variant::FromTypedInt(200, varByte), true, true},
        {"int vs double", Variant(5), Variant(5.0), true, true},
        {"int vs double fraction", Variant(5), Variant(5.5), false, false},
        {"int vs currency", Variant(5), Variant(Currency{50000}), true, true},
        {"currency vs decimal", Variant(Currency{15000}), Variant(Dec("1.50")), true, true},
        {"decimal scales", Variant(Dec("1.5")), Variant(Dec("1.500")), true, true},
        {"decimal exact beyond double", Variant(Dec("0.10000000000000000001")), Variant(Dec("0.1")), false,
         false},
        {"decimal vs double", Variant(Dec("0.1")), Variant(0.1), true, true},
        {"single vs double", Variant::FromSingle(0.1f), Variant(0.1), false, false},
        {"uint64 above int64", Variant::FromTypedInt(-1, varUInt64), Variant(int64_t{-1}), false, false},
        {"date vs double", Variant::FromDate(day), Variant(day), true, true},
        {"text number vs int", Variant("42"), Variant(42), true, true},
        {"text decimal vs currency", Variant("0.1"), Variant(Currency{1000}), true, true},
        {"text with blanks vs int", Variant(" 42 "), Variant(42), true, true},
        {"text not a number vs int", Variant("42a"), Variant(42), false, false},
        {"text date vs date", Variant("2011-12-10"), Variant::FromDate(day), true, true},
        {"text other date vs date", Variant("2011-12-11"), Variant::FromDate(day), false, false},
        {"text vs text case", Variant("abc"), Variant("ABC"), false, true},
        {"text vs text multibyte", Variant("账套a"), Variant("账套A"), false, true},
        {"text date-times case", Variant("2011-12-10t10:00"), Variant("2011-12-10T10:00"), false, true},
        {"bool vs bool", Variant(true), Variant(true), true, true},
        {"true vs -1", Variant(true), Variant(-1), true, true},
        {"true vs 1", Variant(true), Variant(1), false, false},
        {"text True vs true", Variant("True"), Variant(true), true, true},
        {"null vs null", Variant::Null(), Variant::Null(), true, true},
        {"empty vs empty", Variant(), Variant(), true, true},
        {"null vs empty", Variant::Null(), Variant(), false, false},
        {"empty vs 0", Variant(), Variant(0), false, false},
        {"empty vs empty text", Variant(), Variant(""), false, false},
        {"null vs 0", Variant::Null(), Variant(0), false, false},
        {"arrays equal", Variant::ArrayOf({1, "a"}), Variant::ArrayOf({1.0, "a"}), true, true},
        {"arrays case", Variant::ArrayOf({1, "a"}), Variant::ArrayOf({1, "A"}), false, true},
        {"arrays length", Variant::ArrayOf({1, 2}), Variant::ArrayOf({1, 2, 3}), false, false},
        {"arrays bounds", Variant::ArrayOf({1, 2}),
         [] {
             // The elements are the same as on the other side and only the bounds differ, so the
             // row shows that bounds are part of an array's value.
             Variant v = Variant::Array(1, 2);
             v.At(1) = 1;
             v.At(2) = 2;
             return v;
         }(),
         false, false},
        {"array vs scalar", Variant::ArrayOf({1}), Variant(1), false, false},
        {"nested arrays", Variant::ArrayOf({Variant::ArrayOf({1, 2}), "x"}),
         Variant::ArrayOf({Variant::ArrayOf({1, 2}), "x"}), true, true},
    };
    for (const EqualCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a.Equals(c.b, false), c.equal);
        // Mixed kinds may be converted differently depending on which side is asked, so the
        // swapped call is tested as well.
        EXPECT_EQ(c.b.Equals(c.a, false), c.equal) << "symmetry";
        EXPECT_EQ(c.a.Equals(c.b, true), c.equalIgnoringCase);
        if (c.equal) {
            EXPECT_EQ(c.a.Hash(false), c.b.Hash(false));
        }
        if (c.equalIgnoringCase) {
            // Hash must get the same case flag as Equals: "abc" and "ABC" have to share a hash
            // here, but not in the case-sensitive mode.
            EXPECT_EQ(c.a.Hash(true), c.b.Hash(true));
        }
    }
}

// Lookup by another kind succeeds only when the hash and the comparison agree on it: the decimal
// 12.50 is found through the double 12.5 and the text "12.5", and the int64 7 inside an array
// through 7.0.
TEST(VariantEquality, HashSetFindsNodeIdsOfAnyNumericKind) {
    std::unordered_set<Variant, VariantHash, VariantEqual> ids;
    ids.insert(Variant::ArrayOf({Variant(int64_t{7}), Variant::FromDate(EncodeDate(2012, 1, 2))}));
    ids.insert(Variant(Dec("12.50")));
    EXPECT_EQ(ids.count(Variant::ArrayOf({Variant(7.0), Variant::FromDate(EncodeDate(2012, 1, 2))})), 1u);
    EXPECT_EQ(ids.count(Variant(12.5)), 1u);
    EXPECT_EQ(ids.count(Variant("12.5")), 1u);
    EXPECT_EQ(ids.count(Variant(12)), 0u);
}

TEST(VariantText, EachKind) {
    // A typed integer is cut to its width: 300 as a byte leaves 300 - 256 = 44. Doubles show at
    // most 15 significant digits and turn to an exponent between 0.00001 and 0.000001. A decimal
    // keeps its trailing zeros, while a currency drops them. A date at midnight prints without a
    // time.
    const struct {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(-12), "-12"},
        {Variant::FromTypedInt(-1, varUInt64), "18446744073709551615"},
        {Variant::FromTypedInt(300, varByte), "44"},
        {Variant(0.1), "0.1"},
        {Variant(1.0 / 3), "0.333333333333333"},
        {Variant(1e20), "1E20"},
        {Variant(0.00001), "0.00001"},
        {Variant(0.000001), "1E-6"},
        {Variant::FromSingle(0.1f), "0.1"},
        {Variant(Currency{-15000}), "-1.5"},
        {Variant(Currency{20000}), "2"},
        {Variant(Dec("-0.0500")), "-0.0500"},
        {Variant::FromDate(EncodeDate(2011, 12, 10)), "2011-12-10"},
        {Variant::FromDate(EncodeDate(2011, 12, 10) + EncodeTime(10, 5, 9, 0)), "2011-12-10 10:05:09"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("账套"), "账套"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VarToStr(c.v), c.text);
    }
    EXPECT_THROW(VarToStr(Variant::ArrayOf({1})), EVariantTypeCastError);
}

TEST(VariantTypes, TypeCodes) {
    EXPECT_EQ(VarType(Variant()), varEmpty);
    EXPECT_EQ(VarType(Variant::Null()), varNull);
    EXPECT_EQ(VarType(Variant(1)), varInteger);
    EXPECT_EQ(VarType(Variant(1.5)), varDouble);
    EXPECT_EQ(VarType(Variant("x")), varString);
    EXPECT_EQ(VarType(Variant(Dec("1"))), 14);
    EXPECT_EQ(VarType(Variant::FromDate(1)), varDate);
    EXPECT_EQ(VarType(Variant(7u)), varLongWord);
    EXPECT_EQ(VarType(Variant(size_t{7})), varUInt64);
    EXPECT_EQ(VarType(Variant(7LL)), varInt64);
    // The type codes differ, varUInt64 against varInteger, yet the values are equal: equality goes
    // by value, not by code.
    EXPECT_EQ(Variant(size_t{7}), Variant(7));
    EXPECT_EQ(VarType(Variant::ArrayOf({1})), varArray | varVariant);
    // A high bound one below the low bound is the valid empty array, with length -1 - 0 + 1 = 0.
    // Bounds 3 and 1 would give -1 and are refused.
    EXPECT_TRUE(VarIsArray(Variant::Array(0, -1)));
    EXPECT_EQ(Variant::Array(0, -1).ArrayLength(), 0);
    EXPECT_THROW(Variant::Array(3, 1), EVariantError);
}

TEST(VariantConversion, NumbersAndErrors) {
    EXPECT_EQ(Variant(2.5).ToInt(), 2); // half to even
    EXPECT_EQ(Variant(3.5).ToInt(), 4);
    EXPECT_EQ(Variant(-2.5).ToInt(), -2);
    // Raw 25000 is 2.5 and raw 35000 is 3.5, so currencies round half to even just as doubles do.
    EXPECT_EQ(Variant(Currency{25000}).ToInt(), 2);
    EXPECT_EQ(Variant(Currency{35000}).ToInt(), 4);
    EXPECT_EQ(Variant("17").ToInt(), 17);
    EXPECT_EQ(Variant("2.5").ToInt(), 2);
    EXPECT_EQ(Variant(true).ToInt(), -1);
    EXPECT_EQ(Variant().ToInt(), 0);
    EXPECT_EQ(Variant(int64_t{1} << 40).ToInt64(), int64_t{1} << 40);
    // A value beyond 32 bits is an error instead of being cut to its low bits, which for 2^40
    // would be 0.
    EXPECT_THROW(Variant(int64_t{1} << 40).ToInt(), EVariantTypeCastError);
    // Null refuses to become a number, whereas an empty variant gives 0; callers must keep the two
    // apart.
    EXPECT_THROW(Variant::Null().ToInt(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").ToInt(), EVariantTypeCastError);
    EXPECT_THROW(Variant::ArrayOf({1}).ToDouble(), EVariantTypeCastError);
    EXPECT_DOUBLE_EQ(Variant("1.25e2").ToDouble(), 125.0);
    EXPECT_EQ(Variant("2011-12-10").ToDate(), EncodeDate(2011, 12, 10));
    EXPECT_THROW(Variant("tomorrow").ToDate(), EVariantTypeCastError);
    EXPECT_TRUE(Variant("TRUE").ToBool());
    EXPECT_FALSE(Variant("0").ToBool());
    // The test is against zero without rounding to an integer first, which would turn 0.5 into 0
    // and so into false.
    EXPECT_TRUE(Variant(0.5).ToBool());
    EXPECT_THROW(Variant("yes").ToBool(), EVariantTypeCastError);
    // 1.23456 is 12345.6 ten-thousandths, rounded to 12346. In the next check 10000.5 is a tie and
    // goes to the even 10000.
    EXPECT_EQ(Variant("1.23456").ToCurrency().raw, 12346);
    EXPECT_EQ(Variant(Dec("1.00005")).ToCurrency().raw, 10000); // half to even at the fifth place
    // The decimal is the short form of the double, not its full binary expansion, which starts
    // 0.1000000000000000055.
    EXPECT_EQ(Variant(0.1).ToDecimal().ToString(), "0.1");
    EXPECT_EQ(Variant(1.5e20).ToDecimal().ToString(), "150000000000000000000");
    // EXPECT_THROW shows only the exception's type, so the message, which names both the source
    // and the target type, is read in a handler.
    try {
        Variant::Null().ToInt();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
    }
}

// A copy may share its elements with the source until one of them is written; the write through b
// must then leave a as it was.
TEST(VariantArrays, BoundsAndCopyOnWrite) {
    Variant a = Variant::Array(1, 3);
    EXPECT_EQ(VarArrayLowBound(a), 1);
    EXPECT_EQ(VarArrayHighBound(a), 3);
    a.At(1) = "x";
    Variant b = a;
    b.At(1) = "y";
    EXPECT_EQ(a[1].ToString(), "x");
    EXPECT_EQ(b[1].ToString(), "y");
    // Elements never assigned are Empty, not Null.
    EXPECT_TRUE(a[2].IsEmpty());
    // Indexes follow the declared bounds 1..3, so 0 is out of range here. Indexing a scalar raises
    // the same error type.
    EXPECT_THROW(a[0], EVariantTypeCastError);
    EXPECT_THROW(a.At(4), EVariantTypeCastError);
    EXPECT_THROW(Variant(1)[0], EVariantTypeCastError);
}

TEST(DecimalText, ParseAndCompare) {
    Decimal d;
    // Decimal text takes no exponent, unlike the conversion of text to a double, which accepts
    // "1.25e2".
    EXPECT_FALSE(Decimal::TryParse("1e3", d));
    EXPECT_FALSE(Decimal::TryParse("", d));
    EXPECT_FALSE(Decimal::TryParse("-", d));
    EXPECT_FALSE(Decimal::TryParse("1.2.3", d));
    // The digits without their point must fit in 96 bits: 2^96 is refused and 2^96 - 1, on the
    // next line, is the largest accepted.
    EXPECT_FALSE(Decimal::TryParse("79228162514264337593543950336", d)); // 2^96
    EXPECT_TRUE(Decimal::TryParse("79228162514264337593543950335", d));
    EXPECT_TRUE(Decimal::TryParse(".5", d));
    EXPECT_EQ(d.ToString(), "0.5");
    bool ok = false;
    // The scales differ, so the values must be aligned first: -150 against -149 gives -1. Starting
    // ok at false shows that Compare itself sets it.
    EXPECT_EQ(Decimal::Compare(Dec("-1.5"), Dec("-1.49"), ok), -1);
    EXPECT_TRUE(ok);
}

} // namespace

// A packed value reads back as the same type with the same value, and a run of them back to back
// reads back one after the other; bytes cut short are refused, never read past.
TEST(VariantPacked, EachKindReadsBackAsItWas) {
    // The list favours the edges of each kind: the integer limits, negative zero, a full 96-bit
    // decimal, empty text and an empty array. The text with a NUL inside is built with its length,
    // as the constructor would otherwise stop at the NUL.
    const std::vector<Variant> values = {
        Variant(),
        Variant::Null(),
        Variant(true),
        Variant(false),
        Variant(-7),
        Variant(int64_t{INT64_MIN}),
        Variant(uint64_t{UINT64_MAX}),
        Variant::FromTypedInt(200, varByte),
        Variant::FromSingle(0.1f),
        Variant(-0.0),
        Variant(Currency{-12345678}),
        Variant(Dec("-79228162514264337593543950335")),
        Variant(Dec("1.2300")),
        Variant::FromDate(EncodeDate(1899, 12, 30)),
        Variant::FromDate(EncodeDate(2011, 12, 8) + EncodeTime(23, 59, 59, 0)),
        Variant(""),
        Variant("短期理财运作期 — 𝄞"),
        Variant(std::string("a\0b", 3)),
        Variant::ArrayOf({}),
        Variant::ArrayOf({Variant(1), Variant::FromDate(EncodeDate(2011, 12, 1))}),
        Variant::ArrayOf({Variant::Null(), Variant("账套"), Variant::ArrayOf({Variant(2.5)})}),
    };
    // Bounds -2..0 with only the middle element set check that a negative low bound and Empty
    // elements survive packing.
    Variant lowBound = Variant::Array(-2, 0);
    lowBound.At(-1) = Variant("x");
    std::vector<char> bytes;
    for (const Variant& v : values)
        v.Pack(bytes);
    // Pack appends to the buffer, so this array lies after all the values and must be read last.
    lowBound.Pack(bytes);
    const char* p = bytes.data();
    const char* end = bytes.data() + bytes.size();
    for (const Variant& v : values) {
        // Unpack moves p past the value it read, which is how the next turn finds its start.
        const Variant back = Variant::Unpack(p, end);
        // Equals alone would let an integer come back as a double of the same value, so the type
        // code is compared too.
        EXPECT_EQ(back.VarType(), v.VarType()) << v.TypeName();
        EXPECT_TRUE(back.Equals(v, false)) << v.ToString();
        EXPECT_EQ(back.Hash(false), v.Hash(false)) << v.TypeName();
        if (!v.IsArray()) {
            // Text catches what equality passes over: 1.2300 equals 1.23, but prints differently.
            EXPECT_EQ(back.ToString(), v.ToString());
        }
    }
    const Variant back = Variant::Unpack(p, end);
    EXPECT_EQ(back.ArrayLowBound(), -2);
    EXPECT_EQ(back[-1].ToString(), "x");
    EXPECT_TRUE(back[0].IsEmpty());
    // Nothing may be left over: each value must consume exactly the bytes it wrote.
    EXPECT_EQ(p, end);

    std::vector<char> node;
    Variant::ArrayOf({Variant(1), Variant("abc")}).Pack(node);
    // Tries each proper prefix, from no bytes at all to one byte short. The start pointer is set
    // anew each time because Unpack may move it.
    for (size_t cut = 0; cut < node.size(); ++cut) {
        const char* q = node.data();
        EXPECT_THROW(Variant::Unpack(q, node.data() + cut), EVariantError) << cut;
    }
}
