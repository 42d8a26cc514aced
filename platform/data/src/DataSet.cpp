// TDataSet's open and close, fields made from field definitions, cursor moves, bookmarks, Locate and
// Delete, and the data events that reach linked controls through TDataSource and TDataLink.
#include <algorithm>

#include "data/DB.h"
#include "rtl/SysUtils.h"
#include "ValueText.h"

using namespace data_internal;

namespace {

// The search compares addresses and never looks into item, so the event loops can use it to ask
// whether an object is still hooked even if a handler has destroyed it.
template <class T> bool Contains(const std::vector<T*>& list, T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

void TDataSet::Publish(TClassMeta& meta) {
    meta.AddProp("Active", &TDataSet::Active, &TDataSet::SetActive);
}

void TDataSource::Publish(TClassMeta& meta) {
    meta.AddObjectProp("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    meta.AddProp("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
}

// ---- TDataSet ----

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), m_fields(this), m_fieldDefs(this) {}

TDataSet::~TDataSet() {
    Destroying();
    // A derived data set has closed itself before its parts went; nothing may call into them now.
    if (m_state != dsInactive) {
        m_state = dsInactive;
        DestroyFields();
    }
    // A copy is needed because SetDataSet(nullptr) comes back through RemoveDataSource and erases
    // the entry from m_dataSources, which would upset a loop over the live list.
    std::vector<TDataSource*> sources = m_dataSources;
    for (TDataSource* s : sources)
        s->SetDataSet(nullptr);
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove) {
        auto it = std::find(m_dataSources.begin(), m_dataSources.end(), component);
        if (it != m_dataSources.end()) m_dataSources.erase(it);
    }
}

// Both paths throw, and callers count on it: GotoBookmark, for one, goes on without a return after
// a missing record. A named data set puts its name first, as in "Orders: Record not found".
void TDataSet::DatabaseError(const std::string& message, TDatabaseErrorKind kind) const {
    if (Name().empty()) throw EDatabaseError(message, kind);
    throw EDatabaseError(Name() + ": " + message, kind);
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", dekClosed);
}

void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (value)
        DoOpen();
    else
        DoClose();
}

// InternalOpen runs on an empty definition list, and CreateFields then turns the definitions it
// finds there into fields. m_state changes only after both have succeeded, so a throw from either
// leaves the data set inactive and without fields, and the after-open handler does not run.
void TDataSet::DoOpen() {
    Fire(m_beforeOpen);
    try {
        m_fieldDefs.Clear();
        InternalOpen();
        CreateFields();
    } catch (...) {
        DestroyFields();
        throw;
    }
    m_state = dsBrowse;
    m_override = -1;
    int n = InternalRecordCount();
    m_index = n > 0 ? 0 : -1;
    // A newly opened data set is at Bof on its first record. Eof is true as well when there are no
    // records, so a loop that runs until Eof ends at once.
    m_bof = true;
    m_eof = n == 0;
    if (m_index >= 0) InternalSetToRecord(m_index);
    DataEvent(deUpdateState);
    Fire(m_afterOpen);
    if (!IsEmpty()) Fire(m_afterScroll);
}

void TDataSet::DoClose() {
    Fire(m_beforeClose);
    // The state changes before the event because links ask Active() to decide whether they are
    // still active. Setting it later would leave them active over destroyed fields.
    m_state = dsInactive;
    m_override = -1;
    // Links learn of it while the fields still exist, so that they can let go of them.
    DataEvent(deUpdateState);
    InternalClose();
    DestroyFields();
    m_index = -1;
    m_bof = m_eof = true;
    Fire(m_afterClose);
}

// Several data types share a class, and the field keeps the exact type from its definition. There
// is no default label: a value outside the listed types leaves the switch and gets a variant
// field.
std::unique_ptr<TField> TDataSet::CreateField(const TFieldDef& def) {
    switch (def.DataType()) {
    case ftString:
    case ftFixedChar:
        return std::make_unique<TStringField>(this, def);
    case ftWideString:
    case ftFixedWideChar:
        return std::make_unique<TWideStringField>(this, def);
    case ftGuid:
        return std::make_unique<TGuidField>(this, def);
    case ftMemo:
    case ftWideMemo:
        return std::make_unique<TMemoField>(this, def);
    case ftSmallint:
        return std::make_unique<TSmallintField>(this, def);
    case ftInteger:
        return std::make_unique<TIntegerField>(this, def);
    case ftWord:
        return std::make_unique<TWordField>(this, def);
    case ftAutoInc:
        return std::make_unique<TAutoIncField>(this, def);
    case ftLargeint:
        return std::make_unique<TLargeintField>(this, def);
    case ftFloat:
        return std::make_unique<TFloatField>(this, def);
    case ftCurrency:
        return std::make_unique<TCurrencyField>(this, def);
    case ftBCD:
        return std::make_unique<TBCDField>(this, def);
    case ftFMTBcd:
        return std::make_unique<TFMTBCDField>(this, def);
    case ftBoolean:
        return std::make_unique<TBooleanField>(this, def);
    case ftDate:
        return std::make_unique<TDateField>(this, def);
    case ftTime:
        return std::make_unique<TTimeField>(this, def);
    case ftDateTime:
        return std::make_unique<TDateTimeField>(this, def);
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
        return std::make_unique<TBinaryField>(this, def);
    case ftVariant:
    case ftUnknown:
        return std::make_unique<TVariantField>(this, def);
    }
    return std::make_unique<TVariantField>(this, def);
}

void TDataSet::CreateFields() {
    DestroyFields();
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef& def = m_fieldDefs[i];
        // Skipped definitions make a field's index and its field number drift apart. With three
        // definitions added in turn and the second one hidden, the fields have indexes 0 and 1 but
        // field numbers 1 and 3.
        if (def.IsHidden() && !m_fieldDefs.HiddenFields()) continue;
        std::unique_ptr<TField> f = CreateField(def);
        f->m_index = m_fields.Count();
        m_fields.m_items.push_back(std::move(f));
    }
}

// m_fields owns the field objects, so a TField pointer kept from before a close or reopen is
// dangling once this has run.
void TDataSet::DestroyFields() {
    m_fields.m_items.clear();
}

bool TDataSet::IsEmpty() const {
    return !Active() || InternalRecordCount() == 0;
}

// Brings the cursor back into range when the record count has changed without a move: with 5
// records left, index 7 becomes 4. It neither calls InternalSetToRecord nor sends an event, so
// const readers such as Eof can use it.
void TDataSet::ClampCursor() const {
    if (!Active()) return;
    int n = InternalRecordCount();
    if (n == 0) {
        m_index = -1;
        m_bof = m_eof = true;
    } else if (m_index >= n) {
        m_index = n - 1;
    } else if (m_index < 0) {
        m_index = 0;
    }
}

// Index -1 means no record and is not passed to InternalSetToRecord. Callers check the range
// beforehand and send the events afterwards.
void TDataSet::MoveTo(int index, bool bof, bool eof) {
    m_index = index;
    m_bof = bof;
    m_eof = eof;
    if (index >= 0) InternalSetToRecord(index);
}

void TDataSet::First() {
    CheckActive();
    Fire(m_beforeScroll);
    int n = InternalRecordCount();
    MoveTo(n > 0 ? 0 : -1, true, n == 0);
    DataEvent(deDataSetChange);
    Fire(m_afterScroll);
}

void TDataSet::Last() {
    CheckActive();
    Fire(m_beforeScroll);
    int n = InternalRecordCount();
    MoveTo(n - 1, n == 0, true);
    DataEvent(deDataSetChange);
    Fire(m_afterScroll);
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

// Goes one record at a time and returns the signed number of records passed, which may fall short
// of distance. With 5 records and the cursor at index 3, MoveBy(3) reaches index 4, sets Eof on
// the next step and returns 1. Scroll handlers run even when nothing moved, but links hear only of
// a real move.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    Fire(m_beforeScroll);
    ClampCursor();
    const int n = InternalRecordCount();
    int moved = 0;
    if (n == 0) {
        m_bof = m_eof = true;
    } else if (distance > 0) {
        m_bof = false;
        for (; distance > 0 && !m_eof; --distance) {
            if (m_index + 1 < n) {
                ++m_index;
                ++moved;
            } else {
                // Eof means that a step past the last record was tried, not that the cursor is on
                // it, so a loop of Next until Eof still handles the last record.
                m_eof = true;
            }
        }
    } else if (distance < 0) {
        m_eof = false;
        for (; distance < 0 && !m_bof; ++distance) {
            if (m_index > 0) {
                --m_index;
                --moved;
            } else {
                m_bof = true;
            }
        }
    }
    if (moved != 0) {
        InternalSetToRecord(m_index);
        DataEvent(deDataSetScroll, moved);
    }
    Fire(m_afterScroll);
    return moved;
}

bool TDataSet::Bof() const {
    if (!Active()) return true;
    ClampCursor();
    return m_bof;
}

bool TDataSet::Eof() const {
    if (!Active()) return true;
    ClampCursor();
    return m_eof;
}

int TDataSet::RecNo() const {
    int i = ActiveRecordIndex();
    return i < 0 ? -1 : i + 1;
}

void TDataSet::SetRecNo(int value) {
    CheckActive();
    ClampCursor();
    int n = InternalRecordCount();
    if (value < 1 || value > n || value - 1 == m_index) return;
    Fire(m_beforeScroll);
    MoveTo(value - 1, false, false);
    DataEvent(deDataSetChange);
    Fire(m_afterScroll);
}

int TDataSet::RecordCount() const {
    return Active() ? InternalRecordCount() : 0;
}

// The field reads below take their record from here. An override wins over the cursor, so another
// record can be read without moving or firing events. An override past the end gives -1, hence
// null values, and does not fall back to the cursor's record.
int TDataSet::ActiveRecordIndex() const {
    if (!Active()) return -1;
    if (m_override >= 0) return m_override < InternalRecordCount() ? m_override : -1;
    ClampCursor();
    return m_index;
}

// The position counts from 0, and a negative one turns the override off. Cursor moves do not clear
// it; only opening and closing do.
void TDataSet::SetActiveRecordOverride(int position) {
    m_override = position < 0 ? -1 : position;
}

Variant TDataSet::GetFieldValue(const TField& field) const {
    int i = ActiveRecordIndex();
    return i < 0 ? Variant::Null() : InternalGetFieldValue(i, field);
}

std::string TDataSet::GetFieldText(const TField& field) const {
    int i = ActiveRecordIndex();
    return i < 0 ? std::string() : InternalGetFieldText(i, field);
}

bool TDataSet::IsFieldNull(const TField& field) const {
    int i = ActiveRecordIndex();
    return i < 0 ? true : InternalIsNull(i, field);
}

// Blanks around names and empty parts are dropped, so "A; B;;" gives "A" and "B". A blank list
// gives no names, which Locate refuses and FieldValues answers with an empty array.
std::vector<std::string> TDataSet::SplitFieldNames(const std::string& fieldNames) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= fieldNames.size()) {
        size_t end = fieldNames.find(';', start);
        if (end == std::string::npos) end = fieldNames.size();
        std::string_view name = TrimBlanks(std::string_view(fieldNames).substr(start, end - start));
        if (!name.empty()) names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

Variant TDataSet::FieldValues(const std::string& fieldNames) const {
    std::vector<std::string> names = SplitFieldNames(fieldNames);
    if (names.size() == 1) return FieldByName(names[0])->Value();
    std::vector<Variant> values;
    values.reserve(names.size());
    for (const std::string& n : names)
        values.push_back(FieldByName(n)->Value());
    return Variant::ArrayOf(std::move(values));
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckActive();
    std::vector<std::string> names = SplitFieldNames(keyFields);
    if (names.empty()) DatabaseError("No key fields given to locate by", dekBadKey);
    std::vector<Variant> values;
    // A single key may come bare or in an array of one, which is unwrapped here. An array of
    // another length is passed on whole as the one value.
    if (names.size() == 1) {
        values.push_back(keyValues.IsArray() && keyValues.ArrayLength() == 1
                             ? keyValues[keyValues.ArrayLowBound()]
                             : keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.ArrayLength() != static_cast<int>(names.size()))
            DatabaseError(std::to_string(names.size()) +
                              " key fields need an array of as many values to locate by",
                          dekBadKey);
        for (int i = keyValues.ArrayLowBound(); i <= keyValues.ArrayHighBound(); ++i)
            values.push_back(keyValues[i]);
    }
    // This fires before the search, so its handlers run even when the key is not found. The
    // after-scroll handlers run only on a hit, and a miss moves nothing.
    Fire(m_beforeScroll);
    std::optional<int> found = InternalLocate(names, values, options);
    if (!found) return false;
    MoveTo(*found, false, false);
    DataEvent(deDataSetChange);
    Fire(m_afterScroll);
    return true;
}

// Returns the first record, in order, whose fields match all the keys. It reads by index, so
// neither the cursor nor the override plays a part. The two lists must run parallel, which Locate
// has checked.
std::optional<int> TDataSet::InternalLocate(const std::vector<std::string>& fieldNames,
                                            const std::vector<Variant>& values,
                                            TLocateOptions options) const {
    std::vector<TField*> fields;
    for (const std::string& n : fieldNames)
        fields.push_back(FieldByName(n));
    const bool ci = options.Contains(loCaseInsensitive);
    const bool partial = options.Contains(loPartialKey);
    const int n = InternalRecordCount();
    for (int i = 0; i < n; ++i) {
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) {
            Variant v = InternalGetFieldValue(i, *fields[k]);
            const Variant& key = values[k];
            // A null key matches only a null value. This test comes first so that a null is not
            // compared as text or by Equals.
            if (VarIsClear(key) || VarIsClear(v))
                all = VarIsClear(key) && VarIsClear(v);
            else if (partial && v.IsStr() && key.IsStr())
                all =
                    ci ? StartsText(key.ToString(), v.ToString()) : v.ToString().starts_with(key.ToString());
            else
                all = v.Equals(key, ci);
        }
        if (all) return i;
    }
    return std::nullopt;
}

void TDataSet::InternalDelete(int) {
    DatabaseError("Cannot modify a read-only dataset", dekReadOnly);
}

// The bookmark's value is taken as a record index and checked against the current count before it
// is narrowed to int.
int TDataSet::InternalBookmarkIndex(const TBookmark& bookmark) const {
    return bookmark.value >= 0 && bookmark.value < InternalRecordCount() ? static_cast<int>(bookmark.value)
                                                                         : -1;
}

void TDataSet::Delete() {
    CheckActive();
    ClampCursor();
    if (InternalRecordCount() == 0)
        DatabaseError("Cannot perform this operation on an empty dataset", dekEmpty);
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", dekReadOnly);
    Fire(m_beforeDelete);
    Fire(m_beforeScroll);
    // The old index is kept to work out the new position. After index 4 of 5 records is deleted,
    // min(4, 3) puts the cursor on the new last record; after index 2 is deleted it stays at 2.
    int index = m_index;
    InternalDelete(index);
    int n = InternalRecordCount();
    if (n == 0)
        MoveTo(-1, true, true);
    else
        MoveTo(std::min(index, n - 1), false, false);
    DataEvent(deDataSetChange);
    Fire(m_afterDelete);
    Fire(m_afterScroll);
}

TBookmark TDataSet::GetBookmark() const {
    int i = ActiveRecordIndex();
    return i < 0 ? TBookmark{} : InternalGetBookmark(i);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckActive();
    int i = bookmark.IsValid() ? InternalBookmarkIndex(bookmark) : -1;
    if (i < 0) DatabaseError("Record not found", dekNoRecord);
    Fire(m_beforeScroll);
    MoveTo(i, false, false);
    DataEvent(deDataSetChange);
    Fire(m_afterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return Active() && bookmark.IsValid() && InternalBookmarkIndex(bookmark) >= 0;
}

// Bookmarks are ordered by record position. One that is not valid counts as -1, so it sorts before
// the valid ones and equals another invalid one.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    int x = BookmarkValid(a) ? InternalBookmarkIndex(a) : -1;
    int y = BookmarkValid(b) ? InternalBookmarkIndex(b) : -1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Moves the cursor and tells the links without firing scroll handlers. A negative index goes to
// the first record with Bof set, and one past the end is cut back to the last record.
void TDataSet::ResyncTo(int index) {
    int n = InternalRecordCount();
    if (n == 0)
        MoveTo(-1, true, true);
    else if (index < 0)
        MoveTo(0, true, false);
    else
        MoveTo(std::min(index, n - 1), false, false);
    DataEvent(deDataSetChange);
}

void TDataSet::DisableControls() {
    ++m_disableCount;
}

void TDataSet::EnableControls() {
    if (m_disableCount == 0) return;
    // However many events were held back, a single deDataSetChange goes out, without their kind or
    // scroll distance. The flag is cleared first so that a handler that disables and enables
    // controls again does not repeat it.
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        DataEvent(deDataSetChange);
    }
}

// State events go through even while controls are off, since a link that missed a close would
// still count itself active. Other events are folded into m_pendingChange.
void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
    if (event != deUpdateState && m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    // Opening or closing while controls are off still counts as a change to show afterwards.
    if (event == deUpdateState && m_disableCount > 0) m_pendingChange = true;
    // A handler may unhook sources while they are told; tell only those still hooked.
    std::vector<TDataSource*> sources = m_dataSources;
    for (TDataSource* s : sources)
        if (Contains(m_dataSources, s)) s->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source) {
    if (!Contains(m_dataSources, source)) m_dataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    auto it = std::find(m_dataSources.begin(), m_dataSources.end(), source);
    if (it != m_dataSources.end()) m_dataSources.erase(it);
}

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    Destroying();
    SetDataSet(nullptr);
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* l : links)
        l->SetDataSource(nullptr);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component != nullptr && component == m_dataSet)
        SetDataSet(nullptr);
}

// The old data set is let go completely before the new one is hooked up. m_dataSet is null during
// the first event, so links on an open data set turn inactive and then, if the new one is open,
// active again.
void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == m_dataSet) return;
    if (m_dataSet) {
        TDataSet* old = m_dataSet;
        m_dataSet = nullptr;
        old->RemoveDataSource(this);
        RemoveFreeNotification(old);
        DataEvent(deUpdateState, 0);
    }
    if (dataSet) {
        m_dataSet = dataSet;
        dataSet->AddDataSource(this);
        FreeNotification(dataSet);
        DataEvent(deUpdateState, 0);
    }
}

void TDataSource::SetEnabled(bool value) {
    if (value == m_enabled) return;
    m_enabled = value;
    DataEvent(deUpdateState, 0);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
    std::vector<TDataLink*> links = m_links;
    // State events are passed on before the m_enabled test, because SetEnabled(false) must itself
    // reach the links to make them inactive.
    if (event == deUpdateState) {
        for (TDataLink* l : links)
            if (Contains(m_links, l)) l->UpdateState();
        if (m_onStateChange) m_onStateChange(this);
        return;
    }
    if (!m_enabled) return;
    for (TDataLink* l : links)
        if (Contains(m_links, l)) l->DataEvent(event, info);
    if (m_onDataChange) {
        // info is a field pointer only for these two events. For a scroll it is a distance and
        // must not be cast, so the handler gets null.
        TField* field =
            (event == deRecordChange || event == deFieldChange) ? reinterpret_cast<TField*>(info) : nullptr;
        m_onDataChange(this, field);
    }
}

void TDataSource::AddLink(TDataLink* link) {
    if (!Contains(m_links, link)) m_links.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    auto it = std::find(m_links.begin(), m_links.end(), link);
    if (it != m_links.end()) m_links.erase(it);
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
    // No notification: the derived link is already gone.
    if (m_dataSource) m_dataSource->RemoveLink(this);
}

// Going from one source to another with both data sets open and enabled runs ActiveChanged twice,
// first for inactive, then for active.
void TDataLink::SetDataSource(TDataSource* source) {
    if (source == m_dataSource) return;
    if (m_dataSource) {
        m_dataSource->RemoveLink(this);
        m_dataSource = nullptr;
        UpdateState();
    }
    if (source) {
        m_dataSource = source;
        source->AddLink(this);
        UpdateState();
    }
}

void TDataLink::UpdateState() {
    bool active = m_dataSource && m_dataSource->Enabled() && m_dataSource->DataSet() &&
                  m_dataSource->DataSet()->Active();
    if (active == m_active) return;
    // The new state is stored before the call, so if ActiveChanged leads back here the states
    // agree and it does not run again.
    m_active = active;
    ActiveChanged();
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // The derived class's data handlers run only while the link is active, while state events have
    // already been dealt with above.
    if (!m_active) return;
    switch (event) {
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(static_cast<int>(info));
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deRecordChange:
    case deFieldChange:
        RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deUpdateState:
        break;
    }
}
