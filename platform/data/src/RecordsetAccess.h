#pragma once
// Inside access to a recordset for the rowset reader and writer of this layer.
#include <memory>
#include <vector>

#include "data/Recordset.h"

namespace data_internal {

struct RecordsetAccess {
    // A recordset over a store that a reader has filled; its cursor on the first record.
    static RecordsetPtr Wrap(std::shared_ptr<RecordStore> store);
    static RecordStore& Store(const Recordset& rs);
    // The view's rows in its current order, brought up to date.
    static const std::vector<uint32_t>& Order(const Recordset& rs);
};

} // namespace data_internal
