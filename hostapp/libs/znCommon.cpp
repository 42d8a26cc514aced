// libznCommon.so: the host's dictionaries and database date for its plug-ins. It reaches the
// business server the way the plug-ins do, through the business call of the registered host
// services, with the server's own methods "GetDictionary" and "GetDatabaseDate".
#include <cmath>
#include <string>
#include <vector>

#include "rtl/CodePage.h"
#include "rtl/StringList.h"
#include "ServerMethods.h"
#include "zn/Business.h"
#include "zn/XMLOperator.h"

namespace {

// The first record's value of `field`, or Empty when the reply holds no such record.
Variant FirstValue(const Recordset& rs, const char* field) {
    const int index = rs.FieldIndex(field);
    if (index < 0 || rs.RecordCount() == 0) return Variant();
    return rs.ValueAt(0, index);
}

} // namespace

// Fills `values` and `texts` with the rows of dictionary `name` (narrow text in the host code
// page), each pair at the same index, and answers the number of rows. A dictionary without rows,
// an unknown one or a failed call answers 0 and leaves both lists as they were.
extern "C" __attribute__((visibility("default"))) int
FillDictionaryToItems(const char* name, TStrings* values, TStrings* texts) {
    if (!name || !values || !texts) return 0;
    std::vector<std::string> valueItems, textItems;
    try {
        TXMLOperator params("<param/>");
        params.SetElement("", {"name"}, {Variant(AnsiToUtf8(name))}, "", 0);
        Variant result;
        std::string error;
        if (BussinessMethod(znhost::MethodDictionary, params.XMLDoc.xml(), result, error) < 0) return 0;
        RecordsetPtr rs;
        XmlToRecordSet(result.ToString(), rs);
        if (!rs) return 0;
        const int valueField = rs->FieldIndex("VC_VALUE");
        const int textField = rs->FieldIndex("VC_TEXT");
        if (valueField < 0 || textField < 0) return 0;
        for (int i = 0; i < rs->RecordCount(); ++i) {
            valueItems.push_back(rs->TextAt(i, valueField));
            textItems.push_back(rs->TextAt(i, textField));
        }
    } catch (const std::exception&) {
        return 0; // an answer that does not read is no dictionary
    }
    if (valueItems.empty()) return 0;

    values->Clear();
    texts->Clear();
    for (size_t i = 0; i < valueItems.size(); ++i) {
        values->Add(valueItems[i]);
        texts->Add(textItems[i]);
    }
    return static_cast<int>(valueItems.size());
}

// The server's date and time as a date value; the local clock when the server cannot tell.
extern "C" __attribute__((visibility("default"))) double GetDatabaseDate() {
    Variant result;
    std::string error;
    if (BussinessMethod(znhost::MethodDatabaseDate, "<param/>", result, error) >= 0) {
        try {
            RecordsetPtr rs;
            XmlToRecordSet(result.ToString(), rs);
            if (rs) {
                Variant value = FirstValue(*rs, "D_DATE");
                if (!value.IsEmpty() && !value.IsNull()) return value.ToDate();
            }
        } catch (const std::exception&) {
            // An unreadable answer: the local clock below.
        }
    }
    return Now();
}
