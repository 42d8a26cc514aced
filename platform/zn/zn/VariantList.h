#pragma once
// TVariantList: an ordered list of variants (a selection of node IDs) with IndexOf in O(1).
#include <cstddef>
#include <vector>

#include "rtl/Variant.h"

class TVariantList {
public:
    TVariantList() = default;
    TVariantList(const TVariantList&) = delete;
    TVariantList& operator=(const TVariantList&) = delete;

    // Appends `value`; answers its position.
    int Add(const Variant& value);
    // The entry at `index` (0-based); throws EListError outside 0..Count-1.
    const Variant& Get(int index) const;
    // Position of the first entry equal to `value` (same shape, equal values, text with letter
    // case), or -1.
    int IndexOf(const Variant& value) const;
    // Removes the entry at `index`; later entries move up one place, keeping their order.
    // Throws EListError outside 0..Count-1.
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

private:
    // Open-addressing table (linear probing) of positions: one slot per distinct value, holding
    // the position of its first occurrence; the values' hashes are cached beside the items so that
    // the table never copies a variant. Deleting anywhere but at the end shifts positions, so the
    // table is then rebuilt on the next lookup: a run of deletions (pruning a selection) costs one
    // rebuild, not one per deletion.
    int FindSlot(const Variant& value, size_t hash) const; // slot holding an equal value, or -1
    void InsertPosition(int position) const;               // when no equal value is in the table
    void EraseSlot(size_t slot) const;
    void RebuildIndex(size_t minCapacity = 0) const;

    std::vector<Variant> m_items;
    std::vector<size_t> m_hashes;
    mutable std::vector<int> m_slots; // -1: empty
    mutable size_t m_used{0};
    mutable bool m_indexStale{false};
};
