// Reading the rowset format (types, value forms, namespaces, column order, references, malformed
// documents) and writing it back with what each type keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "data/RowsetXml.h"
#include "TestRowsets.h"

// Every document these tests read goes through the reference reader as well (ReadBoth): the same
// recordset, or a refusal by both.

// ---- types of the schema ----

struct TypeCase {
    const char* typeAttrs; // facets on s:datatype
    const char* value;     // the attribute text of one row
    // The type the schema gives the field, as opposed to the kind of variant that holds its value.
    // Several field types can share one kind: adVarWChar, adChar and adGUID all give varString in
    // the cases below.
    int adoType;
    uint16_t varType;
    const char* text; // the value's text form; null to skip
};
// Test names show the type facets, not the bytes of the case.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << (*c.typeAttrs ? c.typeAttrs : "untyped");
}

// Holds no state; it is there to bind TypeCase as the parameter of the TEST_P below.
class RowsetType : public ::testing::TestWithParam<TypeCase> {};

// Builds a document of one column and one row from the case, reads it through both readers, then
// checks in turn the field's type, the kind of the variant and its text.
TEST_P(RowsetType, ReadsTheColumnTypeAndItsValue) {
    const TypeCase& c = GetParam();
    // The value goes between single quotes unescaped, so a case must not hold a quote, a '<' or a
    // bare '&'.
    std::string xml = RowsetDoc(Column("V", c.typeAttrs), std::string("<z:row V='") + c.value + "'/>\n");
    RecordsetPtr rs = ReadBoth(xml);
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field(0).type, c.adoType);
    Variant v = rs->Value(0);
    EXPECT_EQ(v.VarType(), c.varType);
    // The time and bin.hex cases carry no text. Their values are checked by
    // TimesAreFractionsOfADay and BinaryValuesAreBytes below.
    if (c.text) {
        EXPECT_EQ(v.ToString(), c.text);
    }
}

// Several cases pin a choice or a limit. rs:dbtype decides over dt:type, so i8 with currency is
// adCurrency; rs:fixedlength turns adVarChar into adChar; no type at all means adVarWChar.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through one would show as
// ...992. 4294967295 is the largest ui4 and does not fit a signed 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    EveryType, RowsetType,
    ::testing::Values(
        TypeCase{"dt:type='string' dt:maxLength='20'", "abc", adVarWChar, varString, "abc"},
        TypeCase{"", "no type", adVarWChar, varString, "no type"},
        TypeCase{"dt:type='string' rs:dbtype='str' dt:maxLength='10'", "narrow", adVarChar, varString,
                 "narrow"},
        TypeCase{"dt:type='string' rs:dbtype='str' rs:fixedlength='true'", "fix", adChar, varString, "fix"},
        TypeCase{"dt:type='string' rs:long='true' dt:maxLength='1073741823'", "long", adLongVarWChar,
                 varString, "long"},
        TypeCase{"dt:type='i1'", "-7", adTinyInt, varShortInt, "-7"},
        TypeCase{"dt:type='i2'", "-300", adSmallInt, varSmallint, "-300"},
        TypeCase{"dt:type='i4'", "123456", adInteger, varInteger, "123456"},
        TypeCase{"dt:type='int'", "-5", adInteger, varInteger, "-5"},
        TypeCase{"dt:type='i8'", "9007199254740993", adBigInt, varInt64, "9007199254740993"},
        TypeCase{"dt:type='ui1'", "255", adUnsignedTinyInt, varByte, "255"},
        TypeCase{"dt:type='ui2'", "65535", adUnsignedSmallInt, varWord, "65535"},
        TypeCase{"dt:type='ui4'", "4294967295", adUnsignedInt, varLongWord, "4294967295"},
        TypeCase{"dt:type='ui8'", "42", adUnsignedBigInt, varUInt64, "42"},
        TypeCase{"dt:type='r4'", "1.5", adSingle, varSingle, "1.5"},
        TypeCase{"dt:type='r8'", "-2.25E3", adDouble, varDouble, "-2250"},
        TypeCase{"dt:type='float'", "0.1", adDouble, varDouble, "0.1"},
        TypeCase{"dt:type='number' rs:dbtype='currency' rs:precision='19'", "12.5", adCurrency, varCurrency,
                 "12.5"},
        TypeCase{"dt:type='i8' rs:dbtype='currency'", "7", adCurrency, varCurrency, "7"},
        TypeCase{"dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='6'", "1.234567", adNumeric,
                 varDecimal, "1.234567"},
        TypeCase{"dt:type='number' rs:dbtype='decimal' rs:precision='28' rs:scale='2'",
                 "-12345678901234567890.25", adDecimal, varDecimal, "-12345678901234567890.25"},
        TypeCase{"dt:type='boolean'", "True", adBoolean, varBoolean, "True"},
        TypeCase{"dt:type='boolean'", "0", adBoolean, varBoolean, "False"},
        TypeCase{"dt:type='dateTime' rs:dbtype='timestamp'", "2011-12-10T08:30:05", adDBTimeStamp, varDate,
                 "2011-12-10 08:30:05"},
        TypeCase{"dt:type='dateTime' rs:dbtype='variantdate'", "2011-12-10T00:00:00", adDate, varDate,
                 "2011-12-10"},
        TypeCase{"dt:type='dateTime'", "2011-12-10T08:30:05.250", adDBTimeStamp, varDate,
                 "2011-12-10 08:30:05"},
        TypeCase{"dt:type='date'", "2011-12-10", adDBDate, varDate, "2011-12-10"},
        TypeCase{"dt:type='time'", "08:30:00", adDBTime, varDate, nullptr},
        TypeCase{"dt:type='bin.hex' dt:maxLength='4'", "00FF10", adVarBinary, varArray | varVariant, nullptr},
        TypeCase{"dt:type='uuid'", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", adGUID, varString,
                 "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}));

// Common value forms take fast paths and the rest the general one; both must agree.
TEST(RowsetReader, NumberAndDateFormsReadAlike) {
    struct Case {
        // Goes between dt:type=' and a closing quote, so a type may close the quote itself and add
        // a facet: number' rs:dbtype='numeric becomes dt:type='number' rs:dbtype='numeric'.
        const char* type;
        const char* text;
        const char* expected;
    };
    // The forms vary in length, sign, blanks and exponent. Currency keeps four decimals and rounds
    // a half up, so 0.00005 reads as 0.0001, and 922337203685477.5807 is the largest amount it
    // holds. A date without seconds gets 00. The text form drops a fraction rather than rounding
    // it: 08:30:05.999 still shows as 08:30:05.
    const Case cases[] = {
        {"i8", "0", "0"},
        {"i8", "-7", "-7"},
        {"i8", "1234567", "1234567"},
        {"i8", "12345678", "12345678"},
        {"i8", "123456789012345678", "123456789012345678"},
        {"i8", "-9223372036854775808", "-9223372036854775808"},
        {"i8", "+42", "42"},
        {"i8", " 42 ", "42"},
        {"i4", "-2147483648", "-2147483648"},
        {"number' rs:dbtype='numeric", "1.234567", "1.234567"},
        {"number' rs:dbtype='numeric", "-0.5", "-0.5"},
        {"number' rs:dbtype='numeric", ".25", "0.25"},
        {"number' rs:dbtype='numeric", "7.", "7"},
        {"number' rs:dbtype='numeric", "12345678.87654321", "12345678.87654321"},
        {"number' rs:dbtype='numeric", "1234567890123456789.5", "1234567890123456789.5"},
        {"number' rs:dbtype='numeric", "1.5E3", "1500"},
        {"number' rs:dbtype='currency", "12.5", "12.5"},
        {"number' rs:dbtype='currency", "0.00005", "0.0001"},
        {"number' rs:dbtype='currency", "922337203685477.5807", "922337203685477.5807"},
        {"dateTime", "2011-12-10T08:30:05", "2011-12-10 08:30:05"},
        {"dateTime", "2011-12-10 08:30:05", "2011-12-10 08:30:05"},
        {"dateTime", "2011-1-5T08:30", "2011-01-05 08:30:00"},
        {"dateTime", "2011-12-10T08:30:05.999", "2011-12-10 08:30:05"},
        {"dateTime", "2011-12-10T00:00:00Z", "2011-12-10"},
        {"dateTime", "2012-02-29", "2012-02-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        RecordsetPtr rs = ReadBoth(RowsetDoc(Column("V", std::string("dt:type='") + c.type + "'"),
                                             std::string("<z:row V='") + c.text + "'/>"));
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->Value(0).ToString(), c.expected);
    }
    // Refused as a whole, not read up to the first bad character: 12a does not become 12. The last
    // one, twenty nines, lies beyond the i8 limit of 9223372036854775807.
    for (const char* bad : {"-", ".", "1.2.3", "12a", "--1", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            ReadBoth(RowsetDoc(Column("V", "dt:type='i8'"), std::string("<z:row V='") + bad + "'/>")),
            ERowsetError);
    }
    // One broken rule each: a 29 February outside a leap year, hour 24, minute 60, year 0, and a
    // letter after the date. 2012-02-29 above is the leap day that must be accepted.
    for (const char* bad :
         {"2011-02-29", "2011-12-10T24:00:00", "2011-12-10T08:60:00", "0000-01-01", "2011-12-10X"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            ReadBoth(RowsetDoc(Column("V", "dt:type='dateTime'"), std::string("<z:row V='") + bad + "'/>")),
            ERowsetError);
    }
}

// Common date-times are read by a fast path, others (here: with blanks around) by the general
// one; both must give the same value to the millisecond, and date-only columns keep the day.
TEST(RowsetReader, FractionsOfASecondReadAlikeOnEveryPath) {
    struct Case {
        const char* type;
        const char* text;
        double expected; // days since 1899-12-30
    };
    // Expected values are built as whole days plus milliseconds, not parsed from text, so they do
    // not depend on the code being tested.
    const double day = 40887; // 2011-12-10
    const double ms = 1.0 / 86400000;
    // 08:30:05 is 8 * 3600 + 30 * 60 + 5 = 30605 seconds, hence 30605000 ms. Digits count by
    // place, so .5 is 500 ms and .05 is 50 ms. More than three digits are rounded: .1234 gives 123
    // ms, while .9996 gives 1000 ms and carries into the next second, 30606000. For the date type
    // 23:59:59.999 is cut off and must not round up to the next day.
    const Case cases[] = {
        {"dateTime", "2011-12-10T08:30:05.5", day + (30605000 + 500) * ms},
        {"dateTime", "2011-12-10T08:30:05.05", day + (30605000 + 50) * ms},
        {"dateTime", "2011-12-10T08:30:05.123", day + (30605000 + 123) * ms},
        {"dateTime", "2011-12-10T23:59:59.999", day + 86399999 * ms},
        {"dateTime", "2011-12-10T08:30:05.1234", day + (30605000 + 123) * ms},
        {"dateTime", "2011-12-10T08:30:05.9996", day + 30606000 * ms},
        {"date", "2011-12-10T23:59:59.999", day},
        {"date", "2011-12-10", day},
    };
    for (const Case& c : cases) {
        for (const char* pad : {"", " "}) {
            SCOPED_TRACE(std::string(c.type) + " '" + pad + c.text + pad + "'");
            RecordsetPtr rs = ReadBoth(RowsetDoc(Column("V", std::string("dt:type='") + c.type + "'"),
                                                 std::string("<z:row V='") + pad + c.text + pad + "'/>"));
            ASSERT_TRUE(rs);
            // A quarter of a millisecond is about 2.9e-9 days. That is far above the spacing of
            // doubles near 40887, about 7e-12, and small enough that a value one millisecond off
            // fails.
            EXPECT_NEAR(rs->Value(0).ToDate(), c.expected, ms / 4);
        }
    }
    // A point must be followed by at least one digit, and nothing else may come after the digits.
    for (const char* bad : {"2011-12-10T08:30:05.", "2011-12-10T08:30:05.x", "2011-12-10T08:30:05.5x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            ReadBoth(RowsetDoc(Column("V", "dt:type='dateTime'"), std::string("<z:row V='") + bad + "'/>")),
            ERowsetError);
    }
}

// Rows may give their attributes in any order, leave some out and carry others; names of every
// length find their columns.
TEST(RowsetReader, AttributesInAnyOrderFindTheirColumns) {
    // The names are 1, 9, 20 and 27 bytes long, so short and long comparisons are both used. Two
    // begin with "A_" or "AC" and the first is just "A", so a match on a common beginning would go
    // wrong.
    const std::string names[] = {"A", "ACCOUNT_N", "START_DATE_OF_PERIOD", "A_NAME_LONGER_THAN_24_BYTES"};
    std::string columns;
    for (const std::string& n : names)
        columns += Column(n, "dt:type='i4'");
    // After a row in schema order come one in reverse with a gap, one with the unknown name X, one
    // with ACCOUNT_N_, and one in a mixed order. ACCOUNT_N_ is a column's name plus one character:
    // it must be ignored, leaving ACCOUNT_N null.
    const std::string rows =
        "<z:row A='1' ACCOUNT_N='2' START_DATE_OF_PERIOD='3' A_NAME_LONGER_THAN_24_BYTES='4'/>\n"
        "<z:row A_NAME_LONGER_THAN_24_BYTES='14' START_DATE_OF_PERIOD='13' A='11'/>\n"
        "<z:row START_DATE_OF_PERIOD='23' X='0' ACCOUNT_N='22'/>\n"
        "<z:row ACCOUNT_N_='0' A='31'/>\n"
        "<z:row A_NAME_LONGER_THAN_24_BYTES='44' ACCOUNT_N='42' A='41' START_DATE_OF_PERIOD='43'/>\n";
    RecordsetPtr rs = ReadBoth(RowsetDoc(columns, rows));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 5);
    // 0 stands for null here. That is unambiguous because the zeros in the rows belong to X and
    // ACCOUNT_N_, which are not columns.
    const int expected[5][4] = {
        {1, 2, 3, 4}, {11, 0, 13, 14}, {0, 22, 23, 0}, {31, 0, 0, 0}, {41, 42, 43, 44}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + ", column " + names[c]);
            if (expected[r][c] == 0)
                EXPECT_TRUE(rs->IsNullAt(r, c));
            else
                EXPECT_EQ(rs->ValueAt(r, c).ToInt(), expected[r][c]);
        }
}

TEST(RowsetReader, TypeFacetsMayStandOnTheAttributeType) {
    // The facets stand on s:AttributeType itself, with no s:datatype child, so Column is not used
    // to build this one.
    std::string xml =
        RowsetDoc("<s:AttributeType name='N' dt:type='number' rs:dbtype='numeric' rs:precision='18' "
                  "rs:scale='6' rs:nullable='true'/>\n",
                  "<z:row N='3.140000'/>\n");
    RecordsetPtr rs = ReadBoth(xml);
    ASSERT_TRUE(rs);
    const RecordsetField& f = rs->Field(0);
    EXPECT_EQ(f.type, adNumeric);
    EXPECT_EQ(f.precision, 18);
    EXPECT_EQ(f.numericScale, 6);
    EXPECT_TRUE(f.IsNullable());
    // The trailing zeros survive: the value keeps the scale it was written with and is not
    // shortened to 3.14.
    EXPECT_EQ(rs->Value(0).ToString(), "3.140000");
}

TEST(RowsetReader, TimesAreFractionsOfADay) {
    RecordsetPtr rs = ReadBoth(RowsetDoc(Column("T", "dt:type='time'"), "<z:row T='08:30:00'/>\n"));
    // Half past eight is 8.5 of 24 hours, and the day part is 0. A time column thus holds a value
    // between 0 and 1 that can be added to a date.
    EXPECT_DOUBLE_EQ(rs->Value(0).ToDate(), 8.5 / 24);
}

TEST(RowsetReader, BinaryValuesAreBytes) {
    // The digits are lower case here and upper case in the type cases above; both are accepted.
    // Two digits make one byte, so six give three: 00, ff and 10 are 0, 255 and 16.
    RecordsetPtr rs = ReadBoth(RowsetDoc(Column("B", "dt:type='bin.hex'"), "<z:row B='00ff10'/>\n"));
    Variant v = rs->Value(0);
    ASSERT_TRUE(v.IsArray());
    ASSERT_EQ(v.ArrayLength(), 3);
    EXPECT_EQ(v[0].ToInt(), 0);
    EXPECT_EQ(v[1].ToInt(), 255);
    EXPECT_EQ(v[2].ToInt(), 16);
}

// ---- columns ----

TEST(RowsetReader, HiddenColumnsAndColumnAttributes) {
    // Column's second argument goes to the data type and its third to the column declaration, so
    // the reader has to gather a field's properties from both places.
    std::string columns =
        Column(
            "L_ZTBH", "dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'",
            "rs:number='1' rs:write='true' rs:basetable='T_ZT' rs:basecolumn='L_ZTBH' rs:keycolumn='true'") +
        Column("VC_NAME", "dt:type='string' dt:maxLength='40' rs:maybenull='true'", "rs:number='2'") +
        Column("L_ID", "dt:type='int'", "rs:number='3' rs:hidden='true' rs:autoincrement='true'");
    RecordsetPtr rs = ReadBoth(RowsetDoc(columns, "<z:row L_ZTBH='1' VC_NAME='a' L_ID='7'/>\n"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->FieldCount(), 3);
    const RecordsetField& key = rs->Field(0);
    EXPECT_FALSE(key.hidden);
    EXPECT_TRUE(key.keyColumn);
    EXPECT_EQ(key.baseTable, "T_ZT");
    EXPECT_EQ(key.definedSize, 4);
    EXPECT_EQ(key.precision, 10);
    // The flags come from separate attributes: rs:fixedlength sets adFldFixed and rs:write sets
    // adFldUpdatable.
    EXPECT_TRUE(key.attributes & adFldFixed);
    EXPECT_TRUE(key.attributes & adFldUpdatable);
    // Nothing in this column's declaration says it may be null, so it is not nullable. For VC_NAME
    // rs:maybenull by itself is enough.
    EXPECT_FALSE(key.IsNullable());
    EXPECT_TRUE(rs->Field(1).IsNullable());
    EXPECT_EQ(rs->Field(1).definedSize, 40);
    // Hidden is a mark on the field, not a removal: the column counts in FieldCount and its value
    // can be read by name.
    EXPECT_TRUE(rs->Field(2).hidden);
    EXPECT_TRUE(rs->Field(2).autoIncrement);
    EXPECT_EQ(rs->Value("L_ID").ToInt(), 7);
}

TEST(RowsetReader, ColumnOrderFollowsTheNumbersAndAliasesGiveRealNames) {
    // The declarations stand in reverse of their rs:number, so document order and numbered order
    // give different results. rs:name becomes the name of the field, while the rows keep using the
    // short names c0 and c1 as attributes.
    std::string columns = Column("c1", "dt:type='int'", "rs:name='Second col' rs:number='2'") +
                          Column("c0", "dt:type='string'", "rs:name='账套 名称' rs:number='1'");
    RecordsetPtr rs = ReadBoth(RowsetDoc(columns, "<z:row c1='2' c0='甲'/>\n"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(0).name, "账套 名称");
    EXPECT_EQ(rs->Field(1).name, "Second col");
    EXPECT_EQ(rs->Value("账套 名称").ToString(), "甲");
    // Looked up in lower case although the field is "Second col": names are found without regard
    // to case.
    EXPECT_EQ(rs->Value("second col").ToInt(), 2);
}

TEST(RowsetReader, ColumnsDeclaredBesideTheRowTypeAreReferenced) {
    // The column types are declared outside the row type, which then names them through
    // s:attribute. Their order there is the reverse of the declarations.
    std::string xml = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                      "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                      "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                      "<s:Schema id='RowsetSchema'>"
                      "<s:AttributeType name='A' dt:type='int'/>"
                      "<s:AttributeType name='B' dt:type='string'/>"
                      "<s:ElementType name='row' content='eltOnly'>"
                      "<s:attribute type='B'/><s:attribute type='A'/>"
                      "</s:ElementType></s:Schema>"
                      "<rs:data><z:row A='1' B='x'/></rs:data></xml>";
    RecordsetPtr rs = ReadBoth(xml);
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->FieldCount(), 2);
    // B comes first because the references decide the order of the fields, not the place where the
    // columns were declared.
    EXPECT_EQ(rs->Field(0).name, "B");
    EXPECT_EQ(rs->Field(1).type, adInteger);
    EXPECT_EQ(rs->Value("A").ToInt(), 1);
}

TEST(RowsetReader, PrefixesAreArbitraryNamespacesDecide) {
    // None of the usual prefixes is used. The rows carry no prefix at all and are recognised
    // through the default namespace, which is #RowsetSchema for everything without a prefix.
    std::string xml = "<root xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                      "xmlns:b='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                      "xmlns:c='urn:schemas-microsoft-com:rowset' xmlns='#RowsetSchema'>"
                      "<a:Schema id='RowsetSchema'><a:ElementType name='row'>"
                      "<a:AttributeType name='N'><a:datatype b:type='i4'/></a:AttributeType>"
                      "</a:ElementType></a:Schema>"
                      "<c:data><row N='5'/><c:insert><row N='6'/></c:insert></c:data></root>";
    RecordsetPtr rs = ReadBoth(xml);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(0).type, adInteger);
    // The row inside c:insert counts like the plain one before it, and follows it.
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->ValueAt(1, 0).ToInt(), 6);

    // A prefix rebound inside an element holds there and below only; its siblings keep the outer
    // binding (declarations are gathered once per element, so each scope must stay its own).
    std::string scoped =
        "<root xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
        "xmlns:b='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
        "xmlns:c='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
        "<a:Schema id='RowsetSchema'><a:ElementType name='row'>"
        "<a:AttributeType name='N' xmlns:b='urn:elsewhere'><a:datatype b:type='i4'/></a:AttributeType>"
        "<a:AttributeType name='M'><a:datatype b:type='i4'/></a:AttributeType>"
        "</a:ElementType></a:Schema>"
        "<c:data><z:row N='x' M='7'/></c:data></root>";
    // N holds 'x', which a text column takes and an i4 column refuses. A reader that kept the
    // outer binding of b: inside the first column would therefore fail on the whole document, not
    // just report another type.
    rs = ReadBoth(scoped);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(0).type, adVarWChar); // its b: is not the data-type namespace: no type, text
    EXPECT_EQ(rs->Field(1).type, adInteger);
    EXPECT_EQ(rs->ValueAt(0, 1).ToInt(), 7);

    // The conventional prefix bound to another namespace is not the schema.
    std::string other = RowsetDoc(Column("N", "dt:type='i4'"), "<z:row N='1'/>");
    // The 24 characters replaced end inside the old namespace name. Its remainder and the closing
    // quote stay, so the attribute is still well-formed and differs only in its value.
    other.replace(other.find("xmlns:s='uuid:BDC6E3F0"), 24, "xmlns:s='urn:not-a-schema");
    try {
        ReadBoth(other);
        FAIL();
    } catch (const ERowsetError& e) {
        // The data section is still recognised, so the complaint has to be about the schema it
        // lacks, not a null result as for a document without any rowset.
        EXPECT_NE(std::string(e.what()).find("no schema"), std::string::npos) << e.what();
    }
}

// ---- rows ----

TEST(RowsetReader, MissingAttributesAreNullEmptyOnesEmptyText) {
    std::string columns =
        Column("A", "dt:type='string'") + Column("B", "dt:type='i4'") + Column("C", "dt:type='string'");
    RecordsetPtr rs =
        ReadBoth(RowsetDoc(columns, "<z:row A='' C='x &amp; &lt;y&gt; &apos;q&apos;' ZZ='ignored'/>\n"
                                    "<z:row B='2'/>\n"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 2);
    // An attribute that is present but empty is a value, the empty text. It must not be confused
    // with a missing attribute, which is null, as the next row shows for the same column.
    EXPECT_FALSE(rs->IsNullAt(0, 0));
    EXPECT_EQ(rs->ValueAt(0, 0).ToString(), "");
    EXPECT_TRUE(rs->IsNullAt(0, 1));
    EXPECT_EQ(rs->ValueAt(0, 2).ToString(), "x & <y> 'q'");
    EXPECT_TRUE(rs->IsNullAt(1, 0));
    // ZZ is no declared column: its value is dropped and no field is made for it.
    EXPECT_EQ(rs->FieldIndex("ZZ"), -1);
}

TEST(RowsetReader, PendingChangesShowTheCurrentData) {
    std::string columns = Column("ID", "dt:type='i4'") + Column("NAME", "dt:type='string'");
    // An update holds the old row under rs:original and then a row with just the changed
    // attributes. ID is left out of the new row, so 2 is taken over from the original, while NAME
    // becomes TWO. The deleted row disappears, and both inserted rows are added.
    std::string rows =
        "<z:row ID='1' NAME='one'/>\n"
        "<rs:update><rs:original><z:row ID='2' NAME='two'/></rs:original><z:row NAME='TWO'/></rs:update>\n"
        "<rs:delete><z:row ID='3' NAME='three'/></rs:delete>\n"
        "<rs:insert><z:row ID='4' NAME='four'/><z:row ID='5'/></rs:insert>\n";
    RecordsetPtr rs = ReadBoth(RowsetDoc(columns, rows));
    ASSERT_TRUE(rs);
    std::vector<std::string> seen;
    for (int p = 0; p < rs->RecordCount(); ++p)
        seen.push_back(rs->ValueAt(p, 0).ToString() + ":" + rs->TextAt(p, 1));
    // Row 5 has a null NAME, which TextAt gives as empty text. That is why the last entry ends at
    // the colon.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:one", "2:TWO", "4:four", "5:"}));
}

TEST(RowsetReader, AcceptsAByteOrderMarkAndADeclaration) {
    // The mark is the three bytes EF BB BF. The declaration has to follow it directly, since XML
    // allows nothing before a declaration.
    std::string xml = "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n" +
                      RowsetDoc(Column("NAME", "dt:type='string'"), "<z:row NAME='账套'/>\n");
    RecordsetPtr rs = ReadBoth(xml);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Value(0).ToString(), "账套");
}

TEST(RowsetReader, EmptyAndMissingRowsets) {
    RecordsetPtr empty = ReadBoth(RowsetDoc(Column("ID", "dt:type='i4'"), ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(empty->FieldCount(), 1);
    // With no row to stand on, the recordset is before its first row and after its last at the
    // same time.
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->Eof());

    std::string selfClosed = RowsetDoc(Column("ID", "dt:type='i4'"), "");
    selfClosed.replace(selfClosed.find("<rs:data>\n</rs:data>"), 19, "<rs:data/>");
    ASSERT_TRUE(ReadBoth(selfClosed));
    EXPECT_EQ(ReadBoth(selfClosed)->RecordCount(), 0);

    // A document without any rowset is not an error: empty input, blanks and unrelated XML give a
    // null pointer. Callers must test for it. The malformed cases below differ in that plain text,
    // or a data section without a schema, throws.
    EXPECT_EQ(ReadBoth(""), nullptr);
    EXPECT_EQ(ReadBoth("  \n"), nullptr);
    EXPECT_EQ(ReadBoth("<Result ret='0'/>"), nullptr);
    EXPECT_EQ(ReadBoth("<?xml version='1.0'?><xml><other/></xml>"), nullptr);
}

TEST(RowsetReader, ReferencesAreReadInValuesNamesAndEveryKind) {
    // References are placed in the column's real name as well as in the values of a text, an
    // integer and a date column, so each conversion has to see the text with its references
    // resolved.
    const std::string columns = Column("S", "dt:type='string'") +
                                Column("c1", "dt:type='i4'", "rs:name='a&amp;b&#x20;c'") +
                                Column("D", "dt:type='dateTime'");
    // In c1 the reference 49 is the digit 1, giving 12; in D the reference 48 is the final 0 of
    // the seconds. The tab and line feed in S are references because a parser turns literal ones
    // in an attribute value into blanks.
    RecordsetPtr rs = ReadBoth(RowsetDoc(
        columns, "<z:row S='&#x5F20;&#19977;&#9;x&#10;&lt;' c1='&#49;2' D='2011-12-01T08:00:0&#48;'/>\n"
                 "<z:row S='plain' c1='3'/>\n"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(1).name, "a&b c");
    EXPECT_EQ(rs->ValueAt(0, 0).ToString(), "张三\tx\n<");
    EXPECT_EQ(rs->ValueAt(0, 1).ToInt(), 12);
    EXPECT_EQ(rs->TextAt(0, 2), "2011-12-01 08:00:00");
    EXPECT_EQ(rs->ValueAt(1, 0).ToString(), "plain");
}

struct MalformedCase {
    std::string xml;
    // A part of the error's reason, searched for and not compared whole.
    const char* reason;
    int line;
    // The row whose attribute is at fault, counted from 1; 0 when the fault lies elsewhere, such
    // as in the schema, between rows or in the content of a row.
    int row;
    // The column concerned, or an empty string when the fault is not tied to a declared column.
    const char* column;
    TRowsetErrorKind kind;
};

// A recordset read from a document and written again reads back the same: date and time columns
// keep only what their type holds, "char" stays fixed-length, a currency precision of 0 and a
// length of 0 where the type has a width of its own stay 0.
TEST(RowsetReader, ReadingAndWritingAgreeOnWhatEachTypeKeeps) {
    // Each column asks for something that is easily lost: a length of 0 on a date, a time given
    // with a day, a fixed-length char, a precision of 0, and a text marked both fixed and long.
    // The second row leaves C, M and L null.
    const std::string doc =
        RowsetDoc(Column("D", "dt:type='date' dt:maxLength='0'") + Column("T", "dt:type='time'") +
                      Column("C", "dt:type='char' dt:maxLength='4'") +
                      Column("M", "dt:type='i8' rs:dbtype='currency' rs:precision='0'") +
                      Column("L", "dt:type='string' rs:fixedlength='true'", "rs:long='true'"),
                  "<z:row D='2011-12-01T10:20:30' T='1899-12-31T13:14:15' C='ab' M='1'/>\n"
                  "<z:row D='1899-12-29T06:00:00' T='2011-12-01T23:59:59.500'/>\n");
    RecordsetPtr rs = ReadBoth(doc);
    ASSERT_TRUE(rs);
    // The clock time of the value is dropped, as the type holds a day alone; the time column below
    // drops the day in the same way.
    EXPECT_EQ(rs->ValueAt(0, 0).ToDate(), EncodeDate(2011, 12, 1));
    EXPECT_DOUBLE_EQ(rs->ValueAt(0, 1).ToDate(), EncodeTime(13, 14, 15, 0));
    // This moment is -1.25, since before day 0 the time of day is counted away from zero. Its day
    // is -1; rounding down would give -2, the day before.
    EXPECT_EQ(rs->ValueAt(1, 0).ToDate(), EncodeDate(1899, 12, 29));
    EXPECT_DOUBLE_EQ(rs->ValueAt(1, 1).ToDate(), EncodeTime(23, 59, 59, 500));
    EXPECT_TRUE(rs->Field(2).attributes & adFldFixed);
    EXPECT_EQ(rs->Field(3).precision, 0);
    // A fixed-length text is not a long one: the flags follow the type.
    EXPECT_EQ(rs->Field(4).type, adWChar);
    // Masks out the two flags in question and expects just adFldFixed, so adFldLong must be absent
    // although the column says rs:long='true'.
    EXPECT_EQ(rs->Field(4).attributes & (adFldFixed | adFldLong), uint32_t{adFldFixed});
    const std::string written = WriteRowsetXml(*rs);
    RecordsetPtr back = ReadBoth(written);
    for (int f = 0; f < rs->FieldCount(); ++f) {
        SCOPED_TRACE(rs->Field(f).name);
        // Compared with the first recordset, not with constants: what matters is that writing and
        // reading again changes nothing.
        EXPECT_EQ(back->Field(f).attributes, rs->Field(f).attributes);
        EXPECT_EQ(back->Field(f).precision, rs->Field(f).precision);
        EXPECT_EQ(back->Field(f).definedSize, rs->Field(f).definedSize);
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(back->ValueAt(row, f).ToString(), rs->ValueAt(row, f).ToString());
    }
    // Writing the copy must give the same bytes again, so the written form is stable after one
    // round.
    EXPECT_EQ(WriteRowsetXml(*back), written);
    // Stored through the recordset, too.
    RecordsetPtr made = Recordset::Create({Field("D", adDBDate), Field("T", adDBTime)});
    // No XML is involved here. The same moment goes into both columns, and the recordset itself
    // cuts it down to the day in one and to the time in the other.
    made->AppendRow({Variant::FromDate(EncodeDate(2011, 12, 1) + EncodeTime(8, 0, 0, 0)),
                     Variant::FromDate(EncodeDate(2011, 12, 1) + EncodeTime(8, 0, 0, 0))});
    EXPECT_EQ(made->ValueAt(0, 0).ToDate(), EncodeDate(2011, 12, 1));
    EXPECT_DOUBLE_EQ(made->ValueAt(0, 1).ToDate(), EncodeTime(8, 0, 0, 0));
}

TEST(RowsetReader, MalformedDocumentsGiveAClearError) {
    const std::string id = Column("ID", "dt:type='i4'");
    const std::string text = Column("S", "dt:type='string'");
    // Forty attributes that are not columns, a0 to a39, followed by a second a17. Repeats have to
    // be found among many attributes and among names that the schema does not know.
    std::string manyOthers = "<z:row ID='1'";
    for (int i = 0; i < 40; ++i)
        manyOthers += " a" + std::to_string(i) + "='x'";
    manyOthers += " a17='y'/>\n";
    // The place given follows the kind of fault. A repeated ID names column ID, a repeated X names
    // none because X is no column, and a bad reference inside rs:delete has row 0 because that row
    // is not part of the result. Limits are exceeded by little where possible:
    // 922337203685477.5808 is one step above the largest currency value. 'ABC' fails as bin.hex
    // because three digits do not make whole bytes.
    const std::vector<MalformedCase> cases = {
        {"<xml><rs:data>", "Malformed XML", 1, 0, "", rwkMalformedXml},
        {"just text", "Malformed XML", 1, 0, "", rwkMalformedXml},
        {"<xml>\n<a></b>\n</xml>", "Malformed XML", 2, 0, "", rwkMalformedXml},
        {RowsetDoc(id, "<z:row ID='1'/>\n<z:row ID='abc'/>\n"), "'abc' is not a valid int value", 13, 2, "ID",
         rwkBadValue},
        {RowsetDoc(Column("S", "dt:type='i2'"), "<z:row S='70000'/>\n"), "'70000' is not a valid i2 value",
         12, 1, "S", rwkBadValue},
        {RowsetDoc(Column("M", "dt:type='i8' rs:dbtype='currency'"),
                   "<z:row M='34028236692093846346337460743176821'/>\n"),
         "'34028236692093846346337460743176821' is not a valid", 12, 1, "M", rwkBadValue},
        {RowsetDoc(Column("M", "dt:type='i8' rs:dbtype='currency'"), "<z:row M='922337203685477.5808'/>\n"),
         "is not a valid", 12, 1, "M", rwkBadValue},
        {RowsetDoc(Column("N", "dt:type='number' rs:precision='-19'"), ""), "precision '-19' is negative", 7,
         0, "N", rwkBadSchema},
        {RowsetDoc(Column("N", "dt:type='number' rs:scale='-1'"), ""), "scale '-1' is negative", 7, 0, "N",
         rwkBadSchema},
        {RowsetDoc(Column("D", "dt:type='date'"), "<z:row D='2011-02-30'/>\n"), "is not a valid date value",
         12, 1, "D", rwkBadValue},
        {RowsetDoc(Column("F", "dt:type='boolean'"), "<z:row F='maybe'/>\n"),
         "'maybe' is not a valid boolean value", 12, 1, "F", rwkBadValue},
        {RowsetDoc(Column("B", "dt:type='bin.hex'"), "<z:row B='ABC'/>\n"), "is not a valid bin.hex value",
         12, 1, "B", rwkBadValue},
        {RowsetDoc(Column("N", "dt:type='number'"), "<z:row N='1,5'/>\n"),
         "'1,5' is not a valid number value", 12, 1, "N", rwkBadValue},
        {RowsetDoc(Column("W", "dt:type='weird'"), ""), "unsupported data type 'weird'", 7, 0, "W",
         rwkBadSchema},
        {RowsetDoc(id + Column("ID", "dt:type='i4'"), ""), "declared twice", 6, 0, "ID", rwkBadSchema},
        {RowsetDoc(Column("ID", "dt:type='i4'", "rs:number='x'"), ""), "column number 'x' is not an integer",
         7, 0, "ID", rwkBadSchema},
        {RowsetDoc(id, "<z:row ID='1'/><foo/>\n"), "Unexpected element <foo>", 12, 0, "",
         rwkUnexpectedContent},
        {RowsetDoc(id, "stray text\n"), "Unexpected text", 12, 0, "", rwkUnexpectedContent},
        {RowsetDoc("", ""), "declares no columns", 6, 0, "", rwkBadSchema},
        {"<xml xmlns:rs='urn:schemas-microsoft-com:rowset'><rs:data/></xml>", "data section but no schema", 1,
         0, "", rwkNoSchema},
        {"<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'><s:Schema/></xml>", "declares no row type",
         1, 0, "", rwkBadSchema},
        // Not well-formed, though a lenient parser takes them.
        {RowsetDoc(id, "<z:row ID='1'/>\n") + "<xml/>", "a second root element", 15, 0, "", rwkMalformedXml},
        {RowsetDoc(id, "") + "junk", "content after the root element", 14, 0, "", rwkMalformedXml},
        {RowsetDoc(id, "<z:row ID='1' ID='2'/>\n"), "'ID' stands twice", 12, 1, "ID", rwkMalformedXml},
        {RowsetDoc(id, "<z:row ID='1' X='a' X='b'/>\n"), "'X' stands twice", 12, 1, "", rwkMalformedXml},
        {RowsetDoc(id, manyOthers), "'a17' stands twice", 12, 1, "", rwkMalformedXml},
        {RowsetDoc(Column("ID", "dt:type='i4' dt:type='i2'"), ""), "'dt:type' stands twice", 7, 0, "",
         rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a&nbsp;b'/>\n"), "the undefined entity '&nbsp;'", 12, 1, "S",
         rwkMalformedXml},
        {RowsetDoc(id, "<z:row ID='&#49;&x;'/>\n"), "the undefined entity '&x;'", 12, 1, "ID",
         rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a & b'/>\n"), "an '&' that begins no reference", 12, 1, "S",
         rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a<b'/>\n"), "a '<' in an attribute value", 12, 1, "S", rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a&#0;b'/>\n"), "U+0000", 12, 1, "S", rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a&#x1F;b'/>\n"), "U+001F", 12, 1, "S", rwkMalformedXml},
        {RowsetDoc(text, std::string("<z:row S='a") + '\0' + "b'/>\n"), "U+0000", 12, 1, "S",
         rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a\x01z'/>\n"), "U+0001", 12, 1, "S", rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a\xC3('/>\n"), "byte 0xC3", 12, 1, "S", rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='\xED\xA0\x80'/>\n"), "byte 0xED", 12, 1, "S", rwkMalformedXml},
        {RowsetDoc(text, "<z:row S='a'/>\x01\n"), "U+0001", 12, 0, "", rwkMalformedXml},
        {RowsetDoc(Column("S", "dt:type='str&ing'"), ""), "an '&' that begins no reference", 7, 0, "",
         rwkMalformedXml},
        {RowsetDoc(id, "<rs:delete><z:row ID='&bad;'/></rs:delete>\n"), "the undefined entity '&bad;'", 12, 0,
         "", rwkMalformedXml},
        {RowsetDoc(id, "<z:row ID='1'>&bad;</z:row>\n"), "the undefined entity '&bad;'", 12, 0, "",
         rwkMalformedXml},
        {"<!DOCTYPE xml [<!ENTITY e 'v'>]>\n" + RowsetDoc(text, "<z:row S='&e;'/>\n"),
         "a document type declaration", 1, 0, "", rwkMalformedXml},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            RecordsetPtr rs = ReadBoth(c.xml);
            // Reached when both readers accept the document. It does not throw, so the loop goes
            // on with the other cases.
            ADD_FAILURE() << "read without an error";
        } catch (const ERowsetError& e) {
            EXPECT_EQ(e.RowsetKind(), c.kind) << e.what();
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_EQ(e.Row(), c.row) << e.what();
            EXPECT_EQ(e.Column(), c.column) << e.what();
            // The line must also appear in the message, not just in the field of the error.
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line)), std::string::npos)
                << e.what();
        }
    }
}

// ---- writing ----

TEST(RowsetWriter, WritesWhatTheReaderReadsBack) {
    std::vector<RecordsetField> fields = {Field("I", adInteger),         Field("B", adBigInt),
                                          Field("R", adDouble),          Field("F", adSingle),
                                          Field("M", adCurrency, 19, 4), Field("N", adNumeric, 18, 6),
                                          Field("T", adBoolean),         Field("D", adDBTimeStamp),
                                          Field("DD", adDBDate),         Field("TT", adDBTime),
                                          Field("S", adVarWChar),        Field("A", adVarChar),
                                          Field("X", adVarBinary),       Field("G", adGUID),
                                          Field("full name", adVarWChar)};
    // Field 14 is "full name". A name with a blank cannot be an XML attribute, so the writer has
    // to use another name in the rows and give the real one in the schema.
    fields[14].hidden = true;
    fields[0].keyColumn = true;
    RecordsetPtr rs = Recordset::Create(fields);
    // Several values are given as text and converted to the type of their column on the way in,
    // such as "12.5" for currency. 1 << 40 needs more than 32 bits, and S holds characters that
    // need escaping in an attribute.
    rs->AppendRow({-5, int64_t{1} << 40, 0.1, Variant::FromSingle(1.5f), "12.5", "1.234567", true,
                   "2011-12-10T08:30:05", "2011-12-10", "08:30:00", "a'b\"c<d>&\te\nf", "narrow", "",
                   "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "张三"});
    // One null for fifteen columns: the values left out are null too, as the last check in the
    // loop confirms.
    rs->AppendRow({Variant::Null()});

    RecordsetPtr back = ReadBoth(WriteRowsetXml(*rs));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->FieldCount(), rs->FieldCount());
    ASSERT_EQ(back->RecordCount(), 2);
    for (int i = 0; i < rs->FieldCount(); ++i) {
        SCOPED_TRACE(rs->Field(i).name);
        EXPECT_EQ(back->Field(i).name, rs->Field(i).name);
        EXPECT_EQ(back->Field(i).type, rs->Field(i).type);
        EXPECT_EQ(back->Field(i).precision, rs->Field(i).precision);
        EXPECT_EQ(back->Field(i).numericScale, rs->Field(i).numericScale);
        EXPECT_EQ(back->Field(i).hidden, rs->Field(i).hidden);
        // Compared with what the source recordset holds, so the test does not have to say what the
        // empty text given to the binary column X turned into.
        EXPECT_EQ(back->IsNullAt(0, i), rs->IsNullAt(0, i));
        EXPECT_EQ(back->TextAt(0, i), rs->TextAt(0, i));
        EXPECT_TRUE(back->IsNullAt(1, i));
    }
    EXPECT_TRUE(back->Field(0).keyColumn);
    // An exact comparison: the writer has to give enough digits for the same double to be read
    // back.
    EXPECT_EQ(back->ValueAt(0, 2).ToDouble(), 0.1);
    EXPECT_EQ(back->ValueAt(0, 5).ToString(), "1.234567");
    EXPECT_EQ(back->ValueAt(0, 10).ToString(), "a'b\"c<d>&\te\nf");
}

// A value that XML cannot carry whole is refused, never written as a document that a conforming
// reader refuses or that reads back shorter.
TEST(RowsetWriter, RefusesTextThatXmlCannotCarry) {
    const struct {
        std::string value;
        const char* named;
    } cases[] = {
        {std::string("a\0b", 3), "U+0000"},
        {"a\x01", "U+0001"},
        {"\x1F", "U+001F"},
        {"x\xC3(", "byte 0xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        RecordsetPtr rs = Recordset::Create({Field("ID", adInteger), Field("S", adVarWChar)});
        // An ordinary row goes first, so the error has to name row 2 and cannot pass with a fixed
        // row number.
        rs->AppendRow({1, "fine"});
        rs->AppendRow({2, Variant(c.value)});
        try {
            WriteRowsetXml(*rs);
            ADD_FAILURE() << "written";
        } catch (const ERecordsetError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.named), std::string::npos) << what;
            EXPECT_NE(what.find("column 'S' in row 2"), std::string::npos) << what;
        }
        // The same bytes in a column's name are refused as well, here without any row.
        RecordsetPtr named = Recordset::Create({Field("S" + c.value, adVarWChar)});
        EXPECT_THROW(WriteRowsetXml(*named), ERecordsetError);
    }
    // Tab, line feed and carriage return travel as references and come back as they were.
    RecordsetPtr rs = Recordset::Create({Field("S", adVarWChar)});
    // Written as they are, these three would reach the reader as blanks, because XML normalises
    // white space in attribute values.
    rs->AppendRow({"a\tb\nc\rd"});
    RecordsetPtr back = ReadBoth(WriteRowsetXml(*rs));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ValueAt(0, 0).ToString(), "a\tb\nc\rd");
}

// The text and binary types tell char from varchar from long varchar through rs:fixedlength and
// rs:long; each comes back with its type, size and flags as a provider gives them.
TEST(RowsetWriter, EveryTypeComesBackWithItsSizeAndFlags) {
    // What a nullable, updatable column has. Most cases add to it; adInteger leaves it out and
    // stands for a key column that is neither.
    const uint32_t base = adFldIsNullable | adFldMayBeNull | adFldUpdatable;
    const struct {
        int type;
        // INT32_MAX is the size of the long types here, and 0 that of a type without one.
        int size;
        uint32_t flags;
        Variant value;
    } cases[] = {
        {adChar, 10, base | adFldFixed, "abc"},
        {adWChar, 10, base | adFldFixed, "张三"},
        {adLongVarChar, INT32_MAX, base | adFldLong, "long text"},
        {adLongVarWChar, INT32_MAX, base | adFldLong, "长文本"},
        {adBinary, 4, base | adFldFixed, Variant::ArrayOf({Variant(1), Variant(2)})},
        {adLongVarBinary, INT32_MAX, base | adFldLong, Variant::ArrayOf({Variant(255)})},
        {adVariant, 0, base, "any"},
        {adVarWChar, 50, base, "plain"},
        {adInteger, 4, adFldFixed | adFldKeyColumn, 5},
        {adNumeric, 19, base | adFldFixed, "1.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        RecordsetField f = Field("V", c.type, c.type == adNumeric ? 18 : 0, c.type == adNumeric ? 4 : 0);
        // Replaces the size and flags that Field filled in, so the document is written from
        // exactly the values of the case.
        f.definedSize = c.size;
        f.attributes = c.flags;
        // Being a key is held twice, as a flag and as a member. Both are set alike, or the
        // recordset would contradict itself before it is written.
        f.keyColumn = (c.flags & adFldKeyColumn) != 0;
        RecordsetPtr rs = Recordset::Create({f});
        rs->AppendRow({c.value});
        RecordsetPtr back = ReadBoth(WriteRowsetXml(*rs));
        ASSERT_TRUE(back);
        const RecordsetField& b = back->Field(0);
        EXPECT_EQ(b.type, f.type);
        EXPECT_EQ(b.definedSize, f.definedSize);
        EXPECT_EQ(b.precision, f.precision);
        EXPECT_EQ(b.numericScale, f.numericScale);
        // The whole set of flags must match, so an extra one fails just as a missing one does.
        EXPECT_EQ(b.attributes, f.attributes);
        EXPECT_EQ(back->TextAt(0, 0), rs->TextAt(0, 0));
    }
}

TEST(RowsetReader, UnsignedTimeZoneTimeAndSingleValues) {
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and
    // 18446744073709551615 is 2^64 - 1, the largest ui8. A time zone is checked for its form and
    // then dropped, not applied: +08:00, -05:30 and Z all leave 08:00:00. The offset +8 is
    // incomplete and refused. 1e39 exceeds what a single can hold, about 3.4e38.
    const struct {
        const char* type;
        const char* value;
        const char* text; // nullptr: refused
    } cases[] = {
        {"ui8", "9223372036854775808", "9223372036854775808"},
        {"ui8", "18446744073709551615", "18446744073709551615"},
        {"ui8", "18446744073709551616", nullptr},
        {"ui8", "-1", nullptr},
        {"dateTime.tz", "2011-12-01T08:00:00+08:00", "2011-12-01 08:00:00"},
        {"dateTime.tz", "2011-12-01T08:00:00-05:30", "2011-12-01 08:00:00"},
        {"dateTime.tz", "2011-12-01T08:00:00Z", "2011-12-01 08:00:00"},
        {"dateTime.tz", "2011-12-01T08:00:00+8", nullptr},
        {"time", "13:14:15", "13:14:15"},
        {"time.tz", "13:14:15+08:00", "13:14:15"},
        {"date", "2011-12-01", "2011-12-01"},
        {"r4", "3.4e38", "3.4E38"},
        {"r4", "1e39", nullptr},
        {"r4", "-1e39", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        const std::string xml = RowsetDoc(Column("V", std::string("dt:type='") + c.type + "'"),
                                          std::string("<z:row V='") + c.value + "'/>\n");
        if (!c.text) {
            EXPECT_THROW(ReadBoth(xml), ERowsetError);
            continue;
        }
        RecordsetPtr rs = ReadBoth(xml);
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->TextAt(0, 0), c.text);
        // The values accepted must also survive writing, including those in the upper half of ui8.
        RecordsetPtr back = ReadBoth(WriteRowsetXml(*rs));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->TextAt(0, 0), c.text);
    }
}

// Before 1899-12-30 a time that rounds up to midnight still belongs to the next day.
TEST(RowsetWriter, DatesBeforeTheEpochRoundToTheNextDay) {
    RecordsetPtr rs = Recordset::Create({Field("D", adDBTimeStamp)});
    // Day -1 with 0.9999999999 of a day gone by is less than a hundredth of a millisecond short of
    // midnight. It rounds to a full day, which must move forward to day 0, 1899-12-30, and not on
    // to -2.
    rs->AppendRow({Variant::FromDate(-1.9999999999)}); // 1899-12-29 23:59:59.99999
    // Day -2 is 1899-12-28, and the quarter counts forward from its midnight, giving 06:00.
    rs->AppendRow({Variant::FromDate(-2.25)});
    const std::string xml = WriteRowsetXml(*rs);
    EXPECT_NE(xml.find("D='1899-12-30T00:00:00'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("D='1899-12-28T06:00:00'"), std::string::npos) << xml;
}

// Every day of the calendar the format carries, each with another time of day: the text written is
// the civil date and clock time (std::chrono's reckoning), and it reads back as the same value.
TEST(RowsetWriter, WritesEveryDayAndTimeAsTheCalendarHasIt) {
    using namespace std::chrono;
    constexpr int kFirst = -693593, kLast = 2958465; // 0001-01-01 and 9999-12-31
    RecordsetPtr rs = Recordset::Create({Field("D", adDBTimeStamp)});
    std::vector<std::string> expected;
    // Steps of 29 days make 125933 rows, start at the first day of the calendar and land exactly
    // on day 0 after 23917 steps.
    for (int64_t day = kFirst, k = 0; day <= kLast; day += 29, ++k) {
        // 7919 ms are added per row and wrapped at the length of a day, so the second row is at
        // 00:00:07.919. The number is prime and shares no factor with 86400000, so no time of day
        // comes twice in this run.
        const int ms = static_cast<int>(k * 7919 % 86400000);
        // Before day 0 the time is subtracted, because the fraction counts away from zero: day -2
        // at 06:00 is -2.25, not -1.75.
        rs->AppendRow({Variant::FromDate(day < 0 ? day - ms / 86400000.0 : day + ms / 86400000.0)});
        // std::chrono counts from 1970-01-01, which is day 25569 of this reckoning.
        const year_month_day ymd{sys_days{days{day - 25569}}};
        char text[40];
        int len = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", int{ymd.year()},
                                unsigned{ymd.month()}, unsigned{ymd.day()}, ms / 3600000, ms / 60000 % 60,
                                ms / 1000 % 60);
        // The fraction is appended only when there is one, with three digits, and starts at `len`,
        // over the terminating zero of the first part.
        if (ms % 1000) std::snprintf(text + len, sizeof text - static_cast<size_t>(len), ".%03d", ms % 1000);
        expected.push_back(text);
    }
    const std::string xml = WriteRowsetXml(*rs);
    std::istringstream lines(xml);
    size_t row = 0;
    for (std::string line; std::getline(lines, line);) {
        // Skips the lines of the schema and the frame. Searching backwards from position 0 can
        // match at the start of the line alone, so this tests for a beginning.
        if (line.rfind("\t<z:row D='", 0) != 0) continue;
        // Has to come before the next line, which would otherwise index past the end if the writer
        // gave too many rows.
        ASSERT_LT(row, expected.size());
        ASSERT_EQ(line, "\t<z:row D='" + expected[row] + "'/>") << "row " << row;
        ++row;
    }
    // Without this, rows missing at the end would go unnoticed.
    EXPECT_EQ(row, expected.size());
    RecordsetPtr back = ReadBoth(xml);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->RecordCount(), rs->RecordCount());
    // Every 97th row is compared, about 1300 of them, and the doubles must be equal to the last
    // bit.
    for (int r = 0; r < static_cast<int>(rs->RecordCount()); r += 97)
        ASSERT_EQ(back->ValueAt(r, 0).ToDate(), rs->ValueAt(r, 0).ToDate())
            << expected[static_cast<size_t>(r)];
}

// Rows handed to the row writer give the text a recordset of the same rows gives: rows of cells of
// their columns' own kinds (kept packed), and rows after one with a cell to convert (kept in a
// recordset from there on).
TEST(RowsetRowsWriter, WritesWhatARecordsetOfTheSameRowsWrites) {
    using C = RecordsetCell;
    const std::vector<RecordsetField> fields = {Field("N", adInteger), Field("D", adDBTimeStamp),
                                                Field("T", adVarWChar), Field("F", adDouble)};
    // Each cell is of its column's own kind or null. The values include text to be escaped, the
    // smallest 64-bit integer, a date before day 0, the last second of 9999-12-31, and a row of
    // nulls.
    const std::vector<std::vector<C>> own = {
        {C::Int(0), C::Date(40880.5), C::Text("plain"), C::Null()},
        {C::Int(-1), C::Date(-2.25), C::Text("a&b<'c'>\"\t\n"), C::Null()},
        {C::Int(INT32_MAX), C::Null(), C::Text("稳盈货币"), C::Null()},
        {C::Int(INT64_MIN), C::Date(2958465.999988426), C::Text(""), C::Null()},
        {C::Null(), C::Null(), C::Null(), C::Null()},
    };
    // Each cell is of another kind than its column: text for a number, a double for a date, and
    // integers for a text and a double.
    const std::vector<C> converted = {C::Text("42"), C::Double(40880.0), C::Int(7), C::Int(3)};
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "with a row to convert" : "own kinds only");
        std::vector<std::vector<C>> rows = own;
        if (convert) {
            // Put third, so that rows already stored in packed form have to be carried over when
            // the writer changes its way of keeping them.
            rows.insert(rows.begin() + 2, converted);
            // A row of the columns' own kinds also follows after the change.
            rows.push_back(own[0]);
        }
        TRowsetXmlWriter writer(fields);
        RecordsetPtr rs = Recordset::Create(fields);
        for (const std::vector<C>& row : rows) {
            writer.AppendCells(row);
            rs->AppendCells(row);
        }
        EXPECT_EQ(writer.RowCount(), static_cast<int>(rows.size()));
        // The whole text is compared, schema included, so the two ways of writing cannot drift
        // apart.
        EXPECT_EQ(writer.Text(), WriteRowsetXml(*rs));
    }
}

TEST(RowsetRowsWriter, RefusesWhatARecordsetRefuses) {
    const std::vector<RecordsetField> fields = {Field("N", adInteger), Field("T", adVarWChar)};
    TRowsetXmlWriter writer(fields);
    RecordsetPtr rs = Recordset::Create(fields);
    const std::vector<RecordsetCell> good = {RecordsetCell::Int(1), RecordsetCell::Text("x")};
    // The first cell does not convert to an integer, so the row fails before anything of it may be
    // kept.
    const std::vector<RecordsetCell> bad = {RecordsetCell::Text("no number"), RecordsetCell::Null()};
    writer.AppendCells(good);
    rs->AppendCells(good);
    EXPECT_THROW(writer.AppendCells(bad), ERecordsetError);
    EXPECT_THROW(rs->AppendCells(bad), ERecordsetError);
    // A refused row leaves no trace: the count stays at 1, and the text below equals that of a
    // recordset that refused the same row.
    EXPECT_EQ(writer.RowCount(), 1);
    EXPECT_EQ(writer.Text(), WriteRowsetXml(*rs));

    // A text XML cannot carry stops the document with the same words.
    TRowsetXmlWriter control(fields);
    // Appending takes the control character without complaint; the refusal comes when the text is
    // asked for.
    control.AppendCells(std::vector<RecordsetCell>{RecordsetCell::Int(1), RecordsetCell::Text("a\x01b")});
    RecordsetPtr controlRs = Recordset::Create(fields);
    controlRs->AppendCells(std::vector<RecordsetCell>{RecordsetCell::Int(1), RecordsetCell::Text("a\x01b")});
    std::string expected;
    try {
        WriteRowsetXml(*controlRs);
    } catch (const ERecordsetError& e) {
        expected = e.what();
    }
    // If nothing was thrown above, there would be no message to compare with, so the test stops
    // here.
    ASSERT_FALSE(expected.empty());
    try {
        control.Text();
        ADD_FAILURE() << "no error";
    } catch (const ERecordsetError& e) {
        EXPECT_EQ(e.what(), expected);
    }
}

TEST(RowsetWriter, WritesTheViewsFilterAndOrder) {
    RecordsetField id;
    id.name = "ID";
    id.type = adInteger;
    RecordsetPtr rs = Recordset::Create({id});
    for (int i = 1; i <= 5; ++i)
        rs->AppendRow({i});
    // Filter and order belong to the view and do not change the stored rows, which stay 1 to 5.
    rs->SetFilter("ID <> 3");
    rs->SetSort("ID DESC");
    RecordsetPtr back = ReadBoth(WriteRowsetXml(*rs));
    ASSERT_TRUE(back);
    std::vector<int> ids;
    for (int p = 0; p < back->RecordCount(); ++p)
        ids.push_back(back->ValueAt(p, 0).ToInt());
    // 3 is left out and the rest runs downwards. The recordset read back has no filter or order of
    // its own, so this can only come from the document.
    EXPECT_EQ(ids, (std::vector<int>{5, 4, 2, 1}));
}
