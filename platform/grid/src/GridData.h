#pragma once
// What the grid asks of the data layer, in one place.
#include <string>
#include <vector>

#include "data/DB.h"
#include "rtl/SysUtils.h"

namespace gridata {

inline bool IsActive(const TDataSet* dataSet) {
    return dataSet && dataSet->Active();
}

inline TField* FindActiveField(const TDataSet* dataSet, const std::string& name) {
    return IsActive(dataSet) ? dataSet->FindField(name) : nullptr;
}

inline std::vector<TField*> VisibleFields(const TDataSet* dataSet) {
    std::vector<TField*> out;
    if (!IsActive(dataSet)) return out;
    const TFields& fields = dataSet->Fields();
    for (int i = 0; i < fields.Count(); ++i)
        if (fields[i]->Visible()) out.push_back(fields[i]);
    return out;
}

inline const std::string& FieldNameOf(const TField& field) {
    return field.FieldName();
}
inline std::string FieldLabel(const TField& field) {
    return field.DisplayLabel();
}
inline int FieldDisplayWidth(const TField& field) {
    return field.DisplayWidth();
}
inline bool IsNumericField(const TField& field) {
    return IsNumericFieldType(field.DataType());
}
// A picture held in a binary field.
inline bool IsGraphicField(const TField& field) {
    return field.DataType() == ftBlob;
}

// Values at the data set's active record (the row being painted, or the cursor's).
inline bool FieldIsNull(const TField& field) {
    return field.IsNull();
}
inline std::string FieldText(const TField& field) {
    return field.AsString();
}
inline std::string FieldDisplayText(const TField& field) {
    return field.DisplayText();
}
inline bool FieldAsBool(const TField& field) {
    const Variant v = field.Value();
    if (v.IsNull() || v.IsEmpty()) return false;
    if (v.VarType() == varBoolean) return v.ToBool();
    if (v.IsNumeric()) return v.ToDouble() != 0;
    const std::string s = field.AsString();
    return SameText(s, "true") || SameText(s, "t") || SameText(s, "yes") || SameText(s, "y") || s == "1";
}

} // namespace gridata
