// Delimited-text splitting and joining, TStrings' operations built on Get and Put, and TStringList's
// storage with sorting, finding and change notifications.
#include "rtl/StringList.h"

#include <algorithm>

#include "rtl/Scope.h"
#include "rtl/SysUtils.h"

// ---- delimited text ----

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter, char quoteChar,
                                            bool strictDelimiter) {
    // A NUL ends the text, as it would end the framework's character pointer.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<std::string> items;
    const size_t n = text.size();
    // Without strict mode, characters 1 to 32 around items are separators of no meaning. The
    // bounds check lets callers pass a position at the end.
    auto isSkippable = [&](size_t i) {
        return !strictDelimiter && i < n && static_cast<unsigned char>(text[i]) >= 1 &&
               static_cast<unsigned char>(text[i]) <= 32;
    };
    size_t p = 0;
    while (isSkippable(p))
        ++p;
    while (p < n) {
        std::string item;
        // Inside quotes, delimiters and blanks are plain text and a doubled quote stands for one:
        // "a""b" gives a"b. If the closing quote is missing, the rest of the text is the item.
        if (text[p] == quoteChar) {
            ++p;
            while (p < n) {
                if (text[p] == quoteChar) {
                    if (p + 1 < n && text[p + 1] == quoteChar) {
                        item += quoteChar;
                        p += 2;
                        continue;
                    }
                    ++p; // the closing quote
                    break;
                }
                item += text[p++];
            }
        } else {
            // Without strict mode a blank ends the item as well: a b,c gives three items, but two
            // in strict mode.
            size_t start = p;
            while (p < n && text[p] != delimiter &&
                   (strictDelimiter || static_cast<unsigned char>(text[p]) > 32))
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (isSkippable(p))
            ++p;
        if (p < n && text[p] == delimiter) {
            // A delimiter as the very last character means an empty item follows: "a," gives a and
            // an empty item. The loop would stop at the end without adding it.
            if (p + 1 == n) items.emplace_back();
            do {
                ++p;
            } while (isSkippable(p));
        }
    }
    return items;
}

std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter, char quoteChar,
                              bool strictDelimiter) {
    // Empty text reads back as no items at all, so a single empty item is written as a pair of
    // quotes.
    if (items.size() == 1 && items[0].empty()) return std::string(2, quoteChar);
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i];
        // Blanks around items are skipped on reading, so with a blank as the delimiter an empty item
        // would vanish unless it is quoted.
        bool quote = (s.empty() && !strictDelimiter && static_cast<unsigned char>(delimiter) <= 32) ||
                     std::any_of(s.begin(), s.end(), [&](char c) {
                         // These characters would split or alter the item on reading. In
                         // non-strict mode with a comma, the items a b and c give "a b",c.
                         return c == quoteChar || c == delimiter || c == '\0' ||
                                (!strictDelimiter && static_cast<unsigned char>(c) <= 32);
                     });
        if (i > 0) out += delimiter;
        if (quote) {
            out += quoteChar;
            for (char c : s) {
                out += c;
                if (c == quoteChar) out += c;
            }
            out += quoteChar;
        } else {
            out += s;
        }
    }
    return out;
}

// Each character of delimiters separates on its own, so "a;b,c" split at ";," gives three pieces.
// Without sfSkipEmpty, empty text gives one empty piece and a delimiter at the end gives a last
// empty one.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters, unsigned flags) {
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find_first_of(delimiters, start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        // Trimming comes before the empty test, so with both flags a piece of blanks is dropped.
        std::string kept = (flags & sfTrim) ? Trim(piece) : std::string(piece);
        if (!kept.empty() || !(flags & sfSkipEmpty)) pieces.push_back(std::move(kept));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// Pieces are not quoted, so one that contains the separator cannot be told apart when the text is
// split again.
std::string JoinText(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

// ---- TStrings ----

namespace {
// Runs body inside one update of list; the update is ended even when body throws.
template <class Body> void InUpdate(TStrings& list, Body&& body) {
    TUpdateScope update(list);
    body();
}

// The strings and objects of list, copied out so that the list may change afterwards.
std::vector<std::pair<std::string, TObject*>> ItemsOf(const TStrings& list) {
    std::vector<std::pair<std::string, TObject*>> items;
    for (int i = 0; i < list.Count(); ++i)
        items.emplace_back(list.Get(i), list.GetObject(i));
    return items;
}

// Replaces the whole content of list with items, as one update.
void ReplaceAll(TStrings& list, const std::vector<std::string>& items) {
    InUpdate(list, [&] {
        list.Clear();
        for (const std::string& s : items)
            list.Add(s);
    });
}
} // namespace

// limit is exclusive. Inserting passes Count() + 1, so that the position just after the last item
// is allowed.
void TStrings::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Fallback for lists without their own way to replace text: the item is deleted and inserted again
// with its object. GetObject comes first, so a bad index throws before anything changes.
void TStrings::Put(int index, const std::string& s) {
    TObject* object = GetObject(index);
    InUpdate(*this, [&] {
        Delete(index);
        InsertObject(index, s, object);
    });
}

// The base stores no objects. It still checks the index, so a bad one is reported as in a list
// that does.
TObject* TStrings::GetObject(int index) const {
    CheckIndex(index, Count());
    return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const std::string& s) {
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
    int index = Add(s);
    // Use the index Add returned, as an override may place the string elsewhere than at the end.
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings& other) {
    // Read everything first: `other` may be this list.
    const auto items = ItemsOf(other);
    InUpdate(*this, [&] {
        for (const auto& [text, object] : items)
            AddObject(text, object);
    });
}

void TStrings::AddStrings(const std::vector<std::string>& items) {
    InUpdate(*this, [&] {
        for (const std::string& s : items)
            Add(s);
    });
}

void TStrings::Exchange(int index1, int index2) {
    CheckIndex(index1, Count());
    CheckIndex(index2, Count());
    if (index1 == index2) return;
    InUpdate(*this, [&] {
        // Copy both items first, since the first Put overwrites one of them.
        std::string s1 = Get(index1), s2 = Get(index2);
        TObject* o1 = GetObject(index1);
        TObject* o2 = GetObject(index2);
        Put(index1, s2);
        PutObject(index1, o2);
        Put(index2, s1);
        PutObject(index2, o1);
    });
}

// newIndex is the position after the item has been taken out: moving 0 to 2 in a, b, c gives b, c,
// a.
void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex, Count());
    CheckIndex(newIndex, Count());
    InUpdate(*this, [&] {
        std::string s = Get(curIndex);
        TObject* object = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, s, object);
    });
}

// Ignores case and returns the first match; TStringList overrides this to follow its case setting
// and sort order.
int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), s)) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        size_t sep = s.find(m_nameValueSeparator);
        // The name ends at the first separator, so with an equals sign "Path=a=b" has the name
        // Path and the value a=b. Items without a separator do not match.
        if (sep != std::string::npos && SameText(std::string_view(s).substr(0, sep), name)) return i;
    }
    return -1;
}

std::string TStrings::Names(int index) const {
    std::string s = Get(index);
    size_t sep = s.find(m_nameValueSeparator);
    return sep == std::string::npos ? std::string{} : s.substr(0, sep);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string s = Get(index);
    size_t sep = s.find(m_nameValueSeparator);
    return sep == std::string::npos ? std::string{} : s.substr(sep + 1);
}

// A missing name and an empty value both give an empty result; use IndexOfName to tell them apart.
std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string{} : ValueFromIndex(i);
}

// An empty value deletes the first item of that name, or does nothing if there is none. Otherwise
// that item is replaced, or a new one is added.
void TStrings::SetValues(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string item = name + m_nameValueSeparator + value;
    if (i < 0)
        Add(item);
    else
        Put(i, item);
}

// The line break follows the last item too, so two items a and b give two breaks.
std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i)
        out += Get(i) + m_lineBreak;
    return out;
}

// CR, LF and CRLF each end one line, so "a\r\n\nb" gives a, an empty item and b. A break at the
// very end adds no item, which lets the output of Text read back with the same count.
void TStrings::SetText(std::string_view text) {
    InUpdate(*this, [&] {
        Clear();
        size_t p = 0;
        while (p < text.size()) {
            size_t e = text.find_first_of("\r\n", p);
            if (e == std::string_view::npos) {
                Add(std::string(text.substr(p)));
                break;
            }
            Add(std::string(text.substr(p, e - p)));
            p = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
        }
    });
}

std::string TStrings::DelimitedText() const {
    return JoinDelimitedText(ToVector(), m_delimiter, m_quoteChar, m_strictDelimiter);
}

void TStrings::SetDelimitedText(std::string_view text) {
    ReplaceAll(*this, SplitDelimitedText(text, m_delimiter, m_quoteChar, m_strictDelimiter));
}

// Uses a comma, double quotes and non-strict mode whatever the list's own delimiter settings are.
std::string TStrings::CommaText() const {
    return JoinDelimitedText(ToVector(), ',', '"', false);
}

void TStrings::SetCommaText(std::string_view text) {
    ReplaceAll(*this, SplitDelimitedText(text, ',', '"', false));
}

std::vector<std::string> TStrings::ToVector() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        out.push_back(Get(i));
    return out;
}

// Compares text exactly, case included, and in order. Objects and separator settings play no part.
bool TStrings::Equals(const TStrings& other) const {
    if (Count() != other.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

void TStrings::BeginUpdate() {
    // Only the outermost call reports the start; the count is already 1 when SetUpdateState runs.
    if (m_updateCount++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the count cannot go below zero.
    if (m_updateCount == 0) return;
    if (--m_updateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// A source that is not a string list is left to TPersistent::Assign.
void TStrings::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TStrings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    const auto items = ItemsOf(*other);
    InUpdate(*this, [&] {
        Clear();
        // These settings belong to TStrings. Sort order, case setting and duplicate rule belong to
        // TStringList and are not copied, so AddObject places the items by the target's own rules.
        m_delimiter = other->m_delimiter;
        m_quoteChar = other->m_quoteChar;
        m_nameValueSeparator = other->m_nameValueSeparator;
        m_strictDelimiter = other->m_strictDelimiter;
        m_lineBreak = other->m_lineBreak;
        for (const auto& [text, object] : items)
            AddObject(text, object);
    });
}

// ---- TStringList ----

TStringList::TStringList(std::initializer_list<std::string> items) {
    for (const std::string& s : items)
        m_items.push_back({s, nullptr});
}

TStringList::~TStringList() {
    // No notifications from a list that is going away.
    OnChange.Clear();
    OnChanging.Clear();
    if (m_ownsObjects)
        for (Item& item : m_items)
            delete item.object;
}

void TStringList::Changing() {
    // Silent during an update, when SetUpdateState raises the event once for the whole group.
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
    // Called when the count is already 1 (begin) or 0 (end), so the events are raised directly.
    if (updating) {
        if (OnChanging) OnChanging(this);
    } else {
        if (OnChange) OnChange(this);
    }
}

// Gives -1, 0 or 1. This order decides sorting and searching alike, so a change in how it compares
// calls for a new sort of a sorted list.
int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
    if (m_caseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return CompareText(a, b);
}

std::string TStringList::Get(int index) const {
    CheckIndex(index, Count());
    return m_items[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
    // Text set at a chosen position could break the order that Find relies on.
    if (m_sorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(index, Count());
    Changing();
    m_items[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    CheckIndex(index, Count());
    return m_items[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
    CheckIndex(index, Count());
    Changing();
    m_items[static_cast<size_t>(index)].object = object;
    Changed();
}

// Checks neither index nor sort order; InsertObject and AddObject do that before calling.
void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
    if (m_sorted) throw EListError("Operation not allowed on sorted list");
    CheckIndex(index, Count() + 1);
    InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    Changing();
    // Take the object out first and delete it after the erase, so its destructor cannot find it in
    // the list.
    TObject* object = m_items[static_cast<size_t>(index)].object;
    m_items.erase(m_items.begin() + index);
    if (m_ownsObjects) delete object;
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list raises no events.
    if (m_items.empty()) return;
    Changing();
    std::vector<Item> old;
    // The list is already empty when the owned objects are deleted, so their destructors see no
    // dying items.
    old.swap(m_items);
    if (m_ownsObjects)
        for (Item& item : old)
            delete item.object;
    Changed();
}

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

// An unsorted list appends and does not look at the duplicate rule. A sorted one inserts where
// Find points, which puts an accepted duplicate before its equals. With dupIgnore the existing
// index is returned and the given object is not stored.
int TStringList::AddObject(const std::string& s, TObject* object) {
    int index = Count();
    if (m_sorted) {
        if (Find(s, index)) {
            if (m_duplicates == TDuplicates::dupIgnore) return index;
            if (m_duplicates == TDuplicates::dupError)
                throw EListError("String list does not allow duplicates");
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1, Count());
    CheckIndex(index2, Count());
    if (index1 == index2) return;
    Changing();
    std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
    Changed();
}

int TStringList::IndexOf(const std::string& s) const {
    // An unsorted list needs a full scan, while a sorted one can be searched by halving.
    if (!m_sorted) {
        for (int i = 0; i < Count(); ++i)
            if (CompareStrings(m_items[static_cast<size_t>(i)].text, s) == 0) return i;
        return -1;
    }
    int index = 0;
    return Find(s, index) ? index : -1;
}

// Requires CompareStrings order. When s is missing, index is where it would go: looking for d in
// a, c, e returns false with index 2. AddObject depends on this.
bool TStringList::Find(const std::string& s, int& index) const {
    // Lower bound; with duplicates accepted the first equal item is found.
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CompareStrings(m_items[static_cast<size_t>(mid)].text, s) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && CompareStrings(m_items[static_cast<size_t>(lo)].text, s) == 0;
}

void TStringList::SortItems(const std::function<bool(const Item&, const Item&)>& less) {
    Changing();
    // The stable sort keeps equal items in their earlier order.
    std::stable_sort(m_items.begin(), m_items.end(), less);
    Changed();
}

void TStringList::Sort() {
    SortItems([this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& compare) {
    // The comparison reads the list by index, so sort a permutation and apply it afterwards.
    std::vector<int> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // The list keeps its old order until the swap, so the indexes passed to compare stay valid;
    // compare must not change the list. If it throws, no item has moved and no event has been
    // raised.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    // order[i] is the old index of the item that goes to place i: 2, 0, 1 puts the old third item
    // first.
    for (int i : order)
        sorted.push_back(m_items[static_cast<size_t>(i)]);
    Changing();
    m_items.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == m_sorted) return;
    // Sort before setting the flag, so a sort that throws does not leave the list marked as
    // sorted. Turning sorting off keeps the present order.
    if (sorted) Sort();
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
    if (on == m_caseSensitive) return;
    // Set the flag before sorting, because CompareStrings reads it. The old order may not fit the
    // new comparison, and Find would then miss items.
    m_caseSensitive = on;
    if (m_sorted) Sort();
}
