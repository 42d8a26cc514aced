#pragma once
// The data set over a recordset: fields typed from the recordset's columns, positions, sort and
// filter texts handed to the recordset, locating through its key index.
#include <string>

#include "data/DB.h"
#include "data/Recordset.h"

class TADODataSet : public TDataSet {
    ZN_CLASS(TADODataSet, TDataSet)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TADODataSet(TComponent* AOwner);
    ~TADODataSet() override;

    // The recordset shown (shared with whoever else holds it). Setting closes the data set and, for a
    // recordset, opens it on that one; null leaves it closed.
    const RecordsetPtr& Recordset() const { return m_recordset; }
    void SetRecordset(RecordsetPtr recordset);

    // The recordset's sort text ("D_KSRQ ASC"). Setting it while open sorts the recordset, keeping
    // the active record; a text the recordset refuses raises ERecordsetError and changes nothing.
    // Set while closed, it is applied when the data set opens.
    std::string Sort() const;
    void SetSort(const std::string& value);

    // The filter text, applied to the recordset while Filtered is true; setting either while open
    // moves to the first passing record. A text the recordset refuses raises ERecordsetError and
    // leaves both properties and the records as they were.
    const std::string& Filter() const { return m_filter; }
    void SetFilter(const std::string& value);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool value);

    // With BCD on (the default), exact numerics become ftBCD fields (ftFMTBcd beyond 18 digits) and
    // money ftBCD; with it off, exact numerics become ftFloat and money ftCurrency. An open data set
    // is reopened to take the new field types.
    bool EnableBCD() const { return m_enableBCD; }
    void SetEnableBCD(bool value);

    bool CanModify() const override { return m_recordset && !m_recordset->ReadOnly(); }

    // The recordset column behind a field, or -1.
    int RecordsetColumn(const TField& field) const;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() const override;
    Variant InternalGetFieldValue(int index, const TField& field) const override;
    bool InternalIsNull(int index, const TField& field) const override;
    std::string InternalGetFieldText(int index, const TField& field) const override;
    void InternalDelete(int index) override;
    void InternalSetToRecord(int index) override;
    TBookmark InternalGetBookmark(int index) const override;
    int InternalBookmarkIndex(const TBookmark& bookmark) const override;
    std::optional<int> InternalLocate(const std::vector<std::string>& fieldNames,
                                      const std::vector<Variant>& values,
                                      TLocateOptions options) const override;

private:
    TFieldType FieldTypeOf(const RecordsetField& f) const;
    void ApplyFilter(bool filtered, const std::string& text);

    RecordsetPtr m_recordset;
    std::string m_sort; // waiting to be applied at the next open
    std::string m_filter;
    bool m_filtered{false};
    bool m_enableBCD{true};
};
