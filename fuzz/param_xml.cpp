// The parameter-XML builder with names and values from outside (account-set codes, typed text):
// a value is refused with EXMLError or written so that it reads back whole; and parameter or
// answer documents from outside are parsed or refused, never crash.
#include <string>
#include <vector>

#include "data/DataErrors.h"
#include "FuzzCheck.h"
#include "rtl/StringList.h"
#include "zn/Business.h"
#include "zn/XMLOperator.h"

// Input: names separated by "\t" on the first line, values separated by "\t" after it; or, when
// the first byte is "<", a document to read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = FuzzText(data, size);
    if (!rest.empty() && rest[0] == '<') {
        TXMLDocument doc;
        NoOtherException("parsing a document", [&] {
            if (doc.LoadXML(std::string(rest))) (void)doc.xml();
        });
        RecordsetPtr rs;
        try {
            XmlToRecordSet(std::string(rest), rs);
        } catch (const ERowsetError&) {
        }
        return 0;
    }
    const std::vector<std::string> names = SplitText(TakeLine(rest), "\t");
    std::vector<std::string> texts = SplitText(rest, "\t");
    texts.resize(names.size());
    std::vector<Variant> values(texts.begin(), texts.end());
    TXMLOperator op("<Params/>");
    try {
        op.SetElement("", names, values, "", 0);
    } catch (const EXMLError&) {
        return 0;
    }
    const std::string xml = op.XMLDoc.xml();
    std::optional<TXMLOperator> back;
    try {
        back.emplace(xml);
    } catch (const EXMLError& e) {
        FUZZ_CHECK(false, "the builder wrote what it cannot read: " + std::string(e.what()));
    }
    // Each name holds the last value given for it.
    for (size_t i = 0; i < names.size(); ++i) {
        size_t last = i;
        for (size_t j = i + 1; j < names.size(); ++j)
            if (names[j] == names[i]) last = j;
        const Variant read = back->GetElementAttr("", names[i], 0);
        FUZZ_CHECK(!read.IsNull() && read.ToString() == texts[last],
                   "attribute " + names[i] + " came back as " + read.ToString() + " for " + texts[last]);
    }
    return 0;
}
