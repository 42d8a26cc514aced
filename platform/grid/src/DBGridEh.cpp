// The grid's data link, settings, layout of titles, rows and frozen columns, scrolling, the
// selected column and auto-fit widths, and keyboard and mouse handling; painting has its own file.
#include "grid/DBGridEh.h"
#include "vcl/PropIdents.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "DBGridEhLayout.h"
#include "GridData.h"
#include "rtl/StringList.h"
#include "vcl/ImgList.h"

// The grid's connection to its data source: every notification becomes a relayout or a repaint.
class TGridDataLinkEh final : public TDataLink {
public:
    explicit TGridDataLinkEh(TDBGridEh* grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override { m_grid->ActiveChanged(); }
    void DataSetChanged() override { m_grid->DataChanged(); }
    void DataSetScrolled(int) override { m_grid->DataScrolled(); }
    void LayoutChanged() override {
        // The set of fields may have changed, so default columns are built anew before the rows
        // are looked at. Customized columns are left as they are.
        m_grid->Columns().RebuildColumns();
        m_grid->DataChanged();
    }
    void RecordChanged(TField*) override { m_grid->Invalidate(); }

private:
    TDBGridEh* m_grid;
};

namespace {

int LineHeight(const TFont& font) {
    TCanvas& canvas = MeasuringCanvas();
    const TFont saved = canvas.Font;
    canvas.Font = font;
    const int h = canvas.TextHeight("Wg");
    // The measuring canvas is shared, so its font is put back for whoever measures next.
    canvas.Font = saved;
    return h;
}

} // namespace

// Ties each name to the getter and setter that code uses, so a value written through meta has the
// same side effects, such as the relayout after a change of Options.
void TDBGridEh::Publish(TClassMeta& meta) {
    meta.AddObjectProp("DataSource", &TDBGridEh::DataSource, &TDBGridEh::SetDataSource);
    meta.AddEnumProp("Color", &TDBGridEh::Color, &TDBGridEh::SetColor, vclident::kColors);
    meta.AddProp("ReadOnly", &TDBGridEh::ReadOnly, &TDBGridEh::SetReadOnly);
    meta.AddProp("Flat", &TDBGridEh::Flat, &TDBGridEh::SetFlat);
    meta.AddProp("FrozenCols", &TDBGridEh::FrozenCols, &TDBGridEh::SetFrozenCols);
    static constexpr TIdent kOptions[] = {{"dgTitles", dgTitles},
                                          {"dgIndicator", dgIndicator},
                                          {"dgColumnResize", dgColumnResize},
                                          {"dgColLines", dgColLines},
                                          {"dgRowLines", dgRowLines},
                                          {"dgTabs", dgTabs},
                                          {"dgRowSelect", dgRowSelect},
                                          {"dgAlwaysShowSelection", dgAlwaysShowSelection},
                                          {"dgConfirmDelete", dgConfirmDelete},
                                          {"dgCancelOnExit", dgCancelOnExit}};
    static constexpr TIdent kOptionsEh[] = {{"dghFixed3D", dghFixed3D},
                                            {"dghFrozen3D", dghFrozen3D},
                                            {"dghFooter3D", dghFooter3D},
                                            {"dghData3D", dghData3D},
                                            {"dghHighlightFocus", dghHighlightFocus},
                                            {"dghClearSelection", dghClearSelection},
                                            {"dghRowHighlight", dghRowHighlight},
                                            {"dghAutoSortMarking", dghAutoSortMarking},
                                            {"dghDblClickOptimizeColWidth", dghDblClickOptimizeColWidth}};
    meta.AddSetProp("Options", &TDBGridEh::Options, &TDBGridEh::SetOptions, kOptions);
    meta.AddSetProp("OptionsEh", &TDBGridEh::OptionsEh, &TDBGridEh::SetOptionsEh, kOptionsEh);
    meta.AddEnumProp("FooterColor", &TDBGridEh::FooterColor, &TDBGridEh::SetFooterColor, vclident::kColors);
    vclident::AddFontProps(meta, "TitleFont", &TDBGridEh::TitleFont, &TDBGridEh::SetTitleFont);
    vclident::AddFontProps(meta, "FooterFont", &TDBGridEh::FooterFont, &TDBGridEh::SetFooterFont);
    meta.AddEventProp("OnDrawColumnCell", &TDBGridEh::OnDrawColumnCell);
    meta.AddEventProp("OnGetCellParams", &TDBGridEh::OnGetCellParams);
}

// ---- summary list ----

int TDBGridEhSumList::RecNo() const {
    // A paint position of 0 or more takes the place of the current record and counts from zero:
    // position 4 gives record number 5. Otherwise the data set's own number is used, or -1 without
    // records.
    if (m_grid->m_paintPosition >= 0) return m_grid->m_paintPosition + 1;
    TDataSet* ds = m_grid->ActiveDataSet();
    if (!ds || ds->IsEmpty()) return -1;
    return ds->RecNo();
}

// ---- construction ----

TDBGridEh::TDBGridEh(TComponent* AOwner)
    : TCustomControl(AOwner), m_dataLink(std::make_unique<TGridDataLinkEh>(this)) {
    SetTabStop(true);
    m_color = clWindow;
    // Both fonts start as the grid's font and keep following it in FontChanged() until one is set
    // explicitly.
    m_titleFont = Font();
    m_footerFont = Font();
    SetControlStyle(ControlStyle() | csOpaque);
}

TDBGridEh::~TDBGridEh() {
    // This comes first because dropping the data source can call back into ActiveChanged() and its
    // kin, which return at once on IsDestroying().
    Destroying();
    m_drag.reset();
    m_dataLink->SetDataSource(nullptr);
}

// ---- data ----

TDataSource* TDBGridEh::DataSource() const {
    return m_dataLink->DataSource();
}

void TDBGridEh::SetDataSource(TDataSource* source) {
    TDataSource* old = m_dataLink->DataSource();
    if (old == source) return;
    // The free notification moves from the old source to the new one, so that Notification() hears
    // when the source is freed and unlinks it.
    if (old) RemoveFreeNotification(old);
    m_dataLink->SetDataSource(source);
    if (source) FreeNotification(source);
    ActiveChanged();
}

TDataSet* TDBGridEh::DataSet() const {
    return m_dataLink->DataSet();
}

TDataSet* TDBGridEh::ActiveDataSet() const {
    // Null while the link is inactive, which lets callers treat a closed data set and a missing
    // one alike.
    return m_dataLink->Active() ? m_dataLink->DataSet() : nullptr;
}

int TDBGridEh::RecordCount() const {
    TDataSet* ds = ActiveDataSet();
    return ds ? ds->RecordCount() : 0;
}

int TDBGridEh::CurrentPosition() const {
    TDataSet* ds = ActiveDataSet();
    if (!ds || ds->IsEmpty()) return -1;
    // Record numbers start at 1 and positions at 0, so record 1 is position 0. A number below 1
    // gives -1, as an empty data set does.
    const int recNo = ds->RecNo();
    return recNo > 0 ? recNo - 1 : -1;
}

void TDBGridEh::MoveToPosition(int position) {
    TDataSet* ds = ActiveDataSet();
    if (!ds || position < 0 || position >= ds->RecordCount()) return;
    // Going to the record that is already current is skipped, so a second click in the same row
    // does not disturb the data set.
    if (position != CurrentPosition()) ds->SetRecNo(position + 1);
}

void TDBGridEh::MoveBy(int delta) {
    TDataSet* ds = ActiveDataSet();
    if (!ds || ds->IsEmpty() || delta == 0) return;
    ds->MoveBy(delta);
}

void TDBGridEh::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == m_dataLink->DataSource()) {
        m_dataLink->SetDataSource(nullptr);
        ActiveChanged();
    }
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i]->m_imageList == component) m_columns[i]->m_imageList = nullptr;
}

void TDBGridEh::ActiveChanged() {
    if (IsDestroying()) return;
    // A data set that opens or closes starts from the first row. Columns are rebuilt before
    // scrolling, since their titles and widths help decide how many rows fit.
    m_topRecord = 0;
    m_columns.RebuildColumns();
    ScrollCurrentIntoView();
    LayoutChanged();
}

void TDBGridEh::DataChanged() {
    if (IsDestroying()) return;
    ScrollCurrentIntoView();
    Invalidate();
}

void TDBGridEh::DataScrolled() {
    if (IsDestroying()) return;
    ScrollCurrentIntoView();
    Invalidate();
}

void TDBGridEh::LayoutChanged() {
    if (IsDestroying()) return;
    // Widths are fitted before the layout that uses them. The flag keeps a relayout during the fit
    // from starting another fit.
    if (!m_autoFitting) ApplyAutoFit();
    const Layout layout = ComputeLayout();
    // Fewer columns or records, or a larger grid, can put the old scroll position past the end;
    // the clamped values are stored back so that later steps count from what is shown.
    m_leftCol = layout.leftCol;
    m_topRecord = layout.top;
    Invalidate();
}

void TDBGridEh::ColumnRemoving(TColumnEh* column) {
    // The collection calls this while the column still exists. Both pointers would dangle after
    // the delete, so the selection is cleared and a drag on the column ends.
    if (m_selectedColumn == column) m_selectedColumn = nullptr;
    if (m_drag && m_drag->column == column) m_drag.reset();
}

TField* TDBGridEh::Fields(int index) const {
    if (index < 0 || index >= m_columns.Count()) return nullptr;
    return m_columns[index]->Field();
}

std::vector<TColumnEh*> TDBGridEh::VisibleColumns() const {
    std::vector<TColumnEh*> out;
    // The result keeps collection order but leaves hidden columns out, so an index into it can
    // differ from Index(): with the second of three columns hidden, the third has index 2 in the
    // collection and 1 here.
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible()) out.push_back(m_columns[i]);
    return out;
}

// ---- settings ----

void TDBGridEh::SetFrozenCols(int count) {
    if (m_frozenCols == count) return;
    // The count is kept as given and limited to the visible columns in ComputeLayout(), so hiding
    // a frozen column for a while loses nothing.
    m_frozenCols = count;
    LayoutChanged();
}

void TDBGridEh::SetAutoFitColWidths(bool on) {
    if (m_autoFitColWidths == on) return;
    m_autoFitColWidths = on;
    LayoutChanged();
}

void TDBGridEh::SetUseMultiTitle(bool on) {
    if (m_useMultiTitle == on) return;
    m_useMultiTitle = on;
    LayoutChanged();
}

void TDBGridEh::SetOptions(TDBGridOptions options) {
    if (m_options == options) return;
    m_options = options;
    LayoutChanged();
}

void TDBGridEh::SetOptionsEh(TDBGridEhOptions options) {
    if (m_optionsEh == options) return;
    m_optionsEh = options;
    LayoutChanged();
}

void TDBGridEh::SetFlat(bool on) {
    if (m_flat == on) return;
    m_flat = on;
    // Neither this flag nor the footer and fixed colours enter ComputeLayout(), so a repaint is
    // enough for them.
    Invalidate();
}

void TDBGridEh::SetTitleFont(const TFont& font) {
    m_titleFont = font;
    m_titleFontAssigned = true;
    LayoutChanged();
}

void TDBGridEh::SetFooterFont(const TFont& font) {
    m_footerFont = font;
    m_footerFontAssigned = true;
    LayoutChanged();
}

void TDBGridEh::SetFooterColor(TColor color) {
    if (m_footerColor == color) return;
    m_footerColor = color;
    Invalidate();
}

void TDBGridEh::SetFooterRowCount(int count) {
    count = std::max(count, 0);
    if (m_footerRowCount == count) return;
    m_footerRowCount = count;
    LayoutChanged();
}

void TDBGridEh::SetFixedColor(TColor color) {
    if (m_fixedColor == color) return;
    m_fixedColor = color;
    Invalidate();
}

void TDBGridEh::SetBorderStyle(TBorderStyle style) {
    if (m_borderStyle == style) return;
    m_borderStyle = style;
    LayoutChanged();
}

int TDBGridEh::RowHeight() const {
    // A cell's text box is the row less 2-pixel margins above and below; it holds a whole line,
    // whose last pixel row carries the underscore and the descenders.
    return m_rowHeight > 0 ? m_rowHeight : LineHeight(Font()) + 4;
}

void TDBGridEh::SetRowHeight(int height) {
    // Zero, or anything below it, goes back to the height derived from the font.
    m_rowHeight = std::max(height, 0);
    LayoutChanged();
}

int TDBGridEh::TitleHeight() const {
    if (!(m_options & dgTitles)) return 0;
    return TitleLevels() * (LineHeight(m_titleFont) + 4);
}

void TDBGridEh::FontChanged() {
    TCustomControl::FontChanged();
    if (!m_titleFontAssigned) m_titleFont = Font();
    if (!m_footerFontAssigned) m_footerFont = Font();
    LayoutChanged();
}

void TDBGridEh::ColorChanged() {
    TCustomControl::ColorChanged();
    Invalidate();
}

void TDBGridEh::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    if (!IsDestroying()) {
        // The layout is brought up to date first; a grid made lower may then leave the current
        // record below the edge, so it is scrolled back into view.
        LayoutChanged();
        ScrollCurrentIntoView();
    }
}

// ---- titles ----

std::vector<std::string> TDBGridEh::TitleParts(const TColumnEh* column) const {
    const std::string caption = column->Title().Caption();
    if (!m_useMultiTitle) return {caption};
    // A caption of Address|City gives two parts, Address and City; with multi titles off the bar
    // stays as plain text.
    return SplitText(caption, "|");
}

int TDBGridEh::TitleLevels() const {
    if (!m_useMultiTitle) return 1;
    int levels = 1;
    // The visible column with the most parts sets the height of the title row for all; hidden ones
    // do not count.
    for (TColumnEh* c : VisibleColumns())
        levels = std::max(levels, static_cast<int>(TitleParts(c).size()));
    return levels;
}

// ---- layout ----

namespace {
// Positions past this are off any screen; sums of many wide columns stop here instead of wrapping.
constexpr int kCoordLimit = INT_MAX / 4;
int AddCoord(int x, int width) {
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(x) + width, kCoordLimit));
}
} // namespace

TDBGridEh::Layout TDBGridEh::ComputeLayout() const {
    // Built afresh from the fields at each call, so it is current even between a change and the
    // next paint. It changes none of them: callers that alter the scroll fields copy leftCol or
    // top back themselves.
    Layout L;
    const int border = m_borderStyle == bsSingle ? 1 : 0;
    L.inner = {border, border, std::max(border, Width() - border), std::max(border, Height() - border)};
    L.colLine = (m_options & dgColLines) ? 1 : 0;
    L.rowLine = (m_options & dgRowLines) ? 1 : 0;
    L.indicator = (m_options & dgIndicator) != 0;
    L.titles = (m_options & dgTitles) != 0;
    L.levels = TitleLevels();
    L.levelHeight = LineHeight(m_titleFont) + 4;
    L.rowHeight = RowHeight();
    // Row counts are divided by this pitch, so it must not be 0.
    L.rowPitch = std::max(1, L.rowHeight + L.rowLine);
    L.footerRowHeight = LineHeight(m_footerFont) + 4;
    L.recordCount = RecordCount();

    const std::vector<TColumnEh*> visible = VisibleColumns();
    L.visibleCount = static_cast<int>(visible.size());
    L.frozenCount = std::clamp(m_frozenCols, 0, L.visibleCount);

    L.titleTop = L.inner.Top;
    L.titleBottom = L.titles ? L.titleTop + L.levels * L.levelHeight : L.titleTop;
    L.dataTop = L.titles ? L.titleBottom + L.rowLine : L.titleTop;

    int x = L.inner.Left;
    L.dataLeft = x;
    if (L.indicator) {
        L.indicatorLeft = x;
        L.indicatorRight = x + IndicatorWidth;
        x = L.indicatorRight + L.colLine;
    }
    // Frozen columns are placed whatever the scroll position, and each gets a slot even past the
    // right edge. A slot holds both the collection index and the place among the visible columns.
    for (int i = 0; i < L.frozenCount; ++i) {
        ColumnSlot s{visible[i], visible[i]->Index(), i, x, AddCoord(x, visible[i]->Width()), true};
        L.slots.push_back(s);
        x = AddCoord(s.right, L.colLine);
    }
    L.frozenRight = x;
    const int scrollCount = L.visibleCount - L.frozenCount;
    int scrollWidth = 0;
    for (int i = L.frozenCount; i < L.visibleCount; ++i)
        scrollWidth = AddCoord(scrollWidth, visible[i]->Width() + L.colLine);

    const int footerHeight = m_footerRowCount * (L.footerRowHeight + L.rowLine);
    int right = L.inner.Right, bottom = L.inner.Bottom;
    // Each bar takes room from the other direction. Ten rows that just fit need no vertical bar
    // until wide columns bring in the horizontal one, which covers part of the last row; the next
    // pass then adds the vertical bar, and the third finds both settled.
    for (int pass = 0; pass < 3; ++pass) {
        right = L.inner.Right - (L.vbar ? ScrollBarSize : 0);
        bottom = L.inner.Bottom - (L.hbar ? ScrollBarSize : 0);
        const int dataBottom = std::max(L.dataTop, bottom - footerHeight);
        const int rowsFit = (dataBottom - L.dataTop) / L.rowPitch;
        // A grid no wider than two bars gets no vertical one, as little room would be left for
        // data.
        const bool needV = L.recordCount > rowsFit && L.inner.Width() > 2 * ScrollBarSize;
        const bool needH =
            AddCoord(L.frozenRight, scrollWidth) > right && L.inner.Height() > 2 * ScrollBarSize;
        if (needV == L.vbar && needH == L.hbar) break;
        L.vbar = needV;
        L.hbar = needH;
    }
    right = L.inner.Right - (L.vbar ? ScrollBarSize : 0);
    bottom = L.inner.Bottom - (L.hbar ? ScrollBarSize : 0);
    L.dataRight = std::max(L.inner.Left, right);
    L.dataBottom = std::max(L.dataTop, bottom - footerHeight);
    L.footerTop = L.dataBottom;
    L.footerBottom = L.dataBottom + footerHeight;
    // At least 1, so that paging and scrolling to the current record still work in a grid too low
    // for one row.
    L.rowsFit = std::max(1, (L.dataBottom - L.dataTop) / L.rowPitch);
    L.top = std::clamp(m_topRecord, 0, L.MaxTop());
    // Rounded up, so a row cut off at the bottom is included: 105 pixels at a pitch of 20 hold 5
    // whole rows and show 6. The clamp below ends the rows at the last record.
    const int rowsOnScreen = (L.dataBottom - L.dataTop + L.rowPitch - 1) / L.rowPitch;
    L.rowsShown = std::clamp(L.recordCount - L.top, 0, rowsOnScreen);

    // The largest first column that still lets the last column show wholly.
    const int avail = L.dataRight - L.frozenRight;
    int k = scrollCount, used = 0;
    // Counts back from the last column. With 200 pixels free and widths 120, 80, 60, 50 without
    // lines, 50 + 60 + 80 = 190 fits and the 120 does not, so k stops at 1.
    while (k > 0 && used + visible[L.frozenCount + k - 1]->Width() + L.colLine <= avail) {
        used += visible[L.frozenCount + k - 1]->Width() + L.colLine;
        --k;
    }
    // When even the last column is too wide, k is still scrollCount and would point past the end;
    // the last column is then the furthest stop. Without scrolling columns the result is 0.
    L.maxLeftCol = std::max(0, std::min(k, scrollCount - 1));
    L.leftCol = std::clamp(m_leftCol, 0, L.maxLeftCol);
    x = L.frozenRight;
    int whole = 0;
    // Slots are made for columns that start inside the data area, so the last may be cut off at
    // the right. Whole ones alone count towards the page step of the horizontal bar.
    for (int s = L.leftCol; s < scrollCount && x < L.dataRight; ++s) {
        TColumnEh* c = visible[L.frozenCount + s];
        ColumnSlot slot{c, c->Index(), L.frozenCount + s, x, AddCoord(x, c->Width()), false};
        L.slots.push_back(slot);
        if (slot.right <= L.dataRight) ++whole;
        x = AddCoord(slot.right, L.colLine);
    }
    L.scrollPageCols = std::max(1, whole);
    L.vbarRect = {L.dataRight, L.inner.Top, L.inner.Right, bottom};
    L.hbarRect = {L.inner.Left, bottom, L.dataRight, L.inner.Bottom};
    return L;
}

int TDBGridEh::VisibleDataRowCount() const {
    return ComputeLayout().rowsFit;
}

TGridCoord TDBGridEh::MouseCoord(int x, int y) const {
    return CoordAt(ComputeLayout(), x, y);
}

TGridCoord TDBGridEh::CoordAt(const Layout& L, int x, int y) const {
    const TPoint p{x, y};
    if (!L.inner.Contains(p)) return {};
    if ((L.vbar && L.vbarRect.Contains(p)) || (L.hbar && L.hbarRect.Contains(p))) return {};
    TGridCoord c;
    const int indicatorOffset = L.indicator ? 1 : 0;
    if (L.indicator && x >= L.indicatorLeft && x < L.indicatorRight + L.colLine) {
        c.X = 0;
    } else if (x < L.dataRight) {
        // A grid line belongs to the cell on its left, so no click between two columns is lost.
        for (const ColumnSlot& s : L.slots)
            if (x >= s.left && x < s.right + L.colLine) {
                // X is built from the collection index and not the screen place: collection column
                // 4 is X 5 with an indicator, however many columns before it are hidden or
                // scrolled away.
                c.X = s.index + indicatorOffset;
                break;
            }
    }
    if (L.titles && y >= L.titleTop && y < L.dataTop) {
        c.Y = 0;
    } else if (y >= L.dataTop && y < L.dataBottom) {
        // The line under a row falls to that row. Space below the last record gives no Y.
        const int r = (y - L.dataTop) / L.rowPitch;
        if (r < L.rowsShown) c.Y = r + (L.titles ? 1 : 0);
    }
    return c;
}

TRect TDBGridEh::CellRect(int col, int row) const {
    const Layout L = ComputeLayout();
    const int indicatorOffset = L.indicator ? 1 : 0;
    int left = 0, right = 0;
    if (L.indicator && col == 0) {
        left = L.indicatorLeft;
        right = L.indicatorRight;
    } else {
        const int index = col - indicatorOffset;
        if (index < 0 || index >= m_columns.Count()) return {};
        // A column that is hidden or scrolled out has no slot and so gets an empty rectangle.
        const ColumnSlot* s = L.SlotOf(m_columns[index]);
        if (!s) return {};
        left = s->left;
        right = s->right;
    }
    if (L.titles && row == 0) return {left, L.titleTop, right, L.titleBottom};
    const int r = row - (L.titles ? 1 : 0);
    if (r < 0 || r >= L.rowsShown) return {};
    // The reverse of CoordAt() for rows: with titles, row 3 is data row 2 and starts two pitches
    // below dataTop. The line under the row is left out of the height.
    const int top = L.dataTop + r * L.rowPitch;
    return {left, top, right, top + L.rowHeight};
}

int TDBGridEh::CurrentScreenRow() const {
    const int pos = CurrentPosition();
    if (pos < 0) return -1;
    const Layout L = ComputeLayout();
    if (pos < L.top || pos >= L.top + L.rowsShown) return -1;
    return pos - L.top + (L.titles ? 1 : 0);
}

TCanvas& TDBGridEh::Canvas() const {
    return m_paintCanvas ? *m_paintCanvas : MeasuringCanvas();
}

bool TDBGridEh::VertScrollBarVisible() const {
    return ComputeLayout().vbar;
}
bool TDBGridEh::HorzScrollBarVisible() const {
    return ComputeLayout().hbar;
}

// ---- scrolling ----

void TDBGridEh::SetTopRecord(int top) {
    m_topRecord = top;
    // Values before the first or past the last possible row are put back in range, so callers may
    // pass a start plus an offset unchecked. The current record does not move with the view.
    ClampTop();
    Invalidate();
}

void TDBGridEh::ScrollBy(int rows) {
    if (rows != 0) SetTopRecord(m_topRecord + rows);
}

void TDBGridEh::ClampTop() {
    m_topRecord = ComputeLayout().top;
}

void TDBGridEh::ScrollCurrentIntoView() {
    // Only the top row of the layout follows m_topRecord, so one layout serves before and after.
    const Layout L = ComputeLayout();
    const int pos = CurrentPosition();
    if (pos >= 0) {
        // Moves as little as needed: at top 10 with 10 rows fitting, position 25 gives a top of 16
        // and becomes the last whole row, while position 4 gives 4 and becomes the first.
        if (pos < m_topRecord)
            m_topRecord = pos;
        else if (pos >= m_topRecord + L.rowsFit)
            m_topRecord = pos - L.rowsFit + 1;
    }
    m_topRecord = std::clamp(m_topRecord, 0, L.MaxTop());
}

void TDBGridEh::SetLeftCol(int col) {
    // Counts scrolling columns, so 0 is the first one after the frozen ones. The raw value has to
    // be in the field before ComputeLayout() can clamp it.
    m_leftCol = std::max(col, 0);
    m_leftCol = ComputeLayout().leftCol;
    Invalidate();
}

int TDBGridEh::SelectedVisibleIndex() const {
    const std::vector<TColumnEh*> visible = VisibleColumns();
    if (visible.empty()) return -1;
    auto it = std::find(visible.begin(), visible.end(), m_selectedColumn);
    // Without a selected column, or with a hidden one, the first visible column stands in. The
    // member itself is not changed, so a hidden selected column is selected again once shown.
    return it == visible.end() ? 0 : static_cast<int>(it - visible.begin());
}

int TDBGridEh::SelectedIndex() const {
    const int vi = SelectedVisibleIndex();
    return vi < 0 ? -1 : VisibleColumns()[static_cast<size_t>(vi)]->Index();
}

void TDBGridEh::SetSelectedIndex(int index) {
    if (index < 0 || index >= m_columns.Count() || !m_columns[index]->Visible()) return;
    const std::vector<TColumnEh*> visible = VisibleColumns();
    auto it = std::find(visible.begin(), visible.end(), m_columns[index]);
    SelectColumnAt(static_cast<int>(it - visible.begin()));
}

TField* TDBGridEh::SelectedField() const {
    const int vi = SelectedVisibleIndex();
    return vi < 0 ? nullptr : VisibleColumns()[static_cast<size_t>(vi)]->Field();
}

void TDBGridEh::SetSelectedField(TField* field) {
    if (!field) return;
    const std::vector<TColumnEh*> visible = VisibleColumns();
    // If several columns show the same field, the first visible one is taken; if none does, the
    // selection stays.
    for (size_t i = 0; i < visible.size(); ++i)
        if (visible[i]->Field() == field) {
            SelectColumnAt(static_cast<int>(i));
            return;
        }
}

void TDBGridEh::SelectColumnAt(int visibleIndex) {
    const std::vector<TColumnEh*> visible = VisibleColumns();
    if (visibleIndex < 0 || visibleIndex >= static_cast<int>(visible.size())) return;
    // Kept as a pointer, so the selection follows a column that is moved; ColumnRemoving() clears
    // it before a delete.
    m_selectedColumn = visible[static_cast<size_t>(visibleIndex)];
    ScrollColumnIntoView(visibleIndex);
    Invalidate();
}

void TDBGridEh::ScrollColumnIntoView(int visibleIndex) {
    const Layout L = ComputeLayout();
    if (visibleIndex < L.frozenCount) return;
    const std::vector<TColumnEh*> visible = VisibleColumns();
    const int s = visibleIndex - L.frozenCount;
    if (s < L.leftCol) {
        SetLeftCol(s);
        return;
    }
    // Move the first scrolling column right until the wanted one ends inside the data area.
    const int avail = L.dataRight - L.frozenRight;
    int left = L.leftCol;
    auto span = [&](int from) {
        int w = 0;
        for (int i = from; i <= s; ++i)
            w = AddCoord(w, visible[static_cast<size_t>(L.frozenCount + i)]->Width() + L.colLine);
        return w - L.colLine;
    };
    // Stopping at s leaves a column wider than the whole area showing from its left edge.
    while (left < s && span(left) > avail)
        ++left;
    if (left != L.leftCol) SetLeftCol(left);
}

void TDBGridEh::ApplyAutoFit() {
    if (!m_autoFitColWidths || m_autoFitting) return;
    m_autoFitting = true;
    const Layout L = ComputeLayout();
    const std::vector<TColumnEh*> visible = VisibleColumns();
    int avail = (L.inner.Right - (L.vbar ? ScrollBarSize : 0)) - L.inner.Left;
    if (L.indicator) avail -= IndicatorWidth + L.colLine;
    int fixed = 0, flex = 0;
    std::vector<TColumnEh*> flexible;
    for (TColumnEh* c : visible) {
        avail -= L.colLine;
        if (c->AutoFitColWidth()) {
            flex = AddCoord(flex, c->Width());
            flexible.push_back(c);
        } else {
            fixed = AddCoord(fixed, c->Width());
        }
    }
    // Columns outside the fit keep their width and are taken off first, like the lines and the
    // indicator. If they leave no room, or nothing can stretch, the widths stay as they are.
    const int target = avail - fixed;
    if (flex > 0 && target > 0 && target != flex) {
        int given = 0;
        for (size_t i = 0; i < flexible.size(); ++i) {
            TColumnEh* c = flexible[i];
            // Widths keep their proportions and the last column takes the remainder: three columns
            // of 100 for 400 pixels become 133, 133 and 134. The sum in given uses clamped widths,
            // so what a limit withholds from earlier columns goes to the last, as far as its own
            // limits allow.
            int w = i + 1 == flexible.size()
                        ? target - given
                        : static_cast<int>(static_cast<long long>(c->Width()) * target / flex);
            w = c->ClampWidth(std::max(w, 1));
            // Written directly, because SetWidth() would report a change and start a relayout for
            // each column in the middle of the fit.
            c->m_width = w;
            given += w;
        }
    }
    m_autoFitting = false;
}

// ---- keyboard ----

uint32_t TDBGridEh::DlgCode() const {
    // An empty grid has no cell to move to: Tab then leaves it.
    const TDataSet* ds = ActiveDataSet();
    const bool cells = ds && !ds->IsEmpty() && SelectedVisibleIndex() >= 0;
    return DLGC_WANTARROWS | ((m_options & dgTabs) && cells ? uint32_t{DLGC_WANTTAB} : 0u);
}

TPoint TDBGridEh::ContextMenuPoint() const {
    const int row = CurrentScreenRow(), column = SelectedIndex();
    if (row > 0 && column >= 0) {
        const TRect cell = CellRect(column + ((m_options & dgIndicator) ? 1 : 0), row);
        if (!cell.IsEmpty()) return {(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
    }
    return TCustomControl::ContextMenuPoint();
}

void TDBGridEh::KeyDown(Word& key, TShiftState shift) {
    TAliveToken alive = AliveToken();
    TCustomControl::KeyDown(key, shift);
    // A key handler may free the grid, so the token is tested before anything of the grid is
    // touched. A key set to 0 has been used up there.
    if (alive.expired() || key == 0) return;
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool rowSelect = (m_options & dgRowSelect) != 0;
    TDataSet* ds = ActiveDataSet();
    const int vi = SelectedVisibleIndex();
    const int lastCol = static_cast<int>(VisibleColumns().size()) - 1;
    auto page = [&](int direction) {
        if (!ds || ds->IsEmpty()) return;
        const int rows = ComputeLayout().rowsFit;
        // The record's place on the screen is taken before the move and restored after it: with
        // top 10, position 13 and 8 rows, the next page has position 21 and top 18.
        // ScrollCurrentIntoView() then corrects the top near either end.
        const int screenRow = CurrentPosition() - m_topRecord;
        MoveBy(direction * rows);
        m_topRecord = CurrentPosition() - screenRow;
        ScrollCurrentIntoView();
        Invalidate();
    };
    switch (key) {
    case VK_UP:
        MoveBy(-1);
        break;
    case VK_DOWN:
        MoveBy(1);
        break;
    case VK_PRIOR:
        page(-1);
        break;
    case VK_NEXT:
        page(1);
        break;
    case VK_HOME:
        // With row selection there is no single cell to move, so Home and End go to the first and
        // last record even without Ctrl.
        if ((ctrl || rowSelect) && ds)
            ds->First();
        else
            SelectColumnAt(0);
        break;
    case VK_END:
        if ((ctrl || rowSelect) && ds)
            ds->Last();
        else
            SelectColumnAt(lastCol);
        break;
    case VK_LEFT:
        // Row selection turns the left and right arrows into scrolling; SetLeftCol() stops at both
        // ends.
        if (rowSelect)
            SetLeftCol(m_leftCol - 1);
        else if (vi > 0)
            SelectColumnAt(vi - 1);
        break;
    case VK_RIGHT:
        if (rowSelect)
            SetLeftCol(m_leftCol + 1);
        else if (vi < lastCol)
            SelectColumnAt(vi + 1);
        break;
    case VK_TAB: {
        if (!(m_options & dgTabs) || (shift & (ssCtrl | ssAlt)) || vi < 0) break;
        const int pos = CurrentPosition();
        // Tab runs through the cells row by row. From the last column it goes to the first one of
        // the next record, and with Shift the other way round; at the very first and last cell it
        // stays put.
        if (shift & ssShift) {
            if (vi > 0)
                SelectColumnAt(vi - 1);
            else if (pos > 0) {
                MoveBy(-1);
                SelectColumnAt(lastCol);
            }
        } else {
            if (vi < lastCol)
                SelectColumnAt(vi + 1);
            else if (pos >= 0 && pos + 1 < RecordCount()) {
                MoveBy(1);
                SelectColumnAt(0);
            }
        }
        break;
    }
    default:
        break;
    }
}

void TDBGridEh::DoEnter() {
    TCustomControl::DoEnter();
    Invalidate();
}

void TDBGridEh::DoExit() {
    TCustomControl::DoExit();
    Invalidate();
}

// ---- mouse ----

int TDBGridEh::TitleSeparatorAt(const Layout& L, int x, int y) const {
    if (!(m_options & dgColumnResize) || !L.titles || y < L.titleTop || y >= L.dataTop) return -1;
    // A separator is caught within 2 pixels. On equal distance the later slot wins, so without
    // column lines a column of no width, which ends where its left neighbour does, can still be
    // picked and widened.
    int best = -1, bestDistance = 3;
    for (const ColumnSlot& s : L.slots) {
        if (s.right > L.dataRight) continue;
        const int d = std::abs(x - s.right);
        if (d < bestDistance || (d == bestDistance && best >= 0)) {
            best = s.index;
            bestDistance = d;
        }
    }
    return best;
}

bool TDBGridEh::ScrollBarMouseDown(const Layout& L, int x, int y) {
    const TPoint p{x, y};
    if (L.vbar && L.vbarRect.Contains(p)) {
        const ScrollBarParts b = L.VBarParts();
        // The arrows go one step, the track beside the thumb one page, and the thumb begins a
        // drag. The tests run from top to bottom, so each relies on the ones before it.
        if (y < b.trackStart)
            ScrollBy(-1);
        else if (y >= b.trackEnd)
            ScrollBy(1);
        else if (y < b.thumbStart)
            ScrollBy(-L.rowsFit);
        else if (y >= b.thumbStart + b.thumbLen)
            ScrollBy(L.rowsFit);
        else {
            m_drag = std::make_unique<Drag>();
            m_drag->kind = Drag::VThumb;
            m_drag->startY = y;
            m_drag->startTop = L.top;
        }
        return true;
    }
    if (L.hbar && L.hbarRect.Contains(p)) {
        const ScrollBarParts b = L.HBarParts();
        if (x < b.trackStart)
            SetLeftCol(m_leftCol - 1);
        else if (x >= b.trackEnd)
            SetLeftCol(m_leftCol + 1);
        else if (x < b.thumbStart)
            SetLeftCol(m_leftCol - L.scrollPageCols);
        else if (x >= b.thumbStart + b.thumbLen)
            SetLeftCol(m_leftCol + L.scrollPageCols);
        else {
            m_drag = std::make_unique<Drag>();
            m_drag->kind = Drag::HThumb;
            m_drag->startX = x;
            // The member startTop serves both bars and holds the first scrolling column here.
            m_drag->startTop = L.leftCol;
        }
        return true;
    }
    return false;
}

void TDBGridEh::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Kept for DblClick(), which gets no coordinates.
    m_lastMouseDown = {x, y};
    const Layout L = ComputeLayout();
    if (button == mbLeft && ScrollBarMouseDown(L, x, y)) return;
    const TGridCoord cell = CoordAt(L, x, y);
    const int indicatorOffset = L.indicator ? 1 : 0;
    if (L.titles && cell.Y == 0) {
        if (button == mbLeft) {
            // Separators lie within the title cells, so they are looked for before the press
            // counts for a title.
            const int sep = TitleSeparatorAt(L, x, y);
            if (sep >= 0) {
                m_drag = std::make_unique<Drag>();
                m_drag->kind = Drag::Resize;
                m_drag->column = m_columns[sep];
                m_drag->startX = x;
                m_drag->startWidth = m_columns[sep]->Width();
            } else if (cell.X >= indicatorOffset) {
                m_drag = std::make_unique<Drag>();
                m_drag->kind = Drag::TitlePress;
                m_drag->column = m_columns[cell.X - indicatorOffset];
                Invalidate();
            }
        }
    } else if (cell.Y >= (L.titles ? 1 : 0) && cell.X >= 0) {
        // The clicked row's record becomes current before anyone hears of the press.
        if (cell.X >= indicatorOffset) SetSelectedIndex(cell.X - indicatorOffset);
        // The layout was computed before the selection changed, so this is the row the user saw:
        // with titles, a top of 20 and Y 3 the position is 22.
        const int position = L.top + cell.Y - (L.titles ? 1 : 0);
        // Moving the record runs data events, whose handlers may free the grid.
        TAliveToken alive = AliveToken();
        MoveToPosition(position);
        if (alive.expired()) return;
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TDBGridEh::MouseMove(TShiftState shift, int x, int y) {
    if (m_drag) {
        const Layout L = ComputeLayout();
        switch (m_drag->kind) {
        case Drag::Resize:
            // Measured from the start of the drag, so small moves add up without error. At least 1
            // pixel is asked for, and SetWidth() then applies the column's own limits.
            m_drag->column->SetWidth(std::max(1, m_drag->startWidth + x - m_drag->startX));
            break;
        case Drag::TitlePress: {
            const TGridCoord cell = CoordAt(L, x, y);
            const bool inside = cell.Y == 0 && cell.X == m_drag->column->Index() + (L.indicator ? 1 : 0);
            if (inside != m_drag->inside) {
                m_drag->inside = inside;
                Invalidate();
            }
            break;
        }
        case Drag::VThumb: {
            const ScrollBarParts b = L.VBarParts();
            // The way the thumb can travel is mapped onto the rows that can scroll: with 100
            // pixels of room and a MaxTop of 500, 10 pixels down add 50 rows. A thumb that fills
            // the track leaves no room and would divide by 0.
            const int room = (b.trackEnd - b.trackStart) - b.thumbLen;
            if (room > 0)
                SetTopRecord(m_drag->startTop + static_cast<int>(static_cast<long long>(y - m_drag->startY) *
                                                                 L.MaxTop() / room));
            break;
        }
        case Drag::HThumb: {
            const ScrollBarParts b = L.HBarParts();
            const int room = (b.trackEnd - b.trackStart) - b.thumbLen;
            if (room > 0) SetLeftCol(m_drag->startTop + (x - m_drag->startX) * L.maxLeftCol / room);
            break;
        }
        }
    } else {
        const Layout L = ComputeLayout();
        SetCursor(TitleSeparatorAt(L, x, y) >= 0 ? crHSplit : crDefault);
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TDBGridEh::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Taken out of the member first, so the drag is over whatever the handlers do, and whichever
    // button was released. ColumnRemoving() no longer sees this copy, which is why the column is
    // looked up again below before OnTitleClick.
    std::unique_ptr<Drag> drag = std::move(m_drag);
    TAliveToken alive = AliveToken();
    if (drag && button == mbLeft) {
        if (drag->kind == Drag::Resize) {
            if (OnColWidthsChanged) OnColWidthsChanged(this);
        } else if (drag->kind == Drag::TitlePress) {
            Invalidate();
            TColumnEh* column = drag->column;
            const TGridCoord cell = MouseCoord(x, y);
            const int indicatorOffset = (m_options & dgIndicator) ? 1 : 0;
            // Acts when the release is over the title that was pressed; letting go elsewhere
            // cancels the click.
            if (cell.Y == 0 && cell.X == column->Index() + indicatorOffset) {
                if (column->Title().TitleButton()) {
                    if (m_optionsEh & dghAutoSortMarking) {
                        // The next marker is worked out before all markers are cleared: smeUp
                        // becomes smeDown, and anything else becomes smeUp. Afterwards this column
                        // alone carries a marker.
                        const TSortMarkerEh next = column->Title().SortMarker() == smeUp ? smeDown : smeUp;
                        for (int i = 0; i < m_columns.Count(); ++i)
                            m_columns[i]->Title().SetSortMarker(smeNone);
                        column->Title().SetSortMarker(next);
                    }
                    if (OnTitleBtnClick) OnTitleBtnClick(this, column->Index(), column);
                    if (alive.expired()) return;
                }
                // The handler may have freed the column.
                if (m_columns.IndexOf(column) >= 0 && OnTitleClick) OnTitleClick(column);
                if (alive.expired()) return;
            }
        }
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TDBGridEh::DblClick() {
    if (m_optionsEh & dghDblClickOptimizeColWidth) {
        const int sep = TitleSeparatorAt(ComputeLayout(), m_lastMouseDown.x, m_lastMouseDown.y);
        if (sep >= 0) FitColumnWidth(m_columns[sep]);
    }
    TCustomControl::DblClick();
}

void TDBGridEh::FitColumnWidth(TColumnEh* column) {
    TCanvas& canvas = MeasuringCanvas();
    const TFont saved = canvas.Font;
    canvas.Font = m_titleFont;
    // Of a multi title just the last part is measured. A sort marker adds 12 pixels.
    int width =
        canvas.TextWidth(TitleParts(column).back()) + (column->Title().SortMarker() != smeNone ? 12 : 0);
    canvas.Font = column->Font();
    if (TDataSet* ds = ActiveDataSet()) {
        const Layout L = ComputeLayout();
        // Measures the rows on screen and not the whole data set, so the cost stays small and the
        // result depends on the scroll position. The scope points DisplayText() at each row in
        // turn.
        for (int r = 0; r < L.rowsShown; ++r) {
            TActiveRecordScope scope(ds, L.top + r);
            width = std::max(width, canvas.TextWidth(column->DisplayText()));
        }
    }
    canvas.Font = saved;
    column->SetWidth(width + 4);
}

void TDBGridEh::WndProc(TMessage& message) {
    if (message.Msg == WM_MOUSEWHEEL) {
        // A notch is 120 units and fine wheels send less, so the remainder is kept between
        // messages: two of 60 make one notch. The cast keeps the sign; turning the wheel up by one
        // notch gives a step of -3 rows.
        m_wheelRemainder += static_cast<int16_t>(HiWord(message.WParam));
        const int notches = m_wheelRemainder / 120;
        m_wheelRemainder %= 120;
        ScrollBy(-notches * 3);
        // The message ends here and the base class does not see it.
        message.Result = 1;
        return;
    }
    TCustomControl::WndProc(message);
}
