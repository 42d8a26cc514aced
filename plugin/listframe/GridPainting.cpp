// Painting of the grid's cells from the host's colours, the serial-number column, sorting by title
// click, Ctrl+C and the frame's reaction to being brought to the front.
#include <string>
#include <tuple>
#include <utility>

#include "data/ADODB.h"
#include "grid/ButtonControlEh.h"
#include "host/znPubUtils.h"
#include "listframe/Base_ListFrame.h"
#include "rtl/SysUtils.h"
#include "vcl/Clipbrd.h"
#include "zn/VariantList.h"

namespace {

// A colour of the host's shared block, read afresh for every cell so that a change by the host
// shows at the next repaint. The block is mapped when the module starts; should it not be, the
// toolkit's own colours stand in.
TColor BlockColor(size_t offset, TColor fallback) {
    const std::optional<int32_t> value = SharedBlockInt32(offset);
    return value ? static_cast<TColor>(*value) : fallback;
}

// The review state of the data set's record for painting: null counts as 0; a value that is no
// integer gives nothing.
std::optional<int64_t> ReviewState(const TField& field) {
    if (field.IsNull()) return 0;
    const Variant v = field.Value();
    if (v.IsNumeric()) {
        try {
            return v.ToInt64();
        } catch (const Exception&) {
            return std::nullopt;
        }
    }
    int64_t number = 0;
    if (TryStrToInt64(Trim(v.ToString()), number)) return number;
    return std::nullopt;
}

// Columns whose cells show text: plain, pick list, lookup and key-pick list.
bool IsTextColumn(TColumnEhType type) {
    return type == ctCommon || type == ctPickList || type == ctLookupField || type == ctKeyPickList;
}

} // namespace

// ---- cell parameters ----

void TBaseListFrame::DBGridEh1GetCellParams(TObject*, TColumnEh* Column, TFont& AFont, TColor& Background,
                                            TGridDrawState State) {
    TDataSet* ds = DataSet();
    const bool open = ds && ds->Active();
    bool selected = false;
    if (MultiSelect())
        selected = !m_selections->IsEmpty() && m_selections->IndexOf(GetCurrentNodeID()) >= 0;
    else
        selected = (State & gdSelected) && open && !ds->IsEmpty();

    Background = BlockColor(kRowColorOffset, clWindow);
    if (selected) {
        Background = BlockColor(kSelectedRowColorOffset, clHighlight);
        if (Column && SameText(Column->FieldName(), "_SerialNO")) AFont.Style |= fsBold;
    } else if (open && ds->RecNo() % 2 == 0) {
        Background = BlockColor(kEvenRowColorOffset, clWindow);
    }
    AFont.Color = clBlack;
    if (FVerifyEnabled && open) {
        if (TField* state = ds->FindField("state")) {
            const std::optional<int64_t> code = ReviewState(*state);
            if (code && *code != 1 && *code >= 0 && *code <= 5)
                AFont.Color = BlockColor(kUnreviewedFontColorOffset, clRed);
        }
    }
}

// ---- drawing ----

void TBaseListFrame::DBGridEh1DrawColumnCell(TObject*, const TRect& Rect, int, TColumnEh* Column,
                                             TGridDrawState) {
    if (!Column) return;
    TCanvas& canvas = DBGridEh1->Canvas();
    TRect cell = Rect;
    int margin = 2;
    if (DBGridEh1->OptionsEh() & dghData3D) {
        cell = cell.Inflated(-1, -1);
        margin = 1;
    }
    const int vertical = DBGridEh1->Flat() ? margin - 1 : margin;
    const TColumnEhType type = Column->GetColumnType();

    if (IsTextColumn(type)) {
        std::string text;
        if (SameText(Column->FieldName(), "_SerialNO")) {
            const int recNo = DBGridEh1->SumList().RecNo();
            text = recNo == -1 ? std::string() : std::to_string(recNo);
        } else {
            Column->FillColCellParams(*FCellParams);
            text = FCellParams->Text();
        }
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FillRect(cell);
        TRect textRect{cell.Left + margin, cell.Top + vertical, cell.Right - margin, cell.Bottom - vertical};
        const uint32_t flags = AlignmentDrawFlag(Column->Alignment()) |
                               (Column->WordWrap() ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.DrawText(text, textRect, flags);
        canvas.Brush.Style = TBrushStyle::bsSolid;
        return;
    }
    if (type != ctCheckboxes) return;

    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(cell);
    // The 13-pixel box centred along each axis, or the whole cell along one too short for it.
    auto span = [](int low, int high) -> std::pair<int, int> {
        if (high - low < 13) return {low, high};
        const int start = low + (high - low) / 2 - 6;
        return {start, start + 13};
    };
    TRect box;
    std::tie(box.Left, box.Right) = span(cell.Left, cell.Right);
    std::tie(box.Top, box.Bottom) = span(cell.Top, cell.Bottom);
    UseButtonsBitmapCache = false;
    bool may = !MultiSelect() || !FOnCanSelect || !SameText(Column->FieldName(), "_Select");
    if (!may) may = CanSelect(GetCurrentNodeID());
    TCheckBoxState state = cbUnchecked;
    if (may) {
        Column->FillColCellParams(*m_checkParams);
        state = m_checkParams->CheckboxState();
    }
    PaintButtonControlEh(canvas.Handle(), box, canvas.Brush.Color, bcsCheckboxEh, 0, DBGridEh1->Flat(), true,
                         may, state);
}

// ---- serial numbers ----

void TBaseListFrame::SetbShowSerialNO(bool value) {
    if (value == FShowSerialNO) return;
    FShowSerialNO = value;
    AnchorRecNo = -1;
    if (value) {
        TColumnEh* serial = FindColumn("_SerialNO", true);
        ApplyColumnSpec(serial, "Width=30;Title=序号;Index=0");
        serial->SetMinWidth(30);
        serial->SetMaxWidth(30);
        RaiseFrozen();
        DBGridEh1->SetOptions(DBGridEh1->Options() & ~dgIndicator);
        serial->SetAlignment(taCenter);
        // Numbered rows keep their order: the titles stop sorting, while SortEnabled still reads true.
        DBGridEh1->ColumnDefValues().Title().SetTitleButton(false);
        DBGridEh1->OnTitleBtnClick.Clear();
    } else {
        // As with the check-box column, the frozen count falls whether or not the column is still there.
        RemoveColumn("_SerialNO");
        LowerFrozen();
    }
}

// ---- sorting ----

void TBaseListFrame::SetSortEnabled(bool value) {
    if (value == FSortEnabled) return;
    FSortEnabled = value;
    DBGridEh1->ColumnDefValues().Title().SetTitleButton(value);
    if (value)
        DBGridEh1->OnTitleBtnClick = TTitleEhClickEvent(this, &TBaseListFrame::GridTitleBtnClick);
    else
        DBGridEh1->OnTitleBtnClick.Clear();
}

void TBaseListFrame::GridTitleBtnClick(TObject*, int, TColumnEh* Column) {
    // The mouse stays with the frame while the data set is sorted.
    struct TCapture {
        TControl* previous;
        explicit TCapture(TControl* frame) : previous(Application ? Application->CaptureControl() : nullptr) {
            if (Application) Application->SetCaptureControl(frame);
        }
        ~TCapture() {
            if (Application) Application->SetCaptureControl(previous);
        }
    } capture(this);
    if (!Column || !Column->Field()) return;
    const Variant nodeID = GetCurrentNodeID();
    SortGridByField(DBGridEh1, Column->FieldName());
    // The anchor is a record number, which names another record in the new order.
    AnchorRecNo = -1;
    if (!nodeID.IsNull())
        if (TDataSet* ds = DataSet()) ds->Locate(FLookField, nodeID, {loCaseInsensitive});
}

void SortGridByField(TControl* Grid, const std::string& FieldName) {
    if (FieldName.empty() || !Grid || !IsPublishedProp(Grid, "DataSource")) return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(Grid, "DataSource"));
    auto* ds = source ? dynamic_cast<TADODataSet*>(source->DataSet()) : nullptr;
    if (!ds || !ds->Active()) return;
    auto* grid = dynamic_cast<TDBGridEh*>(Grid);
    std::string direction = " ASC";
    if (grid) {
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            const TColumnEh* column = grid->Columns()[i];
            TSortMarkerEh marker = column->Title().SortMarker();
            if (marker == smeNone) continue;
            if (SameText(column->FieldName(), FieldName)) marker = marker == smeUp ? smeDown : smeUp;
            direction = marker == smeUp ? " ASC" : " DESC";
        }
    }
    ds->SetSort(FieldName + direction);
    if (grid) {
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            TColumnEh* column = grid->Columns()[i];
            if (SameText(column->FieldName(), FieldName))
                column->Title().SetSortMarker(direction == " DESC" ? smeDown : smeUp);
            else
                column->Title().SetSortMarker(smeNone);
        }
    }
}

// ---- keys ----

void TBaseListFrame::DBGridEh1KeyDown(TObject*, Word& Key, TShiftState Shift) {
    SelectByKey(Key, Shift);
    if (!(Shift & ssCtrl) || Key != 'C') return;
    TField* field = DBGridEh1->SelectedField();
    if (!field) return;
    if (TColumnEh* column = FindColumn(field->FieldName(), false))
        Clipboard()->SetAsText(column->DisplayText());
}

// ---- z-order ----

void TBaseListFrame::SetZOrder(bool topMost) {
    TFrame::SetZOrder(topMost);
    if (!topMost) return;
    if (CanFocus()) SetFocus();
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    std::vector<TCustomActionList*>& lists = form->ActionLists();
    for (size_t i = 1; i < lists.size(); ++i) {
        if (lists[i]->Owner() != this) continue;
        TCustomActionList* list = lists[i];
        lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
        lists.insert(lists.begin(), list);
    }
}
