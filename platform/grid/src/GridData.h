#pragma once
// What the grid asks of a data set beyond what one field answers.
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

// A field's value as a check box reads it: a boolean as it is, a number by zero, a text by the
// usual words (true, t, yes, y, 1); null is false.
inline bool FieldAsBool(const TField& field) {
    const Variant v = field.Value();
    if (v.IsNull() || v.IsEmpty()) return false;
    if (v.VarType() == varBoolean) return v.ToBool();
    if (v.IsNumeric()) return v.ToDouble() != 0;
    const std::string s = field.AsString();
    return SameText(s, "true") || SameText(s, "t") || SameText(s, "yes") || SameText(s, "y") || s == "1";
}

} // namespace gridata
