// TznComboBoxValue: values paired with items as they are added, the chosen item's value, and input
// dropped while read-only.
#include "zn/ComboBoxValue.h"
#include "vcl/PropIdents.h"

#include "ReadOnlyInput.h"

void TznComboBoxValue::Publish(TClassMeta& meta) {
    meta.AddProp("Value", &TznComboBoxValue::Value, &TznComboBoxValue::SetValue);
    meta.AddProp("ReadOnly", &TznComboBoxValue::ReadOnly, &TznComboBoxValue::SetReadOnly);
    meta.AddProp("DropDownCount", &TznComboBoxValue::DropDownCount, &TznComboBoxValue::SetDropDownCount);
    meta.AddEventProp("OnChange", &TznComboBoxValue::OnChange);
    meta.AddEnumProp("Color", &TznComboBoxValue::Color, &TznComboBoxValue::SetColor, vclident::kColors);
}

TznComboBoxValue::TznComboBoxValue(TComponent* AOwner) : TCustomComboBox(AOwner) {
    SetStyle(csDropDownList);
    SetDropDownCount(16);
}

void TznComboBoxValue::WndProc(TMessage& message) {
    if (m_readOnly && znint::DropsReadOnlyInput(*this, message)) return;
    TCustomComboBox::WndProc(message);
}

void TznComboBoxValue::AddItemValue(const std::string& item, const std::string& value) {
    // Values first: a list that was filled unevenly before still pairs this item with its value.
    while (m_values.Count() < Items().Count())
        m_values.Add("");
    m_values.Add(value);
    Items().Add(item);
}

// Both lists are emptied together, or old values would pair with new items.
void TznComboBoxValue::Clear() {
    TCustomComboBox::Clear();
    m_values.Clear();
}

std::string TznComboBoxValue::Value() const {
    const int i = ItemIndex();
    // Nothing selected and an item without a paired value both read as empty text.
    if (i < 0 || i >= m_values.Count()) return {};
    return m_values.Get(i);
}

void TznComboBoxValue::SetValue(const std::string& value) {
    // The first of several equal values wins. An unknown value leaves -1, which clears the
    // selection.
    int found = -1;
    const int n = std::min(m_values.Count(), Items().Count());
    for (int i = 0; i < n && found < 0; ++i)
        if (m_values.Get(i) == value) found = i;
    if (found != ItemIndex()) SetItemIndex(found);
}
