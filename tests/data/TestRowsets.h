#pragma once
// Small rowset documents and columns for the data layer's tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "data/Recordset.h"
#include "data/RowsetReference.h"
#include "data/RowsetXml.h"

// A column of `type` with the numeric facets given; everything else as a new field has it.
inline RecordsetField Field(const std::string& name, int type, int precision = 0, int scale = 0) {
    RecordsetField f;
    f.name = name;
    f.type = type;
    f.precision = precision;
    f.numericScale = scale;
    return f;
}

// A rowset document with the conventional prefixes around `columns` (AttributeType elements of the
// row type) and `rows` (the contents of rs:data).
inline std::string RowsetDoc(const std::string& columns, const std::string& rows) {
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
           " xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
           " xmlns:rs='urn:schemas-microsoft-com:rowset'\n"
           " xmlns:z='#RowsetSchema'>\n"
           "<s:Schema id='RowsetSchema'>\n"
           "<s:ElementType name='row' content='eltOnly'>\n" +
           columns +
           "<s:extends type='rs:rowbase'/>\n"
           "</s:ElementType>\n"
           "</s:Schema>\n"
           "<rs:data>\n" +
           rows + "</rs:data>\n</xml>\n";
}

// One column declaration with its type facets on a datatype child.
inline std::string Column(const std::string& name, const std::string& typeAttrs,
                          const std::string& columnAttrs = "") {
    return "<s:AttributeType name='" + name + "' " + columnAttrs + "><s:datatype " + typeAttrs +
           "/></s:AttributeType>\n";
}

// Reads `xml` with the product's reader, once the reference reader has given the same answer.
inline RecordsetPtr ReadBoth(std::string_view xml) {
    EXPECT_EQ(ReadersDisagree(xml), "") << xml;
    return ReadRowsetXml(xml);
}
