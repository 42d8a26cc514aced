// Multi-selection: the "_Select" check-box column, clicks with Ctrl and Shift, select all and none
// from the column's title, and pruning after a refresh.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "data/ADODB.h"
#include "listframe/Base_ListFrame.h"
#include "zn/VariantList.h"

namespace {

const char* const kSelectField = "_Select";

// Restores a data set's position and the repainting of its controls after a walk over it, also when
// an error ends the walk.
class TWalkInPlace {
public:
    explicit TWalkInPlace(TDataSet* ds) : m_ds(ds), m_bookmark(ds->GetBookmark()) { m_ds->DisableControls(); }
    ~TWalkInPlace() {
        try {
            if (m_bookmark.IsValid() && m_ds->BookmarkValid(m_bookmark)) m_ds->GotoBookmark(m_bookmark);
        } catch (...) {
            // The walk's own error, if any, is the one that counts; the position stays where it is.
        }
        m_ds->EnableControls();
    }
    TWalkInPlace(const TWalkInPlace&) = delete;
    TWalkInPlace& operator=(const TWalkInPlace&) = delete;

private:
    TDataSet* m_ds;
    TBookmark m_bookmark;
};

} // namespace

bool TBaseListFrame::CanSelect(const Variant& nodeID) {
    bool can = true;
    if (FOnCanSelect) FOnCanSelect(nodeID, can);
    return can;
}

void TBaseListFrame::ToggleSelection(const Variant& nodeID) {
    const int index = m_selections->IndexOf(nodeID);
    if (index >= 0)
        m_selections->Delete(index);
    else
        m_selections->Add(nodeID);
}

void TBaseListFrame::SetMultiSelect(bool value) {
    if (value == MultiSelect()) return;
    AnchorRecNo = -1;
    if (value) {
        m_selections = std::make_unique<TVariantList>();
        TColumnEh* serial = FindColumn("_SerialNO", false);
        TColumnEh* select = FindColumn(kSelectField, true);
        const int position = serial ? serial->Index() + 1 : 0;
        ApplyColumnSpec(select, "Width=30;Title=选择;Checkbox=true;Index=" + std::to_string(position));
        select->OnGetCellParams = TGetColCellParamsEventEh(this, &TBaseListFrame::SelectColumnGetCellParams);
        DBGridEh1->OnTitleClick = TDBGridClickEvent(this, &TBaseListFrame::GridTitleClick);
        DBGridEh1->OnMouseDown = TMouseEvent(this, &TBaseListFrame::GridMouseDown);
        RaiseFrozen();
        // The current record starts the selection unless the owner refuses it, as on every path
        // that adds a record.
        const Variant current = GetCurrentNodeID();
        if (!current.IsNull() && CanSelect(current)) m_selections->Add(current);
    } else {
        m_selections.reset();
        if (DBGridEh1->OnTitleClick == TDBGridClickEvent(this, &TBaseListFrame::GridTitleClick))
            DBGridEh1->OnTitleClick.Clear();
        if (DBGridEh1->OnMouseDown == TMouseEvent(this, &TBaseListFrame::GridMouseDown))
            DBGridEh1->OnMouseDown.Clear();
        // The count raised when the column came goes down again even if an owner removed the
        // column meanwhile, so that switching on and off leaves the frozen count as it was.
        RemoveColumn(kSelectField);
        LowerFrozen();
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SelectColumnGetCellParams(TObject*, bool, TColCellParamsEh* Params) {
    if (!MultiSelect() || !Params) return;
    Params->SetCheckboxState(m_selections->IndexOf(GetCurrentNodeID()) >= 0 ? cbChecked : cbUnchecked);
}

void TBaseListFrame::GridMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool view = std::exchange(m_viewAfterSecondPress, false) && (Shift & ssDouble);
    TAliveToken alive = AliveToken();
    SelectByMouse(Button, Shift, X, Y);
    if (view && !alive.expired()) ViewAtCursor();
}

void TBaseListFrame::SelectByMouse(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || !MultiSelect()) return;
    const int indicator = (DBGridEh1->Options() & dgIndicator) ? 1 : 0;
    const TGridCoord cell = DBGridEh1->MouseCoord(X, Y);
    if (cell.X < indicator || cell.Y <= 0) return;
    const int columnIndex = cell.X - indicator;
    if (columnIndex >= DBGridEh1->Columns().Count()) return;
    TColumnEh* column = DBGridEh1->Columns()[columnIndex];
    const bool inSelectColumn = column == FindColumn(kSelectField, false);
    const int recNo = ds->RecNo();

    // The second press of a double click carries ssDouble and so is a plain click, Ctrl held or not:
    // the double click then views the one row it left selected.
    if (inSelectColumn || (Button == mbLeft && Shift == (ssCtrl | ssLeft))) {
        // Toggle; a click in the check-box column leaves the anchor where it was.
        if (!inSelectColumn) AnchorRecNo = recNo;
        const Variant nodeID = GetCurrentNodeID();
        if (nodeID.IsNull() || !CanSelect(nodeID)) return;
        ToggleSelection(nodeID);
    } else if (Button == mbLeft && (Shift & ssShift)) {
        if (AnchorRecNo == -1) {
            AnchorRecNo = recNo;
        } else {
            m_selections->Clear();
            SelectRange(std::min(AnchorRecNo, recNo), std::max(AnchorRecNo, recNo));
        }
    } else if (Button != mbLeft) {
        AnchorRecNo = -1;
        return;
    } else {
        AnchorRecNo = recNo;
        const Variant nodeID = GetCurrentNodeID();
        if (nodeID.IsNull() || !CanSelect(nodeID)) return;
        if (FMultiSelectEx) {
            ToggleSelection(nodeID);
        } else {
            m_selections->Clear();
            m_selections->Add(nodeID);
        }
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SelectByKey(Word& Key, TShiftState Shift) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || !MultiSelect()) return;
    const TShiftState mods = Shift & (ssShift | ssCtrl | ssAlt);
    if (Key == VK_SPACE && mods == 0) {
        Key = 0;
        AnchorRecNo = ds->RecNo();
        const Variant nodeID = GetCurrentNodeID();
        if (nodeID.IsNull() || !CanSelect(nodeID)) return;
        ToggleSelection(nodeID);
    } else if ((Key == VK_SPACE || Key == VK_UP || Key == VK_DOWN) && mods == ssShift) {
        const int left = ds->RecNo();
        if (Key != VK_SPACE) ds->MoveBy(Key == VK_UP ? -1 : 1);
        Key = 0;
        // Without an anchor the range starts at the row just left (for Shift+Space, this one).
        if (AnchorRecNo == -1) AnchorRecNo = left;
        const int recNo = ds->RecNo();
        m_selections->Clear();
        SelectRange(std::min(AnchorRecNo, recNo), std::max(AnchorRecNo, recNo));
    } else if (Key == 'A' && mods == ssCtrl) {
        Key = 0;
        AnchorRecNo = -1;
        m_selections->Clear();
        SelectAll();
    } else {
        return;
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SelectRange(int low, int high) {
    TDataSet* ds = DataSet();
    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (ado && ado->Recordset()) {
        // The data set's recordset holds the grid's filter and order; its rows are read by position,
        // so neither the grid's current record nor its display moves.
        const Recordset& rs = *ado->Recordset();
        const int last = std::min(high, rs.RecordCount());
        SelectPositions(rs, std::max(low, 1) - 1, last);
        return;
    }
    TWalkInPlace walk(ds);
    ds->SetRecNo(low);
    if (ds->RecNo() != low) return;
    while (!ds->Eof() && ds->RecNo() <= high) {
        const Variant nodeID = ReadNodeID(ds);
        if (CanSelect(nodeID)) m_selections->Add(nodeID);
        ds->Next();
    }
}

void TBaseListFrame::SelectAll() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (ado && ado->Recordset()) {
        // Records come in the order the server sent them. Unsorted, the shown records are in that
        // order already and are read where they are: a copy would build an order of its own, at a
        // million rows 4 MB that the system maps and clears on each select all.
        const Recordset& shown = *ado->Recordset();
        if (shown.Sort().empty()) {
            SelectPositions(shown, 0, shown.RecordCount());
            return;
        }
        // A read-only copy with the data set's filter but not its order.
        RecordsetPtr clone = shown.Clone(true);
        if (!shown.Filter().empty()) clone->SetFilter(shown.Filter());
        SelectPositions(*clone, 0, clone->RecordCount());
        return;
    }
    TWalkInPlace walk(ds);
    ds->First();
    while (!ds->Eof()) {
        const Variant nodeID = ReadNodeID(ds);
        if (CanSelect(nodeID)) m_selections->Add(nodeID);
        ds->Next();
    }
}

void TBaseListFrame::GridTitleClick(TColumnEh* Column) {
    if (!MultiSelect() || !Column || Column->FieldName() != kSelectField) return;
    AnchorRecNo = -1;
    if (!m_selections->IsEmpty())
        m_selections->Clear();
    else
        SelectAll();
    DBGridEh1->Invalidate();
}

void TBaseListFrame::PruneSelection() {
    if (!MultiSelect()) return;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || FLookField.empty()) {
        m_selections->Clear();
        return;
    }
    // Decided from the last entry to the first; the list is rebuilt once, so that pruning stays
    // linear however many entries go.
    const int count = m_selections->Count();
    std::vector<bool> keep(static_cast<size_t>(count), false);
    bool dropped = false;
    for (int i = count - 1; i >= 0; --i) {
        const Variant nodeID = m_selections->Get(i);
        keep[static_cast<size_t>(i)] =
            ds->Locate(FLookField, nodeID, {loCaseInsensitive}) && CanSelect(nodeID);
        dropped = dropped || !keep[static_cast<size_t>(i)];
    }
    if (!dropped) return;
    std::vector<Variant> kept;
    kept.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (keep[static_cast<size_t>(i)]) kept.push_back(m_selections->Get(i));
    m_selections->Clear();
    m_selections->AddRange(std::move(kept));
}
