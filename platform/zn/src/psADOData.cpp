// TpsADOData: index fields normalised to a ";" list, Locate by exact, case-blind or partial key,
// and field values by name or index.
#include "zn/psADOData.h"

TpsADOData::TpsADOData(TComponent* AOwner) : TComponent(AOwner) {}

// Accepts ',', ';' or '|' as separators and stores ';' alone, trimming names and skipping empty
// ones: " code, name|;id" becomes "code;name;id".
void TpsADOData::SetIndexFields(const std::string& fields) {
    std::string joined, name;
    const auto flush = [&] {
        const size_t b = name.find_first_not_of(" \t");
        if (b != std::string::npos) {
            const size_t e = name.find_last_not_of(" \t");
            if (!joined.empty()) joined += ';';
            joined += name.substr(b, e - b + 1);
        }
        name.clear();
    };
    for (char c : fields) {
        if (c == ',' || c == ';' || c == '|')
            flush();
        else
            name += c;
    }
    // The last name has no separator after it, so it is added here.
    flush();
    m_indexFields = joined;
}

bool TpsADOData::Locate(const Variant& keyValues, int searchType) {
    if (!m_recordset || m_indexFields.empty()) return false;
    RecordsetFindOptions options;
    // Partial search also ignores case; only stExact compares case.
    options.caseInsensitive = searchType != stExact;
    options.partialKey = searchType == stPartial;
    return m_recordset->Locate(m_indexFields, keyValues, options);
}

Variant TpsADOData::GetFieldValue(const ::Recordset& recordset, std::string_view fieldName) {
    return recordset.Value(fieldName);
}

Variant TpsADOData::GetFieldValue(const ::Recordset& recordset, int fieldIndex) {
    return recordset.Value(fieldIndex);
}
