#pragma once
// TVariantList: an ordered list of variants (a selection of node IDs) whose IndexOf, additions and
// deletions anywhere stay cheap at a million entries, each entry kept packed in one shared block.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Variant.h"

class TVariantList {
public:
    TVariantList() = default;
    TVariantList(const TVariantList&) = delete;
    TVariantList& operator=(const TVariantList&) = delete;

    // Appends `value`; answers its position.
    int Add(const Variant& value);
    // Appends the values that `produce` hands to the function it is given, in order, as many Adds
    // would, with the index sized once for `expected` (how many there will be at most) and complete
    // when `produce` returns or throws. Nothing else may use the list until `produce` returns.
    template <class Produce> void AddRange(size_t expected, Produce&& produce) {
        BeginRange(expected);
        struct End {
            TVariantList& list;
            ~End() { list.EndRange(); }
        } end{*this};
        produce([this](const Variant& value) { AppendUnindexed(value); });
    }
    // Appends `values` (moved out; the vector is left empty) in the same way.
    void AddRange(std::vector<Variant>&& values);
    // A copy of the entry at `index` (0-based); throws EListError outside 0..Count-1.
    Variant Get(int index) const;
    // The entry at `index` as Variant::Pack wrote it, valid until the list next changes: equal bytes
    // are the same value of the same kind, with no copy made to tell.
    std::string_view PackedAt(int index) const;
    // Position of the first entry equal to `value` (same shape, equal values, text with letter
    // case), or -1: exactly what a scan from the front with Variant::Equals answers.
    int IndexOf(const Variant& value) const;
    // Removes the entry at `index`; later entries move up one place, keeping their order.
    // Throws EListError outside 0..Count-1.
    void Delete(int index);
    void Clear();
    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Grows with every Add, Delete and Clear: a reader that kept an answer about the list's entries
    // knows by it whether they may have changed.
    uint64_t Version() const { return m_version; }

private:
    // Entries keep the slot they were added in; a deletion leaves a hole there, so nothing moves.
    // A Fenwick tree over the slots counts the live entries before a slot, turning a slot into a
    // position and back in O(log n). The slots are compacted once the holes outnumber the entries,
    // which keeps that O(1) amortised per deletion.
    //
    // The hash table holds every live slot, duplicates included: equality across kinds is not
    // transitive (" 1" equals 1, and 1 equals "1", but " 1" is not "1"), so no entry can stand in
    // for another. IndexOf takes the first slot among the equal ones in the probe run of its hash.
    void BeginRange(size_t expected);
    void AppendUnindexed(const Variant& value);
    void PackSlot(const Variant& value); // appends the value's bytes and its slot's offset
    Variant Unpacked(size_t physical) const;
    void EndRange();
    size_t Physical(int index) const;    // slot of the entry at `index`
    int Position(size_t physical) const; // position of the live entry in `physical`
    void TrackHoles();                   // the live flags and the tree for the slots as they are, all live
    bool Live(size_t physical) const { return m_live.empty() || m_live[physical] != 0; }
    void TreeAdd(size_t physical, int delta);
    void TreeAppend(int value);
    void TableInsert(size_t physical);
    void PlaceInTable(size_t physical); // the table has room
    void TableErase(size_t physical);
    void Rehash(size_t capacity);
    void Compact();
    size_t Slots() const { return m_hashes.size(); }
    // A hash's home in the table: its place in proportion, so that any table size works.
    size_t Home(uint32_t hash) const { return static_cast<size_t>((uint64_t{hash} * m_table.size()) >> 32); }
    size_t Next(size_t slot) const { return slot + 1 == m_table.size() ? 0 : slot + 1; }
    size_t OffsetOf(size_t physical) const { return m_stride ? physical * m_stride : m_offsets[physical]; }
    size_t EndOf(size_t physical) const {
        if (m_stride) return (physical + 1) * m_stride;
        return physical + 1 < Slots() ? m_offsets[physical + 1] : m_bytes.size();
    }
    bool HasHoles() const { return static_cast<size_t>(m_count) != Slots(); }

    // Entries as Variant::Pack writes them, slot after slot: a node ID of two scalars is some thirty
    // bytes here, where a Variant array of them took three heap blocks and about 270 bytes. A hole's
    // bytes stay until the slots are compacted.
    std::vector<char> m_bytes;
    std::vector<uint64_t> m_offsets; // by slot: where its bytes begin; empty while m_stride says it
    size_t m_stride{0};              // the size of every entry while all have one size, else 0
    std::vector<uint32_t> m_hashes;  // by slot
    // Kept only while there may be holes (from the first deletion before the end until the slots are
    // compacted): a list without holes maps positions to slots one to one.
    std::vector<uint8_t> m_live; // by slot
    std::vector<int> m_tree;     // Fenwick tree (1-based) of m_live
    std::vector<int> m_table;    // open addressing (linear probing) of slots; -1: empty
    size_t m_tableUsed{0};
    size_t m_rangeExpected{0}; // entries still expected by the range being added, to size m_bytes
    size_t m_unindexed{0};     // the last slots of the range being added not yet in the table
    bool m_indexAtEnd{false};  // the range outgrew its table, which is rebuilt when it ends
    int m_count{0};
    uint64_t m_version{0};
};
