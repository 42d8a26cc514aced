#pragma once
// The grid's columns: TColumnEh with its title and footer, the collection TDBGridColumnsEh, the
// defaults for new columns, and the cell-parameter object that a column fills for the current row.
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

class TDBGridEh;
class TDBGridColumnsEh;
class TColumnEh;
class TField;
class TCustomImageList;

// The draw state of a cell, as the grid's cell events receive it.
using TGridDrawState = uint8_t;
enum : TGridDrawState {
    gdSelected = 0x01, // highlighted: the current row (with row highlight) or the selected cell
    gdFocused = 0x02,  // the selected cell of the current row while the grid has the keyboard focus
    gdFixed = 0x04,    // a title, footer or indicator cell (the data-cell events never see it)
    gdCurrent = 0x08,  // a cell of the current record's row
};

enum TSortMarkerEh : uint8_t { smeNone, smeUp, smeDown };

// What a column shows and how it is drawn.
enum TColumnEhType : uint8_t {
    ctCommon,       // the field's display text
    ctPickList,     // text, with a pick list offered for it
    ctLookupField,  // a lookup field's text
    ctKeyPickList,  // the pick-list caption at the position of the field's value in the key list
    ctCheckboxes,   // a check box
    ctKeyImageList, // the image at the position of the field's value in the key list
    ctGraphicData,  // a picture held by the field
};

// The parameters of one cell of one column for the current row: what the grid is about to draw.
// The column fills it (FillColCellParams) and its OnGetCellParams handler may change it.
class TColCellParamsEh : public TObject {
    ZN_CLASS(TColCellParamsEh, TObject)
public:
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }
    TCheckBoxState CheckboxState() const { return m_checkboxState; }
    void SetCheckboxState(TCheckBoxState state) { m_checkboxState = state; }
    TFont& Font() { return m_font; }
    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font) { m_font = font; }
    TColor Background() const { return m_background; }
    void SetBackground(TColor color) { m_background = color; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; }
    // Index into the column's image list, -1 for none.
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    TGridDrawState State() const { return m_state; }
    void SetState(TGridDrawState state) { m_state = state; }
    // The grid cell the parameters are for (indicator counted, title row 0); -1 when not painting.
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    void SetCell(int col, int row) {
        m_col = col;
        m_row = row;
    }

private:
    std::string m_text;
    TCheckBoxState m_checkboxState{cbUnchecked};
    TFont m_font;
    TColor m_background{clWindow};
    TAlignment m_alignment{taLeftJustify};
    int m_imageIndex{-1};
    bool m_readOnly{true};
    TGridDrawState m_state{0};
    int m_col{-1}, m_row{-1};
};

// Sender is the column; EditMode is false (the grid never edits in place).
using TGetColCellParamsEventEh = TDelegate<void(TObject* Sender, bool EditMode, TColCellParamsEh* Params)>;

// A column's title: caption (a "|" in it separates the levels of a multi-level title), alignment,
// button behaviour and sort marker.
class TColumnTitleEh : public TPersistent {
    ZN_CLASS(TColumnTitleEh, TPersistent)
public:
    explicit TColumnTitleEh(TColumnEh* column) : m_column(column) {}
    TColumnEh* Column() const { return m_column; }

    // The caption set, or else the field's display label, or else the field name.
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool IsCaptionAssigned() const { return m_captionAssigned; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    // The title acts as a button (pressed look, OnTitleBtnClick). Unless set on the column, it
    // follows the grid's ColumnDefValues.Title.TitleButton.
    bool TitleButton() const;
    void SetTitleButton(bool on);
    bool IsTitleButtonAssigned() const { return m_titleButtonAssigned; }
    // Forgets the column's own setting, so that the grid's default applies again.
    void RestoreDefaultTitleButton();
    TSortMarkerEh SortMarker() const { return m_sortMarker; }
    void SetSortMarker(TSortMarkerEh marker);
    // Background of the title cell; clDefault: the grid's FixedColor.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);

    void Assign(const TPersistent* source) override;

private:
    void Changed();
    TColumnEh* m_column;
    std::string m_caption;
    bool m_captionAssigned{false};
    TAlignment m_alignment{taLeftJustify};
    bool m_titleButton{false};
    bool m_titleButtonAssigned{false};
    TSortMarkerEh m_sortMarker{smeNone};
    TColor m_color{clDefault};
};

// A column's footer: a fixed text per footer row (the grid's FooterRowCount).
class TColumnFooterEh : public TPersistent {
    ZN_CLASS(TColumnFooterEh, TPersistent)
public:
    explicit TColumnFooterEh(TColumnEh* column) : m_column(column) {}
    const std::string& Value() const { return m_value; }
    void SetValue(const std::string& value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);

private:
    TColumnEh* m_column;
    std::string m_value;
    TAlignment m_alignment{taLeftJustify};
};

// One column of the grid. It belongs to the grid's column collection, which frees it; freeing a
// column (delete) takes it out of the collection.
class TColumnEh : public TPersistent {
    ZN_CLASS(TColumnEh, TPersistent)
public:
    explicit TColumnEh(TDBGridColumnsEh* collection);
    ~TColumnEh() override;

    TDBGridColumnsEh* Collection() const { return m_collection; }
    TDBGridEh* Grid() const;
    // Position among the grid's columns (hidden ones counted); setting it moves the column.
    int Index() const;
    void SetIndex(int index);

    const std::string& FieldName() const { return m_fieldName; }
    void SetFieldName(const std::string& name);
    // The data set's field of that name (letter case ignored) while the grid's data set is active;
    // null otherwise.
    TField* Field() const;

    TColumnTitleEh& Title() { return m_title; }
    const TColumnTitleEh& Title() const { return m_title; }
    TColumnFooterEh& Footer() { return m_footer; }
    const TColumnFooterEh& Footer() const { return m_footer; }

    // The widest a column may be, so that sums of widths in the grid's layout stay far from int's
    // limit whatever a column spec or a stored layout asks for.
    static constexpr int WidthLimit = 32767;
    // Width in pixels, kept within MinWidth and MaxWidth (0: no limit) and WidthLimit.
    int Width() const { return m_width; }
    void SetWidth(int width);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int width);
    int MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(int width);
    // Alignment of the cells; unless set, right for numeric fields and left otherwise.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment alignment);
    bool IsAlignmentAssigned() const { return m_alignmentAssigned; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    // The cells show check boxes: checked for a true Boolean value, or for the value that equals
    // KeyList[0] (KeyList[1] is the unchecked value) when a key list is given.
    bool Checkboxes() const { return m_checkboxes; }
    void SetCheckboxes(bool on);
    // Whether the grid may stretch or shrink this column when it fits columns to its width.
    bool AutoFitColWidth() const { return m_autoFitColWidth; }
    void SetAutoFitColWidth(bool on);
    // Parallel lists: a field value found in KeyList is shown as the PickList entry at the same
    // position (or the image of that index with an image list).
    TStrings& KeyList() { return m_keyList; }
    const TStrings& KeyList() const { return m_keyList; }
    TStrings& PickList() { return m_pickList; }
    const TStrings& PickList() const { return m_pickList; }
    TCustomImageList* ImageList() const { return m_imageList; }
    void SetImageList(TCustomImageList* images);
    bool Visible() const { return m_visible; }
    void SetVisible(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // Background of the data cells; clDefault follows the grid's Color.
    TColor Color() const;
    void SetColor(TColor color);
    // Font of the data cells; unless set, the grid's font.
    TFont Font() const;
    void SetFont(const TFont& font);
    void RestoreDefaultFont() {
        m_fontAssigned = false;
        Changed();
    }

    TColumnEhType GetColumnType() const;
    // The text the grid shows for the current record (for key-pick lists the caption; empty
    // without a field or for a value the key list lacks).
    std::string DisplayText() const;
    // The check state for the current record (a check-box column).
    TCheckBoxState CheckboxState() const;
    // Fills `params` for the current record (text, check state, image, font, background,
    // alignment) and then runs the column's OnGetCellParams with it.
    void FillColCellParams(TColCellParamsEh& params);

    void Assign(const TPersistent* source) override;

    TGetColCellParamsEventEh OnGetCellParams;

private:
    friend class TDBGridColumnsEh;
    friend class TColumnTitleEh;
    friend class TColumnFooterEh;
    friend class TDBGridEh;
    void Changed();
    int ClampWidth(int width) const;
    // The values of FillColCellParams, with the given font and background, without the handler.
    void FillDefaultParams(TColCellParamsEh& params, const TFont& font, TColor background) const;

    TDBGridColumnsEh* m_collection{nullptr};
    std::string m_fieldName;
    TColumnTitleEh m_title{this};
    TColumnFooterEh m_footer{this};
    int m_width{64};
    int m_minWidth{0}, m_maxWidth{0};
    TAlignment m_alignment{taLeftJustify};
    bool m_alignmentAssigned{false};
    bool m_wordWrap{false};
    bool m_checkboxes{false};
    bool m_autoFitColWidth{true};
    TStringList m_keyList;
    TStringList m_pickList;
    TCustomImageList* m_imageList{nullptr};
    bool m_visible{true};
    bool m_readOnly{false};
    TColor m_color{clDefault};
    TFont m_font;
    bool m_fontAssigned{false};
    bool m_defaultColumn{false}; // made by the grid from a field; replaced when the fields change
};

// Whether the columns are the grid's own, one per field (csDefault), or set up by code.
enum TDBGridColumnsState : uint8_t { csDefault, csCustomized };

class TDBGridColumnsEh : public TPersistent {
    ZN_CLASS(TDBGridColumnsEh, TPersistent)
public:
    explicit TDBGridColumnsEh(TDBGridEh* grid) : m_grid(grid) {}
    ~TDBGridColumnsEh() override;

    TDBGridEh* Grid() const { return m_grid; }
    int Count() const { return static_cast<int>(m_items.size()); }
    // The column at `index`; raises EListError "List index out of bounds (N)" when out of range.
    TColumnEh* Items(int index) const;
    TColumnEh* operator[](int index) const { return Items(index); }
    // Appends a new column. The columns become customized: any columns the grid made itself
    // stay as ordinary columns.
    TColumnEh* Add();
    // Inserts a new column at `index` (0..Count).
    TColumnEh* Insert(int index);
    // Frees the column at `index`.
    void Delete(int index);
    // Frees every column.
    void Clear();
    int IndexOf(const TColumnEh* column) const;

    TDBGridColumnsState State() const { return m_state; }
    // csDefault frees every column and makes one per field of the data set; csCustomized keeps
    // the columns there are.
    void SetState(TDBGridColumnsState state);
    // With csDefault: one column per visible field of the active data set, in field order.
    void RebuildColumns();

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

private:
    friend class TColumnEh;
    void Attach(TColumnEh* column, int index);
    void Detach(TColumnEh* column);
    void Changed();

    TDBGridEh* m_grid;
    std::vector<TColumnEh*> m_items;
    TDBGridColumnsState m_state{csDefault};
    int m_updateCount{0};
    bool m_changedWhileUpdating{false};
    bool m_clearing{false};
};

// Defaults that columns follow unless they set their own.
class TColumnDefValuesTitleEh {
public:
    explicit TColumnDefValuesTitleEh(TDBGridEh* grid) : m_grid(grid) {}
    bool TitleButton() const { return m_titleButton; }
    void SetTitleButton(bool on);

private:
    TDBGridEh* m_grid;
    bool m_titleButton{false};
};

class TColumnDefValuesEh {
public:
    explicit TColumnDefValuesEh(TDBGridEh* grid) : m_title(grid) {}
    TColumnDefValuesTitleEh& Title() { return m_title; }
    const TColumnDefValuesTitleEh& Title() const { return m_title; }

private:
    TColumnDefValuesTitleEh m_title;
};
