#pragma once
// TBaseListFrame: the reusable list screen. A frame around a read-only data grid bound to a data
// set that the owner supplies (OnRefresh), with column specs, generated columns (serial number,
// selection check box, review state), key fields and node IDs, record actions delegated to the
// owner's node events, review states, multi-selection, painting from the host's colours, sorting by
// title click, a column-visibility submenu, Ctrl+C copying of a cell and a record filter that
// narrows the loaded records by conditions entered in the filter-condition dialog.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "grid/DBGridEh.h"
#include "rtl/Delegate.h"
#include "rtl/StringList.h"
#include "rtl/Variant.h"
#include "vcl/ActnList.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

class TDataSet;
class TDataSource;
class Recordset;
class TVariantList;

// Which review reversals a list offers: undoing a change, cancelling a review.
enum TVerifyMode : uint8_t { vmUndo, vmUnVerify };

// A set of TVerifyMode.
class TVerifyModes {
public:
    constexpr TVerifyModes() = default;
    constexpr TVerifyModes(std::initializer_list<TVerifyMode> modes) {
        for (TVerifyMode m : modes)
            m_bits |= Bit(m);
    }
    constexpr bool Contains(TVerifyMode m) const { return (m_bits & Bit(m)) != 0; }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr uint8_t Bits() const { return m_bits; }
    static constexpr TVerifyModes FromBits(uint8_t bits) {
        TVerifyModes s;
        s.m_bits = bits & (Bit(vmUndo) | Bit(vmUnVerify));
        return s;
    }
    friend constexpr bool operator==(TVerifyModes, TVerifyModes) = default;

private:
    static constexpr uint8_t Bit(TVerifyMode m) { return static_cast<uint8_t>(1u << m); }
    uint8_t m_bits{0};
};

// Hands the owner the data set the frame shows now (possibly none); the owner fills, reopens or
// replaces it and hands back the data set to show.
using TRefreshEvent = TDelegate<void(TDataSet*& ADataSet)>;
// Adds a record; true when data changed. The handler may set NodeID to the new record's node ID.
using TAddNodeEvent = TDelegate<bool(Variant& NodeID)>;
// Works on the record with this node ID; true when data changed and the list is to be refreshed.
using TEditNodeEvent = TDelegate<bool(const Variant& NodeID)>;
// Batch-operation callback: a derived frame asks which records an operation `act` may touch.
using TMultiSelectAction = TDelegate<void(TObject* Sender, Variant& ASelects, const std::string& act)>;
// Veto on selecting one record: the frame presets CanSelect to true.
using TCanSelectEvent = TDelegate<void(const Variant& NodeID, bool& CanSelect)>;

class TBaseListFrame : public TFrame {
    ZN_CLASS(TBaseListFrame, TFrame)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TBaseListFrame(TComponent* AOwner);
    ~TBaseListFrame() override;

    // ---- components of the frame
    TDBGridEh* DBGridEh1{nullptr};
    TDataSource* dsData{nullptr};
    TPopupMenu* PopupMenu1{nullptr};
    TActionList* ActionList1{nullptr};
    TAction* acAdd{nullptr};
    TAction* acOpen{nullptr};
    TAction* acEdit{nullptr};
    TAction* acDel{nullptr};
    TAction* acUndo{nullptr};
    TAction* acVerify{nullptr};
    TAction* acUnVerify{nullptr};
    TAction* acRefresh{nullptr};
    TAction* acFind{nullptr};
    TAction* acClose{nullptr};
    TMenuItem* NacOpen{nullptr};
    TMenuItem* NacVerify{nullptr};
    TMenuItem* Nac_Sep1{nullptr};
    TMenuItem* NacAdd{nullptr};
    TMenuItem* NacEdit{nullptr};
    TMenuItem* NacDel{nullptr};
    TMenuItem* NacUndo{nullptr};
    TMenuItem* Nac_SepCheck{nullptr};
    TMenuItem* NacUnVerify{nullptr};
    TMenuItem* Nac_Sep2{nullptr};
    TMenuItem* NacRefresh{nullptr};
    TMenuItem* NacFind{nullptr};

    // ---- columns
    // The first grid column whose field name equals `FieldName` ignoring letter case; with `Create`
    // a missing one is appended (title centred). Null when there is none.
    TColumnEh* FindColumn(const std::string& FieldName, bool Create);
    // Applies a column spec ("width=80;title=开始日期;align=center") to a column; nothing for a null
    // column or an empty spec. Never reports an error: items it cannot use are skipped.
    static void ApplyColumnSpec(TColumnEh* Column, const std::string& Spec);

    // ---- refresh
    // Refreshes and keeps the current record.
    void RefreshData();
    // Refreshes and moves to the record with this node ID (Null: the current record's). Errors of the
    // owner's handler and of the data set pass on after the cursor and repainting are restored.
    virtual void RefreshData(const Variant& NodeID);

    // ---- node IDs
    // The node ID of the grid's current record; Null without an active, non-empty data set or
    // without key fields.
    Variant GetCurrentNodeID();
    // The node ID of the record at the data set's (or recordset's) current position.
    Variant ReadNodeID(TDataSet* DataSet) const;
    Variant ReadNodeID(const Recordset& RS) const;

    // ---- published properties
    std::string ID() const { return FID; }
    void SetID(const std::string& value) { FID = value; }
    bool SortEnabled() const { return FSortEnabled; }
    void SetSortEnabled(bool value);
    bool FindEnabled() const;
    void SetFindEnabled(bool value);
    bool ColVisibility() const { return FColVisibility; }
    void SetColVisibility(bool value);
    bool MultiSelect() const { return m_selections != nullptr; }
    virtual void SetMultiSelect(bool value);
    bool MultiSelectEx() const { return FMultiSelectEx; }
    void SetMultiSelectEx(bool value) { FMultiSelectEx = value; }
    // The key field names, separated by ";" (also given with "," or "|").
    std::string LookField() const { return FLookField; }
    void SetLookField(const std::string& value);
    bool VerifyEnabled() const { return FVerifyEnabled; }
    virtual void SetVerifyEnabled(bool value);
    TVerifyModes VerifyModes() const { return FVerifyModes; }
    virtual void SetVerifyModes(TVerifyModes value);
    bool bShowSerialNO() const { return FShowSerialNO; }
    void SetbShowSerialNO(bool value);

    const TCanSelectEvent& OnCanSelect() const { return FOnCanSelect; }
    void SetOnCanSelect(TCanSelectEvent e) { FOnCanSelect = e; }
    const TMultiSelectAction& MultiSelectAction() const { return FMultiSelectAction; }
    void SetMultiSelectAction(TMultiSelectAction e) { FMultiSelectAction = e; }
    const TRefreshEvent& OnRefresh() const { return FOnRefresh; }
    void SetOnRefresh(TRefreshEvent e) { FOnRefresh = e; }
    const TAddNodeEvent& OnAddNode() const { return FOnAddNode; }
    void SetOnAddNode(TAddNodeEvent e) { FOnAddNode = e; }
    const TEditNodeEvent& OnEditNode() const { return FOnEditNode; }
    void SetOnEditNode(TEditNodeEvent e) { FOnEditNode = e; }
    const TEditNodeEvent& OnDelNode() const { return FOnDelNode; }
    void SetOnDelNode(TEditNodeEvent e) { FOnDelNode = e; }
    const TEditNodeEvent& OnOpenNode() const { return FOnOpenNode; }
    // Assigning a handler shows the open action and its separator and makes "查看" the default item.
    void SetOnOpenNode(TEditNodeEvent e);
    const TEditNodeEvent& OnVerifyNode() const { return FOnVerifyNode; }
    void SetOnVerifyNode(TEditNodeEvent e) { FOnVerifyNode = e; }
    const TEditNodeEvent& OnUndoNode() const { return FOnUndoNode; }
    void SetOnUndoNode(TEditNodeEvent e) { FOnUndoNode = e; }
    const TEditNodeEvent& OnUnVerifyNode() const { return FOnUnVerifyNode; }
    void SetOnUnVerifyNode(TEditNodeEvent e) { FOnUnVerifyNode = e; }

    // ---- state read by owners and derived frames
    // The key field names split from LookField.
    TStringList* KeyFieldList() const { return FKeyFieldList.get(); }
    // The selected node IDs in the order they were added; null while multi-selection is off.
    TVariantList* Selections() const { return m_selections.get(); }
    // Record number where a range selection starts; -1 for none.
    int32_t AnchorRecNo{-1};
    // Key values are read from the recordset (hidden key columns, exact numerics beyond 4 decimals).
    bool KeyFromRecordset{false};

    // Drops the selected node IDs whose records are gone or refused; the rest keep their order.
    void PruneSelection();

    // ---- record filter
    // One condition for one text. Both are trimmed (and, for a date row, lose every "-"); the
    // operator code ("0" ... "7"; anything else, "99" included, keeps every text) decides: equal,
    // different, begins, ends, contains, lacks (an empty Value is never found, so it begins and is
    // contained in nothing), greater, less (both read as numbers, false when either cannot be read).
    bool MatchCondition(const std::string& Value, const std::string& Text, const std::string& OperatorCode,
                        bool IsDate) const;
    // For a column with a pick list: the key-list entries whose pick-list captions satisfy the
    // condition, each followed by ";" ("0;1;" for "包含" "复核" on the review-state column).
    std::string GetMatchingKeys(TDBGridEh* Grid, int ColumnIndex, const std::string& Value,
                                const std::string& OperatorCode) const;

    // ---- handlers wired to the components
    void acAddExecute(TObject* Sender);
    void acOpenExecute(TObject* Sender);
    void acEditExecute(TObject* Sender);
    void acDelExecute(TObject* Sender);
    void acVerifyExecute(TObject* Sender);
    void acUndoExecute(TObject* Sender);
    void acUnVerifyExecute(TObject* Sender);
    void acRefreshExecute(TObject* Sender);
    void acFindExecute(TObject* Sender);
    void acCloseExecute(TObject* Sender);
    void acSelectUpdate(TObject* Sender);
    void acFindUpdate(TObject* Sender);
    void GridListDblClick(TObject* Sender);
    void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont& AFont, TColor& Background,
                                TGridDrawState State);
    void DBGridEh1DrawColumnCell(TObject* Sender, const TRect& Rect, int DataCol, TColumnEh* Column,
                                 TGridDrawState State);
    void DBGridEh1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void GridTitleBtnClick(TObject* Sender, int ACol, TColumnEh* Column);
    void GridMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SelectByMouse(TMouseButton Button, TShiftState Shift, int X, int Y);
    // Space toggles the current row as Ctrl+click does, Shift+Space, Shift+Up and Shift+Down
    // extend a range from the anchor as Shift+click does, Ctrl+A selects every accepted record.
    // A key it takes becomes 0.
    void SelectByKey(Word& Key, TShiftState Shift);
    // Views the record under the mouse with the menu's default action (edit or open).
    void ViewAtCursor();
    void GridTitleClick(TColumnEh* Column);
    void SelectColumnGetCellParams(TObject* Sender, bool EditMode, TColCellParamsEh* Params);
    void GridMenuPopup(TObject* Sender);
    void ColumnItemClick(TObject* Sender);

    // The context menu's pop-up handler from before the column-visibility submenu took it over.
    TNotifyEvent SavedOnPopup;
    // Reused for every text cell drawn.
    TColCellParamsEh* CellParams() const { return FCellParams.get(); }

protected:
    // Raised to the top: takes the focus and puts the frame's action lists first in its form's
    // list, so that its shortcuts win over those of frames behind it.
    void SetZOrder(bool topMost) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend struct TRefreshScope;
    TDataSet* DataSet() const;
    // The record an action works on: with multi-selection the first selected one, or (for view and
    // edit only) the current one when nothing is selected.
    Variant ActionNodeID(bool currentWhenNoneSelected);
    void ExecuteNodeEvent(const TEditNodeEvent& event);
    bool CanSelect(const Variant& nodeID);
    // The node ID of the row at `position` (0-based, current order) of a recordset.
    Variant NodeIDAt(const Recordset& rs, int position) const;
    // Adds the node IDs of the rows at positions [from, to) that CanSelect accepts, in order, the
    // key fields looked up once and the selection's index rebuilt once.
    void SelectPositions(const Recordset& rs, int from, int to);
    bool ComputeKeyFromRecordset() const;
    // Appends every accepted record with record number L..H (range) or every record (all).
    void SelectRange(int low, int high);
    void SelectAll();
    void ToggleSelection(const Variant& nodeID);
    void RaiseFrozen();
    void LowerFrozen();
    // Frees the column of that field; false when there is none.
    bool RemoveColumn(const std::string& fieldName);
    void UpdateVerifyActions();
    void ExecuteMenuDefault(TMenuItem* item, TAction* fallback);

    bool FMultiSelectEx{false};
    TRefreshEvent FOnRefresh;
    TAddNodeEvent FOnAddNode;
    TEditNodeEvent FOnDelNode;
    TEditNodeEvent FOnEditNode;
    std::string FLookField;
    std::string FID;
    bool FSortEnabled{false};
    bool FColVisibility{false};
    TEditNodeEvent FOnOpenNode;
    std::unique_ptr<TStringList> FKeyFieldList;
    std::unique_ptr<TVariantList> m_selections;
    // A double click seen whose second press has yet to select its row.
    bool m_viewAfterSecondPress{false};
    TCanSelectEvent FOnCanSelect;
    bool FVerifyEnabled{false};
    TVerifyModes FVerifyModes{vmUnVerify};
    TEditNodeEvent FOnVerifyNode;
    TEditNodeEvent FOnUndoNode;
    TEditNodeEvent FOnUnVerifyNode;
    TMultiSelectAction FMultiSelectAction;
    std::unique_ptr<TColCellParamsEh> FCellParams;
    // The grid's own parameters of a check-box cell, filled for the frame's drawing of the box.
    std::unique_ptr<TColCellParamsEh> m_checkParams;
    bool FShowSerialNO{false};
    // The data set whose controls a running refresh switched off, cleared if it is freed meanwhile.
    TDataSet* m_refreshPaused{nullptr};
};

// Sorts the data set of a grid's data source (published "DataSource") by a field: ascending the
// first time, reversed on the same field, and in the previous direction on another field; for a
// TDBGridEh the title markers follow. Only an active ADO data set is sorted.
void SortGridByField(TControl* Grid, const std::string& FieldName);

// The menu item at a "|"-separated path of captions (letter case and "&" ignored); with `Create`
// missing items are appended, owned by the menu. The item found gets `OnClick` (also when empty).
// Null for an empty path or menu, or a missing item without `Create`.
TMenuItem* MenuItemByPath(TMenu* Menu, const std::string& Path, bool Create, TNotifyEvent OnClick);
