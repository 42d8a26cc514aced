#include "zn/VariantList.h"

#include <algorithm>
#include <string>

#include "rtl/Exceptions.h"

namespace {
[[noreturn]] void IndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
constexpr size_t kMinSlots = 16;
} // namespace

int TVariantList::Add(const Variant& value) {
    const int position = Count();
    const size_t hash = value.Hash(false);
    m_items.push_back(value);
    m_hashes.push_back(hash);
    if (!m_indexStale && FindSlot(value, hash) < 0)
        InsertPosition(position); // an earlier duplicate keeps its slot
    return position;
}

const Variant& TVariantList::Get(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return m_items[static_cast<size_t>(index)];
}

int TVariantList::IndexOf(const Variant& value) const {
    if (m_indexStale) RebuildIndex();
    const int slot = FindSlot(value, value.Hash(false));
    return slot < 0 ? -1 : m_slots[static_cast<size_t>(slot)];
}

void TVariantList::Delete(int index) {
    if (index < 0 || index >= Count()) IndexError(index);
    if (index == Count() - 1 && !m_indexStale) {
        // Nothing shifts; the slot goes only when it is this entry's own (an earlier duplicate
        // holds the slot at its smaller position).
        const int slot = FindSlot(m_items.back(), m_hashes.back());
        if (slot >= 0 && m_slots[static_cast<size_t>(slot)] == index) EraseSlot(static_cast<size_t>(slot));
    } else {
        m_indexStale = true;
    }
    m_items.erase(m_items.begin() + index);
    m_hashes.erase(m_hashes.begin() + index);
}

void TVariantList::Clear() {
    m_items.clear();
    m_hashes.clear();
    m_slots.clear();
    m_used = 0;
    m_indexStale = false;
}

int TVariantList::FindSlot(const Variant& value, size_t hash) const {
    if (m_slots.empty()) return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const int pos = m_slots[s];
        if (pos < 0) return -1;
        const auto p = static_cast<size_t>(pos);
        if (m_hashes[p] == hash && m_items[p].Equals(value, false)) return static_cast<int>(s);
    }
}

void TVariantList::InsertPosition(int position) const {
    if ((m_used + 1) * 2 > m_slots.size()) {
        // Rebuilding reinserts every item up to and including `position`.
        RebuildIndex((m_used + 1) * 2);
        return;
    }
    const size_t mask = m_slots.size() - 1;
    size_t s = m_hashes[static_cast<size_t>(position)] & mask;
    while (m_slots[s] >= 0)
        s = (s + 1) & mask;
    m_slots[s] = position;
    ++m_used;
}

void TVariantList::EraseSlot(size_t slot) const {
    // Backward-shift deletion keeps every remaining entry reachable from its home slot.
    const size_t mask = m_slots.size() - 1;
    size_t hole = slot;
    for (size_t s = (hole + 1) & mask; m_slots[s] >= 0; s = (s + 1) & mask) {
        const size_t home = m_hashes[static_cast<size_t>(m_slots[s])] & mask;
        // Move the entry into the hole when its home does not lie cyclically in (hole, s].
        const bool homeBetween = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
        if (!homeBetween) {
            m_slots[hole] = m_slots[s];
            hole = s;
        }
    }
    m_slots[hole] = -1;
    --m_used;
}

void TVariantList::RebuildIndex(size_t minCapacity) const {
    size_t capacity = kMinSlots;
    const size_t need = std::max(minCapacity, m_items.size() * 2);
    while (capacity < need)
        capacity *= 2;
    m_slots.assign(capacity, -1);
    m_used = 0;
    m_indexStale = false;
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (FindSlot(m_items[i], m_hashes[i]) >= 0) continue; // a later duplicate
        size_t s = m_hashes[i] & mask;
        while (m_slots[s] >= 0)
            s = (s + 1) & mask;
        m_slots[s] = static_cast<int>(i);
        ++m_used;
    }
}
