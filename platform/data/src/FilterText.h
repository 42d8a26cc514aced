#pragma once
// Filter and sort texts of a recordset: parsed once against the columns, then applied row by row.
#include <memory>
#include <string_view>
#include <vector>

#include "RecordStore.h"

namespace data_internal {

struct FilterExpr;

// Parses a filter text ("A = 1 AND (B LIKE 'x*' OR C < #2011-12-10#)") against the store's columns.
// Throws ERecordsetError naming the text and what is wrong with it.
std::shared_ptr<const FilterExpr> CompileFilter(std::string_view text, const RecordStore& store);
bool FilterMatches(const FilterExpr& filter, const RecordStore& store, uint32_t row);
// The live rows, in storage order, where the filter holds; the same rows as FilterMatches on each,
// found a condition at a time over all rows rather than a row at a time through the expression.
std::vector<uint32_t> FilterRows(const FilterExpr& filter, const RecordStore& store);

struct SortKey {
    int column{0};
    bool descending{false};
};

// Parses a sort text ("A, [B C] DESC"); throws ERecordsetError.
std::vector<SortKey> ParseSort(std::string_view text, const RecordStore& store);
// Orders `rows` by the keys: nulls first ascending (last descending), equal keys in storage order.
void SortRows(std::vector<uint32_t>& rows, const std::vector<SortKey>& keys, const RecordStore& store);

} // namespace data_internal
