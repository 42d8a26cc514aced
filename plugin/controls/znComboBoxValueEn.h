#pragma once
// The module's value combo boxes: TznComboBoxValueW keeps a value (a code) beside each item it
// shows, can be read-only while enabled and can widen its list to the longest item;
// TznComboBoxValueEn searches a data set as the user types and lists the matching rows.
#include <memory>
#include <string>
#include <vector>

#include "data/ADODB.h"
#include "rtl/StringList.h"
#include "vcl/StdCtrls.h"

class TznComboBoxValueW : public TCustomComboBox {
    ZN_CLASS(TznComboBoxValueW, TCustomComboBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    // A drop-down box of 16 rows with an empty Values list.
    explicit TznComboBoxValueW(TComponent* AOwner);
    ~TznComboBoxValueW() override;

    // The value of each item, by index. Every change made outside an update, and the end of each
    // update, re-selects by the value the current text or index has (ValuesChanged).
    TStringList& Values() { return *m_values; }
    const TStringList& Values() const { return *m_values; }
    // Copies the list.
    void SetValues(const TStrings& values) { m_values->Assign(values); }

    // The chosen item's Values entry (edit styles: the item whose text the edit shows); empty when
    // none. An item without an entry raises EListError. Setting it chooses the first item whose
    // ItemValue is the value (keeping the chosen one when it has it) and raises OnChange when the
    // choice moves.
    std::string Value() const { return GetValue(); }

    // Keys and clicks that would change the text or the choice are dropped; Ctrl+C still copies
    // and Alt+F4 still reaches the form.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    // The open list is as wide as its widest item (plus 10 pixels), never narrower than the box.
    bool DropDownAutoWidth() const { return m_dropDownAutoWidth; }
    void SetDropDownAutoWidth(bool on) { m_dropDownAutoWidth = on; }

    // Refills the items for a filter text; here it does nothing and answers true.
    virtual bool LoadItems(const std::string& filter);
    // Values[index] when it is there and not empty, else the item's text, else "".
    virtual std::string ItemValue(int index) const;
    // The read and write sides of Value.
    virtual std::string GetValue() const;
    virtual void SetValue(const std::string& value);

    // Empties items, text and Values.
    void Clear() override;
    void SetStyle(TComboBoxStyle style) override;
    void Click() override;

    void WndProc(TMessage& message) override;
    void EditWndProc(TMessage& message) override;
    void ListWndProc(TMessage& message) override;

protected:
    void Change() override;
    void DropDown() override;
    void CloseUp() override;
    // Connected to Values' change notification.
    void ValuesChanged(TObject* Sender);
    // What a read-only box's inner windows (and, without an edit field, the box itself) drop.
    bool DroppedWhileReadOnly(const TMessage& message) const;

    bool FSettingValue{false};
    // The next opening of an empty list first loads the items with an empty filter.
    bool FNeedsReload{false};
    bool FUpdating{false};

private:
    std::unique_ptr<TStringList> m_values;
    bool m_readOnly{false};
    bool m_dropDownAutoWidth{false};
};

// Asked for the rows that match a text: mode 0 for text the user typed, 1 for one exact value.
// The handler sets Recordset (an empty one when nothing matches).
using TznQueryEvent = TDelegate<void(const std::string& Text, int Mode, RecordsetPtr& Recordset)>;

class TznComboBoxValueEn : public TznComboBoxValueW {
    ZN_CLASS(TznComboBoxValueEn, TznComboBoxValueW)
protected:
    static void Publish(TClassMeta& meta);

public:
    // The text starts empty; rows come from OnQuery (ConnecttDBQuery) and at most 100 are listed.
    explicit TznComboBoxValueEn(TComponent* AOwner);
    ~TznComboBoxValueEn() override;

    // The rows the box knows now: what OnQuery last answered, or rows the owner opened on it.
    TADODataSet* SearchData() const { return m_searchData.get(); }

    // The field whose text is an item's value, and those whose texts, joined by one blank, make
    // its caption.
    std::string KeyField;
    std::vector<std::string> ListFields;
    // With ConnecttDBQuery off, Value assignments are ignored while this is 0.
    int SourceReady{0};
    TznQueryEvent OnQuery;

    // Rows come from OnQuery (true) or from filtering SearchData on the list fields (false).
    bool ConnecttDBQuery() const { return m_connectDBQuery; }
    void SetConnecttDBQuery(bool on) { m_connectDBQuery = on; }
    // Most rows listed; 0 or less lists one.
    int ViewRecordCount() const { return m_viewRecordCount; }
    void SetViewRecordCount(int n) { m_viewRecordCount = n; }

    // Filters SearchData for the text (ConnecttDBQuery off) and lists its rows; answers true.
    bool LoadItems(const std::string& filter) override;
    // Items and Values from SearchData's first rows, inside one update of each.
    void Reload();
    // Fetches the row of a value (OnQuery mode 1), lists it at the top when missing, and chooses
    // it. An empty value changes nothing.
    void SetValue(const std::string& value) override;
    // Chooses the SearchData row whose KeyField is the value, putting it on top of the list when
    // the list lacks it; nothing when no row has it.
    void LocateValue(const std::string& value);

    void EditWndProc(TMessage& message) override;

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;

private:
    // The filter text that finds `text` in any list field.
    std::string SearchFilter(const std::string& text) const;
    std::string Caption() const;
    void Query(const std::string& text, int mode);
    // Lists the rows for `text` (asking OnQuery first when `query`), opens the list, chooses the
    // first row and gives the edit field the text back.
    void Search(const std::string& text, bool query);
    // Opens the list without the reload of an empty list: the rows were just loaded for a text.
    void OpenListForSearch();

    std::unique_ptr<TADODataSet> m_searchData;
    bool m_connectDBQuery{true};
    int m_viewRecordCount{100};
};
