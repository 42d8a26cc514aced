#pragma once
// Data sets, their fields and field definitions, data sources and the data links of linked controls.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DataErrors.h"
#include "rtl/Classes.h"
#include "rtl/Delegate.h"
#include "rtl/Variant.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

// A small set of enumerators, as the framework's set types (`[loCaseInsensitive]`).
template <class E> class TDBFlags {
public:
    constexpr TDBFlags() = default;
    constexpr TDBFlags(std::initializer_list<E> items) {
        for (E e : items)
            m_bits |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (m_bits & Bit(e)) != 0; }
    constexpr TDBFlags& Include(E e) {
        m_bits |= Bit(e);
        return *this;
    }
    constexpr TDBFlags& Exclude(E e) {
        m_bits &= ~Bit(e);
        return *this;
    }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    friend constexpr bool operator==(TDBFlags, TDBFlags) = default;

private:
    static constexpr uint32_t Bit(E e) { return 1u << static_cast<unsigned>(e); }
    uint32_t m_bits{0};
};

// The framework's field types.
enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftVariant,
    ftGuid,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};

// "ftInteger" and so on.
const char* FieldTypeName(TFieldType type);
// Small, large and plain integers, words, auto-increments, floats, currency, BCD and FMT-BCD.
bool IsNumericFieldType(TFieldType type);

enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TDBFlags<TFieldAttribute>;

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = TDBFlags<TLocateOption>;

enum TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TDataEvent : uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateState,
};

using TDataSetNotifyEvent = TDelegate<void(TDataSet* DataSet)>;
using TDataChangeEvent = TDelegate<void(TObject* Sender, TField* Field)>;

// A position in a data set that survives moves, sorting and filtering; invalid when default.
struct TBookmark {
    int64_t value{-1};
    bool IsValid() const { return value >= 0; }
    friend bool operator==(TBookmark, TBookmark) = default;
};

// ---- field definitions ----

// The description of one column of a data set, made when it opens.
class TFieldDef {
public:
    TFieldDef(std::string name, TFieldType dataType, int size, int precision, TFieldAttributes attributes,
              int fieldNo);

    const std::string& Name() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    // Length of text and binary columns; digits after the decimal point of BCD columns.
    int Size() const { return m_size; }
    int Precision() const { return m_precision; }
    TFieldAttributes Attributes() const { return m_attributes; }
    bool IsHidden() const { return m_attributes.Contains(faHiddenCol); }
    // 1-based position among the definitions.
    int FieldNo() const { return m_fieldNo; }

private:
    std::string m_name;
    TFieldType m_dataType;
    int m_size;
    int m_precision;
    TFieldAttributes m_attributes;
    int m_fieldNo;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet) : m_dataSet(dataSet) {}

    int Count() const { return static_cast<int>(m_items.size()); }
    // Throws EListError for an index out of range.
    const TFieldDef& Items(int index) const;
    const TFieldDef& operator[](int index) const { return Items(index); }
    // Index by name (letter case ignored), or -1.
    int IndexOf(const std::string& name) const;
    // The definition by name, or null.
    const TFieldDef* Find(const std::string& name) const;
    // Whether hidden columns get fields too; off by default, so they stay in the definitions only.
    bool HiddenFields() const { return m_hiddenFields; }
    void SetHiddenFields(bool value) { m_hiddenFields = value; }

    // Used by data sets while they open.
    void Clear() { m_items.clear(); }
    const TFieldDef& Add(std::string name, TFieldType dataType, int size = 0, int precision = 0,
                         TFieldAttributes attributes = {});

private:
    TDataSet* m_dataSet;
    std::vector<TFieldDef> m_items;
    bool m_hiddenFields{false};
};

// ---- fields ----

// A column of an open data set as seen at its active record. The data set owns its fields; they live
// while it is open and are freed when it closes (linked controls learn it through ActiveChanged).
class TField : public TObject {
    ZN_CLASS(TField, TObject)
public:
    TField(TDataSet* dataSet, const TFieldDef& def);
    ~TField() override;

    TDataSet* DataSet() const { return m_dataSet; }
    const std::string& FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    // 1-based position in the data set's field definitions.
    int FieldNo() const { return m_fieldNo; }
    // 0-based position in the data set's fields.
    int Index() const { return m_index; }
    int Size() const { return m_size; }
    int Precision() const { return m_precision; }
    bool Required() const { return m_required; }
    bool ReadOnly() const { return m_readOnly; }

    const std::string& DisplayLabel() const { return m_displayLabel.empty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const std::string& value) { m_displayLabel = value; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    int DisplayWidth() const { return m_displayWidth; }
    void SetDisplayWidth(int value) { m_displayWidth = value; }
    intptr_t Tag() const { return m_tag; }
    void SetTag(intptr_t value) { m_tag = value; }

    // Values at the data set's active record; Null (and 0, "", false) when it has none.
    bool IsNull() const;
    Variant Value() const { return GetAsVariant(); }
    Variant AsVariant() const { return GetAsVariant(); }
    // The field's standard text: numbers as the framework writes them, dates "yyyy-mm-dd" plus
    // " hh:nn:ss" when the time of day is not midnight, Booleans "True"/"False", Null as "".
    std::string AsString() const { return GetAsString(); }
    int AsInteger() const { return static_cast<int>(GetAsLargeInt()); }
    int64_t AsLargeInt() const { return GetAsLargeInt(); }
    double AsFloat() const { return GetAsFloat(); }
    bool AsBoolean() const { return GetAsBoolean(); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    // The text a grid shows.
    std::string DisplayText() const { return GetDisplayText(); }

protected:
    // The stored value at the active record, as the data set keeps it.
    Variant RawValue() const;
    virtual Variant GetAsVariant() const;
    virtual std::string GetAsString() const;
    virtual int64_t GetAsLargeInt() const;
    virtual double GetAsFloat() const;
    virtual bool GetAsBoolean() const;
    virtual TDateTime GetAsDateTime() const;
    virtual Currency GetAsCurrency() const;
    virtual std::string GetDisplayText() const { return GetAsString(); }

private:
    friend class TDataSet;
    TDataSet* m_dataSet;
    std::string m_fieldName;
    TFieldType m_dataType;
    int m_fieldNo;
    int m_index{-1};
    int m_size;
    int m_precision;
    bool m_required;
    bool m_readOnly;
    std::string m_displayLabel;
    bool m_visible{true};
    int m_displayWidth{10};
    intptr_t m_tag{0};
};

// Text: ftString, ftFixedChar.
class TStringField : public TField {
    ZN_CLASS(TStringField, TField)
public:
    using TField::TField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    bool GetAsBoolean() const override;
    TDateTime GetAsDateTime() const override;
    Currency GetAsCurrency() const override;
};

// ftWideString, ftFixedWideChar.
class TWideStringField : public TStringField {
    ZN_CLASS(TWideStringField, TStringField)
public:
    using TStringField::TStringField;
};

// ftGuid: "{xxxxxxxx-xxxx-...}".
class TGuidField : public TStringField {
    ZN_CLASS(TGuidField, TStringField)
public:
    using TStringField::TStringField;
};

// Long text: ftMemo, ftWideMemo. Shows its text in grids.
class TMemoField : public TStringField {
    ZN_CLASS(TMemoField, TStringField)
public:
    using TStringField::TStringField;
};

class TNumericField : public TField {
    ZN_CLASS(TNumericField, TField)
public:
    using TField::TField;
};

// ftInteger; base of the small integer, word and auto-increment fields.
class TIntegerField : public TNumericField {
    ZN_CLASS(TIntegerField, TNumericField)
public:
    using TNumericField::TNumericField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
};

class TSmallintField : public TIntegerField {
    ZN_CLASS(TSmallintField, TIntegerField)
public:
    using TIntegerField::TIntegerField;
};

class TWordField : public TIntegerField {
    ZN_CLASS(TWordField, TIntegerField)
public:
    using TIntegerField::TIntegerField;
};

class TAutoIncField : public TIntegerField {
    ZN_CLASS(TAutoIncField, TIntegerField)
public:
    using TIntegerField::TIntegerField;
};

// ftLargeint.
class TLargeintField : public TNumericField {
    ZN_CLASS(TLargeintField, TNumericField)
public:
    using TNumericField::TNumericField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
};

// ftFloat; its value is a double.
class TFloatField : public TNumericField {
    ZN_CLASS(TFloatField, TNumericField)
public:
    using TNumericField::TNumericField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
};

// ftCurrency: a float field holding money.
class TCurrencyField : public TFloatField {
    ZN_CLASS(TCurrencyField, TFloatField)
public:
    using TFloatField::TFloatField;
};

// ftBCD: an exact numeric held as Currency, so digits beyond the fourth decimal place are rounded
// away; the exact value stays in the recordset. A value beyond Currency's range reads (as variant,
// text and float) as the exact decimal it is; only AsCurrency refuses it.
class TBCDField : public TNumericField {
    ZN_CLASS(TBCDField, TNumericField)
public:
    using TNumericField::TNumericField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
};

// ftFMTBcd: an exact numeric of any scale, its value a Decimal.
class TFMTBCDField : public TNumericField {
    ZN_CLASS(TFMTBCDField, TNumericField)
public:
    using TNumericField::TNumericField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
};

class TBooleanField : public TField {
    ZN_CLASS(TBooleanField, TField)
public:
    using TField::TField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
};

// ftDateTime; base of the date and time fields.
class TDateTimeField : public TField {
    ZN_CLASS(TDateTimeField, TField)
public:
    using TField::TField;

protected:
    Variant GetAsVariant() const override;
    std::string GetAsString() const override;
};

// ftDate: "yyyy-mm-dd".
class TDateField : public TDateTimeField {
    ZN_CLASS(TDateField, TDateTimeField)
public:
    using TDateTimeField::TDateTimeField;

protected:
    std::string GetAsString() const override;
};

// ftTime: "hh:nn:ss".
class TTimeField : public TDateTimeField {
    ZN_CLASS(TTimeField, TDateTimeField)
public:
    using TDateTimeField::TDateTimeField;

protected:
    std::string GetAsString() const override;
};

// ftBytes, ftVarBytes, ftBlob: the value is an array of bytes, the text the bytes themselves.
class TBinaryField : public TField {
    ZN_CLASS(TBinaryField, TField)
public:
    using TField::TField;

protected:
    std::string GetAsString() const override;
    std::string GetDisplayText() const override;
};

class TVariantField : public TField {
    ZN_CLASS(TVariantField, TField)
public:
    using TField::TField;
};

// The fields of a data set, in column order.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : m_dataSet(dataSet) {}
    int Count() const { return static_cast<int>(m_items.size()); }
    // Throws EListError for an index out of range.
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    // The field by name (letter case ignored), or null.
    TField* FindField(const std::string& name) const;
    // Throws EDatabaseError "Field 'X' not found".
    TField* FieldByName(const std::string& name) const;

private:
    friend class TDataSet;
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TField>> m_items;
};

// ---- data sets ----

// A cursor over records in an order, with fields, positions, locating and deletion. Derived data
// sets supply the records through the Internal* hooks; positions are 0-based indexes in the
// current order. A derived destructor must call Destroying() and Close() first.
class TDataSet : public TComponent {
    ZN_CLASS(TDataSet, TComponent)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // ---- state ----
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }
    // True when closed or without records.
    bool IsEmpty() const;

    // ---- navigation (each raises EDatabaseError on a closed data set) ----
    // First sets Bof, Last sets Eof; Next at the last record sets Eof, Prior at the first sets Bof.
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to `distance` records; answers how many it moved (negative backwards).
    int MoveBy(int distance);
    bool Bof() const;
    bool Eof() const;
    // 1-based number of the active record in the current order; -1 without one.
    int RecNo() const;
    // Moves to record `value`; a number outside 1..RecordCount is ignored.
    void SetRecNo(int value);
    // Records in the current filter; 0 when closed.
    int RecordCount() const;

    // ---- fields ----
    TFields& Fields() { return m_fields; }
    const TFields& Fields() const { return m_fields; }
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    // The field by name (letter case ignored), or null.
    TField* FindField(const std::string& name) const { return m_fields.FindField(name); }
    // Throws EDatabaseError "<Name>: Field 'X' not found".
    TField* FieldByName(const std::string& name) const { return m_fields.FieldByName(name); }
    // The value of one field, or for names separated by ";" an array (bounds 0..n-1) of their values.
    Variant FieldValues(const std::string& fieldNames) const;

    // ---- searching and deleting ----
    // Moves to the first record (in the current order) whose fields `keyFields` (separated by ";")
    // equal `keyValues`: a plain value for one field, an array of values for several. With
    // loCaseInsensitive strings compare without regard to letter case; with loPartialKey a string
    // value matches a field that begins with it. Answers whether it found one; the cursor stays put
    // otherwise. Throws EDatabaseError for a missing field.
    bool Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options = {});
    // Deletes the active record; the cursor then stands on the record that followed it, or on the
    // new last record when it was the last. Throws EDatabaseError on an empty or read-only data set.
    void Delete();
    virtual bool CanModify() const { return true; }

    // ---- bookmarks ----
    TBookmark GetBookmark() const;
    // Throws EDatabaseError "Record not found" when the record is gone or filtered out.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    void FreeBookmark(TBookmark& bookmark) { bookmark = TBookmark{}; }
    // <0, 0, >0 by position in the current order; invalid bookmarks sort first.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // ---- linked controls ----
    // Nested: data changes and scrolling reach the links again when every DisableControls has been
    // matched, with one DataSetChanged if anything happened meanwhile. Opening and closing reach
    // them at once, so that no control keeps fields of a closed data set.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // While set (0-based position in the current order), field reads and RecNo see that record
    // instead of the cursor's; nothing moves and no event is raised. A grid sets it for each row it
    // paints. -1 clears it.
    void SetActiveRecordOverride(int position);
    void ClearActiveRecordOverride() { m_override = -1; }
    int ActiveRecordOverride() const { return m_override; }
    // 0-based position whose values fields read: the override, else the cursor; -1 without one.
    int ActiveRecordIndex() const;

    // ---- events ----
    const TDataSetNotifyEvent& BeforeOpen() const { return m_beforeOpen; }
    void SetBeforeOpen(TDataSetNotifyEvent e) { m_beforeOpen = e; }
    const TDataSetNotifyEvent& AfterOpen() const { return m_afterOpen; }
    void SetAfterOpen(TDataSetNotifyEvent e) { m_afterOpen = e; }
    const TDataSetNotifyEvent& BeforeClose() const { return m_beforeClose; }
    void SetBeforeClose(TDataSetNotifyEvent e) { m_beforeClose = e; }
    const TDataSetNotifyEvent& AfterClose() const { return m_afterClose; }
    void SetAfterClose(TDataSetNotifyEvent e) { m_afterClose = e; }
    const TDataSetNotifyEvent& BeforeScroll() const { return m_beforeScroll; }
    void SetBeforeScroll(TDataSetNotifyEvent e) { m_beforeScroll = e; }
    const TDataSetNotifyEvent& AfterScroll() const { return m_afterScroll; }
    void SetAfterScroll(TDataSetNotifyEvent e) { m_afterScroll = e; }
    const TDataSetNotifyEvent& BeforeDelete() const { return m_beforeDelete; }
    void SetBeforeDelete(TDataSetNotifyEvent e) { m_beforeDelete = e; }
    const TDataSetNotifyEvent& AfterDelete() const { return m_afterDelete; }
    void SetAfterDelete(TDataSetNotifyEvent e) { m_afterDelete = e; }

    // The stored value of `field` at the active record (Null without one); fields read through it.
    Variant GetFieldValue(const TField& field) const;
    bool IsFieldNull(const TField& field) const;
    // The text of that value ("" without an active record or for Null), as its Variant gives it.
    std::string GetFieldText(const TField& field) const;

    // Raises EDatabaseError of that kind with the message, prefixed by the data set's name when it
    // has one.
    [[noreturn]] void DatabaseError(const std::string& message, TDatabaseErrorKind kind = dekOther) const;

protected:
    // Makes the records available and fills FieldDefs; may throw, leaving the data set closed.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual int InternalRecordCount() const = 0;
    // Value of `field` at position `index` (0 <= index < InternalRecordCount()).
    virtual Variant InternalGetFieldValue(int index, const TField& field) const = 0;
    virtual bool InternalIsNull(int index, const TField& field) const {
        return InternalGetFieldValue(index, field).IsNull();
    }
    // The text of that value; a data set that keeps text may hand it over without a Variant.
    virtual std::string InternalGetFieldText(int index, const TField& field) const {
        return InternalGetFieldValue(index, field).ToString();
    }
    // Deletes the record at `index`; the default refuses (read-only data set).
    virtual void InternalDelete(int index);
    // Told whenever the cursor's position changes, to keep an underlying cursor in step.
    virtual void InternalSetToRecord(int index) {}
    // Bookmarks: by default the position itself.
    virtual TBookmark InternalGetBookmark(int index) const { return TBookmark{index}; }
    // Position of a bookmarked record, or -1 when it is gone.
    virtual int InternalBookmarkIndex(const TBookmark& bookmark) const;
    // Position of the first record whose fields `fieldNames` equal `values`, or none; throws
    // EDatabaseError for a name it does not know. The default finds the fields by name and walks the
    // records comparing values.
    virtual std::optional<int> InternalLocate(const std::vector<std::string>& fieldNames,
                                              const std::vector<Variant>& values,
                                              TLocateOptions options) const;
    // Makes the field objects from FieldDefs (hidden columns only with HiddenFields).
    virtual std::unique_ptr<TField> CreateField(const TFieldDef& def);

    // For derived data sets whose rows were reordered or refiltered underneath: the cursor goes to
    // `index` (clamped; -1 for the first record), and linked controls are told the data changed.
    void ResyncTo(int index);
    // Splits "A;B" into trimmed, non-empty names.
    static std::vector<std::string> SplitFieldNames(const std::string& fieldNames);
    void Notification(TComponent* component, TOperation operation) override;
    void CheckActive() const;
    // Sends an event to the data sources and their links (data events wait while controls are off).
    void DataEvent(TDataEvent event, intptr_t info = 0);

private:
    friend class TDataSource;
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void DoOpen();
    void DoClose();
    void CreateFields();
    void DestroyFields();
    // Brings the cursor within the records after changes underneath.
    void ClampCursor() const;
    void MoveTo(int index, bool bof, bool eof);
    void Fire(const TDataSetNotifyEvent& e) {
        if (e) e(this);
    }

    TDataSetState m_state{dsInactive};
    TFields m_fields;
    TFieldDefs m_fieldDefs;
    std::vector<TDataSource*> m_dataSources;
    mutable int m_index{-1};
    mutable bool m_bof{true};
    mutable bool m_eof{true};
    int m_override{-1};
    int m_disableCount{0};
    bool m_pendingChange{false};
    TDataSetNotifyEvent m_beforeOpen, m_afterOpen, m_beforeClose, m_afterClose;
    TDataSetNotifyEvent m_beforeScroll, m_afterScroll, m_beforeDelete, m_afterDelete;
};

// Sets a data set's active-record override for one scope and restores the previous one, also when
// an error passes.
class TActiveRecordScope {
public:
    TActiveRecordScope(TDataSet* dataSet, int position) : m_dataSet(dataSet) {
        if (m_dataSet) {
            m_previous = m_dataSet->ActiveRecordOverride();
            m_dataSet->SetActiveRecordOverride(position);
        }
    }
    ~TActiveRecordScope() {
        if (m_dataSet) m_dataSet->SetActiveRecordOverride(m_previous);
    }
    TActiveRecordScope(const TActiveRecordScope&) = delete;
    TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

private:
    TDataSet* m_dataSet;
    int m_previous{-1};
};

// ---- data sources and links ----

// Connects a data set to linked controls: passes its data, scroll and state events on to the data
// links, and raises OnDataChange and OnStateChange. Forgets a data set that is freed.
class TDataSource : public TComponent {
    ZN_CLASS(TDataSource, TComponent)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled source shows its links an inactive data set.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    TDataSetState State() const { return m_dataSet ? m_dataSet->State() : dsInactive; }

    const TDataChangeEvent& OnDataChange() const { return m_onDataChange; }
    void SetOnDataChange(TDataChangeEvent e) { m_onDataChange = e; }
    const TNotifyEvent& OnStateChange() const { return m_onStateChange; }
    void SetOnStateChange(TNotifyEvent e) { m_onStateChange = e; }

    int DataLinkCount() const { return static_cast<int>(m_links.size()); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, intptr_t info);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* m_dataSet{nullptr};
    bool m_enabled{true};
    std::vector<TDataLink*> m_links;
    TDataChangeEvent m_onDataChange;
    TNotifyEvent m_onStateChange;
};

// A linked control's connection to a data source. Controls derive from it (or hold a derived one)
// and override the notifications they need.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }
    // The source is enabled and its data set open.
    bool Active() const { return m_active; }

protected:
    // The data set opened or closed, or the link moved to another one.
    virtual void ActiveChanged() {}
    // Records changed (moves to first or last, locate, delete, sort, filter).
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    // The cursor moved by `distance` records.
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    // Fields were added or removed.
    virtual void LayoutChanged() { DataSetChanged(); }
    // The active record's values changed (field, or null for all).
    virtual void RecordChanged(TField* field) {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateState();

    TDataSource* m_dataSource{nullptr};
    bool m_active{false};
};
