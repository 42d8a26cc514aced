#pragma once
// The earlier rowset reader (pugixml's DOM plus well-formedness checks), kept as the reference that
// the product's one-pass reader must agree with: the same documents accepted, the same recordsets.
#include <string>
#include <string_view>

#include "data/Recordset.h"

// As ReadRowsetXml: a recordset, null when the document holds no rowset, or ERowsetError.
RecordsetPtr ReadRowsetXmlReference(std::string_view xml);

// How two recordsets differ, for a message; empty when they hold the same columns (every property)
// and the same rows (nulls, value types, texts, and floating values to the bit).
std::string RecordsetDifference(const Recordset& a, const Recordset& b);

// Reads `xml` with the product's reader and the reference and says how their answers differ: one
// refuses and the other not, one finds no rowset, or the recordsets differ. Empty when they agree.
// The product's answer is left in `product` (null on a refusal or no rowset).
std::string ReadersDisagree(std::string_view xml, RecordsetPtr* product = nullptr);
