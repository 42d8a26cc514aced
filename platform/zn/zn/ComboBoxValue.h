#pragma once
// TznComboBoxValue: a drop-down list that keeps a value (a code) beside each item it shows.
#include <string>

#include "rtl/StringList.h"
#include "vcl/StdCtrls.h"

class TznComboBoxValue : public TCustomComboBox {
    ZN_CLASS(TznComboBoxValue, TCustomComboBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    // A drop-down list (no edit field) of 16 rows.
    explicit TznComboBoxValue(TComponent* AOwner);

    // The value of each item, by index, parallel to Items.
    TStringList& Values() { return m_values; }
    const TStringList& Values() const { return m_values; }
    // Appends an item with its value.
    void AddItemValue(const std::string& item, const std::string& value);
    // Empties the items, the text and the values.
    void Clear() override;

    // The chosen item's value; empty when no item is chosen or it has no value.
    std::string Value() const;
    // Chooses the first item whose value is `value`, also when a later item holding the same value
    // is chosen; a value no item has leaves no item chosen. Raises no OnChange, as choosing by
    // program never does.
    void SetValue(const std::string& value);

    // The user cannot change the choice (keys, wheel and clicks are dropped; a click still focuses);
    // the program still can. Published, with Color.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }

    void WndProc(TMessage& message) override;

private:
    TStringList m_values;
    bool m_readOnly{false};
};
