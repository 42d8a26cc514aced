// TADODataSet: field types read off the recordset's columns, record access by position through the
// recordset, and Sort, Filter and Locate passed on to it.
#include "data/ADODB.h"

void TADODataSet::Publish(TClassMeta& meta) {
    meta.AddProp("Sort", &TADODataSet::Sort, &TADODataSet::SetSort);
    meta.AddProp("Filter", &TADODataSet::Filter, &TADODataSet::SetFilter);
    meta.AddProp("Filtered", &TADODataSet::Filtered, &TADODataSet::SetFiltered);
    meta.AddProp("EnableBCD", &TADODataSet::EnableBCD, &TADODataSet::SetEnableBCD);
}

TADODataSet::TADODataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TADODataSet::~TADODataSet() {
    // Runs before the close, so that the teardown is already marked when Close() raises its
    // events. Close() sits in a try block because an exception leaving a destructor ends the
    // program.
    Destroying();
    try {
        Close();
    } catch (...) {
        // A handler of the close events failed; the data set goes anyway.
    }
}

void TADODataSet::SetRecordset(RecordsetPtr recordset) {
    // The old recordset is closed while m_recordset still points to it, so whatever the close
    // reads comes from the old rows. A null recordset leaves the data set closed.
    Close();
    m_recordset = std::move(recordset);
    if (m_recordset) Open();
}

// The result depends on m_enableBCD as well as on the column, so field definitions made under one
// setting do not fit the other; SetEnableBCD reopens for this reason.
TFieldType TADODataSet::FieldTypeOf(const RecordsetField& f) const {
    switch (f.type) {
    case adTinyInt:
    case adSmallInt:
        return ftSmallint;
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
        return ftWord;
    case adInteger:
    case adUnsignedInt:
        return f.autoIncrement ? ftAutoInc : ftInteger;
    case adBigInt:
    case adUnsignedBigInt:
        return ftLargeint;
    case adSingle:
    case adDouble:
        return ftFloat;
    case adCurrency:
        return m_enableBCD ? ftBCD : ftCurrency;
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
        // With EnableBCD on, precision 18 gives ftBCD and precision 19 gives ftFMTBcd; with it
        // off, both give ftFloat.
        return m_enableBCD ? (f.precision > 18 ? ftFMTBcd : ftBCD) : ftFloat;
    case adBoolean:
        return ftBoolean;
    case adDBDate:
        return ftDate;
    case adDBTime:
        return ftTime;
    case adDate:
    case adDBTimeStamp:
        return ftDateTime;
    case adChar:
        return ftFixedChar;
    case adVarChar:
        return f.IsLong() ? ftMemo : ftString;
    case adLongVarChar:
        return ftMemo;
    case adWChar:
        return ftFixedWideChar;
    case adBSTR:
    case adVarWChar:
        return f.IsLong() ? ftWideMemo : ftWideString;
    case adLongVarWChar:
        return ftWideMemo;
    case adGUID:
        return ftGuid;
    case adBinary:
        return ftBytes;
    case adVarBinary:
        return f.IsLong() ? ftBlob : ftVarBytes;
    case adLongVarBinary:
        return ftBlob;
    default:
        return ftVariant;
    }
}

void TADODataSet::InternalOpen() {
    if (!m_recordset) DatabaseError("No recordset to open", dekNoRecordset);
    TFieldDefs& defs = FieldDefs();
    // Adds one definition per column, hidden ones included and in column order. The record methods
    // below take FieldNo() - 1 as the column index, so skipping or reordering a column here would
    // make them read the wrong one.
    for (int i = 0; i < m_recordset->FieldCount(); ++i) {
        const RecordsetField& f = m_recordset->Field(i);
        TFieldType type = FieldTypeOf(f);
        int size = 0;
        // What size means depends on the type: declared length for text and bytes, digits after
        // the point for BCD. With EnableBCD on, a numeric column of precision 10 and scale 2 gets
        // size 2 and precision 10.
        switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftBytes:
        case ftVarBytes:
            size = f.definedSize;
            break;
        case ftBCD:
        case ftFMTBcd:
            size = f.numericScale;
            break;
        case ftGuid:
            size = 38;
            break;
        default:
            break;
        }
        TFieldAttributes attrs;
        if (f.hidden) attrs.Include(faHiddenCol);
        if (f.attributes & adFldFixed) attrs.Include(faFixed);
        if (f.autoIncrement) attrs.Include(faReadonly);
        defs.Add(f.name, type, size, f.precision, attrs);
    }
    // Without an active filter text this leaves the recordset's own filter in place.
    if (m_filtered && !m_filter.empty()) m_recordset->SetFilter(m_filter);
    // A sort set while closed is handed over once. It is cleared only after SetSort succeeds, so a
    // refused text stays pending; from then on the recordset holds the order.
    if (!m_sort.empty()) {
        m_recordset->SetSort(m_sort);
        m_sort.clear();
    }
}

// The recordset is kept, so a later Open() finds the same rows.
void TADODataSet::InternalClose() {}

int TADODataSet::InternalRecordCount() const {
    return m_recordset ? m_recordset->RecordCount() : 0;
}

// Gives -1 for a field of another data set or one with no column behind it: FieldNo() 0 becomes -1
// and fails the range test.
int TADODataSet::RecordsetColumn(const TField& field) const {
    if (!m_recordset || field.DataSet() != this) return -1;
    int col = field.FieldNo() - 1;
    return col >= 0 && col < m_recordset->FieldCount() ? col : -1;
}

Variant TADODataSet::InternalGetFieldValue(int index, const TField& field) const {
    return m_recordset->ValueAt(index, field.FieldNo() - 1);
}

std::string TADODataSet::InternalGetFieldText(int index, const TField& field) const {
    // Text columns hand over their text as it is stored; binary ones keep their Variant's text.
    const int column = field.FieldNo() - 1;
    // TextAt would give hexadecimal digits for the binary types, hence the detour through the
    // Variant.
    switch (m_recordset->Field(column).type) {
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
        return InternalGetFieldValue(index, field).ToString();
    default:
        return m_recordset->TextAt(index, column);
    }
}

bool TADODataSet::InternalIsNull(int index, const TField& field) const {
    return m_recordset->IsNullAt(index, field.FieldNo() - 1);
}

void TADODataSet::InternalDelete(int index) {
    // Delete() acts on the recordset's current record, so the cursor must move first. Index is
    // 0-based and AbsolutePosition 1-based: index 0 is position 1.
    m_recordset->SetAbsolutePosition(index + 1);
    m_recordset->Delete();
}

void TADODataSet::InternalSetToRecord(int index) {
    // An index outside the records is ignored here, where SetAbsolutePosition would throw.
    if (m_recordset && index >= 0 && index < m_recordset->RecordCount())
        m_recordset->SetAbsolutePosition(index + 1);
}

TBookmark TADODataSet::InternalGetBookmark(int index) const {
    // The bookmark holds the storage row, not the position, so it still finds its record after a
    // new sort or filter.
    return TBookmark{static_cast<int64_t>(m_recordset->BookmarkAt(index).row)};
}

int TADODataSet::InternalBookmarkIndex(const TBookmark& bookmark) const {
    // Tested before the cast to 32 bits, which would turn 4294967296 into row 0. UINT32_MAX itself
    // marks an invalid bookmark.
    if (!m_recordset || bookmark.value < 0 || bookmark.value >= UINT32_MAX) return -1;
    return m_recordset->PositionOf(RecordsetBookmark{static_cast<uint32_t>(bookmark.value)});
}

std::optional<int> TADODataSet::InternalLocate(const std::vector<std::string>& fieldNames,
                                               const std::vector<Variant>& values,
                                               TLocateOptions options) const {
    // Names resolve against the recordset, so hidden key columns can be searched too; values compare
    // with the recordset's exact values.
    std::vector<int> cols;
    cols.reserve(fieldNames.size());
    for (const std::string& name : fieldNames) {
        int col = m_recordset->FieldIndex(name);
        // A missing field is an error, while a search without a match returns an empty optional.
        if (col < 0) DatabaseError("Field '" + name + "' not found", dekFieldNotFound);
        cols.push_back(col);
    }
    RecordsetFindOptions opts;
    opts.caseInsensitive = options.Contains(loCaseInsensitive);
    opts.partialKey = options.Contains(loPartialKey);
    return m_recordset->FindPosition(cols, values, opts);
}

std::string TADODataSet::Sort() const {
    // While closed, a pending sort takes precedence over the order the recordset still has.
    if (!Active() && !m_sort.empty()) return m_sort;
    return m_recordset ? m_recordset->Sort() : m_sort;
}

void TADODataSet::SetSort(const std::string& value) {
    if (!Active()) {
        m_sort = value;
        return;
    }
    // Taken before sorting, because positions change: a record at index 0 may land at index 4, and
    // the bookmark finds it there. Without a current record, ResyncTo gets -1.
    TBookmark current = GetBookmark();
    m_recordset->SetSort(value);
    ResyncTo(current.IsValid() ? InternalBookmarkIndex(current) : -1);
}

// Needs a recordset, so callers check Active() first. Empty text removes the filter; First() then
// brings the data set to the first passing record, where the recordset's own cursor already is.
void TADODataSet::ApplyFilter(bool filtered, const std::string& text) {
    m_recordset->SetFilter(filtered ? text : std::string());
    First();
}

void TADODataSet::SetFilter(const std::string& value) {
    if (value == m_filter) return;
    // Applied before it is stored, so a text the recordset refuses throws and leaves m_filter as
    // it was. While closed or unfiltered the text is stored unparsed, and an error in it shows
    // only when the filter is applied.
    if (Active() && m_filtered) ApplyFilter(true, value);
    m_filter = value;
}

void TADODataSet::SetFiltered(bool value) {
    if (value == m_filtered) return;
    // The flag changes only once the filter has been applied, so a failure leaves Filtered at its
    // old value.
    if (Active()) ApplyFilter(value, m_filter);
    m_filtered = value;
}

void TADODataSet::SetEnableBCD(bool value) {
    if (value == m_enableBCD) return;
    // Set before reopening, because InternalOpen reads it through FieldTypeOf to choose the field
    // types.
    m_enableBCD = value;
    if (Active()) {
        Close();
        Open();
    }
}
