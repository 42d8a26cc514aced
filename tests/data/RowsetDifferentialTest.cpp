// The one-pass rowset reader against the earlier DOM-based one on the same bytes: the same recordset,
// or a refusal by both. The existing reader tests read every document through both (ReadBoth); here
// the shapes servers write, and documents at the edges of the markup and of the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/RowsetShapes.h"
#include "TestRowsets.h"

TEST(RowsetDifferential, EveryShapeReadsAlike) {
    for (const rowset_shapes::Shape& shape : rowset_shapes::kShapes) {
        SCOPED_TRACE(shape.name);
        const std::string doc = rowset_shapes::MakeDocument(shape, 3000);
        RecordsetPtr rs;
        // An empty string means the two readers agree, and a refusal by both counts as agreement.
        // The recordset handed back through rs is therefore checked next, so that a shape neither
        // reader accepts cannot pass.
        EXPECT_EQ(ReadersDisagree(doc, &rs), "");
        // A failure here ends the whole test, not just this shape, because the count below needs a
        // recordset to ask.
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->RecordCount(), 3000);
    }
}

namespace {

// The order of these two is the order of the fields: ID is column 0 and S is column 1, which the
// ValueAt(0, 1) calls below rely on.
const std::string kId = Column("ID", "dt:type='i4'");
const std::string kText = Column("S", "dt:type='string'");

std::string Doc(const std::string& rows) {
    return RowsetDoc(kId + kText, rows);
}

// The document with `from` replaced by `to` once.
std::string Edit(std::string doc, const std::string& from, const std::string& to) {
    // Works on the first match. The text in `from` must occur in the document: otherwise find
    // gives npos and replace throws std::out_of_range, which fails the test instead of letting an
    // unedited document be compared.
    doc.replace(doc.find(from), from.size(), to);
    return doc;
}

} // namespace

// Markup the format has no use for, at every place it can stand; accepted or refused, both agree.
TEST(RowsetDifferential, MarkupAtTheEdgesReadsAlike) {
    // The one-row base for the later documents. The edits look for pieces of it, such as "<z:row"
    // and "</xml>", so a change to this row or to what RowsetDoc emits can break them.
    const std::string plain = Doc("<z:row ID='1' S='a'/>\n");
    // No outcome is stated per document, since the check is agreement alone. Documents made
    // directly by Doc hold their markup inside the data section; the later ones wrap or edit
    // `plain`. Where two edits are nested, the row's tag and the namespace declaration change
    // together, as with "<row" and a default xmlns.
    const std::vector<std::string> docs = {
        // blanks, comments, instructions and sections where rows stand
        Doc("<!-- a comment -- with dashes --><?pi data?><z:row ID='1'/><![CDATA[  ]]>\n"),
        Doc("<![CDATA[x]]>"),
        Doc("<z:row ID='1'><child a='&amp;'>text &lt;</child><![CDATA[<&>]]></z:row>"),
        Doc("<z:row ID='1'><child a='&bad;'/></z:row>"),
        Doc("<z:row\n\tID = \"1\"\r\n S='a\r\nb\tc'\n/>"),
        Doc("<z:row ID='1'S='a'/>"),
        Doc("<z:row ID='1' / >"),
        Doc("<z:row ID='1' S=a/>"),
        Doc("<z:row ID='1' S/>"),
        Doc("<z:row ID='1' S='a\"b'/><z:row S=\"a'b\"/>"),
        Doc("<z:row ID='1'></z:row ><z:row ID='2'></z:rowx>"),
        Doc("<z:row ID='1' xmlns:z='#RowsetSchema'/><z:row ID='2' xmlns:z='urn:other'/>"),
        Doc("<z:row ID='1' xmlns:q='urn:other' q:S='x'/>"),
        Doc("<z:row ID='1' xmlnsx='y'/>"),
        Doc("<rs:insert>text &amp; more<z:row ID='1'/></rs:insert>"),
        Doc("<rs:insert><other/></rs:insert>"),
        Doc("<rs:delete><z:row ID='x' S='&lt;'/><z:row ID='1' ID='2'/></rs:delete>"),
        Doc("<rs:delete><z:row ID='1'/><z:other/></rs:delete>"),
        Doc("<rs:update><rs:original><z:row ID='1' S='a'/></rs:original><z:row S='b'/><z:row "
            "ID='9'/></rs:update>"),
        Doc("<rs:update><rs:original><z:row ID='1'/><z:row ID='2'/></rs:original></rs:update>"),
        Doc("<rs:update><rs:original/><rs:original><z:row ID='3'/></rs:original>t<z:row "
            "ID='4'/></rs:update>"),
        Doc("<rs:update><other/></rs:update>"),
        Doc("<z:row ID='1' S='&#xFFFD;&#x10FFFF;&#xD800;'/>"),
        Doc("<z:row ID='1' S='&#65533;&#1114112;'/>"),
        Doc("<z:row ID='1' S='&#;'/>"),
        Doc("<z:row ID='1' S='&#x;'/>"),
        Doc("<z:row ID='1' S='&amp'/>"),
        Doc("<z:row ID='1' S='\x01\x0B'/>"),
        Doc("<z:row ID='1' S='\xEF\xBF\xBD'/>"),
        // the document around the rowset
        "\xEF\xBB\xBF" + plain,
        " \xEF\xBB\xBF" + plain,
        "<?xml version='1.0'?>\n<!-- before -->\n" + plain + "<!-- after --><?after?>\n",
        plain + "<?unterminated",
        plain + "<!-- unterminated",
        plain + "<![CDATA[x]]>",
        "<![CDATA[]]>" + plain,
        plain + "</xml>",
        Edit(plain, "</xml>", ""),
        Edit(plain, "</xml>", "</xml "),
        Edit(plain, "<xml ", "<xml\tother='&lt;' "),
        Edit(plain, "<xml ", "<xml other='a<b' "),
        Edit(plain, "<xml ", "<1xml "),
        Edit(plain, "<s:Schema", "<!DOCTYPE x><s:Schema"),
        Edit(plain, "<s:Schema", "<!DOCTYPEx><s:Schema"),
        Edit(plain, "<s:Schema", "<! x><s:Schema"),
        Edit(plain, "<s:Schema", "text<s:Schema"),
        Edit(plain, "<s:Schema", "<other xmlns:s='urn:x'><s:Schema/></other><s:Schema"),
        Edit(plain, "</s:Schema>", "</s:Schema><s:Schema/>"),
        Edit(plain, "</rs:data>", "</rs:data><rs:data><junk/></rs:data>"),
        Edit(plain, "<s:ElementType", "<s:ElementType name='other'/><s:ElementType"),
        Edit(plain, "name='ID'", "name='ID' xmlns:rs='urn:other' rs:name='X'"),
        Edit(plain, "xmlns:z='#RowsetSchema'", "xmlns:z='#ROWSETSCHEMA'"),
        Edit(plain, "xmlns:z='#RowsetSchema'", "xmlns='#RowsetSchema' xmlns:z='#RowsetSchema'"),
        Edit(Edit(plain, "<z:row", "<row"), "xmlns:z='#RowsetSchema'", "xmlns='#RowsetSchema'"),
        Edit(Edit(plain, "<z:row", "<:row"), "xmlns:z='#RowsetSchema'", "xmlns:='#RowsetSchema'"),
        Edit(plain, "<s:datatype dt:type='i4'/>", "<s:datatype xmlns:dt='urn:x' dt:type='i4'/>"),
        Edit(plain, "<s:datatype dt:type='i4'/>", "<s:datatype dt:type='i4'>&#x20;</s:datatype>"),
        Edit(plain, "<s:datatype dt:type='i4'/>", "<s:datatype dt:type='i4'>&nope;</s:datatype>"),
    };
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(ReadersDisagree(doc), "");
    }
}

// The data section may come before the schema; its rows are read once the columns are known.
TEST(RowsetDifferential, DataBeforeTheSchemaReadsAlike) {
    const std::string plain = Doc("<z:row ID='1' S='a'/>\n<z:row ID='2'/>\n");
    // The schema runs from `schema` to `data` and the data section from `data` to `end`. The cuts
    // rest on RowsetDoc writing the schema first.
    const size_t schema = plain.find("<s:Schema"), data = plain.find("<rs:data>"), end = plain.find("</xml>");
    // Head, data section, schema, tail: the two middle parts change places and no byte is lost or
    // added.
    const std::string swapped = plain.substr(0, schema) + plain.substr(data, end - data) +
                                plain.substr(schema, data - schema) + plain.substr(end);
    RecordsetPtr rs;
    EXPECT_EQ(ReadersDisagree(swapped, &rs), "");
    ASSERT_TRUE(rs);
    // Two rows show that what was met ahead of the schema was kept.
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->ValueAt(0, 1).ToString(), "a");
    // The second ID is now no integer, which cannot be told until the schema has given the column
    // its type.
    EXPECT_EQ(ReadersDisagree(Edit(swapped, "<z:row ID='2'/>", "<z:row ID='x'/>")), "");
    // Puts an empty data section before the full one, with both still ahead of the schema.
    EXPECT_EQ(ReadersDisagree(Edit(swapped, "<rs:data>", "<rs:data/><rs:data>")), "");
}

// XML 1.0 allows neither U+FFFE nor U+FFFF, written or referred to: a text holding one could not be
// carried on (a workbook with it does not open).
TEST(RowsetReader, RefusesTheNonCharactersOfXml) {
    // Rows count from 1. Row 0 with an empty column stands for a character outside the attribute
    // values of a row: in a comment, in the text inside a row, or in the schema.
    const struct {
        // In UTF-8 the bytes EF BF BE are U+FFFE and EF BF BF are U+FFFF; the reference 65534 is
        // 0xFFFE in decimal.
        std::string doc;
        int row;
        const char* column;
    } cases[] = {
        {Doc("<z:row ID='1' S='a\xEF\xBF\xBE'/>"), 1, "S"},
        {Doc("<z:row ID='1' S='\xEF\xBF\xBF'/>"), 1, "S"},
        {Doc("<z:row ID='1' S='&#xFFFF;'/>"), 1, "S"},
        {Doc("<z:row ID='1' S='&#65534;'/>"), 1, "S"},
        {Doc("<z:row ID='1'/><!-- \xEF\xBF\xBE -->"), 0, ""},
        {Doc("<z:row ID='1'>\xEF\xBF\xBF</z:row>"), 0, ""},
        {Edit(Doc(""), "name='S'", "name='S\xEF\xBF\xBE'"), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(ReadersDisagree(c.doc), "");
        try {
            // Agreement says nothing about the reason, so the document is read once more to look
            // at the error itself.
            ReadRowsetXml(c.doc);
            // Reached when the document is accepted. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "read without an error";
        } catch (const ERowsetError& e) {
            EXPECT_EQ(e.RowsetKind(), rwkMalformedXml) << e.what();
            EXPECT_TRUE(e.Reason().find("U+FFFE") != std::string::npos ||
                        e.Reason().find("U+FFFF") != std::string::npos)
                << e.what();
            EXPECT_EQ(e.Row(), c.row) << e.what();
            EXPECT_EQ(e.Column(), c.column) << e.what();
            // In each case the character stands after the root's start tag, so its position cannot
            // be 0.
            EXPECT_GT(e.Position(), 0) << e.what();
        }
    }
    // The characters around them are fine.
    RecordsetPtr rs = ReadRowsetXml(Doc("<z:row ID='1' S='\xEF\xBF\xBD\xEF\xBC\x88'/>"));
    ASSERT_TRUE(rs);
    // EF BF BD is U+FFFD, directly below the refused pair, and EF BC 88 is U+FF08, which shares
    // their lead byte. A check that looked at the first byte alone would refuse both.
    EXPECT_EQ(rs->ValueAt(0, 1).ToString(), "\xEF\xBF\xBD\xEF\xBC\x88");
}
