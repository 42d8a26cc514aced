#pragma once
// TpsADOData: a recordset wrapper that positions on a record by its key fields.
#include <string>
#include <string_view>

#include "data/Recordset.h"
#include "rtl/Classes.h"

// How Locate compares string key values.
enum TpsSearchType : int {
    stIgnoreCase = 0, // whole values, letter case ignored
    stExact = 1,      // whole values, letter case counts
    stPartial = 2,    // a string key matches a field that begins with it, letter case ignored
};

class TpsADOData : public TComponent {
    ZN_CLASS(TpsADOData, TComponent)
public:
    explicit TpsADOData(TComponent* AOwner);

    // The key fields, separated by "," (";" and "|" are read alike); blanks around names are dropped.
    void SetIndexFields(const std::string& fields);
    // The key fields as the recordset's search takes them ("a;b").
    const std::string& IndexFields() const { return m_indexFields; }
    void SetRecordset(RecordsetPtr recordset) { m_recordset = std::move(recordset); }
    const RecordsetPtr& Recordset() const { return m_recordset; }

    // Moves the recordset to the first record whose key fields equal `keyValues` (one value for one
    // key field, an array in key-field order for several) and answers true; false, the position
    // unspecified, when none does or there is no recordset or no key field. A key field the
    // recordset lacks, or a value count that differs from the key count, raises ERecordsetError.
    bool Locate(const Variant& keyValues, int searchType = stExact);

    // A field's value at the recordset's current record as the key search compares it (Null for a
    // null value). Raises ERecordsetError for a missing field or no current record.
    static Variant GetFieldValue(const ::Recordset& recordset, std::string_view fieldName);
    static Variant GetFieldValue(const ::Recordset& recordset, int fieldIndex);

private:
    std::string m_indexFields;
    RecordsetPtr m_recordset;
};
