#pragma once
// The earlier rowset reader (pugixml's DOM plus well-formedness checks), kept as the reference that
// the product's one-pass reader must agree with: the same documents accepted, the same recordsets.
#include <string_view>

#include "data/Recordset.h"

// As ReadRowsetXml: a recordset, null when the document holds no rowset, or ERowsetError.
RecordsetPtr ReadRowsetXmlReference(std::string_view xml);
