// Column titles, footers and columns with their explicit values over the grid's defaults, the
// text and check state a column shows for the current record, and the collection that rebuilds
// default columns from the data set's fields.
#include "grid/ColumnsEh.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "grid/DBGridEh.h"
#include "GridData.h"
#include "rtl/Scope.h"
#include "rtl/SysUtils.h"
#include "vcl/ImgList.h"

namespace {
// Stores value in field; true when that changed the field, so that the caller reports a change.
template <class T, class U> bool Store(T& field, const U& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Stores a value set explicitly in place of a default; true when the value or its being set
// explicitly changed.
template <class T, class U> bool StoreAssigned(T& field, bool& assigned, const U& value) {
    // Becoming explicit counts as a change even when the value stays the same, because from then
    // on the property stops following its default.
    if (assigned && field == value) return false;
    field = value;
    assigned = true;
    return true;
}
} // namespace

// ---- TColumnTitleEh ----

std::string TColumnTitleEh::Caption() const {
    // An explicit caption wins even when it is empty. Without one the field's label is used, and
    // the bare field name while no active field answers to it.
    if (m_captionAssigned) return m_caption;
    if (TField* field = m_column->Field()) return field->DisplayLabel();
    return m_column->FieldName();
}

void TColumnTitleEh::SetCaption(const std::string& caption) {
    if (StoreAssigned(m_caption, m_captionAssigned, caption)) Changed();
}

void TColumnTitleEh::SetAlignment(TAlignment alignment) {
    if (Store(m_alignment, alignment)) Changed();
}

bool TColumnTitleEh::TitleButton() const {
    if (m_titleButtonAssigned) return m_titleButton;
    TDBGridEh* grid = m_column->Grid();
    // The default is looked up at each call, so a later change of it shows in the columns that set
    // no value of their own.
    return grid && grid->ColumnDefValues().Title().TitleButton();
}

void TColumnTitleEh::SetTitleButton(bool on) {
    if (StoreAssigned(m_titleButton, m_titleButtonAssigned, on)) Changed();
}

void TColumnTitleEh::RestoreDefaultTitleButton() {
    if (!m_titleButtonAssigned) return;
    m_titleButtonAssigned = false;
    Changed();
}

void TColumnTitleEh::SetSortMarker(TSortMarkerEh marker) {
    if (Store(m_sortMarker, marker)) Changed();
}

void TColumnTitleEh::SetColor(TColor color) {
    if (Store(m_color, color)) Changed();
}

void TColumnTitleEh::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TColumnTitleEh*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // The flags travel with their values, so a title that follows a default keeps following it in
    // the copy instead of freezing the value it has now.
    m_caption = other->m_caption;
    m_captionAssigned = other->m_captionAssigned;
    m_alignment = other->m_alignment;
    m_titleButton = other->m_titleButton;
    m_titleButtonAssigned = other->m_titleButtonAssigned;
    m_sortMarker = other->m_sortMarker;
    m_color = other->m_color;
    Changed();
}

void TColumnTitleEh::Changed() {
    // A change climbs from title to column to collection, which either notes it for the end of an
    // update or has the grid lay itself out again.
    m_column->Changed();
}

// ---- TColumnFooterEh ----

void TColumnFooterEh::SetValue(const std::string& value) {
    if (Store(m_value, value)) m_column->Changed();
}

void TColumnFooterEh::SetAlignment(TAlignment alignment) {
    if (Store(m_alignment, alignment)) m_column->Changed();
}

// ---- TColumnEh ----

TColumnEh::TColumnEh(TDBGridColumnsEh* collection) : m_collection(collection) {
    // A key or pick list changed from outside changes what the cells show.
    m_keyList.OnChange = TNotifyEvent::FromCallable([this](TObject*) { Changed(); });
    m_pickList.OnChange = TNotifyEvent::FromCallable([this](TObject*) { Changed(); });
}

TColumnEh::~TColumnEh() {
    // The handlers capture this and call Changed(), so they are dropped before the column leaves
    // its collection.
    m_keyList.OnChange.Clear();
    m_pickList.OnChange.Clear();
    // Detach takes the pointer out of the list, so a plain delete is enough to remove a column.
    // The collection's own destructor clears m_collection first and so skips this.
    if (m_collection) m_collection->Detach(this);
}

TDBGridEh* TColumnEh::Grid() const {
    return m_collection ? m_collection->Grid() : nullptr;
}

int TColumnEh::Index() const {
    return m_collection ? m_collection->IndexOf(this) : -1;
}

void TColumnEh::SetIndex(int index) {
    if (!m_collection) return;
    auto& items = m_collection->m_items;
    const int count = static_cast<int>(items.size());
    index = std::clamp(index, 0, count - 1);
    const int current = Index();
    if (current < 0 || current == index) return;
    // The index counts places after the removal: moving column 1 of A, B, C, D to 3 gives A, C, D,
    // B.
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    m_collection->Changed();
    if (TDBGridEh* grid = Grid(); grid && grid->OnColumnMoved) grid->OnColumnMoved(this);
}

void TColumnEh::SetFieldName(const std::string& name) {
    if (Store(m_fieldName, name)) Changed();
}

TField* TColumnEh::Field() const {
    TDBGridEh* grid = Grid();
    if (!grid || m_fieldName.empty()) return nullptr;
    // The field is looked up by name each time rather than kept, so no field pointer here outlives
    // a data set that closes or changes.
    return gridata::FindActiveField(grid->ActiveDataSet(), m_fieldName);
}

int TColumnEh::ClampWidth(int width) const {
    // The minimum is applied after the maximum and wins when the two conflict: with a minimum of
    // 50 and a maximum of 30, a width of 40 becomes 30 and then 50. Zero means no limit of that
    // kind.
    if (m_maxWidth > 0 && width > m_maxWidth) width = m_maxWidth;
    if (m_minWidth > 0 && width < m_minWidth) width = m_minWidth;
    return std::clamp(width, 0, WidthLimit);
}

void TColumnEh::SetWidth(int width) {
    width = ClampWidth(width);
    if (Store(m_width, width)) Changed();
}

void TColumnEh::SetMinWidth(int width) {
    m_minWidth = std::max(width, 0);
    SetWidth(m_width);
}

void TColumnEh::SetMaxWidth(int width) {
    m_maxWidth = std::max(width, 0);
    SetWidth(m_width);
}

TAlignment TColumnEh::Alignment() const {
    if (m_alignmentAssigned) return m_alignment;
    // Numbers go right just where the cell shows the number itself. A numeric key shown through a
    // pick list, a check box or an image stays on the left.
    if (TField* field = Field();
        field && IsNumericFieldType(field->DataType()) && GetColumnType() == ctCommon)
        return taRightJustify;
    return taLeftJustify;
}

void TColumnEh::SetAlignment(TAlignment alignment) {
    if (StoreAssigned(m_alignment, m_alignmentAssigned, alignment)) Changed();
}

void TColumnEh::SetWordWrap(bool on) {
    if (Store(m_wordWrap, on)) Changed();
}

void TColumnEh::SetCheckboxes(bool on) {
    if (Store(m_checkboxes, on)) Changed();
}

void TColumnEh::SetAutoFitColWidth(bool on) {
    if (Store(m_autoFitColWidth, on)) Changed();
}

void TColumnEh::SetImageList(TCustomImageList* images) {
    if (!Store(m_imageList, images)) return;
    // The grid hears when the image list is freed and then clears the pointer in its columns.
    if (TDBGridEh* grid = Grid(); grid && images) images->FreeNotification(grid);
    Changed();
}

void TColumnEh::SetVisible(bool on) {
    if (Store(m_visible, on)) Changed();
}

TColor TColumnEh::Color() const {
    if (m_color != clDefault) return m_color;
    TDBGridEh* grid = Grid();
    return grid ? grid->Color() : clWindow;
}

void TColumnEh::SetColor(TColor color) {
    if (Store(m_color, color)) Changed();
}

TFont TColumnEh::Font() const {
    if (m_fontAssigned) return m_font;
    TDBGridEh* grid = Grid();
    return grid ? grid->Font() : TFont{};
}

void TColumnEh::SetFont(const TFont& font) {
    m_font = font;
    m_fontAssigned = true;
    Changed();
}

TColumnEhType TColumnEh::GetColumnType() const {
    // ctLookupField is never answered: the data layer has no lookup fields.
    TField* field = Field();
    // The order decides: check boxes beat lists, images beat pick texts, and a key list beats a
    // lone pick list. A key list with neither images nor texts falls through and the column counts
    // as common or, for a binary field, as a picture.
    if (m_checkboxes) return ctCheckboxes;
    if (m_keyList.Count() > 0) {
        if (m_imageList) return ctKeyImageList;
        if (m_pickList.Count() > 0) return ctKeyPickList;
    }
    if (m_pickList.Count() > 0) return ctPickList;
    if (field && field->DataType() == ftBlob) return ctGraphicData; // a picture in a binary field
    return ctCommon;
}

namespace {
// Index of the field's current value in the key list, or -1.
int KeyIndex(const TStrings& keys, TField& field) {
    // A null value matches no key, not even an empty one. With duplicate keys the first wins.
    if (field.IsNull()) return -1;
    const std::string key = field.AsString();
    for (int i = 0; i < keys.Count(); ++i)
        if (keys.Get(i) == key) return i;
    return -1;
}
} // namespace

std::string TColumnEh::DisplayText() const {
    TField* field = Field();
    if (!field) return {};
    switch (GetColumnType()) {
    case ctKeyPickList: {
        const int i = KeyIndex(m_keyList, *field);
        // Keys and texts pair up by position: with keys 1, 2 and texts Open, Closed the value 2
        // gives index 1 and shows Closed. An unknown key, or one past the end of a shorter pick
        // list, shows as empty text.
        return i >= 0 && i < m_pickList.Count() ? m_pickList.Get(i) : std::string{};
    }
    case ctGraphicData:
        return "(GRAPHIC)";
    default:
        return field->DisplayText();
    }
}

TCheckBoxState TColumnEh::CheckboxState() const {
    TField* field = Field();
    // Null is answered before the key list is consulted, so it shows unchecked and not grayed.
    if (!field || field->IsNull()) return cbUnchecked;
    if (m_keyList.Count() > 0) {
        const std::string text = field->AsString();
        // The first key means checked and the second unchecked. With keys Y and N, a value of X is
        // grayed; with Y alone, N is grayed too.
        if (text == m_keyList.Get(0)) return cbChecked;
        if (m_keyList.Count() > 1 && text == m_keyList.Get(1)) return cbUnchecked;
        return cbGrayed;
    }
    return gridata::FieldAsBool(*field) ? cbChecked : cbUnchecked;
}

void TColumnEh::FillDefaultParams(TColCellParamsEh& params, const TFont& font, TColor background) const {
    params.SetText(DisplayText());
    params.SetFont(font);
    params.SetBackground(background);
    params.SetAlignment(Alignment());
    params.SetReadOnly(true);
    params.SetImageIndex(-1);
    const TColumnEhType type = GetColumnType();
    params.SetCheckboxState(type == ctCheckboxes ? CheckboxState() : cbUnchecked);
    if (type == ctKeyImageList)
        if (TField* field = Field()) params.SetImageIndex(KeyIndex(m_keyList, *field));
}

void TColumnEh::FillColCellParams(TColCellParamsEh& params) {
    FillDefaultParams(params, Font(), Color());
    // The handler runs last, over finished defaults, so whatever it sets in params stands.
    if (OnGetCellParams) OnGetCellParams(this, false, &params);
}

void TColumnEh::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TColumnEh*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    m_fieldName = other->m_fieldName;
    m_title.Assign(&other->m_title);
    m_footer.SetValue(other->m_footer.Value());
    m_footer.SetAlignment(other->m_footer.Alignment());
    m_minWidth = other->m_minWidth;
    m_maxWidth = other->m_maxWidth;
    m_width = other->m_width;
    m_alignment = other->m_alignment;
    m_alignmentAssigned = other->m_alignmentAssigned;
    m_wordWrap = other->m_wordWrap;
    m_checkboxes = other->m_checkboxes;
    m_autoFitColWidth = other->m_autoFitColWidth;
    m_keyList.Assign(other->m_keyList);
    m_pickList.Assign(other->m_pickList);
    m_imageList = other->m_imageList;
    m_visible = other->m_visible;
    m_readOnly = other->m_readOnly;
    m_color = other->m_color;
    m_font = other->m_font;
    m_fontAssigned = other->m_fontAssigned;
    OnGetCellParams = other->OnGetCellParams;
    Changed();
}

void TColumnEh::Changed() {
    if (m_collection) m_collection->Changed();
}

// ---- TDBGridColumnsEh ----

TDBGridColumnsEh::~TDBGridColumnsEh() {
    // Stops Changed() from reaching the grid. With the list swapped out and m_collection cleared
    // as well, no column's destructor comes back through Detach.
    m_clearing = true;
    std::vector<TColumnEh*> items;
    items.swap(m_items);
    for (TColumnEh* c : items) {
        c->m_collection = nullptr;
        delete c;
    }
}

TColumnEh* TDBGridColumnsEh::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<size_t>(index)];
}

TColumnEh* TDBGridColumnsEh::Add() {
    return Insert(Count());
}

TColumnEh* TDBGridColumnsEh::Insert(int index) {
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // Adding a column by hand turns the present default columns into kept ones; in the state
    // csDefault the next rebuild would delete them together with the new column.
    if (m_state == csDefault) SetState(csCustomized);
    auto* column = new TColumnEh(this);
    Attach(column, index);
    return column;
}

void TDBGridColumnsEh::Delete(int index) {
    delete Items(index);
}

void TDBGridColumnsEh::Clear() {
    if (m_items.empty()) return;
    TUpdateScope update(*this);
    // Each delete shortens m_items through the column's destructor and Detach; without that this
    // loop would not end.
    while (!m_items.empty())
        delete m_items.back();
}

int TDBGridColumnsEh::IndexOf(const TColumnEh* column) const {
    auto it = std::find(m_items.begin(), m_items.end(), column);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void TDBGridColumnsEh::SetState(TDBGridColumnsState state) {
    if (state == csCustomized) {
        for (TColumnEh* c : m_items)
            c->m_defaultColumn = false;
        m_state = csCustomized;
        return;
    }
    // Going back to defaults deletes customized columns too, and their settings with them. The
    // state must be set before RebuildColumns(), which does nothing in another state.
    Clear();
    m_state = csDefault;
    RebuildColumns();
}

void TDBGridColumnsEh::RebuildColumns() {
    if (m_state != csDefault) return;
    // Clear() and each Attach() report changes; the scope gathers them into one relayout when it
    // ends.
    TUpdateScope update(*this);
    Clear();
    if (m_grid) {
        for (TField* field : gridata::VisibleFields(m_grid->ActiveDataSet())) {
            auto* column = new TColumnEh(this);
            column->m_defaultColumn = true;
            // The name must be set before the caption is measured, since Caption() finds the field
            // through it.
            column->m_fieldName = field->FieldName();
            const int chars = field->DisplayWidth();
            if (chars > 0) {
                TCanvas& canvas = MeasuringCanvas();
                canvas.Font = m_grid->Font();
                const int charWidth = std::max(1, canvas.TextWidth("0"));
                canvas.Font = m_grid->TitleFont();
                const int titleWidth = canvas.TextWidth(column->Title().Caption());
                // The wider of cells and title counts, plus 4 pixels: 10 characters of 7 pixels
                // against a title of 50 give 74. The product is made in 64 bits because a field
                // may report a very large display width.
                const int64_t cells = static_cast<int64_t>(chars) * charWidth;
                column->m_width = column->ClampWidth(
                    static_cast<int>(std::min<int64_t>(std::max<int64_t>(cells, titleWidth) + 4, INT_MAX)));
            }
            Attach(column, Count());
        }
    }
}

void TDBGridColumnsEh::EndUpdate() {
    // Updates may nest; the report goes out when the outermost one ends, and just if something
    // changed meanwhile. An unmatched call is ignored.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changedWhileUpdating) {
        m_changedWhileUpdating = false;
        Changed();
    }
}

void TDBGridColumnsEh::Attach(TColumnEh* column, int index) {
    m_items.insert(m_items.begin() + index, column);
    Changed();
}

void TDBGridColumnsEh::Detach(TColumnEh* column) {
    auto it = std::find(m_items.begin(), m_items.end(), column);
    if (it == m_items.end()) return;
    // The grid must let go of its selected column and of a drag on it before the column is gone.
    if (m_grid && !m_clearing) m_grid->ColumnRemoving(column);
    m_items.erase(it);
    column->m_collection = nullptr;
    Changed();
}

void TDBGridColumnsEh::Changed() {
    if (m_clearing) return;
    if (m_updateCount > 0) {
        m_changedWhileUpdating = true;
        return;
    }
    if (m_grid) m_grid->LayoutChanged();
}

// ---- defaults ----

void TColumnDefValuesTitleEh::SetTitleButton(bool on) {
    if (m_titleButton == on) return;
    m_titleButton = on;
    if (m_grid) m_grid->LayoutChanged();
}
