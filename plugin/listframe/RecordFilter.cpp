// The record filter: the loaded records narrowed down by the conditions of the filter-condition
// dialog, deleting from the frame's local data set every record that fails one. The server is
// never asked; a refresh brings every record back.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/DB.h"
#include "dialogs/BaseListFrame_Select.h"
#include "listframe/Base_ListFrame.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "vcl/CurrEdit.h"
#include "zn/Calendar.h"
#include "zn/ComboBoxValue.h"
#include "zn/MsgBox.h"
#include "zn/WaitForm.h"

namespace {

const char* const kFiltering = "正在努力为您筛选数据，请稍候...";
const char* const kFiltered = "筛选数据成功";
const char* const kNoField = "当前列表没有可以筛选的字段";

// The data-type tag of a field shown by a column.
const char* FieldTag(TFieldType type, bool hasPickList) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
        return hasPickList ? "string" : "number";
    case ftDate:
    case ftTime:
    case ftDateTime:
        return "date";
    default: // text, currency, word, auto-increment, Boolean, ...
        return "string";
    }
}

// A condition row as read from the dialog after OK, with what the walk needs of its column.
struct TConditionRow {
    TField* field{nullptr};
    std::string value;
    std::string operatorCode;
    bool isDate{false};
    bool pickList{false};
    // For a pick-list column: the keys whose captions satisfy the condition.
    std::unordered_set<std::string> keys;
};

// The entries of a key text "k1;k2;...;", each one followed by ";". A record's key matches only a
// whole entry, so that the key 1 is not taken for the tail of 11, nor B for the tail of AB.
std::unordered_set<std::string> KeyEntries(const std::string& keys) {
    std::vector<std::string> entries = SplitText(keys, ";");
    if (!entries.empty()) entries.pop_back(); // what follows the last ";"
    return {entries.begin(), entries.end()};
}

} // namespace

bool TBaseListFrame::MatchCondition(const std::string& Value, const std::string& Text,
                                    const std::string& OperatorCode, bool IsDate) const {
    std::string value = Trim(Value), text = Trim(Text);
    if (IsDate) {
        value = StringReplace(value, "-", "");
        text = StringReplace(text, "-", "");
    }
    int code = 99;
    if (!TryStrToInt(OperatorCode, code)) code = 99;
    switch (code) {
    case 0:
        return value == text;
    case 1:
        return value != text;
    case 2:
        return Pos(value, text) == 1;
    case 3:
        // UTF-8 keeps a suffix of whole characters a suffix of bytes.
        return text.ends_with(value);
    case 4:
        return Pos(value, text) > 0;
    case 5:
        return Pos(value, text) == 0;
    case 6:
    case 7: {
        double v = 0, t = 0;
        if (!TryStrToFloat(value, v) || !TryStrToFloat(text, t)) return false;
        return code == 6 ? t > v : t < v;
    }
    default:
        return true;
    }
}

std::string TBaseListFrame::GetMatchingKeys(TDBGridEh* Grid, int ColumnIndex, const std::string& Value,
                                            const std::string& OperatorCode) const {
    std::string keys;
    if (!Grid || ColumnIndex < 0 || ColumnIndex >= Grid->Columns().Count()) return keys;
    const TColumnEh* column = Grid->Columns()[ColumnIndex];
    // The lists are parallel; a caption without a key has nothing to offer.
    const int n = std::min(column->PickList().Count(), column->KeyList().Count());
    for (int i = 0; i < n; ++i)
        if (MatchCondition(Value, column->PickList().Get(i), OperatorCode, false))
            keys += column->KeyList().Get(i) + ";";
    return keys;
}

void TBaseListFrame::acFindExecute(TObject*) {
    TDataSet* ds = DataSet();
    const int columnCount = DBGridEh1->Columns().Count();
    if (!ds || !ds->Active() || ds->IsEmpty() || columnCount == 0) return;

    TFormPtr<TSelectForm> dlg = MakeForm<TSelectForm>(Application);
    std::vector<int> columnOf(static_cast<size_t>(columnCount) + 1, -1);
    dlg->FieldTypes.assign(static_cast<size_t>(columnCount) + 1, std::string());
    int offered = 0;
    for (int j = 0; j < columnCount; ++j) {
        TColumnEh* column = DBGridEh1->Columns()[j];
        if (!column->Visible() || column->Checkboxes()) continue;
        TField* field = ds->FindField(column->FieldName());
        if (!field) continue;
        columnOf[static_cast<size_t>(offered)] = j;
        dlg->FieldTypes[static_cast<size_t>(offered)] =
            FieldTag(field->DataType(), column->PickList().Count() > 0);
        for (int N = 1; N <= TSelectForm::kMaxRows; ++N)
            dlg->FieldChooser(N)->AddItemValue(column->Title().Caption(), column->FieldName());
        ++offered;
    }
    // Empty field choosers would leave the dialog nothing to work with.
    if (offered == 0) {
        znMsgBox(kNoField, "提示", znmb::OK | znmb::IconWarning);
        return;
    }
    for (int N = 1; N <= TSelectForm::kMaxRows; ++N)
        dlg->FieldChooser(N)->SetItemIndex(0);
    dlg->zd1Change(dlg.get());
    if (dlg->ShowModal() != mrOk) return;

    std::vector<TConditionRow> rows;
    for (int N = 1; N <= dlg->RowCount; ++N) {
        const int p = dlg->FieldChooser(N)->ItemIndex();
        // A row without a chosen field restricts nothing, like one without an operator.
        if (p < 0 || p >= offered) continue;
        const int c = columnOf[static_cast<size_t>(p)];
        TColumnEh* column = DBGridEh1->Columns()[c];
        TConditionRow row;
        row.field = ds->FieldByName(column->FieldName());
        row.operatorCode = dlg->OperatorChooser(N)->Value();
        const std::string& tag = dlg->FieldTypes[static_cast<size_t>(p)];
        if (tag == "string") {
            row.value = dlg->TextEditor(N)->Text();
        } else if (tag == "number") {
            // The number in its standard text form: the editor shows it formatted ("1,000.00"),
            // which neither equals a field's text nor reads as a number.
            row.value = FloatToStr(dlg->NumberEditor(N)->Value());
        } else {
            TznpDateTimePicker* picker = dlg->DateEditor(N);
            row.value = picker->HoldsDate() ? DateToStr(picker->GetDate()) : std::string();
            row.isDate = true;
        }
        row.pickList = column->PickList().Count() > 0;
        if (row.pickList)
            row.keys =
                KeyEntries(GetMatchingKeys(DBGridEh1, c, dlg->TextEditor(N)->Text(), row.operatorCode));
        rows.push_back(std::move(row));
    }
    // A record passes unless a row fails; the rows are tried in order and the first failure ends
    // the trial. The record is read where it stands, without moving the cursor.
    auto passes = [&] {
        for (const TConditionRow& row : rows) {
            const std::string text = row.field->AsString();
            const bool ok = row.pickList ? row.keys.contains(text)
                                         : MatchCondition(row.value, text, row.operatorCode, row.isDate);
            if (!ok) return false;
        }
        return true;
    };

    ds->DisableControls();
    ShowWaitForm(kFiltering);
    try {
        // From the last record to the first, deleting each one that fails: a deletion leaves the
        // positions of the records before it as they were, so each is tried once where it stands,
        // and the cursor goes only to the records that are deleted.
        for (int position = ds->RecordCount() - 1; position >= 0; --position) {
            bool pass = false;
            {
                TActiveRecordScope at(ds, position);
                pass = passes();
            }
            if (pass) continue;
            ds->SetRecNo(position + 1);
            ds->Delete();
        }
        ds->First();
    } catch (...) {
        // The error goes on to the framework's handler, with the list and the screen usable.
        CloseWaitForm();
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    ShowWaitForm(kFiltered);
    CloseWaitForm();
}
