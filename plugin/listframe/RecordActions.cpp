// Node IDs, the record actions and their menu, and the review states with their columns.
#include <string>

#include "data/ADODB.h"
#include "host/znPubUtils.h"
#include "listframe/Base_ListFrame.h"
#include "rtl/SysUtils.h"
#include "zn/psADOData.h"
#include "zn/VariantList.h"

namespace {

const char* const kStateKeys = "0,1,2,3,4,5";
const char* const kStateLabels = "未复核,复核,新增,修改,删除,作废";

// A node ID from the values `read` gives for key field names: the one value of a single key field
// (named by `lookField`), or an array of the values of `keys` in their order.
template <class Read> Variant KeyValues(const std::string& lookField, const TStringList& keys, Read read) {
    const int n = keys.Count();
    if (n == 1) return read(lookField);
    Variant id = Variant::Array(0, n - 1);
    for (int i = 0; i < n; ++i)
        id.At(i) = read(keys.Get(i));
    return id;
}

} // namespace

// ---- node IDs ----

Variant TBaseListFrame::ReadNodeID(TDataSet* DataSet) const {
    if (!DataSet) return Variant::Null();
    return KeyValues(FLookField, *FKeyFieldList,
                     [&](const std::string& name) { return DataSet->FieldByName(name)->Value(); });
}

Variant TBaseListFrame::ReadNodeID(const Recordset& RS) const {
    return KeyValues(FLookField, *FKeyFieldList,
                     [&](const std::string& name) { return TpsADOData::GetFieldValue(RS, name); });
}

Variant TBaseListFrame::NodeIDAt(const Recordset& rs, int position) const {
    // The same values TpsADOData::GetFieldValue reads at that position, without moving a cursor.
    return KeyValues(FLookField, *FKeyFieldList, [&](const std::string& name) {
        return rs.ValueAt(position, rs.FieldIndexOrThrow(name));
    });
}

void TBaseListFrame::SelectPositions(const Recordset& rs, int from, int to) {
    if (from >= to) return;
    // The key fields' columns, found once: a lookup by name per row cost as much as the reading.
    std::vector<int> columns;
    const int n = FKeyFieldList->Count();
    if (n == 1)
        columns.push_back(rs.FieldIndexOrThrow(FLookField));
    else
        for (int i = 0; i < n; ++i)
            columns.push_back(rs.FieldIndexOrThrow(FKeyFieldList->Get(i)));
    // Straight into the selection: a vector of a million node IDs between would be fresh memory
    // that the system must map and clear on every select all.
    // One node ID refilled row after row: the selection keeps a packed copy, so no row needs an
    // array of its own (a handler that keeps one holds a copy the next write leaves alone).
    Variant id = n == 1 ? Variant() : Variant::Array(0, n - 1);
    m_selections->AddRange(static_cast<size_t>(to - from), [&](auto add) {
        for (int position = from; position < to; ++position) {
            if (n == 1) {
                id = rs.ValueAt(position, columns[0]);
            } else {
                for (int i = 0; i < n; ++i)
                    id.At(i) = rs.ValueAt(position, columns[static_cast<size_t>(i)]);
            }
            if (CanSelect(id)) add(id);
        }
    });
}

Variant TBaseListFrame::GetCurrentNodeID() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || FLookField.empty()) return Variant::Null();
    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (KeyFromRecordset && ado && ado->Recordset()) {
        // The data set's positions are its recordset's positions in the same filter and order, so the
        // record is read there by position: the grid's cursor never moves, and painting a cell costs
        // no copy of the recordset.
        const int position = ds->ActiveRecordIndex();
        if (position < 0) return Variant::Null();
        return NodeIDAt(*ado->Recordset(), position);
    }
    return ReadNodeID(ds);
}

bool TBaseListFrame::ComputeKeyFromRecordset() const {
    auto* ado = dynamic_cast<TADODataSet*>(DataSet());
    if (!ado || !ado->Recordset()) return false;
    const Recordset& rs = *ado->Recordset();
    auto wideBcd = [&](const std::string& name) {
        const RecordsetField* f = rs.FindField(name);
        return f && f->numericScale > 4;
    };
    if (FLookField.empty()) {
        if (ado->Fields().Count() == 0) return false;
        TField* first = ado->Fields()[0];
        return first->DataType() == ftBCD && wideBcd(first->FieldName());
    }
    for (int i = 0; i < FKeyFieldList->Count(); ++i) {
        const std::string name = FKeyFieldList->Get(i);
        const TFieldDef* def = ado->FieldDefs().Find(name);
        // A key field the data set lacks fails the refresh with the data set's own error, also when
        // no node ID is read yet (the first refresh, an empty list). Hidden columns have a
        // definition but no field.
        if (!def) {
            (void)ado->FieldByName(name);
            continue;
        }
        if (def->DataType() == ftBCD ? wideBcd(name) : def->IsHidden()) return true;
    }
    return false;
}

// ---- the record an action works on ----

Variant TBaseListFrame::ActionNodeID(bool currentWhenNoneSelected) {
    if (!MultiSelect()) return GetCurrentNodeID();
    if (!m_selections->IsEmpty()) return m_selections->Get(0);
    return currentWhenNoneSelected ? GetCurrentNodeID() : Variant::Null();
}

void TBaseListFrame::ExecuteNodeEvent(const TEditNodeEvent& event) {
    if (!event) return;
    const Variant nodeID = ActionNodeID(false);
    if (nodeID.IsNull()) return;
    if (event(nodeID)) RefreshData(nodeID);
}

// ---- action handlers ----

void TBaseListFrame::acAddExecute(TObject*) {
    if (!FOnAddNode) return;
    Variant nodeID = Variant::Null();
    if (FOnAddNode(nodeID)) RefreshData(nodeID);
}

void TBaseListFrame::acOpenExecute(TObject*) {
    if (!FOnOpenNode) return;
    const Variant nodeID = ActionNodeID(true);
    if (!nodeID.IsNull()) FOnOpenNode(nodeID);
}

void TBaseListFrame::acEditExecute(TObject*) {
    if (!FOnEditNode) return;
    const Variant nodeID = ActionNodeID(true);
    if (nodeID.IsNull()) return;
    if (FOnEditNode(nodeID)) RefreshData(nodeID);
}

void TBaseListFrame::acDelExecute(TObject*) {
    ExecuteNodeEvent(FOnDelNode);
}
void TBaseListFrame::acVerifyExecute(TObject*) {
    ExecuteNodeEvent(FOnVerifyNode);
}
void TBaseListFrame::acUndoExecute(TObject*) {
    ExecuteNodeEvent(FOnUndoNode);
}
void TBaseListFrame::acUnVerifyExecute(TObject*) {
    ExecuteNodeEvent(FOnUnVerifyNode);
}

void TBaseListFrame::acRefreshExecute(TObject*) {
    RefreshData();
}

void TBaseListFrame::acCloseExecute(TObject*) {
    if (TCustomForm* form = GetParentForm(this)) form->Close();
}

void TBaseListFrame::acSelectUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    TDataSet* ds = DataSet();
    action->SetEnabled(ds && ds->Active() && !ds->IsEmpty() && action->OnExecute &&
                       (!MultiSelect() || !m_selections->IsEmpty()));
}

void TBaseListFrame::acFindUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    TDataSet* ds = DataSet();
    action->SetEnabled(ds && ds->Active() && !ds->IsEmpty() && action->OnExecute);
}

bool TBaseListFrame::FindEnabled() const {
    return static_cast<bool>(acFind->OnExecute);
}

void TBaseListFrame::SetFindEnabled(bool value) {
    if (value == FindEnabled()) return;
    if (value)
        acFind->OnExecute = TNotifyEvent(this, &TBaseListFrame::acFindExecute);
    else
        acFind->OnExecute.Clear();
}

void TBaseListFrame::SetOnOpenNode(TEditNodeEvent e) {
    FOnOpenNode = e;
    if (!e) return;
    acOpen->SetVisible(true);
    Nac_Sep1->SetVisible(true);
    NacOpen->SetDefault(true);
}

// ---- double click ----

void TBaseListFrame::ExecuteMenuDefault(TMenuItem* item, TAction* fallback) {
    if (TBasicAction* action = item->Action())
        action->Execute();
    else if (item->OnClick)
        item->OnClick(item);
    else
        fallback->Execute();
}

void TBaseListFrame::GridListDblClick(TObject*) {
    // The toolkit raises the double click before the mouse-down of its second press, which is a
    // plain click for the selection; the record to view is the one that press leaves, so with the
    // frame's selection handler installed the view waits for it.
    if (MultiSelect() && DBGridEh1->OnMouseDown == TMouseEvent(this, &TBaseListFrame::GridMouseDown)) {
        m_viewAfterSecondPress = true;
        return;
    }
    ViewAtCursor();
}

void TBaseListFrame::ViewAtCursor() {
    const TPoint p = DBGridEh1->ScreenToClient(GetCursorPos());
    const TGridCoord cell = DBGridEh1->MouseCoord(p.x, p.y);
    const int firstDataRow = (DBGridEh1->Options() & dgTitles) ? 1 : 0;
    if (cell.X < 0 || cell.Y < firstDataRow) return;
    TAliveToken alive = AliveToken();
    if (NacEdit->Default()) {
        ExecuteMenuDefault(NacEdit, acEdit);
        if (alive.expired()) return;
    }
    if (NacOpen->Default()) ExecuteMenuDefault(NacOpen, acOpen);
}

// ---- review states ----

void TBaseListFrame::UpdateVerifyActions() {
    acVerify->SetVisible(FVerifyEnabled);
    acUndo->SetVisible(FVerifyEnabled && FVerifyModes.Contains(vmUndo));
    acUnVerify->SetVisible(FVerifyEnabled && FVerifyModes.Contains(vmUnVerify));
}

void TBaseListFrame::SetVerifyEnabled(bool value) {
    if (value == FVerifyEnabled) return;
    // Review display needs a mode: without one a request to switch on leaves it off.
    const bool on = value && !FVerifyModes.IsEmpty();
    if (on == FVerifyEnabled) return;
    FVerifyEnabled = on;
    if (on) {
        int position = 0;
        if (MultiSelect()) {
            if (TColumnEh* select = FindColumn("_Select", false)) position = select->Index() + 1;
        } else if (FShowSerialNO) {
            if (TColumnEh* serial = FindColumn("_SerialNO", false)) position = serial->Index() + 1;
        }
        TColumnEh* state = FindColumn("state", true);
        ApplyColumnSpec(state, "Width=30;Title=状态;align=center;Index=" + std::to_string(position));
        state->KeyList().SetCommaText(kStateKeys);
        state->PickList().SetCommaText(kStateLabels);
        for (auto [field, spec] :
             {std::pair{"VC_LLR", "Width=60;Title=修改人"}, std::pair{"VC_FHR", "Width=60;Title=复核人"}}) {
            TColumnEh* user = FindColumn(field, true);
            ApplyColumnSpec(user, spec);
            user->KeyList().Clear();
            user->PickList().Clear();
            FillDictionary("用户列表", user->KeyList(), user->PickList());
        }
        RaiseFrozen();
    } else {
        if (RemoveColumn("state")) LowerFrozen();
        RemoveColumn("VC_LLR");
        RemoveColumn("VC_FHR");
    }
    UpdateVerifyActions();
}

void TBaseListFrame::SetVerifyModes(TVerifyModes value) {
    if (!FVerifyEnabled || value == FVerifyModes) return;
    FVerifyModes = value;
    if (value.IsEmpty()) {
        SetVerifyEnabled(false);
        return;
    }
    acUndo->SetVisible(value.Contains(vmUndo));
    acUnVerify->SetVisible(value.Contains(vmUnVerify));
}
