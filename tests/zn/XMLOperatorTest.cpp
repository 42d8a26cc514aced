// Parameter XML: attributes set and replaced, markup and Chinese text round-tripping, dates, missing
// values, child paths, and texts, names and documents that are refused.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "rtl/DateTime.h"
#include "zn/Utils.h"
#include "zn/XMLOperator.h"

namespace {
// Reads `xml` again with an independent parser and answers the root's attribute.
std::string ReparsedRootAttr(const std::string& xml, const char* name) {
    pugi::xml_document doc;
    // A failed parse is recorded but does not stop the helper. An absent attribute reads as empty
    // text, so callers should compare with a value that is not empty.
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    return doc.document_element().attribute(name).value();
}
} // namespace

TEST(ZnXMLOperator, SetElementOnTheRootWritesAnAttributeAndReplacesAnEarlierValue) {
    TXMLOperator op("<Params/>");
    // An empty path means the root itself. The names and values are parallel lists, followed by
    // the element's text and its index among elements of the same name.
    op.SetElement("", {"ztbh"}, {Variant("1")}, "", 0);
    op.SetElement("", {"BeginDate"}, {Variant("2011-12-01")}, "", 0);
    // The second write to ztbh changes the value where it stands, so the attribute stays ahead of
    // BeginDate and is not repeated.
    op.SetElement("", {"ztbh"}, {Variant("2")}, "", 0);
    EXPECT_EQ(op.XMLDoc.xml(), "<Params ztbh=\"2\" BeginDate=\"2011-12-01\"/>");
    EXPECT_EQ(op.GetElementAttr("", "ztbh", 0).ToString(), "2");
}

TEST(ZnXMLOperator, ValuesWithMarkupCharactersAndChineseTextRoundTripAndNeverInjectMarkup) {
    // The sixth value would close the attribute and the tag if it were written unescaped. The last
    // one holds a line break and a tab, which a parser turns into blanks unless they are written
    // as character references.
    const std::string values[] = {
        "a\"b", "Tom & Jerry", "<tag>", "'single'", "账套\"001\"&<>", "\"/><evil x=\"1", "line\nbreak\ttab",
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        TXMLOperator op("<param/>");
        op.SetElement("", {"VC_NAME"}, {Variant(v)}, "", 0);
        const std::string xml = op.XMLDoc.xml();
        EXPECT_EQ(op.GetElementAttr("", "VC_NAME", 0).ToString(), v);
        EXPECT_EQ(ReparsedRootAttr(xml, "VC_NAME"), v);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        // Comparing the value alone is not enough: the tree must also show no child element and no
        // attribute x from the text.
        EXPECT_FALSE(doc.document_element().first_child()); // nothing was spliced in as an element
        EXPECT_FALSE(doc.document_element().attribute("x"));
        // A second operator built from the text reads the same value.
        TXMLOperator again(xml);
        EXPECT_EQ(again.GetElementAttr("", "VC_NAME", 0).ToString(), v);
    }
}

TEST(ZnXMLOperator, DatesWrittenBySetElementReadBackThroughznStrToDateTime) {
    // The edge cases are a leap day with milliseconds and 1899-12-30, which is day 0 of TDateTime.
    const TDateTime dates[] = {
        EncodeDate(2011, 12, 10),
        EncodeDate(2011, 12, 10) + EncodeTime(10, 30, 5, 0),
        EncodeDate(2000, 2, 29) + EncodeTime(23, 59, 59, 250),
        EncodeDate(1899, 12, 30),
    };
    for (TDateTime d : dates) {
        SCOPED_TRACE(d);
        TXMLOperator op("<param/>");
        op.SetElement("", {"BeginDate"}, {Variant::FromDate(d)}, "", 0);
        const std::string text = op.GetElementAttr("", "BeginDate", 0).ToString();
        // The fallback -1 matches none of the dates, so a text that cannot be read fails even for
        // day 0. The tolerance of 1e-8 day is just under a millisecond, so the 250 ms must survive
        // the round trip.
        EXPECT_NEAR(znStrToDateTime(text, -1), d, 1e-8) << text;
    }
    TXMLOperator op("<param/>");
    op.SetElement("", {"D"}, {Variant::FromDate(EncodeDate(2011, 12, 1))}, "", 0);
    // A date without a time of day is written in the same form that znDateToStr gives.
    EXPECT_EQ(op.GetElementAttr("", "D", 0).ToString(), znDateToStr(EncodeDate(2011, 12, 1)));
}

TEST(ZnXMLOperator, MissingAttributesAndElementsReadAsNull) {
    TXMLOperator op("<Params FundID=\"001,002\"><Row a=\"1\"/></Params>");
    EXPECT_EQ(op.GetElementAttr("", "FundID", 0).ToString(), "001,002");
    EXPECT_TRUE(op.GetElementAttr("", "EndDate", 0).IsNull());
    // A missing element on the path reads as null, just like a missing attribute, and raises
    // nothing.
    EXPECT_TRUE(op.GetElementAttr("Missing", "a", 0).IsNull());
    EXPECT_EQ(op.GetElementAttr("Row", "a", 0).ToString(), "1");
    // Indexes start at 0, so 1 asks for a second Row, and there is only one.
    EXPECT_TRUE(op.GetElementAttr("Row", "a", 1).IsNull());
}

TEST(ZnXMLOperator, ChildPathsAreCreatedAndIndexedByName) {
    TXMLOperator op("<Params/>");
    op.SetElement("Row", {"a"}, {Variant(1)}, "", 0);
    // Index 1 is the next free place after the single Row, so a second Row is appended.
    op.SetElement("Row", {"a"}, {Variant(2)}, "text & more", 1);
    EXPECT_EQ(op.XMLDoc.xml(), "<Params><Row a=\"1\"/><Row a=\"2\">text &amp; more</Row></Params>");
    // With two Rows present the next free index is 2; 5 would leave a gap, so it is refused rather
    // than filled up.
    EXPECT_THROW(op.SetElement("Row", {"a"}, {Variant(3)}, "", 5), EXMLError);
}

TEST(ZnXMLOperator, RefusesTextThatIsNotXmlAndNamesThatAreNotXmlNames) {
    EXPECT_THROW(TXMLOperator(""), EXMLError);
    EXPECT_THROW(TXMLOperator("<Params"), EXMLError);
    EXPECT_THROW(TXMLOperator("just text"), EXMLError);
    TXMLOperator op("<Params/>");
    EXPECT_THROW(op.SetElement("", {"a b"}, {Variant(1)}, "", 0), EXMLError);
    // Written as it stands, this name would produce two attributes, x and y.
    EXPECT_THROW(op.SetElement("", {"x=\"1\" y"}, {Variant(1)}, "", 0), EXMLError);
    // Two names with one value: the lists must have equal length.
    EXPECT_THROW(op.SetElement("", {"a", "b"}, {Variant(1)}, "", 0), EXMLError);
    // None of the refused calls left a trace, not even the attribute a, which did have a value.
    EXPECT_EQ(op.XMLDoc.xml(), "<Params/>");
}

TEST(ZnXMLOperator, NullAndNumbersAreWrittenAsTheirText) {
    TXMLOperator op("<Params/>");
    op.SetElement("", {"n", "i", "f"}, {Variant::Null(), Variant(15), Variant(2.5)}, "", 0);
    EXPECT_EQ(op.GetElementAttr("", "n", 0).ToString(), "");
    // Null is written as an attribute with empty text, so it reads back as empty and not as null,
    // which is kept for attributes that are absent.
    EXPECT_FALSE(op.GetElementAttr("", "n", 0).IsNull());
    EXPECT_EQ(op.GetElementAttr("", "i", 0).ToString(), "15");
    EXPECT_EQ(op.GetElementAttr("", "f", 0).ToString(), "2.5");
}

TEST(ZnXMLDocument, LoadXMLTellsWhetherTheTextParses) {
    TXMLDocument doc;
    EXPECT_FALSE(doc.LoadXML("<param FundID='1'"));
    EXPECT_FALSE(doc.ParseError().empty());
    // A failed load leaves no partial root behind, and the same object can load another text
    // afterwards.
    EXPECT_FALSE(doc.HasRoot());
    ASSERT_TRUE(doc.LoadXML("<param FundID='1' BeginDate='2011-12-01'/>"));
    EXPECT_EQ(doc.RootName(), "param");
    // The "?" stands for an absent attribute, so absence cannot pass for an empty value.
    EXPECT_EQ(doc.RootAttribute("BeginDate").value_or("?"), "2011-12-01");
    EXPECT_FALSE(doc.RootAttribute("EndDate").has_value());
}

// No value may come back shorter or be written so that a conforming parser refuses the document.
TEST(ZnXMLOperator, RefusesValuesThatXmlCannotCarryAndChangesNothing) {
    // The first value needs its explicit length, or the string would end at the zero byte. In the
    // fourth, 0xC3 announces a continuation byte that "(" is not. The surrogate bytes would encode
    // U+D800, and U+FFFE is a code point XML 1.0 excludes.
    const struct {
        std::string value;
        const char* named;
    } cases[] = {
        {std::string("a\0b", 3), "U+0000"}, {"bell\x07", "U+0007"},        {"\x1F", "U+001F"},
        {"bad \xC3(", "byte 0xC3"},         {"\xED\xA0\x80", "byte 0xED"}, // a surrogate
        {"\xEF\xBF\xBE", "U+FFFE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        TXMLOperator op("<Params a=\"1\"/>");
        try {
            // The first pair is valid and the second is not. All values must be checked before the
            // first is written, otherwise a would already be 2 when the call throws.
            op.SetElement("", {"a", "VC_NAME"}, {Variant(2), Variant(c.value)}, "", 0);
            ADD_FAILURE() << "written";
        } catch (const EXMLError& e) {
            // The message has to name both the offending character or byte and the attribute that
            // carries it.
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("VC_NAME"), std::string::npos) << e.what();
        }
        // The element's text is held to the same rule as attribute values, and the refused call
        // must not leave a new Row behind.
        EXPECT_THROW(op.SetElement("Row", {"a"}, {Variant(1)}, c.value, 0), EXMLError);
        EXPECT_EQ(op.XMLDoc.xml(), "<Params a=\"1\"/>");
    }
    TXMLOperator op("<Params/>");
    // Names are checked for broken UTF-8 too: this one ends in the middle of a character.
    EXPECT_THROW(op.SetElement("", {"na\xC3"}, {Variant(1)}, "", 0), EXMLError);
}

TEST(ZnXMLDocument, RefusesDocumentsThatAreNotWellFormed) {
    // Each why is a fragment expected in the parse error, so a document refused for another reason
    // still fails the test. XML itself defines only amp, lt, gt, apos and quot, which makes nbsp
    // undefined here.
    const struct {
        const char* xml;
        const char* why;
    } cases[] = {
        {"<Params/><Params/>", "second root"},
        {"<Params/>junk", "after the root"},
        {"junk<Params/>", "before the root"},
        {"<Params a='1' a='2'/>", "'a' stands twice"},
        {"<Params a='&nbsp;'/>", "undefined entity '&nbsp;'"},
        {"<Params a='x<y'/>", "'<' in an attribute value"},
        {"<!DOCTYPE Params [<!ENTITY e 'v'>]><Params a='&e;'/>", "document type"},
        {"<Params><Row b='&#0;'/></Params>", "U+0000"},
        {"<Params>t&bad;</Params>", "undefined entity '&bad;'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        TXMLDocument doc;
        EXPECT_FALSE(doc.LoadXML(c.xml));
        EXPECT_NE(doc.ParseError().find(c.why), std::string::npos) << doc.ParseError();
        EXPECT_FALSE(doc.HasRoot());
        // The operator's constructor refuses the same texts by throwing, where LoadXML answers
        // false.
        EXPECT_THROW(TXMLOperator{c.xml}, EXMLError);
    }
    TXMLDocument doc;
    // A declaration, line breaks around the root and a comment inside it are all allowed.
    ASSERT_TRUE(
        doc.LoadXML("<?xml version='1.0'?>\n<Params a='&#x5F20;&amp;&#9;' b=''><!-- c --></Params>\n"))
        << doc.ParseError();
    // The tab stays a tab because it was given as a reference; a literal one would be read as a
    // blank.
    EXPECT_EQ(doc.RootAttribute("a").value_or("?"), "张&\t");
    EXPECT_EQ(doc.RootAttribute("b").value_or("?"), "");
}
