// The recordset's views: cursor moves, filter and sort applied to the shared store, deletions and
// appends taken in by every view, and the key searches with their tight first-column scans.
#include "data/Recordset.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "FilterText.h"
#include "RecordsetAccess.h"
#include "RecordStore.h"
#include "rtl/StringList.h"

namespace data_internal {

// The rows of a view in order, with a gap where rows were deleted lately. Deleting next to the gap
// costs nothing and moving the gap costs the distance moved, so that walking a view and deleting as
// one goes (the record filter walks from the last record to the first) stays linear; the n-th row
// is still found in O(1).
class RowOrder {
public:
    size_t size() const { return m_rows.size() - m_gapLen; }
    bool empty() const { return size() == 0; }
    uint32_t operator[](size_t p) const { return m_rows[p < m_gapStart ? p : p + m_gapLen]; }
    uint32_t back() const { return (*this)[size() - 1]; }
    void reserve(size_t n) { m_rows.reserve(n); }
    // Appends after the last row; the gap stays where it is.
    void push_back(uint32_t row) { m_rows.push_back(row); }

    void Erase(size_t p) {
        if (m_gapLen == 0) {
            m_gapStart = p;
            m_gapLen = 1;
            return;
        }
        uint32_t* rows = m_rows.data();
        if (p < m_gapStart)
            std::memmove(rows + p + m_gapLen, rows + p, (m_gapStart - p) * sizeof(uint32_t));
        else if (p > m_gapStart)
            std::memmove(rows + m_gapStart, rows + m_gapStart + m_gapLen,
                         (p - m_gapStart) * sizeof(uint32_t));
        m_gapStart = p;
        ++m_gapLen; // the row now right after the gap joins it
    }

    // The rows as one plain vector, the gap closed.
    std::vector<uint32_t>& Flat() {
        if (m_gapLen != 0) {
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_gapStart),
                         m_rows.begin() + static_cast<std::ptrdiff_t>(m_gapStart + m_gapLen));
            m_gapStart = m_gapLen = 0;
        }
        return m_rows;
    }

    void Assign(std::vector<uint32_t>&& rows) {
        m_rows = std::move(rows);
        m_gapStart = m_gapLen = 0;
    }

private:
    std::vector<uint32_t> m_rows;
    size_t m_gapStart{0};
    size_t m_gapLen{0};
};

// One view over the shared rows: the rows that pass its filter, in its order, and its cursor.
// The order is kept exact: a deletion through this view takes the row out at once; deletions
// through other views and appended rows are taken in at the next access (see Recordset::Sync).
struct RecordsetView {
    enum class At : uint8_t { Bof, Row, Eof };

    RowOrder order;
    uint32_t knownRows{0};
    uint64_t deleteVersion{0};
    std::string filterText;
    std::string sortText;
    std::shared_ptr<const FilterExpr> filter;
    std::vector<SortKey> sort;
    At at{At::Bof};
    uint32_t pos{0};
    // The current record was deleted; `pos` is then the index of the record that followed it.
    bool onDeleted{false};
    bool readOnly{false};
    std::vector<uint32_t> posOfRow; // row -> position, UINT32_MAX when not in the view
    bool posValid{false};
};

RecordsetPtr RecordsetAccess::Wrap(std::shared_ptr<RecordStore> store) {
    return RecordsetPtr(new Recordset(std::move(store), false));
}

RecordStore& RecordsetAccess::Store(const Recordset& rs) {
    return *rs.m_store;
}

const std::vector<uint32_t>& RecordsetAccess::Order(const Recordset& rs) {
    rs.Sync();
    return rs.m_view->order.Flat();
}

} // namespace data_internal

using namespace data_internal;

namespace {

// The first position, of `order` (the rows themselves when null), whose row passes `candidate`, a
// test of the first key column alone that the compiler can keep in a tight loop, and `matches`.
template <class Candidate, class Matches>
std::optional<int> FirstMatch(const uint32_t* order, size_t count, Candidate&& candidate, Matches&& matches) {
    if (!order) {
        for (uint32_t r = 0; r < count; ++r)
            if (candidate(r) && matches(r)) return static_cast<int>(r);
        return std::nullopt;
    }
    for (size_t p = 0; p < count; ++p)
        if (candidate(order[p]) && matches(order[p])) return static_cast<int>(p);
    return std::nullopt;
}

// The first index from `p` on where `values` holds `key`, or `count`. Kept apart from its callers
// so that the loop holds all it needs in registers.
template <class T> [[gnu::noinline]] size_t NextEqual(const T* values, size_t p, size_t count, T key) {
    // Four values per branch: the comparisons do not wait for each other.
    for (; p + 4 <= count; p += 4)
        if ((values[p] == key) | (values[p + 1] == key) | (values[p + 2] == key) | (values[p + 3] == key))
            break;
    while (p < count && !(values[p] == key))
        ++p;
    return p;
}

// The first position whose row holds `key` in `values` and passes `matches`, which also tests the
// row's null flag.
template <class T, class Matches>
std::optional<int> FirstEqual(const T* values, T key, const uint32_t* order, size_t count,
                              Matches&& matches) {
    if (order)
        return FirstMatch(
            order, count, [&](uint32_t r) { return values[r] == key; }, matches);
    for (size_t p = 0;; ++p) {
        p = NextEqual(values, p, count, key);
        if (p == count) return std::nullopt;
        if (matches(static_cast<uint32_t>(p))) return static_cast<int>(p);
    }
}

// A search without an index: the rows in the view's order, the first key column read as its kind.
template <class Matches>
std::optional<int> ScanForKey(const RecordStore& s, int col, const KeyValue& key, const uint32_t* order,
                              size_t count, Matches&& matches) {
    const Column& c = s.columns[static_cast<size_t>(col)];
    const uint8_t* nulls = c.nulls.data();
    if (key.isNull)
        return FirstMatch(
            order, count, [nulls](uint32_t r) { return nulls[r] != 0; }, matches);
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
        return FirstEqual(c.ints.data(), key.i, order, count, matches);
    case Kind::Double:
    case Kind::Date:
        return FirstEqual(c.dbls.data(), key.d, order, count, matches);
    default:
        return FirstMatch(
            order, count, [](uint32_t) { return true; }, matches);
    }
}

const char* const kNoCurrentRecord =
    "Either BOF or EOF is true, or the current record has been deleted; the operation needs a current record";
} // namespace

Recordset::Recordset(std::shared_ptr<RecordStore> store, bool readOnly)
    : m_store(std::move(store)), m_view(std::make_unique<RecordsetView>()) {
    RecordsetView& v = *m_view;
    v.readOnly = readOnly;
    v.order.reserve(m_store->live);
    for (uint32_t r = 0; r < m_store->rows; ++r)
        if (!m_store->deleted[r]) v.order.push_back(r);
    v.knownRows = m_store->rows;
    v.deleteVersion = m_store->deleteVersion;
    MoveFirstUnsynced();
}

Recordset::~Recordset() = default;

RecordsetPtr Recordset::Create(std::vector<RecordsetField> fields) {
    auto store = std::make_shared<RecordStore>();
    store->Init(std::move(fields));
    return RecordsetPtr(new Recordset(std::move(store), false));
}

RecordsetPtr Recordset::Clone(bool readOnly) const {
    Sync();
    return RecordsetPtr(new Recordset(m_store, readOnly));
}

bool Recordset::ReadOnly() const {
    return m_view->readOnly;
}

// ---- keeping the view in step with the shared rows ----

void Recordset::Sync() const {
    RecordsetView& v = *m_view;
    const RecordStore& s = *m_store;
    if (v.deleteVersion != s.deleteVersion) {
        // Drop rows deleted through other views; the cursor keeps its record, or stands on the
        // deleted one with `pos` at the record that followed it.
        std::vector<uint32_t>& order = v.order.Flat();
        const size_t oldSize = order.size();
        size_t w = 0;
        size_t newPos = SIZE_MAX;
        bool currentGone = false;
        for (size_t r = 0; r < oldSize; ++r) {
            if (v.at == RecordsetView::At::Row && r == v.pos) {
                newPos = w;
                currentGone = s.deleted[order[r]] != 0;
            }
            if (!s.deleted[order[r]]) order[w++] = order[r];
        }
        order.resize(w);
        if (v.at == RecordsetView::At::Row) {
            v.pos = static_cast<uint32_t>(newPos == SIZE_MAX ? w : newPos);
            if (currentGone) v.onDeleted = true;
        }
        v.deleteVersion = s.deleteVersion;
        v.posValid = false;
    }
    if (v.knownRows != s.rows) {
        // Rows appended since: they join the end of the view when they pass its filter.
        for (uint32_t r = v.knownRows; r < s.rows; ++r)
            if (!s.deleted[r] && (!v.filter || FilterMatches(*v.filter, s, r))) v.order.push_back(r);
        v.knownRows = s.rows;
        v.posValid = false;
    }
}

void Recordset::MoveFirstUnsynced() const {
    RecordsetView& v = *m_view;
    v.onDeleted = false;
    v.pos = 0;
    v.at = v.order.empty() ? RecordsetView::At::Bof : RecordsetView::At::Row;
}

void Recordset::MoveTo(size_t position) {
    RecordsetView& v = *m_view;
    v.at = RecordsetView::At::Row;
    v.pos = static_cast<uint32_t>(position);
    v.onDeleted = false;
}

uint32_t Recordset::CurrentRow() const {
    Sync();
    const RecordsetView& v = *m_view;
    if (v.at != RecordsetView::At::Row || v.onDeleted || v.pos >= v.order.size())
        throw ERecordsetError(kNoCurrentRecord, rekNoRecord);
    return v.order[v.pos];
}

bool Recordset::IsStorageOrder() const {
    const RecordsetView& v = *m_view;
    return !v.filter && v.sort.empty() && m_store->live == m_store->rows && v.order.size() == m_store->rows;
}

void Recordset::EnsurePositions() const {
    RecordsetView& v = *m_view;
    if (v.posValid && v.posOfRow.size() == m_store->rows) return;
    v.posOfRow.assign(m_store->rows, UINT32_MAX);
    const std::vector<uint32_t>& order = v.order.Flat();
    for (uint32_t i = 0; i < order.size(); ++i)
        v.posOfRow[order[i]] = i;
    v.posValid = true;
}

void Recordset::CheckWritable() const {
    if (m_view->readOnly)
        throw ERecordsetError("The operation is not allowed on a read-only recordset", rekReadOnly);
}

// ---- columns ----

int Recordset::FieldCount() const {
    return static_cast<int>(m_store->fields.size());
}

const RecordsetField& Recordset::Field(int index) const {
    m_store->CheckField(index);
    return m_store->fields[static_cast<size_t>(index)];
}

int Recordset::FieldIndex(std::string_view name) const {
    return m_store->FieldIndex(name);
}

const RecordsetField* Recordset::FindField(std::string_view name) const {
    int i = m_store->FieldIndex(name);
    return i < 0 ? nullptr : &m_store->fields[static_cast<size_t>(i)];
}

const RecordsetField& Recordset::FieldByName(std::string_view name) const {
    return m_store->fields[static_cast<size_t>(FieldIndexOrThrow(name))];
}

int Recordset::FieldIndexOrThrow(std::string_view name) const {
    int i = m_store->FieldIndex(name);
    if (i < 0)
        throw ERecordsetError("Field '" + std::string(name) + "' not found in the recordset",
                              rekUnknownField);
    return i;
}

// ---- rows ----

void Recordset::AppendRow(std::span<const Variant> values) {
    Append([&] { m_store->AppendVariants(values); });
}

void Recordset::AppendCells(std::span<const RecordsetCell> cells) {
    Append([&] { m_store->AppendCells(cells); });
}

void Recordset::Append(const std::function<void()>& appendToStore) {
    CheckWritable();
    Sync();
    appendToStore();
    Sync();
    // The new row becomes current when it is in this view, as after adding a record.
    const RecordsetView& v = *m_view;
    if (!v.order.empty() && v.order.back() == m_store->rows - 1) MoveTo(v.order.size() - 1);
}

Variant RecordsetCell::ToVariant() const {
    switch (type) {
    case Type::Null:
        return Variant::Null();
    case Type::Int:
        return Variant(i);
    case Type::Double:
        return Variant(d);
    case Type::Date:
        return Variant::FromDate(d);
    case Type::Text:
        return Variant(text);
    }
    return Variant::Null();
}

int Recordset::StoredRowCount() const {
    return static_cast<int>(m_store->live);
}

uint64_t Recordset::ChangeCount() const {
    // The stored row count (deleted rows stay stored) and both counters only grow, so their sum
    // changes with any of them.
    return m_store->rows + m_store->deleteVersion + m_store->valuesVersion;
}

// ---- the current record ----

Variant Recordset::Value(int field) const {
    m_store->CheckField(field);
    return m_store->CellVariant(field, CurrentRow());
}

Variant Recordset::Value(std::string_view fieldName) const {
    return Value(FieldIndexOrThrow(fieldName));
}

bool Recordset::IsNull(int field) const {
    m_store->CheckField(field);
    return m_store->IsNull(field, CurrentRow());
}

void Recordset::SetValue(int field, const Variant& value) {
    CheckWritable();
    m_store->SetCell(field, CurrentRow(), value);
}

void Recordset::Delete() {
    CheckWritable();
    uint32_t row = CurrentRow(); // also brings the view in step
    RecordsetView& v = *m_view;
    m_store->DeleteRow(row);
    v.order.Erase(v.pos);
    v.onDeleted = true;
    v.deleteVersion = m_store->deleteVersion;
    v.posValid = false;
}

// ---- cursor ----

bool Recordset::Bof() const {
    Sync();
    return m_view->at == RecordsetView::At::Bof || m_view->order.empty();
}

bool Recordset::Eof() const {
    Sync();
    const RecordsetView& v = *m_view;
    return v.at == RecordsetView::At::Eof || v.order.empty();
}

void Recordset::MoveFirst() {
    Sync();
    MoveFirstUnsynced();
}

void Recordset::MoveLast() {
    Sync();
    RecordsetView& v = *m_view;
    if (v.order.empty()) {
        v.onDeleted = false;
        v.at = RecordsetView::At::Eof;
        return;
    }
    MoveTo(v.order.size() - 1);
}

void Recordset::MoveNext() {
    Sync();
    RecordsetView& v = *m_view;
    const size_t n = v.order.size();
    switch (v.at) {
    case RecordsetView::At::Eof:
        throw ERecordsetError("MoveNext: the cursor is already past the last record", rekNoRecord);
    case RecordsetView::At::Bof:
        if (n == 0) {
            v.at = RecordsetView::At::Eof;
            return;
        }
        MoveTo(0);
        return;
    case RecordsetView::At::Row:
        if (v.onDeleted)
            v.onDeleted = false; // `pos` already names the record that followed
        else
            ++v.pos;
        if (v.pos >= n) v.at = RecordsetView::At::Eof;
        return;
    }
}

void Recordset::MovePrevious() {
    Sync();
    RecordsetView& v = *m_view;
    const size_t n = v.order.size();
    switch (v.at) {
    case RecordsetView::At::Bof:
        throw ERecordsetError("MovePrevious: the cursor is already before the first record", rekNoRecord);
    case RecordsetView::At::Eof:
        if (n == 0) {
            v.at = RecordsetView::At::Bof;
            return;
        }
        MoveTo(n - 1);
        return;
    case RecordsetView::At::Row:
        v.onDeleted = false;
        if (v.pos == 0)
            v.at = RecordsetView::At::Bof;
        else
            --v.pos;
        return;
    }
}

int Recordset::RecordCount() const {
    Sync();
    return static_cast<int>(m_view->order.size());
}

int Recordset::AbsolutePosition() const {
    Sync();
    const RecordsetView& v = *m_view;
    if (v.order.empty()) return adPosUnknown;
    switch (v.at) {
    case RecordsetView::At::Bof:
        return adPosBOF;
    case RecordsetView::At::Eof:
        return adPosEOF;
    case RecordsetView::At::Row:
        if (v.onDeleted) return adPosUnknown;
        if (v.pos >= v.order.size()) return adPosEOF;
        return static_cast<int>(v.pos) + 1;
    }
    return adPosUnknown;
}

void Recordset::SetAbsolutePosition(int position) {
    Sync();
    RecordsetView& v = *m_view;
    if (position < 1 || static_cast<size_t>(position) > v.order.size())
        throw ERecordsetError("Position " + std::to_string(position) + " is out of range 1.." +
                                  std::to_string(v.order.size()),
                              rekOutOfRange);
    MoveTo(static_cast<size_t>(position - 1));
}

RecordsetBookmark Recordset::Bookmark() const {
    Sync();
    const RecordsetView& v = *m_view;
    if (v.at != RecordsetView::At::Row || v.onDeleted || v.pos >= v.order.size()) return {};
    return RecordsetBookmark{v.order[v.pos]};
}

void Recordset::SetBookmark(RecordsetBookmark bookmark) {
    int p = PositionOf(bookmark);
    if (p < 0) throw ERecordsetError("The bookmarked record is deleted or not in this view", rekOutOfRange);
    MoveTo(static_cast<size_t>(p));
}

// ---- rows by position ----

uint32_t Recordset::RowAtPosition(int position) const {
    Sync();
    const RecordsetView& v = *m_view;
    if (position < 0 || static_cast<size_t>(position) >= v.order.size())
        throw ERecordsetError("Record position " + std::to_string(position) + " is out of range",
                              rekOutOfRange);
    return v.order[static_cast<size_t>(position)];
}

Variant Recordset::ValueAt(int position, int field) const {
    m_store->CheckField(field);
    return m_store->CellVariant(field, RowAtPosition(position));
}

bool Recordset::IsNullAt(int position, int field) const {
    m_store->CheckField(field);
    return m_store->IsNull(field, RowAtPosition(position));
}

std::string Recordset::TextAt(int position, int field) const {
    m_store->CheckField(field);
    return m_store->CellText(field, RowAtPosition(position));
}

RecordsetBookmark Recordset::BookmarkAt(int position) const {
    return RecordsetBookmark{RowAtPosition(position)};
}

int Recordset::PositionOf(RecordsetBookmark bookmark) const {
    Sync();
    if (!bookmark.IsValid() || bookmark.row >= m_store->rows || m_store->deleted[bookmark.row]) return -1;
    if (IsStorageOrder()) return static_cast<int>(bookmark.row);
    EnsurePositions();
    uint32_t p = m_view->posOfRow[bookmark.row];
    return p == UINT32_MAX ? -1 : static_cast<int>(p);
}

// ---- filter and sort ----

const std::string& Recordset::Filter() const {
    return m_view->filterText;
}

void Recordset::SetFilter(std::string_view text) {
    Sync();
    std::string_view trimmed = TrimBlanks(text);
    std::shared_ptr<const FilterExpr> filter;
    if (!trimmed.empty()) filter = CompileFilter(trimmed, *m_store); // throws before anything changes
    RecordsetView& v = *m_view;
    const RecordStore& s = *m_store;
    std::vector<uint32_t> order;
    if (filter) {
        order = FilterRows(*filter, s);
    } else {
        order.reserve(s.live);
        for (uint32_t r = 0; r < s.rows; ++r)
            if (!s.deleted[r]) order.push_back(r);
    }
    if (!v.sort.empty()) SortRows(order, v.sort, s);
    v.order.Assign(std::move(order));
    v.filter = std::move(filter);
    v.filterText = std::string(trimmed);
    v.posValid = false;
    MoveFirstUnsynced();
}

const std::string& Recordset::Sort() const {
    return m_view->sortText;
}

void Recordset::SetSort(std::string_view text) {
    Sync();
    std::string_view trimmed = TrimBlanks(text);
    std::vector<SortKey> keys;
    if (!trimmed.empty()) keys = ParseSort(trimmed, *m_store); // throws before anything changes
    RecordsetBookmark current = Bookmark();
    RecordsetView& v = *m_view;
    std::vector<uint32_t>& order = v.order.Flat();
    SortRows(order, keys, *m_store);
    v.sort = std::move(keys);
    v.sortText = std::string(trimmed);
    v.posValid = false;
    if (current.IsValid()) {
        MoveTo(static_cast<size_t>(std::find(order.begin(), order.end(), current.row) - order.begin()));
    } else {
        MoveFirstUnsynced();
    }
}

// ---- searching ----

std::optional<int> Recordset::FindPosition(std::span<const int> fields, std::span<const Variant> values,
                                           RecordsetFindOptions options) const {
    Sync();
    if (fields.size() != values.size())
        throw ERecordsetError(std::to_string(fields.size()) + " key fields need as many values, " +
                              std::to_string(values.size()) + " given");
    if (fields.empty()) throw ERecordsetError("No key fields given");
    RecordStore& s = *m_store;
    for (int f : fields)
        s.CheckField(f);
    std::vector<KeyValue> keys;
    keys.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        keys.push_back(s.MakeKey(fields[i], values[i], options.caseInsensitive));
        if (keys.back().never) return std::nullopt;
    }
    RecordsetView& v = *m_view;
    // Numbers and nulls are compared here, as their kind keeps them; other kinds through the store.
    struct Test {
        enum class Mode : uint8_t { Int, Double, Null, Other } mode;
        const uint8_t* nulls;
        const int64_t* ints;
        const double* dbls;
        int64_t i;
        double d;
    };
    std::vector<Test> tests;
    tests.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Column& c = s.columns[static_cast<size_t>(fields[i])];
        Test t{Test::Mode::Other, c.nulls.data(), c.ints.data(), c.dbls.data(), keys[i].i, keys[i].d};
        if (keys[i].isNull)
            t.mode = Test::Mode::Null;
        else if (c.kind == Kind::Int || c.kind == Kind::Currency || c.kind == Kind::Bool)
            t.mode = Test::Mode::Int;
        else if (c.kind == Kind::Double || c.kind == Kind::Date)
            t.mode = Test::Mode::Double;
        tests.push_back(t);
    }
    auto matches = [&](uint32_t row) {
        // The values first: a row whose values match is rare, and only then are the null flags read.
        for (size_t i = 0; i < tests.size(); ++i) {
            const Test& t = tests[i];
            bool equal;
            switch (t.mode) {
            case Test::Mode::Int:
                equal = t.ints[row] == t.i;
                break;
            case Test::Mode::Double:
                equal = t.dbls[row] == t.d;
                break;
            case Test::Mode::Null:
                equal = t.nulls[row] != 0;
                break;
            default:
                equal = s.CellEquals(fields[i], row, keys[i], options.caseInsensitive, options.partialKey);
                break;
            }
            if (!equal) return false;
        }
        for (const Test& t : tests)
            if ((t.mode == Test::Mode::Int || t.mode == Test::Mode::Double) && t.nulls[row] != 0)
                return false;
        return true;
    };
    // A view in storage order (no filter, no sort, nothing deleted) needs no position map: a fresh
    // clone searched once, as the action rules do at every idle cycle, costs no pass over the rows.
    const bool storageOrder = IsStorageOrder();
    const KeyIndex* idx = options.partialKey ? nullptr : s.IndexForSearch(fields, options.caseInsensitive);
    if (!idx) {
        const std::vector<uint32_t>* order = storageOrder ? nullptr : &v.order.Flat();
        return ScanForKey(s, fields[0], keys[0], order ? order->data() : nullptr,
                          order ? order->size() : s.rows, matches);
    }
    if (!storageOrder) EnsurePositions();
    uint64_t bucket = s.KeysHash(fields, keys, options.caseInsensitive) & idx->mask;
    uint32_t best = UINT32_MAX;
    for (uint32_t r = idx->heads[bucket]; r != UINT32_MAX; r = idx->next[r]) {
        if (s.deleted[r]) continue;
        uint32_t p = storageOrder ? r : v.posOfRow[r];
        if (p < best && matches(r)) best = p;
    }
    if (best == UINT32_MAX) return std::nullopt;
    return static_cast<int>(best);
}

bool Recordset::Locate(std::string_view fieldNames, const Variant& values, RecordsetFindOptions options) {
    std::vector<int> fields;
    for (const std::string& name : SplitText(fieldNames, ";,", sfTrim | sfSkipEmpty))
        fields.push_back(FieldIndexOrThrow(name));
    if (fields.empty()) throw ERecordsetError("No key fields given");
    std::vector<Variant> keyValues;
    if (fields.size() == 1) {
        if (values.IsArray() && values.ArrayLength() == 1 &&
            m_store->columns[static_cast<size_t>(fields[0])].kind != Kind::Bytes)
            keyValues.push_back(values[values.ArrayLowBound()]);
        else
            keyValues.push_back(values);
    } else {
        if (!values.IsArray() || values.ArrayLength() != static_cast<int>(fields.size()))
            throw ERecordsetError(std::to_string(fields.size()) +
                                  " key fields need an array of as many values");
        for (int i = values.ArrayLowBound(); i <= values.ArrayHighBound(); ++i)
            keyValues.push_back(values[i]);
    }
    std::optional<int> p = FindPosition(fields, keyValues, options);
    if (!p) return false;
    MoveTo(static_cast<size_t>(*p));
    return true;
}
