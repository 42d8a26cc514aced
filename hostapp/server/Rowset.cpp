#include "Rowset.h"

#include <pugixml.hpp>
#include <sstream>

namespace znserver {

namespace {

void DescribeType(pugi::xml_node datatype, const TResultColumn& column) {
    switch (column.kind) {
    case TColumnKind::Integer:
        datatype.append_attribute("dt:type") = "int";
        datatype.append_attribute("dt:maxLength") = "4";
        datatype.append_attribute("rs:precision") = "10";
        datatype.append_attribute("rs:fixedlength") = "true";
        break;
    case TColumnKind::DateTime:
        datatype.append_attribute("dt:type") = "dateTime";
        datatype.append_attribute("rs:dbtype") = "timestamp";
        datatype.append_attribute("dt:maxLength") = "16";
        datatype.append_attribute("rs:scale") = "3";
        datatype.append_attribute("rs:precision") = "23";
        datatype.append_attribute("rs:fixedlength") = "true";
        break;
    case TColumnKind::Text:
        datatype.append_attribute("dt:type") = "string";
        datatype.append_attribute("rs:dbtype") = "str";
        datatype.append_attribute("dt:maxLength") = column.maxLength;
        break;
    }
}

} // namespace

std::string ToRowsetXml(const TResultTable& table) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("xml");
    root.append_attribute("xmlns:s") = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
    root.append_attribute("xmlns:dt") = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
    root.append_attribute("xmlns:rs") = "urn:schemas-microsoft-com:rowset";
    root.append_attribute("xmlns:z") = "#RowsetSchema";

    pugi::xml_node schema = root.append_child("s:Schema");
    schema.append_attribute("id") = "RowsetSchema";
    pugi::xml_node element = schema.append_child("s:ElementType");
    element.append_attribute("name") = "row";
    element.append_attribute("content") = "eltOnly";
    int number = 1;
    for (const TResultColumn& column : table.columns) {
        pugi::xml_node attr = element.append_child("s:AttributeType");
        attr.append_attribute("name") = column.name.c_str();
        attr.append_attribute("rs:number") = number++;
        attr.append_attribute("rs:nullable") = "true";
        attr.append_attribute("rs:writeunknown") = "true";
        DescribeType(attr.append_child("s:datatype"), column);
    }
    element.append_child("s:extends").append_attribute("type") = "rs:rowbase";

    pugi::xml_node data = root.append_child("rs:data");
    for (const TResultRow& row : table.rows) {
        pugi::xml_node z = data.append_child("z:row");
        for (size_t i = 0; i < table.columns.size() && i < row.size(); ++i)
            if (row[i]) z.append_attribute(table.columns[i].name.c_str()) = row[i]->c_str();
    }

    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

} // namespace znserver
