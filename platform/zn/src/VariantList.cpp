// TVariantList as packed slots with holes, a Fenwick tree of live slots for positions, and an
// open-addressing hash table for IndexOf, filled as a range comes or rebuilt in cache-friendly order.
#include "zn/VariantList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "rtl/Exceptions.h"

namespace {
[[noreturn]] void IndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
constexpr size_t kMinTable = 16;
// Table slots per four entries: a range leaves the table 40 % full, single additions grow it to a
// third full; it is rebuilt when half full. Sized in proportion rather than to a power of two, the
// table is as full after a range of any length, so that probing costs the same at every size.
constexpr size_t kRangeSlotsPer4 = 10;
constexpr size_t kGrowSlotsPer4 = 12;
size_t TableSize(size_t entries, size_t slotsPer4) {
    return std::max(kMinTable, (entries + 1) * slotsPer4 / 4 + 1);
}
constexpr size_t kMinHolesToCompact = 64;
constexpr size_t kMinSlotsToGroup = 4096;
// How many entries of a range wait for their place in the table while their home is fetched.
constexpr size_t kIndexBehind = 8;
// The low half of the hash: it picks the home in a table of up to 2^32 slots and screens out most
// unequal entries before they are compared, at half the memory of the whole.
uint32_t HashOf(const Variant& value) {
    return static_cast<uint32_t>(value.Hash(false));
}
} // namespace

void TVariantList::PackSlot(const Variant& value) {
    const size_t start = m_bytes.size();
    const size_t slots = Slots();
    try {
        value.Pack(m_bytes);
        const size_t size = m_bytes.size() - start;
        if (slots == 0) {
            m_offsets.clear();
            m_stride = size;
        } else if (m_stride != size) {
            if (m_stride != 0) {
                // The first entry of another size: from here on every slot says where it begins.
                m_offsets.resize(slots);
                for (size_t p = 0; p < slots; ++p)
                    m_offsets[p] = p * m_stride;
                m_stride = 0;
            }
            m_offsets.push_back(start);
        }
    } catch (...) {
        m_bytes.resize(start); // a failed append leaves no partial entry behind
        throw;
    }
}

Variant TVariantList::Unpacked(size_t physical) const {
    const char* p = m_bytes.data() + OffsetOf(physical);
    const char* end = m_bytes.data() + EndOf(physical);
    return Variant::Unpack(p, end);
}

int TVariantList::Add(const Variant& value) {
    ++m_version;
    const size_t physical = Slots();
    const uint32_t hash = HashOf(value);
    PackSlot(value);
    m_hashes.push_back(hash);
    if (!m_live.empty()) {
        m_live.push_back(1);
        TreeAppend(1);
    }
    ++m_count;
    TableInsert(physical);
    return m_count - 1;
}

void TVariantList::AddRange(std::vector<Variant>&& values) {
    AddRange(values.size(), [&](auto add) {
        for (const Variant& value : values)
            add(value);
    });
    values.clear();
}

void TVariantList::BeginRange(size_t expected) {
    ++m_version;
    const size_t total = Slots() + expected;
    if (!m_offsets.empty()) m_offsets.reserve(total); // entries of one size need none
    m_hashes.reserve(total);
    if (!m_live.empty()) {
        m_live.reserve(total);
        m_tree.reserve(total);
    }
    // The table is sized for the whole range now, so that each entry goes in as it comes.
    if ((m_tableUsed + expected) * 2 > m_table.size())
        Rehash(TableSize(static_cast<size_t>(m_count) + expected, kRangeSlotsPer4));
    m_rangeExpected = expected;
    m_unindexed = 0;
    m_indexAtEnd = false;
}

void TVariantList::AppendUnindexed(const Variant& value) {
    const uint32_t hash = HashOf(value);
    const size_t start = m_bytes.size();
    const bool holes = HasHoles(); // before the slot is added, which counts as one
    PackSlot(value);
    if (m_rangeExpected > 0) {
        // Sized once from the first entry, as node IDs of one list share their shape: growing by
        // doubling would copy the block again and again and leave up to half of it unused.
        m_bytes.reserve(start + (m_bytes.size() - start) * m_rangeExpected);
        m_rangeExpected = 0;
    }
    m_hashes.push_back(hash);
    if (!m_live.empty()) {
        // Without holes every node of the tree counts all the slots it covers.
        const size_t node = m_tree.size() + 1;
        if (holes)
            TreeAppend(1);
        else
            m_tree.push_back(static_cast<int>(node & (~node + 1)));
        m_live.push_back(1);
    }
    ++m_count;
    if (m_indexAtEnd || (m_tableUsed + m_unindexed + 1) * 2 > m_table.size()) {
        m_indexAtEnd = true; // more than the range announced: the table is rebuilt at its end
        return;
    }
    // The entry's home in the table is fetched now and filled a few entries later: at a million
    // entries the table is far larger than the caches, and the work on the next entries hides the
    // wait.
    __builtin_prefetch(m_table.data() + Home(hash), 1);
    if (++m_unindexed > kIndexBehind) PlaceInTable(Slots() - m_unindexed--);
}

void TVariantList::EndRange() {
    m_rangeExpected = 0;
    if (m_indexAtEnd) {
        m_indexAtEnd = false;
        m_unindexed = 0;
        Rehash(TableSize(static_cast<size_t>(m_count), kGrowSlotsPer4));
        return;
    }
    for (; m_unindexed > 0; --m_unindexed)
        PlaceInTable(Slots() - m_unindexed);
    // A range that added far fewer than it announced leaves no table sized for the rest.
    if (m_table.size() > kMinTable && m_tableUsed * 8 < m_table.size())
        Rehash(TableSize(static_cast<size_t>(m_count), kGrowSlotsPer4));
}

Variant TVariantList::Get(int index) const {
    if (index < 0 || index >= m_count) IndexError(index);
    return Unpacked(Physical(index));
}

std::string_view TVariantList::PackedAt(int index) const {
    if (index < 0 || index >= m_count) IndexError(index);
    const size_t physical = Physical(index);
    return {m_bytes.data() + OffsetOf(physical), EndOf(physical) - OffsetOf(physical)};
}

int TVariantList::IndexOf(const Variant& value) const {
    if (m_table.empty()) return -1;
    const uint32_t hash = HashOf(value);
    size_t best = SIZE_MAX;
    for (size_t s = Home(hash); m_table[s] >= 0; s = Next(s)) {
        const auto p = static_cast<size_t>(m_table[s]);
        if (p < best && m_hashes[p] == hash && Unpacked(p).Equals(value, false)) best = p;
    }
    return best == SIZE_MAX ? -1 : Position(best);
}

void TVariantList::Delete(int index) {
    if (index < 0 || index >= m_count) IndexError(index);
    ++m_version;
    const size_t physical = Physical(index);
    TableErase(physical);
    --m_count;
    if (physical + 1 == Slots()) {
        // The last slot goes, and with it the holes before it: a Fenwick tree may lose its tail.
        size_t end = physical;
        while (end > 0 && !Live(end - 1))
            --end;
        m_bytes.resize(OffsetOf(end));
        if (m_stride == 0) m_offsets.resize(end);
        m_hashes.resize(end);
        if (!m_live.empty()) {
            m_live.resize(end);
            m_tree.resize(end);
        }
        return;
    }
    if (m_live.empty()) TrackHoles();
    m_live[physical] = 0;
    TreeAdd(physical, -1);
    const size_t holes = Slots() - static_cast<size_t>(m_count);
    if (holes >= kMinHolesToCompact && holes > static_cast<size_t>(m_count)) Compact();
}

void TVariantList::Clear() {
    ++m_version;
    m_bytes.clear();
    m_offsets.clear();
    m_hashes.clear();
    m_live.clear();
    m_tree.clear();
    m_table.clear();
    m_tableUsed = 0;
    m_count = 0;
}

size_t TVariantList::Physical(int index) const {
    if (!HasHoles()) return static_cast<size_t>(index);
    // The slot holding the (index + 1)-th live entry: descend the tree by powers of two.
    size_t pos = 0;
    int remaining = index + 1;
    for (size_t step = std::bit_floor(m_tree.size()); step > 0; step >>= 1) {
        const size_t next = pos + step;
        if (next <= m_tree.size() && m_tree[next - 1] < remaining) {
            pos = next;
            remaining -= m_tree[next - 1];
        }
    }
    return pos; // 0-based slot = 1-based tree index - 1
}

int TVariantList::Position(size_t physical) const {
    if (!HasHoles()) return static_cast<int>(physical);
    int before = 0; // live entries in slots [0, physical)
    for (size_t i = physical; i > 0; i &= i - 1)
        before += m_tree[i - 1];
    return before;
}

void TVariantList::TrackHoles() {
    m_live.assign(Slots(), 1);
    // A tree of ones: node i covers lowbit(i) slots.
    m_tree.resize(Slots());
    for (size_t i = 1; i <= Slots(); ++i)
        m_tree[i - 1] = static_cast<int>(i & (~i + 1));
}

void TVariantList::TreeAdd(size_t physical, int delta) {
    for (size_t i = physical + 1; i <= m_tree.size(); i += i & (~i + 1))
        m_tree[i - 1] += delta;
}

void TVariantList::TreeAppend(int value) {
    // Node i covers slots (i - lowbit(i), i]: the new value plus the nodes that tile the rest.
    const size_t i = m_tree.size() + 1;
    const size_t low = i & (~i + 1);
    int sum = value;
    for (size_t j = i - 1; j > i - low; j &= j - 1)
        sum += m_tree[j - 1];
    m_tree.push_back(sum);
}

void TVariantList::TableInsert(size_t physical) {
    if ((m_tableUsed + 1) * 2 > m_table.size()) {
        Rehash(TableSize(static_cast<size_t>(m_count), kGrowSlotsPer4));
        return; // the rehash took in every live slot, this one too
    }
    PlaceInTable(physical);
}

void TVariantList::PlaceInTable(size_t physical) {
    size_t s = Home(m_hashes[physical]);
    while (m_table[s] >= 0)
        s = Next(s);
    m_table[s] = static_cast<int>(physical);
    ++m_tableUsed;
}

void TVariantList::TableErase(size_t physical) {
    size_t hole = Home(m_hashes[physical]);
    while (m_table[hole] != static_cast<int>(physical))
        hole = Next(hole);
    // Backward-shift deletion keeps every remaining entry reachable from its home slot.
    for (size_t s = Next(hole); m_table[s] >= 0; s = Next(s)) {
        const size_t home = Home(m_hashes[static_cast<size_t>(m_table[s])]);
        // Move the entry into the hole when its home does not lie cyclically in (hole, s].
        const bool homeBetween = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
        if (!homeBetween) {
            m_table[hole] = m_table[s];
            hole = s;
        }
    }
    m_table[hole] = -1;
    --m_tableUsed;
}

void TVariantList::Rehash(size_t capacity) {
    m_table.assign(capacity, -1);
    m_tableUsed = 0;
    const auto place = [&](size_t p, size_t s) {
        while (m_table[s] >= 0)
            s = Next(s);
        m_table[s] = static_cast<int>(p);
        ++m_tableUsed;
    };
    if (Slots() < kMinSlotsToGroup) {
        for (size_t p = 0; p < Slots(); ++p)
            if (Live(p)) place(p, Home(m_hashes[p]));
        return;
    }
    // Slots are placed grouped by the part of the table their home lies in (homes follow the
    // hashes' order, so the top bits of a hash name its part), so that the rebuild fills it part
    // after part instead of once per slot at random: at a million entries the table is far larger
    // than the caches. Any order of placement gives a valid table.
    constexpr int kGroupBits = 12;
    std::vector<uint32_t> start((size_t{1} << kGroupBits) + 1, 0);
    for (size_t p = 0; p < Slots(); ++p)
        if (Live(p)) ++start[(m_hashes[p] >> (32 - kGroupBits)) + 1];
    for (size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    // Each slot with its home, so that placing reads no hash at random.
    std::vector<uint64_t> grouped(static_cast<size_t>(m_count));
    for (size_t p = 0; p < Slots(); ++p) {
        if (!Live(p)) continue;
        grouped[start[m_hashes[p] >> (32 - kGroupBits)]++] = uint64_t{Home(m_hashes[p])} << 32 | p;
    }
    for (const uint64_t item : grouped)
        place(item & 0xFFFFFFFFu, static_cast<size_t>(item >> 32));
}

void TVariantList::Compact() {
    // Live entries' bytes move to the front in order; an entry never moves right, so each move
    // reads bytes no earlier move has written over.
    size_t out = 0;
    size_t written = 0;
    for (size_t p = 0; p < Slots(); ++p) {
        if (!Live(p)) continue;
        const size_t from = OffsetOf(p);
        const size_t size = EndOf(p) - from;
        if (written != from) std::memmove(m_bytes.data() + written, m_bytes.data() + from, size);
        if (m_stride == 0) m_offsets[out] = written;
        m_hashes[out] = m_hashes[p];
        written += size;
        ++out;
    }
    m_bytes.resize(written);
    if (m_stride == 0) m_offsets.resize(out);
    m_hashes.resize(out);
    // No holes are left: the live flags and the tree go until the next one.
    m_live.clear();
    m_live.shrink_to_fit();
    m_tree.clear();
    m_tree.shrink_to_fit();
    Rehash(m_table.size());
}
