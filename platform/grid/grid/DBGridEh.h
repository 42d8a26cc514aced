#pragma once
// The data grid: shows the records of a data source's data set in the data set's current order,
// one row per record and one column per TColumnEh, with titles, an indicator column, frozen
// columns, sort markers, cell events, scrolling by keyboard, wheel and scroll bars, and column
// resizing. It is read-only: it never edits a value in place.
#include <memory>
#include <string>
#include <vector>

#include "grid/ButtonControlEh.h"
#include "grid/ColumnsEh.h"
#include "vcl/Controls.h"

class TDataSource;
class TDataSet;
class TField;
class TGridDataLinkEh;

// A cell of the grid: X counts the indicator column (when shown) and then every column of
// Columns, hidden ones included; Y is 0 for the title row (when shown) and counts the data rows
// on screen from there. -1 means outside.
struct TGridCoord {
    int X{-1}, Y{-1};
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

using TDBGridOptions = uint32_t;
enum : TDBGridOptions {
    dgTitles = 1u << 0,              // a title row
    dgIndicator = 1u << 1,           // the indicator column with the current-row arrow
    dgColumnResize = 1u << 2,        // column widths can be dragged at the title separators
    dgColLines = 1u << 3,            // lines between columns
    dgRowLines = 1u << 4,            // lines between rows
    dgTabs = 1u << 5,                // Tab and Shift+Tab move between cells
    dgRowSelect = 1u << 6,           // the whole current row is the selection; no cell focus
    dgAlwaysShowSelection = 1u << 7, // the selected cell stays highlighted without the focus
    // Kept as form settings; they concern editing and deleting through the grid, which this
    // read-only grid does not do.
    dgConfirmDelete = 1u << 8,
    dgCancelOnExit = 1u << 9,
};

using TDBGridEhOptions = uint32_t;
enum : TDBGridEhOptions {
    dghFixed3D = 1u << 0,        // title and indicator cells drawn with raised 3-D edges
    dghFrozen3D = 1u << 1,       // frozen data cells drawn with 3-D edges
    dghFooter3D = 1u << 2,       // footer cells drawn with 3-D edges
    dghData3D = 1u << 3,         // data cells drawn with 3-D edges (the text area is 1 pixel smaller)
    dghHighlightFocus = 1u << 4, // the focused cell is highlighted, not only framed
    // Kept as a form setting: clears a block selection on moving, and this grid has none.
    dghClearSelection = 1u << 5,
    dghRowHighlight = 1u << 6,             // every cell of the current row is drawn as selected
    dghAutoSortMarking = 1u << 7,          // a title-button click cycles that column's sort marker itself
    dghDblClickOptimizeColWidth = 1u << 8, // a double click on a title separator fits the width
};

// Sender is the grid.
using TGetCellEhParamsEvent = TDelegate<void(TObject* Sender, TColumnEh* Column, TFont& AFont,
                                             TColor& Background, TGridDrawState State)>;
// DataCol is the column's index in Columns; Rect is the cell in client coordinates.
using TDrawColumnEhCellEvent =
    TDelegate<void(TObject* Sender, const TRect& Rect, int DataCol, TColumnEh* Column, TGridDrawState State)>;
// ACol is the column's index in Columns.
using TTitleEhClickEvent = TDelegate<void(TObject* Sender, int ACol, TColumnEh* Column)>;
using TDBGridClickEvent = TDelegate<void(TColumnEh* Column)>;

// Record numbers that the grid knows while it paints.
class TDBGridEhSumList {
public:
    explicit TDBGridEhSumList(const TDBGridEh* grid) : m_grid(grid) {}
    // While a row is painted, that row's record number (1-based, in the data set's current
    // order); otherwise the current record's number; -1 when unknown (no active data set, no
    // record).
    int RecNo() const;

private:
    const TDBGridEh* m_grid;
};

class TDBGridEh : public TCustomControl {
    ZN_CLASS(TDBGridEh, TCustomControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TDBGridEh(TComponent* AOwner);
    ~TDBGridEh() override;

    // ---- data
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The data source's data set, or null.
    TDataSet* DataSet() const;
    // The data set while the link is active (source enabled, data set open), else null.
    TDataSet* ActiveDataSet() const;
    // The grid never changes data; kept for the form and read by whoever asks.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }

    // ---- columns
    TDBGridColumnsEh& Columns() { return m_columns; }
    const TDBGridColumnsEh& Columns() const { return m_columns; }
    TColumnDefValuesEh& ColumnDefValues() { return m_columnDefValues; }
    // The field of the column at `index` in Columns (null without a field or out of range).
    TField* Fields(int index) const;
    int FieldCount() const { return m_columns.Count(); }
    // The visible columns in column order.
    std::vector<TColumnEh*> VisibleColumns() const;
    // The selected column's index in Columns (-1 when no column is visible); setting it to a
    // visible column selects it and scrolls it into view.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    // The selected column's field, or null.
    TField* SelectedField() const;
    void SetSelectedField(TField* field);
    // Columns that stay in place when the others scroll sideways: the first FrozenCols visible
    // columns. The count may go negative, which freezes nothing.
    int FrozenCols() const { return m_frozenCols; }
    void SetFrozenCols(int count);
    // Columns whose AutoFitColWidth is on are stretched or shrunk so that the visible columns
    // fill the width.
    bool AutoFitColWidths() const { return m_autoFitColWidths; }
    void SetAutoFitColWidths(bool on);
    // Titles split at "|" into levels; neighbouring columns with the same upper levels share them.
    bool UseMultiTitle() const { return m_useMultiTitle; }
    void SetUseMultiTitle(bool on);

    // ---- look
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    TDBGridEhOptions OptionsEh() const { return m_optionsEh; }
    void SetOptionsEh(TDBGridEhOptions options);
    bool Flat() const { return m_flat; }
    void SetFlat(bool on);
    // Fonts of titles and footers; until set, they follow the grid's font.
    const TFont& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const TFont& font);
    const TFont& FooterFont() const { return m_footerFont; }
    void SetFooterFont(const TFont& font);
    TColor FooterColor() const { return m_footerColor; }
    void SetFooterColor(TColor color);
    // Rows of column footers under the data rows (each column's Footer().Value).
    int FooterRowCount() const { return m_footerRowCount; }
    void SetFooterRowCount(int count);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);
    // A single border around the grid (bsSingle) or none.
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    // The grid draws every cell itself before OnDrawColumnCell; off, only the background.
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on) {
        m_defaultDrawing = on;
        Invalidate();
    }
    // Height of a data row including its line; derived from the font unless set.
    int RowHeight() const;
    void SetRowHeight(int height);
    // Height of the title row (all levels).
    int TitleHeight() const;
    static constexpr int IndicatorWidth = 11;
    static constexpr int ScrollBarSize = 16;

    // ---- geometry and state
    // The cell under a client point (see TGridCoord).
    TGridCoord MouseCoord(int x, int y) const;
    // The rectangle of a cell in client coordinates (empty when it is not on screen).
    TRect CellRect(int col, int row) const;
    // 0-based position (in the data set's current order) of the record in the first data row.
    int TopRecord() const { return m_topRecord; }
    // Scrolls so that position `top` is in the first data row (clamped to what there is).
    void SetTopRecord(int top);
    // Data rows that fit wholly on screen (at least 1).
    int VisibleDataRowCount() const;
    // The screen row (as in MouseCoord) of the current record, or -1 when it is not on screen.
    int CurrentScreenRow() const;
    // First scrolling (non-frozen) visible column on screen, as an index into VisibleColumns.
    int LeftCol() const { return m_leftCol; }
    void SetLeftCol(int col);
    TDBGridEhSumList& SumList() { return m_sumList; }
    const TDBGridEhSumList& SumList() const { return m_sumList; }
    // The canvas being painted on; outside painting, the measuring canvas.
    TCanvas& Canvas() const;
    // Whether the vertical (horizontal) scroll bar is shown now.
    bool VertScrollBarVisible() const;
    bool HorzScrollBarVisible() const;

    // ---- events
    TGetCellEhParamsEvent OnGetCellParams;
    TDrawColumnEhCellEvent OnDrawColumnCell;
    TTitleEhClickEvent OnTitleBtnClick;
    TDBGridClickEvent OnTitleClick;
    TDBGridClickEvent OnColumnMoved;
    TNotifyEvent OnColWidthsChanged;

    void Paint(TCanvas& canvas) override;
    void WndProc(TMessage& message) override;
    void SetBounds(int left, int top, int width, int height) override;

    // ---- called by the columns and the data link
    void LayoutChanged();
    void DataChanged();
    void DataScrolled();
    void ActiveChanged();
    void ColumnRemoving(TColumnEh* column);

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void DblClick() override;
    uint32_t DlgCode() const override;
    // The focused cell's centre.
    TPoint ContextMenuPoint() const override;
    void FontChanged() override;
    void ColorChanged() override;
    void DoEnter() override;
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDBGridEhSumList;
    friend class TGridDataLinkEh;
    struct Layout;
    struct ColumnSlot;
    struct Drag;

    Layout ComputeLayout() const;
    void PaintTitles(TCanvas& canvas, const Layout& layout);
    void PaintIndicator(TCanvas& canvas, const Layout& layout);
    void PaintDataRows(TCanvas& canvas, const Layout& layout);
    void PaintDataCell(TCanvas& canvas, const Layout& layout, const ColumnSlot& slot, const TRect& cell,
                       int screenRow, bool currentRow);
    void PaintFooters(TCanvas& canvas, const Layout& layout);
    void PaintScrollBars(TCanvas& canvas, const Layout& layout);
    void PaintFixedFrame(TCanvas& canvas, const TRect& r, bool pressed, bool threeD);
    void PaintSortMarker(TCanvas& canvas, const TRect& r, TSortMarkerEh marker);

    int RecordCount() const;
    // 0-based position of the current record, -1 when none.
    int CurrentPosition() const;
    void MoveToPosition(int position);
    void MoveBy(int delta);
    void ScrollBy(int rows);
    void ScrollCurrentIntoView();
    void ClampTop();
    // Selects the visible column and scrolls it into view.
    void SelectColumnAt(int visibleIndex);
    void ScrollColumnIntoView(int visibleIndex);
    int SelectedVisibleIndex() const;
    void ApplyAutoFit();
    // The cell under a client point on the given layout (see MouseCoord).
    TGridCoord CoordAt(const Layout& layout, int x, int y) const;
    // Which title separator a point is on (the column index in Columns), or -1.
    int TitleSeparatorAt(const Layout& layout, int x, int y) const;
    bool ScrollBarMouseDown(const Layout& layout, int x, int y);
    void FitColumnWidth(TColumnEh* column);
    int TitleLevels() const;
    std::vector<std::string> TitleParts(const TColumnEh* column) const;
    bool HighlightOn() const;

    TDBGridColumnsEh m_columns{this};
    TColumnDefValuesEh m_columnDefValues{this};
    std::unique_ptr<TGridDataLinkEh> m_dataLink;
    TDBGridEhSumList m_sumList{this};
    TDBGridOptions m_options{dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                             dgConfirmDelete | dgCancelOnExit};
    TDBGridEhOptions m_optionsEh{dghFixed3D | dghHighlightFocus | dghClearSelection};
    bool m_readOnly{false};
    bool m_flat{false};
    bool m_defaultDrawing{true};
    bool m_autoFitColWidths{false};
    bool m_useMultiTitle{false};
    bool m_autoFitting{false};
    TFont m_titleFont;
    TFont m_footerFont;
    bool m_titleFontAssigned{false};
    bool m_footerFontAssigned{false};
    TColor m_footerColor{clWindow};
    TColor m_fixedColor{clBtnFace};
    TBorderStyle m_borderStyle{bsSingle};
    int m_footerRowCount{0};
    int m_rowHeight{0}; // 0: from the font
    int m_frozenCols{0};
    int m_topRecord{0};
    int m_leftCol{0};
    TColumnEh* m_selectedColumn{nullptr};
    TPoint m_lastMouseDown{-1, -1};
    int m_wheelRemainder{0};
    TCanvas* m_paintCanvas{nullptr};
    int m_paintPosition{-1}; // position of the row being painted, -1 outside painting
    std::unique_ptr<Drag> m_drag;
};
