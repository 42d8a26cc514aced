// The filter-condition dialog: its rows, their editors by data type, and the remembered selection.
#include "dialogs/BaseListFrame_Select.h"

#include <algorithm>
#include <array>

// The form file is built into the same object as the dialog (see Base_DlgForm.cpp).
#include "BaseListFrame_Select.zfm_resource.inc"

#include "host/znPubUtils.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/CurrEdit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormFile.h"
#include "vcl/StdCtrls.h"
#include "zn/Calendar.h"
#include "zn/ComboBoxValue.h"
#include "zn/IniFile.h"
#include "zn/Utils.h"

namespace {

// FormShow reads this section and BBtnOKClick writes it. It holds iCount plus three keys per row
// i: FieldName, FieldTJ and FieldValue, each followed by i, so row 2 uses FieldName2, FieldTJ2 and
// FieldValue2. The key names are spelled out in both methods and in StoredEntries and must stay
// the same in all of them.
const char* const kSection = "LastSelect";
const int kBaseHeight = 150;
// Used both as the distance between rows in the constructor and as the growth per row in
// GrowByRow; the two must agree, or added rows would drift out of the visible area.
const int kRowStep = 30;

struct TOperator {
    const char* item;
    const char* code;
};
const std::array<TOperator, 3> kCommonOperators{{{"", "99"}, {"等于", "0"}, {"不等于", "1"}}};
const std::array<TOperator, 4> kTextOperators{
    {{"开头是", "2"}, {"结尾是", "3"}, {"包含", "4"}, {"不包含", "5"}}};
const std::array<TOperator, 2> kOrderOperators{{{"大于", "6"}, {"小于", "7"}}};

std::string RowName(const char* prefix, int N) {
    return prefix + std::to_string(N);
}

// The row numbers (at most `count`) for which the section holds a "FieldName" + i key, ascending:
// the entries worth reading, found in one pass over the keys, so that a huge stored count costs no
// more than the file holds.
std::vector<int> StoredEntries(const TznIniFile& ini, int count) {
    TStringList keys;
    ini.ReadSection(kSection, keys);
    const std::string prefix = "FieldName";
    std::vector<int> entries;
    for (int k = 0; k < keys.Count(); ++k) {
        const std::string key = keys.Get(k);
        if (key.size() <= prefix.size() || !StartsText(prefix, key)) continue;
        const std::string digits = key.substr(prefix.size());
        // "FieldName" + i in decimal: no sign, no leading zero.
        if (digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        int i = 0;
        if (TryStrToInt(digits, i) && i >= 1 && i <= count) entries.push_back(i);
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

} // namespace

TSelectForm::TSelectForm(TComponent* AOwner) : TBaseDialogForm(AOwner) {
    ReadFormResource(*this, ModuleHandleOf(reinterpret_cast<const void*>(&CompareControlPos)),
                     "BaseListFrame_Select.zfm");
}

void TSelectForm::Publish(TClassMeta& meta) {
    // The rows' classes, which no field names, are known by name for the form file.
    TznComboBoxValue::StaticClass();
    TznpDateTimePicker::StaticClass();
    meta.AddField("PanelMiddle", &TSelectForm::PanelMiddle);
    meta.AddField("ToolButton1", &TSelectForm::ToolButton1);
    meta.AddMethod("FormCreate", &TSelectForm::FormCreate);
    meta.AddMethod("FormShow", &TSelectForm::FormShow);
    meta.AddMethod("ToolButton1Click", &TSelectForm::ToolButton1Click);
    meta.AddMethod("BBtnOKClick", &TSelectForm::BBtnOKClick);
    meta.AddMethod("zd1Change", &TSelectForm::zd1Change);
    meta.AddMethod("zd2Change", &TSelectForm::zd2Change);
    meta.AddMethod("zd3Change", &TSelectForm::zd3Change);
    meta.AddMethod("zd4Change", &TSelectForm::zd4Change);
    meta.AddMethod("zd5Change", &TSelectForm::zd5Change);
    meta.AddMethod("zd6Change", &TSelectForm::zd6Change);
    meta.AddMethod("zd7Change", &TSelectForm::zd7Change);
    meta.AddMethod("zd8Change", &TSelectForm::zd8Change);
    meta.AddMethod("zd9Change", &TSelectForm::zd9Change);
    meta.AddMethod("zd10Change", &TSelectForm::zd10Change);
}

// ---- the rows' controls ----

template <class T> T* TSelectForm::RowControl(const char* prefix, int N) const {
    if (N < 1 || N > kMaxRows) return nullptr;
    // The cast also gives null when the name belongs to a control of another class, so prefix and
    // T have to match what the constructor created.
    return dynamic_cast<T*>(FindComponent(RowName(prefix, N)));
}

TznComboBoxValue* TSelectForm::FieldChooser(int N) const {
    return RowControl<TznComboBoxValue>("zd", N);
}
TznComboBoxValue* TSelectForm::OperatorChooser(int N) const {
    return RowControl<TznComboBoxValue>("tj", N);
}
TEdit* TSelectForm::TextEditor(int N) const {
    return RowControl<TEdit>("Edit", N);
}
TCurrencyEdit* TSelectForm::NumberEditor(int N) const {
    return RowControl<TCurrencyEdit>("cEdit", N);
}
TznpDateTimePicker* TSelectForm::DateEditor(int N) const {
    return RowControl<TznpDateTimePicker>("dEdit", N);
}

std::string TSelectForm::RowFieldType(int N) const {
    TznComboBoxValue* zd = FieldChooser(N);
    const int p = zd ? zd->ItemIndex() : -1;
    // FieldTypes is parallel to the field choosers' items. If it is shorter, the item has no tag
    // and the bounds test returns "" instead of reading past the end.
    if (p < 0 || static_cast<size_t>(p) >= FieldTypes.size()) return std::string();
    return FieldTypes[static_cast<size_t>(p)];
}

// N must be 1 to 10, since the controls are used without a null test. The text editor shown here
// is provisional: both callers run SetupRow afterwards, which picks the editor for the data type.
void TSelectForm::ShowRow(int N) {
    FieldChooser(N)->SetVisible(true);
    OperatorChooser(N)->SetVisible(true);
    TextEditor(N)->SetVisible(true);
}

void TSelectForm::GrowByRow() {
    SetHeight(Height() + kRowStep);
    // Moving up by half the added height, 15 of 30, keeps the middle of the form in place.
    SetTop(Top() - kRowStep / 2);
}

// ---- handlers ----

void TSelectForm::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
    PanelHead->SetVisible(false);
    RowCount = 1;
    SetHeight(kBaseHeight);
}

void TSelectForm::SetupRow(const std::string& N) {
    int n = 0;
    if (!TryStrToInt(N, n) || n < 1 || n > kMaxRows) return;
    const std::string tag = RowFieldType(n);
    TznComboBoxValue* tj = OperatorChooser(n);
    // This also discards the chosen operator, so a remembered operator has to be set after
    // SetupRow, as FormShow does.
    tj->Clear();
    for (const TOperator& op : kCommonOperators)
        tj->AddItemValue(op.item, op.code);
    TEdit* edit = TextEditor(n);
    TCurrencyEdit* cedit = NumberEditor(n);
    TznpDateTimePicker* dedit = DateEditor(n);
    if (tag == "string") {
        for (const TOperator& op : kTextOperators)
            tj->AddItemValue(op.item, op.code);
        // Index 1 is "等于", after the blank item at index 0. A text row offers 3 + 4 = 7 operators,
        // the other types 3 + 2 = 5.
        tj->SetItemIndex(1);
        edit->SetVisible(true);
        cedit->SetVisible(false);
        dedit->SetVisible(false);
        return;
    }
    for (const TOperator& op : kOrderOperators)
        tj->AddItemValue(op.item, op.code);
    tj->SetItemIndex(1);
    edit->SetVisible(false);
    if (tag == "number") {
        cedit->SetVisible(true);
        dedit->SetVisible(false);
        return;
    }
    // Reached for every tag other than "string" and "number", including the "" of a row with no
    // chosen field, so the date editor is the fallback.
    cedit->SetVisible(false);
    dedit->SetVisible(true);
    dedit->SetDateTime(WorkingDate());
    dedit->SetShowCheckbox(true);
    dedit->SetChecked(true);
}

void TSelectForm::ToolButton1Click(TObject*) {
    if (RowCount >= kMaxRows) return;
    ++RowCount;
    ShowRow(RowCount);
    SetupRow(std::to_string(RowCount));
    GrowByRow();
    if (RowCount == kMaxRows) ToolButton1->SetEnabled(false);
}

// The ten handlers differ only in the row number they pass on. The constructor binds handler N to
// chooser zdN, so the row is known without looking at the sender.
void TSelectForm::zd1Change(TObject*) {
    SetupRow("1");
}
void TSelectForm::zd2Change(TObject*) {
    SetupRow("2");
}
void TSelectForm::zd3Change(TObject*) {
    SetupRow("3");
}
void TSelectForm::zd4Change(TObject*) {
    SetupRow("4");
}
void TSelectForm::zd5Change(TObject*) {
    SetupRow("5");
}
void TSelectForm::zd6Change(TObject*) {
    SetupRow("6");
}
void TSelectForm::zd7Change(TObject*) {
    SetupRow("7");
}
void TSelectForm::zd8Change(TObject*) {
    SetupRow("8");
}
void TSelectForm::zd9Change(TObject*) {
    SetupRow("9");
}
void TSelectForm::zd10Change(TObject*) {
    SetupRow("10");
}

void TSelectForm::FormShow(TObject* Sender) {
    TBaseDialogForm::FormShow(Sender);
    const std::string file = IniFilename();
    if (file.empty() || !FileExists(file)) return;
    TznIniFile ini(file);
    const int count = ini.ReadInteger(kSection, "iCount", 0);
    if (count <= 0) return;

    // A stored field counts when the list offers it: it is one of the field choosers' values.
    // (Searched in the comma text of those values, a name that the comma form quotes, one with a
    // blank say, would never be found.)
    const TStringList& offered = FieldChooser(1)->Values();
    // Compares exactly, including letter case. Only row 1's list is consulted, so the field
    // choosers must be filled alike, and before the dialog is shown.
    auto isOffered = [&](const std::string& name) {
        for (int k = 0; k < offered.Count(); ++k)
            if (offered.Get(k) == name) return true;
        return false;
    };
    const TDateTime workingDate = WorkingDate();
    int next = 1;
    // i is the number in the file and N the row on screen. They part once an entry is skipped: if
    // entry 2 of three is no longer offered, entries 1 and 3 fill rows 1 and 2.
    for (int i : StoredEntries(ini, count)) {
        const std::string index = std::to_string(i);
        const std::string name = ini.ReadString(kSection, "FieldName" + index, "");
        if (name.empty() || !isOffered(name)) continue;
        // Ten rows are already filled; further stored entries are ignored.
        if (next > kMaxRows) break;
        RowCount = next++;
        const int N = RowCount;
        ShowRow(N);
        FieldChooser(N)->SetValue(name);
        // Called explicitly, so the row is prepared whether or not setting the field raised its
        // change event. It must run before the operator and value are restored, because it
        // rebuilds the operator list and decides which editor is visible.
        SetupRow(std::to_string(N));
        // A missing key falls back to "0", the code of "等于", the same default SetupRow chooses.
        OperatorChooser(N)->SetValue(ini.ReadString(kSection, "FieldTJ" + index, "0"));
        const std::string value = ini.ReadString(kSection, "FieldValue" + index, "");
        // The visible editor tells how to read the stored text; a number that can't be parsed
        // becomes 0.
        if (TextEditor(N)->Visible())
            TextEditor(N)->SetText(value);
        else if (NumberEditor(N)->Visible())
            NumberEditor(N)->SetValue(StrToFloatDef(value, 0));
        else if (DateEditor(N)->Visible())
            DateEditor(N)->SetDateTime(znStrToDateTime(value, workingDate));
        GrowByRow();
    }
    // Restoring rows bypasses ToolButton1Click, so the limit is applied to the button here too.
    if (RowCount == kMaxRows) ToolButton1->SetEnabled(false);
}

void TSelectForm::BBtnOKClick(TObject*) {
    const std::string file = IniFilename();
    // The settings file is never created here; without it the selection is simply not remembered.
    if (file.empty() || !FileExists(file)) return;
    TznIniFile ini(file);
    // Keys of a longer earlier selection are not erased. After five rows and then two, FieldName3
    // to FieldName5 remain, but iCount is 2 and StoredEntries passes over them.
    ini.WriteInteger(kSection, "iCount", RowCount);
    for (int a = 1; a <= RowCount; ++a) {
        const std::string index = std::to_string(a);
        // A row whose field value is empty is still written and counted; FormShow skips it because
        // of the empty name.
        ini.WriteString(kSection, "FieldName" + index, FieldChooser(a)->Value());
        ini.WriteString(kSection, "FieldTJ" + index, OperatorChooser(a)->Value());
        std::string value;
        if (TextEditor(a)->Visible())
            value = TextEditor(a)->Text();
        else if (NumberEditor(a)->Visible())
            value = FloatToStr(NumberEditor(a)->Value());
        else if (DateEditor(a)->Visible())
            value = znDateToStr(DateEditor(a)->GetDate());
        ini.WriteString(kSection, "FieldValue" + index, value);
    }
}
