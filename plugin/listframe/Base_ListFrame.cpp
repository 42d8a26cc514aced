// The frame's skeleton: components, published properties, column specs, key fields, refresh and
// the column-visibility submenu.
#include "listframe/Base_ListFrame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/ADODB.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "vcl/FormFile.h"
#include "zn/VariantList.h"

// The form file is built into the same object as the frame (see Base_DlgForm.cpp).
#include "Base_ListFrame.zfm_resource.inc"

namespace {

// A Boolean value of a column spec: true or false in any case, or a number (non-zero is true).
bool SpecBool(const std::string& value, bool& out) {
    if (SameText(value, "TRUE")) {
        out = true;
        return true;
    }
    if (SameText(value, "FALSE")) {
        out = false;
        return true;
    }
    double number = 0;
    // A text that is neither a truth word nor a number leaves `out` untouched and answers false,
    // so "YES" changes nothing on the column, while "0" gives false and "2" gives true.
    if (!TryStrToFloat(value, number)) return false;
    out = number != 0;
    return true;
}

} // namespace

void TBaseListFrame::Publish(TClassMeta& meta) {
    meta.AddProp("ID", &TBaseListFrame::ID, &TBaseListFrame::SetID);
    meta.AddProp("SortEnabled", &TBaseListFrame::SortEnabled, &TBaseListFrame::SetSortEnabled);
    meta.AddProp("FindEnabled", &TBaseListFrame::FindEnabled, &TBaseListFrame::SetFindEnabled);
    meta.AddProp("ColVisibility", &TBaseListFrame::ColVisibility, &TBaseListFrame::SetColVisibility);
    meta.AddProp("MultiSelect", &TBaseListFrame::MultiSelect, &TBaseListFrame::SetMultiSelect);
    meta.AddProp("MultiSelectEx", &TBaseListFrame::MultiSelectEx, &TBaseListFrame::SetMultiSelectEx);
    meta.AddProp("LookField", &TBaseListFrame::LookField, &TBaseListFrame::SetLookField);
    meta.AddProp("VerifyEnabled", &TBaseListFrame::VerifyEnabled, &TBaseListFrame::SetVerifyEnabled);
    meta.AddProp("bShowSerialNO", &TBaseListFrame::bShowSerialNO, &TBaseListFrame::SetbShowSerialNO);
    // The set travels as its bits: 1 vmUndo, 2 vmUnVerify.
    meta.AddProp("VerifyModes", &TBaseListFrame::VerifyModes, &TBaseListFrame::SetVerifyModes);
    using F = TBaseListFrame;
    meta.AddField("DBGridEh1", &F::DBGridEh1);
    meta.AddField("dsData", &F::dsData);
    meta.AddField("PopupMenu1", &F::PopupMenu1);
    meta.AddField("ActionList1", &F::ActionList1);
    // The first entry fixes the pair type for the whole list, so only fields of the same pointer
    // type can join it; a field of another class needs its own AddField.
    for (auto [name, field] : {std::pair{"acAdd", &F::acAdd},
                               {"acOpen", &F::acOpen},
                               {"acEdit", &F::acEdit},
                               {"acDel", &F::acDel},
                               {"acUndo", &F::acUndo},
                               {"acVerify", &F::acVerify},
                               {"acUnVerify", &F::acUnVerify},
                               {"acRefresh", &F::acRefresh},
                               {"acFind", &F::acFind},
                               {"acClose", &F::acClose}})
        meta.AddField(name, field);
    for (auto [name, field] : {std::pair{"NacOpen", &F::NacOpen},
                               {"NacVerify", &F::NacVerify},
                               {"Nac_Sep1", &F::Nac_Sep1},
                               {"NacAdd", &F::NacAdd},
                               {"NacEdit", &F::NacEdit},
                               {"NacDel", &F::NacDel},
                               {"NacUndo", &F::NacUndo},
                               {"Nac_SepCheck", &F::Nac_SepCheck},
                               {"NacUnVerify", &F::NacUnVerify},
                               {"Nac_Sep2", &F::Nac_Sep2},
                               {"NacRefresh", &F::NacRefresh},
                               {"NacFind", &F::NacFind}})
        meta.AddField(name, field);
    // The same holds here by signature: a handler with other parameters cannot stand in this list
    // and is registered by itself below.
    for (auto [name, handler] : {std::pair{"acAddExecute", &F::acAddExecute},
                                 {"acOpenExecute", &F::acOpenExecute},
                                 {"acEditExecute", &F::acEditExecute},
                                 {"acDelExecute", &F::acDelExecute},
                                 {"acUndoExecute", &F::acUndoExecute},
                                 {"acVerifyExecute", &F::acVerifyExecute},
                                 {"acUnVerifyExecute", &F::acUnVerifyExecute},
                                 {"acRefreshExecute", &F::acRefreshExecute},
                                 {"acFindExecute", &F::acFindExecute},
                                 {"acCloseExecute", &F::acCloseExecute},
                                 {"acSelectUpdate", &F::acSelectUpdate},
                                 {"acFindUpdate", &F::acFindUpdate},
                                 {"GridListDblClick", &F::GridListDblClick}})
        meta.AddMethod(name, handler);
    meta.AddMethod("DBGridEh1DrawColumnCell", &F::DBGridEh1DrawColumnCell);
    meta.AddMethod("DBGridEh1GetCellParams", &F::DBGridEh1GetCellParams);
    meta.AddMethod("DBGridEh1KeyDown", &F::DBGridEh1KeyDown);
}

// ---- construction ----

TBaseListFrame::TBaseListFrame(TComponent* AOwner) : TFrame(AOwner) {
    // The address of a function defined in this file identifies the loaded module that also holds
    // the form file, so the lookup does not depend on which program or plug-in creates the frame.
    ReadFormResource(*this, ModuleHandleOf(reinterpret_cast<const void*>(&MenuItemByPath)),
                     "Base_ListFrame.zfm");

    // What the frame adds in code once its components exist.
    FCellParams = std::make_unique<TColCellParamsEh>();
    m_checkParams = std::make_unique<TColCellParamsEh>();
    FKeyFieldList = std::make_unique<TStringList>();
    // SetLookField turns its other separators into ";" before it hands the text to this list, so
    // the two must agree on this character.
    FKeyFieldList->SetDelimiter(';');
    SetShowHint(true);
    // Linked controls show the captions as tool tips.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* a = dynamic_cast<TCustomAction*>(Components(i));
            a && a->Hint().empty() && !a->Caption().empty())
            a->SetHint(a->Caption());
}

TBaseListFrame::~TBaseListFrame() {
    // The components go first, while the frame's own state is still whole for anything they tell it.
    Destroying();
    DestroyComponents();
    FCellParams.reset();
    m_checkParams.reset();
    m_selections.reset();
    FKeyFieldList.reset();
}

void TBaseListFrame::Notification(TComponent* component, TOperation operation) {
    TFrame::Notification(component, operation);
    // A data set freed while a refresh has it paused must be forgotten here; otherwise the end of
    // TRefreshScope would call EnableControls on a dead object.
    if (operation == TOperation::opRemove && component == m_refreshPaused) m_refreshPaused = nullptr;
}

TDataSet* TBaseListFrame::DataSet() const {
    return dsData ? dsData->DataSet() : nullptr;
}

// ---- columns ----

TColumnEh* TBaseListFrame::FindColumn(const std::string& FieldName, bool Create) {
    TDBGridColumnsEh& columns = DBGridEh1->Columns();
    // Names are compared without regard to case, and when two columns show the same field the
    // leftmost one is the answer.
    for (int i = 0; i < columns.Count(); ++i)
        if (SameText(columns[i]->FieldName(), FieldName)) return columns[i];
    if (!Create) return nullptr;
    TColumnEh* column = columns.Add();
    column->SetFieldName(FieldName);
    // Only a column created here gets the centred title; one that was found keeps its own
    // alignment.
    column->Title().SetAlignment(taCenter);
    return column;
}

// Items are applied in the order written, and an unknown key, a missing "=" or an unreadable value
// skips just that item. The whole spec is upper-cased before it is split, which lets keys be
// written in any case but also puts the letters of a TITLE value in capitals.
void TBaseListFrame::ApplyColumnSpec(TColumnEh* Column, const std::string& Spec) {
    if (!Column || Spec.empty()) return;
    // One ";" anywhere makes it the separator for the whole spec, which frees the comma for use in
    // values: "TITLE=A,B;WIDTH=80" gives the title "A,B". Without a ";", "TITLE=A,B" is cut at the
    // comma, so the title is "A" and "B" is dropped because it has no "=".
    const char separator = Spec.find(';') != std::string::npos ? ';' : ',';
    for (const std::string& item : SplitDelimitedText(UpperCase(Spec), separator)) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        // Only the value is trimmed, so the key has to stand directly against the "=".
        const std::string key = item.substr(0, eq);
        const std::string value = Trim(item.substr(eq + 1));
        if (value.empty()) continue;
        bool flag = false;
        int number = 0;
        if (key == "WIDTH") {
            if (TryStrToInt(value, number)) Column->SetWidth(number);
        } else if (key == "TITLE") {
            Column->Title().SetCaption(value);
        } else if (key == "ALIGNMENT" || key == "ALIGN") {
            // A substring is enough, so both "LEFT" and "taLeftJustify" (upper-cased by now)
            // match; a value with none of the three words keeps the present alignment.
            if (Pos("LEFT", value) > 0)
                Column->SetAlignment(taLeftJustify);
            else if (Pos("RIGHT", value) > 0)
                Column->SetAlignment(taRightJustify);
            else if (Pos("CENTER", value) > 0)
                Column->SetAlignment(taCenter);
        } else if (key == "WORDWRAP") {
            if (SpecBool(value, flag)) Column->SetWordWrap(flag);
        } else if (key == "CHECKBOX" || key == "CHECKBOXS") {
            if (SpecBool(value, flag)) Column->SetCheckboxes(flag);
        } else if (key == "AUTOWIDTH") {
            if (SpecBool(value, flag)) Column->SetAutoFitColWidth(flag);
        } else if (key == "INDEX") {
            // A column outside a collection gives a count of 0, which rejects every index. With
            // five columns, 0 to 4 are accepted and 5 is ignored.
            const int count = Column->Collection() ? Column->Collection()->Count() : 0;
            if (TryStrToInt(value, number) && number >= 0 && number < count) Column->SetIndex(number);
        }
    }
}

// A negative count is left alone, so -1 stays -1 while 0 becomes 1.
void TBaseListFrame::RaiseFrozen() {
    if (DBGridEh1->FrozenCols() >= 0) DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() + 1);
}

// Stops at 0: a count of 2 becomes 1, but 0 and negative counts stay as they are.
void TBaseListFrame::LowerFrozen() {
    if (DBGridEh1->FrozenCols() > 0) DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() - 1);
}

bool TBaseListFrame::RemoveColumn(const std::string& fieldName) {
    // Looked up without creating, so asking for a missing column does not add one just to delete
    // it.
    TColumnEh* column = FindColumn(fieldName, false);
    if (!column) return false;
    delete column;
    return true;
}

// ---- key fields ----

void TBaseListFrame::SetLookField(const std::string& value) {
    if (value == FLookField) return;
    FLookField = Trim(value);
    if (FLookField.empty()) return;
    // For example "|FundID,Code|" becomes ";FundID;Code;" and then "FundID;Code". One separator at
    // most is taken off each end. RefreshData passes this form to Locate, and FKeyFieldList holds
    // the same names one by one.
    std::string text = StringReplace(StringReplace(FLookField, ",", ";"), "|", ";");
    if (!text.empty() && text.front() == ';') text.erase(0, 1);
    if (!text.empty() && text.back() == ';') text.pop_back();
    FLookField = text;
    FKeyFieldList->SetDelimitedText(text);
}

// ---- refresh ----

// Restores the mouse cursor and the repainting of the data set's controls when a refresh ends,
// also when an error passes.
struct TRefreshScope {
    TBaseListFrame& frame;
    TCursor savedCursor{crDefault};

    // The paused data set is recorded in the frame rather than in this object, because the frame
    // is the one told when the data set is freed. A closed data set is not paused.
    explicit TRefreshScope(TBaseListFrame& f, TDataSet* ds) : frame(f) {
        if (ds && ds->Active()) {
            ds->DisableControls();
            frame.m_refreshPaused = ds;
            // The owner may free the data set it is handed; the frame then forgets it.
            frame.FreeNotification(ds);
        }
        if (Screen) {
            savedCursor = Screen->Cursor();
            Screen->SetCursor(crHourGlass);
        }
    }
    ~TRefreshScope() {
        // Read back from the frame: null means that nothing was paused or that the data set has
        // been freed since, and then there is nothing to enable.
        if (TDataSet* ds = frame.m_refreshPaused) {
            frame.m_refreshPaused = nullptr;
            frame.RemoveFreeNotification(ds);
            ds->EnableControls();
        }
        if (Screen) Screen->SetCursor(savedCursor);
    }
    TRefreshScope(const TRefreshScope&) = delete;
    TRefreshScope& operator=(const TRefreshScope&) = delete;
};

void TBaseListFrame::RefreshData() {
    // Null stands for "stay on the current row"; the other overload replaces it with the current
    // node's ID.
    RefreshData(Variant::Null());
}

// Notes the present row, lets the FOnRefresh handler reload, attaches the resulting data set,
// prunes the selection and finally returns to the row. The scope object ends last, so the controls
// repaint only after the position has settled. Without a handler nothing happens at all.
void TBaseListFrame::RefreshData(const Variant& NodeID) {
    if (!FOnRefresh) return;
    TDataSet* ds = DataSet();
    TRefreshScope scope(*this, ds);

    Variant nodeID = NodeID;
    // The record number is a fallback kept only when the caller names a node; -1 means that there
    // is none and only the key can restore the position.
    int recNo = -1;
    if (nodeID.IsNull())
        nodeID = GetCurrentNodeID();
    else if (ds && ds->Active())
        recNo = ds->RecNo();

    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (FSortEnabled && ado) {
        // Read before the handler runs, since a reload may lose the sort order. It is put back on
        // whatever `ds` is afterwards, hence the second cast.
        const std::string sort = ado->Sort();
        FOnRefresh(ds);
        if (!sort.empty())
            if (auto* refreshed = dynamic_cast<TADODataSet*>(ds)) refreshed->SetSort(sort);
    } else {
        FOnRefresh(ds);
    }

    if (dsData->DataSet() != ds) dsData->SetDataSet(ds);
    if (ds && ds->Active()) KeyFromRecordset = ComputeKeyFromRecordset();
    PruneSelection();

    if (ds && ds->Active()) {
        // With no key fields set, the first field is adopted as the key, and this refresh does not
        // try to restore the row; the next one does.
        if (FLookField.empty()) {
            if (ds->Fields().Count() > 0) SetLookField(ds->Fields()[0]->FieldName());
        } else {
            const bool found =
                !nodeID.IsNull() && !ds->IsEmpty() && ds->Locate(FLookField, nodeID, {loCaseInsensitive});
            if (!found && recNo > 0) {
                // If the named node is gone, the row now at the old place is chosen, limited to
                // the last one: from record 7 with 6 records left it goes to record 6. An empty
                // data set gives 0 and is not moved.
                recNo = std::min(recNo, ds->RecordCount());
                if (recNo > 0) ds->SetRecNo(recNo);
            }
        }
    }
}

// ---- column-visibility submenu ----

void TBaseListFrame::SetColVisibility(bool value) {
    if (value == FColVisibility) return;
    FColVisibility = value;
    // The flag is already stored at this point; a grid without a popup menu merely remembers it
    // and no handler is hooked.
    TPopupMenu* menu = DBGridEh1->PopupMenu();
    if (!menu) return;
    const TNotifyEvent ours(this, &TBaseListFrame::GridMenuPopup);
    if (value) {
        // Saving our own handler as the earlier one would make GridMenuPopup call itself without
        // end.
        if (menu->OnPopup != ours) {
            SavedOnPopup = menu->OnPopup;
            menu->OnPopup = ours;
        }
        return;
    }
    menu->OnPopup = SavedOnPopup;
    // Found without creating, so switching the feature off never adds a submenu only to hide it.
    // The separator directly above, which GridMenuPopup shows or inserts, is hidden along with it.
    if (TMenuItem* show = MenuItemByPath(menu, "显示", false, TNotifyEvent())) {
        show->SetVisible(false);
        const int index = show->MenuIndex();
        if (index > 0)
            if (TMenuItem* before = menu->Items()->Items(index - 1); before->IsLine())
                before->SetVisible(false);
    }
}

namespace {
// The entry of a column in the column-visibility submenu: a title "A|B" is the nested entry "B".
std::string ColumnEntryPath(const TColumnEh* column) {
    return "显示|" + column->Title().Caption();
}

// The captions from the menu's top level down to the item, joined by "|".
std::string MenuItemPath(const TMenuItem* item) {
    std::vector<std::string> captions;
    // The walk stops at the item without a parent, the menu's root, so the root's caption is not
    // part of the path.
    for (const TMenuItem* m = item; m && m->Parent(); m = m->Parent())
        captions.insert(captions.begin(), m->Caption());
    return JoinText(captions, "|");
}

// Calls `visit` for every entry below `submenu`, nested submenus included.
template <class F> void ForEachColumnEntry(TMenuItem* submenu, const F& visit) {
    for (int i = 0; i < submenu->Count(); ++i) {
        TMenuItem* entry = submenu->Items(i);
        // Nested entries are visited before the entry that holds them. `visit` may change an entry
        // but must not add or remove any, because the loop runs over the live list.
        ForEachColumnEntry(entry, visit);
        visit(entry);
    }
}
} // namespace

void TBaseListFrame::GridMenuPopup(TObject* Sender) {
    // The handler that was there before runs first, so its changes to the menu are in place when
    // the submenu is built.
    if (SavedOnPopup) SavedOnPopup(Sender);
    if (!FColVisibility) return;
    TMenu* menu = dynamic_cast<TPopupMenu*>(Sender);
    if (!menu) menu = DBGridEh1->PopupMenu();
    if (!menu) return;
    TMenuItem* show = MenuItemByPath(menu, "显示", true, TNotifyEvent());
    show->SetVisible(true);
    TMenuItem* top = menu->Items();
    const int index = show->MenuIndex();
    // A submenu at the very top needs no line above it. At index 5 without a line before it, the
    // separator goes in at 5 and the submenu moves to 6; the next popup finds that line and reuses
    // it.
    if (index > 0) {
        TMenuItem* before = top->Items(index - 1);
        if (before->IsLine()) {
            before->SetVisible(true);
        } else {
            auto* separator = new TMenuItem(menu);
            separator->SetCaption("-");
            top->Insert(index, separator);
        }
    }
    // Columns come and go (the generated ones with MultiSelect and VerifyEnabled): every entry is
    // stale until a column of the grid claims it again.
    ForEachColumnEntry(show, [](TMenuItem* entry) {
        entry->SetVisible(false);
        entry->SetTag(-1);
    });
    const TNotifyEvent click(this, &TBaseListFrame::ColumnItemClick);
    TDBGridColumnsEh& columns = DBGridEh1->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumnEh* column = columns[i];
        // Entries are matched by title, so two columns with the same title share one entry, which
        // then belongs to the later column.
        if (TMenuItem* entry = MenuItemByPath(menu, ColumnEntryPath(column), true, click)) {
            entry->SetTag(i);
            entry->SetChecked(column->Visible());
            // For a title "A|B" the group "A" was hidden by the pass above as well, so every level
            // up to the submenu has to be shown again or "B" could not be reached.
            for (TMenuItem* m = entry; m != show; m = m->Parent())
                m->SetVisible(true);
        }
    }
}

void TBaseListFrame::ColumnItemClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    // The tag is the column's index as of the last popup; -1 marks an entry no column claimed.
    if (!item || item->Tag() < 0) return;
    auto* menu = dynamic_cast<TPopupMenu*>(item->GetParentMenu());
    auto* grid = menu ? dynamic_cast<TDBGridEh*>(menu->PopupComponent()) : nullptr;
    // Columns may have been removed since the popup, so the stored index is checked against the
    // grid's present count before it is used.
    if (!grid || item->Tag() >= grid->Columns().Count()) return;
    const int index = static_cast<int>(item->Tag());
    // An entry acts only on the column it names.
    if (MenuItemPath(item) != Trim(ColumnEntryPath(grid->Columns()[index]))) return;
    // A tick means that the column was visible at the popup, so this click would hide it, which
    // needs another column that stays visible.
    if (item->Checked()) {
        bool otherVisible = false;
        for (int i = 0; i < grid->Columns().Count() && !otherVisible; ++i)
            otherVisible = i != index && grid->Columns()[i]->Visible();
        // The last visible column is never hidden.
        if (!otherVisible) return;
    }
    // Only the column changes here; the tick is set again from the column's visibility at the next
    // popup.
    grid->Columns()[index]->SetVisible(!item->Checked());
}

// Descends one caption at a time: "显示|A|B" finds "显示" at the top level, "A" below it and "B" below
// that. With Create, each missing level is appended at the end of its parent; without it, the
// first missing level gives null and the menu stays unchanged. A blank path or a null menu also
// gives null.
TMenuItem* MenuItemByPath(TMenu* Menu, const std::string& Path, bool Create, TNotifyEvent OnClick) {
    const std::string path = Trim(Path);
    if (!Menu || path.empty()) return nullptr;
    TMenuItem* level = Menu->Items();
    TMenuItem* found = nullptr;
    for (const std::string& caption : SplitText(path, "|")) {
        found = level->Find(caption);
        if (!found) {
            if (!Create) return nullptr;
            found = new TMenuItem(Menu);
            found->SetCaption(caption);
            level->Add(found);
        }
        level = found;
    }
    // Only the last item gets the handler, and an existing one has its handler replaced, so
    // passing an empty event clears it.
    found->OnClick = OnClick;
    return found;
}
