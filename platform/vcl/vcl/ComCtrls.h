#pragma once
// Common controls: month calendar, date-time picker, tree view, tool bar and tool buttons.
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/DateTime.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"

class TDateTimePicker;
class TDropDownForm;

// ---- month calendar ----

// One month as a grid of days: the title with the month and arrows to the neighbouring months,
// the weekday row (Sunday first) and six weeks. The user chooses a day by click or keys (arrows,
// Page Up and Page Down for months, Home and End); each choice raises OnClick.
class TMonthCalendar : public TCustomControl {
    ZN_CLASS(TMonthCalendar, TCustomControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TMonthCalendar(TComponent* AOwner);

    // The chosen day (whole days); setting shows its month and raises nothing.
    TDateTime Date() const { return m_date; }
    void SetDate(TDateTime date);
    // The month shown (it follows the chosen day, and the arrows move it).
    int ViewYear() const { return m_viewYear; }
    int ViewMonth() const { return m_viewMonth; }
    void SetViewMonth(int year, int month);
    // Days outside [MinDate, MaxDate] cannot be chosen (0: no limit).
    TDateTime MinDate() const { return m_minDate; }
    void SetMinDate(TDateTime d) { m_minDate = d == 0 ? 0 : DateOf(d); }
    TDateTime MaxDate() const { return m_maxDate; }
    void SetMaxDate(TDateTime d) { m_maxDate = d == 0 ? 0 : DateOf(d); }

    // Layout: the title, the weekday row and the day cells, in client coordinates.
    TRect TitleRect() const;
    TRect PrevButtonRect() const;
    TRect NextButtonRect() const;
    // The cell of a day of the shown grid (row 0..5, column 0..6), and the day it shows.
    TRect CellRect(int row, int column) const;
    TDateTime CellDate(int row, int column) const;
    // The day under a point, or 0 when none.
    TDateTime DateAtPos(TPoint p) const;
    // Moves the chosen day as the navigation keys do (arrows a day or a week, Page Up and Page
    // Down a month, Home and End to the month's ends); true when the key is one of them.
    bool MoveByKey(Word key);

    void Paint(TCanvas& canvas) override;

protected:
    // The user clicked a day: the default raises OnClick.
    virtual void DateChosen();
    // The user moved the day with the keys: the default raises OnClick.
    virtual void DateMoved();
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    uint32_t DlgCode() const override { return DLGC_WANTARROWS; }
    // Moves the choice by the user (limits applied); true when it changed.
    bool ChooseByUser(TDateTime date);
    TDateTime Clamp(TDateTime d) const;
    TDateTime FirstCellDate() const;
    int CellWidth() const;
    int CellHeight() const;

    TDateTime m_date{0};
    TDateTime m_minDate{0}, m_maxDate{0};
    int m_viewYear{1899}, m_viewMonth{12};
};

// ---- date-time picker ----

enum TDateTimeKind : uint8_t { dtkDate, dtkTime };
enum TDTDateMode : uint8_t { dmComboBox, dmUpDown };
enum TDTDateFormat : uint8_t { dfShort, dfLong };

using TDTParseInputEvent = TDelegate<void(TObject* Sender, const std::string& UserString,
                                          TDateTime& DateAndTime, bool& AllowChange)>;

// The calendar that a picker drops down: a child of the form while open.
class TPickerCalendar : public TMonthCalendar {
    ZN_CLASS(TPickerCalendar, TMonthCalendar)
public:
    explicit TPickerCalendar(TDateTimePicker* picker);
    bool CanFocus() const override { return false; }

protected:
    void DateChosen() override;

private:
    TDateTimePicker* m_picker;
};

// A date or time field made of parts (year, month, day, hours, minutes, seconds) that the user
// edits with the keys: Left and Right pick a part, Up and Down step it, digits type it. With
// dmComboBox a button drops down a month calendar; with dmUpDown two arrows step the part. With
// ShowCheckbox a check box stands in front: unticked, the value counts as absent (Checked false)
// and the text is greyed; Space or a click toggles it.
//
// Format is the display picture ("" for the kind's and DateFormat's standard one): d dd ddd dddd,
// M MM MMM MMMM, y yy yyyy, h hh (12-hour), H HH, m mm, s ss, t tt, and 'quoted' literals; other
// characters stand as they are. A lone apostrophe opens a literal that holds nothing, so the picker
// shows no text. Typing a separator moves on to the next part. With ParseInput, F2 starts free
// typing that Enter reads as a date (OnUserInput may read it instead) and Escape abandons; text
// that reads as no date leaves the value as it was.
//
// While the calendar is down the arrows move its day and Enter or a click takes it; Escape
// closes it without a change.
//
// Changes by the user (parts, the calendar, the check box, parsed input) raise OnChange; changes
// by program raise nothing.
class TDateTimePicker : public TWinControl {
    ZN_CLASS(TDateTimePicker, TWinControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TDateTimePicker(TComponent* AOwner);
    ~TDateTimePicker() override;

    TDateTime DateTime() const { return m_dateTime; }
    void SetDateTime(TDateTime value);
    // The whole day; setting keeps the time of day.
    TDateTime Date() const { return DateOf(m_dateTime); }
    void SetDate(TDateTime value);
    // The time of day; setting keeps the day.
    TDateTime Time() const;
    void SetTime(TDateTime value);

    TDateTimeKind Kind() const { return m_kind; }
    void SetKind(TDateTimeKind k);
    TDTDateFormat DateFormat() const { return m_dateFormat; }
    void SetDateFormat(TDTDateFormat f);
    TDTDateMode DateMode() const { return m_dateMode; }
    void SetDateMode(TDTDateMode m);
    const std::string& Format() const { return m_format; }
    void SetFormat(const std::string& format);
    bool ShowCheckbox() const { return m_showCheckbox; }
    void SetShowCheckbox(bool on);
    // Ticked (always true without a check box).
    bool Checked() const { return m_checked; }
    void SetChecked(bool on);
    bool ParseInput() const { return m_parseInput; }
    void SetParseInput(bool on) { m_parseInput = on; }
    // Days outside [MinDate, MaxDate] are not taken (0: no limit).
    TDateTime MinDate() const { return m_minDate; }
    void SetMinDate(TDateTime d) { m_minDate = d == 0 ? 0 : DateOf(d); }
    TDateTime MaxDate() const { return m_maxDate; }
    void SetMaxDate(TDateTime d) { m_maxDate = d == 0 ? 0 : DateOf(d); }

    // The text as shown ("" for the lone-apostrophe format).
    std::string DisplayText() const;
    // The effective picture: Format, or the standard one.
    std::string EffectiveFormat() const;
    // The part the keys work on (index among the editable parts, -1 when there is none).
    int FocusedPart() const { return m_part; }
    // While typing free text (ParseInput): what was typed so far.
    bool Parsing() const { return m_parsing; }
    const std::string& ParseText() const { return m_parseText; }

    bool DroppedDown() const { return m_droppedDown; }
    // Opens the calendar (OnDropDown first) or closes it (OnCloseUp after).
    void SetDroppedDown(bool on);
    TMonthCalendar* Calendar() const { return m_calendar; }
    TRect ButtonRect() const;
    TRect CheckBoxRect() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDTParseInputEvent OnUserInput;

    void WndProc(TMessage& message) override;
    void Paint(TCanvas& canvas) override;

protected:
    friend class TPickerCalendar;
    virtual void Change();
    uint32_t DlgCode() const override;
    bool UsesKey(Word key, TShiftState shift) const override { return IsFieldKey(key, shift); }
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void VisibleChanged() override;
    void EnabledChanged() override;

    // One piece of the picture: a literal or an editable part.
    enum class TPart : uint8_t { Literal, Year, Month, Day, WeekDay, Hour, Minute, Second, AmPm };
    struct TSegment {
        TPart part{TPart::Literal};
        int width{0}; // letters in the picture (yy 2, yyyy 4...)
        bool hour12{false};
        std::string literal;
    };
    std::vector<TSegment> Segments() const;
    std::string SegmentText(const TSegment& s) const;
    // The segment index of each editable part.
    std::vector<int> EditableSegments() const;
    // Steps the focused part by delta (wrapping within its range), by the user.
    void StepPart(int delta);
    void TypeDigit(int digit);
    // Takes a new value from the user: limits, then OnChange when the value or the check box
    // changed (or `force`).
    void ChangeByUser(TDateTime value, bool force = false);
    void CalendarChosen(TDateTime date);
    void FinishParsing(bool accept);
    void ToggleChecked();
    TDateTime ClampDate(TDateTime v) const;
    void ShowCalendar();
    void HideCalendar();

    TDateTime m_dateTime{0};
    TDateTimeKind m_kind{dtkDate};
    TDTDateFormat m_dateFormat{dfShort};
    TDTDateMode m_dateMode{dmComboBox};
    std::string m_format;
    bool m_showCheckbox{false};
    bool m_checked{true};
    bool m_parseInput{false};
    bool m_parsing{false};
    bool m_droppedDown{false};
    std::string m_parseText;
    TDateTime m_minDate{0}, m_maxDate{0};
    int m_part{0};
    std::string m_typed; // digits typed into the focused part so far
    TPickerCalendar* m_calendar{nullptr};
    TDropDownForm* m_dropDown{nullptr}; // the calendar's pop-up window, made on first use
};

// ---- tree view ----

class TTreeNodes;
class TCustomTreeView;
class TTreeNode;

// How a tree view makes its nodes: a factory for the node class.
using TTreeNodeClass = TTreeNode* (*)(TTreeNodes* owner);
template <class N> TTreeNode* NewTreeNode(TTreeNodes* owner) {
    return new N(owner);
}

// A node: text, images, user data, children. Owned by the tree's node list.
class TTreeNode : public TPersistent {
    ZN_CLASS(TTreeNode, TPersistent)
public:
    explicit TTreeNode(TTreeNodes* owner) : m_owner(owner) {}
    // Frees the children still attached.
    ~TTreeNode() override;

    TTreeNodes* Owner() const { return m_owner; }
    TCustomTreeView* TreeView() const;

    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text);
    // Image shown normally, and while the node is selected (-1: none).
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int i);
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }

    TTreeNode* Parent() const { return m_parent; }
    int Count() const { return static_cast<int>(m_children.size()); }
    // The index-th child (EListError when out of range).
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    // Children, or a plus button promised before they are added.
    bool HasChildren() const { return !m_children.empty() || m_hasChildren; }
    void SetHasChildren(bool on);
    // 0 for top-level nodes.
    int Level() const;
    // Position among its siblings.
    int Index() const;
    // Position in the whole tree, counted depth first.
    int AbsoluteIndex() const;

    bool Expanded() const { return m_expanded; }
    // Through the tree's OnExpanding and OnCollapsing, which may refuse.
    void SetExpanded(bool on);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Every ancestor is expanded.
    bool IsVisible() const;
    // Expands the ancestors and scrolls the node into view.
    void MakeVisible();

    // Through the tree view's selection, with its events.
    bool Selected() const;
    void SetSelected(bool on);
    bool Focused() const { return Selected(); }

    TTreeNode* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    TTreeNode* GetLastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // Depth-first order over the whole tree.
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    // The next and previous nodes shown (their ancestors expanded).
    TTreeNode* GetNextVisible() const;
    TTreeNode* GetPrevVisible() const;

    // Takes the node (and its children) out of the tree and frees it.
    void Delete();
    void DeleteChildren();
    // The node's row (or, textOnly, its text), in the tree view's client coordinates; empty when
    // it is not shown.
    TRect DisplayRect(bool textOnly) const;

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNodes* m_owner;
    TTreeNode* m_parent{nullptr};
    std::vector<TTreeNode*> m_children;
    std::string m_text;
    int m_imageIndex{-1}, m_selectedIndex{-1};
    void* m_data{nullptr};
    bool m_expanded{false};
    bool m_hasChildren{false};
};

// The nodes of a tree view.
class TTreeNodes : public TPersistent {
    ZN_CLASS(TTreeNodes, TPersistent)
public:
    explicit TTreeNodes(TCustomTreeView* owner) : m_owner(owner) {}
    ~TTreeNodes() override;
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    TCustomTreeView* Owner() const { return m_owner; }
    // Every node, at any depth.
    int Count() const;
    // The node at an absolute (depth-first) index (EListError when out of range).
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const { return m_roots.empty() ? nullptr : m_roots.front(); }
    int RootCount() const { return static_cast<int>(m_roots.size()); }

    // The last sibling of `sibling` (a top-level node when it is null).
    TTreeNode* Add(TTreeNode* sibling, const std::string& text);
    TTreeNode* AddObject(TTreeNode* sibling, const std::string& text, void* data);
    TTreeNode* AddFirst(TTreeNode* sibling, const std::string& text);
    // The last child of `parent` (a top-level node when it is null).
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const std::string& text, void* data);
    TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& text);
    // Before `sibling` (at the end of the top level when it is null).
    TTreeNode* Insert(TTreeNode* sibling, const std::string& text);
    void Delete(TTreeNode* node);
    void Clear();

    // Painting waits until the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* InsertNode(TTreeNode* parent, int index, const std::string& text, void* data);
    std::vector<TTreeNode*>& SiblingsOf(TTreeNode* parent);
    // Depth-first order, rebuilt after structure changes.
    const std::vector<TTreeNode*>& Flat() const;
    void StructureChanged();

    TCustomTreeView* m_owner;
    std::vector<TTreeNode*> m_roots;
    int m_updateCount{0};
    mutable std::vector<TTreeNode*> m_flat;
    mutable bool m_flatValid{false};
};

using TTVChangingEvent = TDelegate<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVChangedEvent = TDelegate<void(TObject* Sender, TTreeNode* Node)>;
using TTVCollapsingEvent = TDelegate<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandingEvent = TDelegate<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVExpandedEvent = TDelegate<void(TObject* Sender, TTreeNode* Node)>;
using TTVCreateNodeClassEvent = TDelegate<void(TCustomTreeView* Sender, TTreeNodeClass& NodeClass)>;
using TTVEditingEvent = TDelegate<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = TDelegate<void(TObject* Sender, TTreeNode* Node, std::string& S)>;

// The edit field over a node whose text is being edited in place: Enter takes the text, Escape
// abandons it, leaving the field takes it.
class TTreeLabelEdit : public TCustomEdit {
    ZN_CLASS(TTreeLabelEdit, TCustomEdit)
public:
    explicit TTreeLabelEdit(TCustomTreeView* tree);
    void WndProc(TMessage& message) override;

protected:
    uint32_t DlgCode() const override { return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void KeyDown(Word& key, TShiftState shift) override;

private:
    TCustomTreeView* m_tree;
};

// A tree of nodes with lines, plus and minus buttons and images. Selecting a node, by click, by
// keys or by program (Selected), asks OnChanging (which may refuse) and then raises OnChange.
// Collapsing asks OnCollapsing and expanding OnExpanding; both may refuse. Deleting the selected
// node leaves no node selected without raising either event.
class TCustomTreeView : public TWinControl {
    ZN_CLASS(TCustomTreeView, TWinControl)
public:
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;

    TTreeNodes& Items() { return *m_items; }
    const TTreeNodes& Items() const { return *m_items; }
    TTreeNode* Selected() const { return m_selected; }
    // Selects (or, with null, clears) through OnChanging and OnChange.
    void SetSelected(TTreeNode* node);
    // The first node shown at the top.
    TTreeNode* TopItem() const;
    void SetTopItem(TTreeNode* node);
    void FullExpand();
    void FullCollapse();
    // The node under a client point, or null.
    TTreeNode* GetNodeAt(int x, int y) const;

    // Node texts cannot be edited in place.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    // Starts editing a node's text in place (F2 does it for the selected node); false when the
    // tree is read-only or OnEditing refuses.
    bool EditNodeText(TTreeNode* node);
    bool IsEditing() const { return m_editNode != nullptr; }
    TTreeNode* EditingNode() const { return m_editNode; }
    TTreeLabelEdit* LabelEditor() const { return m_editor; }
    // Ends in-place editing; with accept, OnEdited may change the text before the node takes it.
    void EndEditNode(bool accept);
    // Lines and buttons in front of the top-level nodes.
    bool ShowRoot() const { return m_showRoot; }
    void SetShowRoot(bool on);
    bool ShowLines() const { return m_showLines; }
    void SetShowLines(bool on);
    bool ShowButtons() const { return m_showButtons; }
    void SetShowButtons(bool on);
    // Pixels each level is indented by.
    int Indent() const { return m_indent; }
    void SetIndent(int pixels);
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool on);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle s);
    // Height of a row: the font's, or the images' when taller.
    int ItemHeight() const;
    // Rows shown at once.
    int VisibleRowCount() const;

    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVExpandedEvent OnDeletion;
    TTVCreateNodeClassEvent OnCreateNodeClass;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;

    void WndProc(TMessage& message) override;
    void Paint(TCanvas& canvas) override;

protected:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TTreeLabelEdit;
    // Makes a node of the class OnCreateNodeClass names (TTreeNode by default).
    virtual TTreeNode* CreateNode();
    virtual bool CanChange(TTreeNode* node);
    virtual void Change(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Collapse(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual void Expand(TTreeNode* node);
    virtual void Delete(TTreeNode* node);
    uint32_t DlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void KeyDown(Word& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    void Notification(TComponent* component, TOperation operation) override;

    // The rows shown, top to bottom.
    std::vector<TTreeNode*> VisibleNodes() const;
    int RowOf(const TTreeNode* node) const;
    TRect InnerRect() const;
    // The left edge of a node's button column and of its image or text.
    int NodeX(const TTreeNode* node) const;
    TRect ButtonRectOf(const TTreeNode* node) const;
    void ScrollIntoView(const TTreeNode* node);
    // A node leaves the tree: the selection and the top row let go of it.
    void NodeRemoving(TTreeNode* node);
    void ToggleByUser(TTreeNode* node);

private:
    std::unique_ptr<TTreeNodes> m_items;
    TTreeNode* m_selected{nullptr};
    int m_topRow{0};
    bool m_readOnly{false}, m_showRoot{true}, m_showLines{true}, m_showButtons{true};
    bool m_hideSelection{true};
    int m_indent{19};
    TCustomImageList* m_images{nullptr};
    TBorderStyle m_borderStyle{bsSingle};
    TPoint m_pressPoint;
    TTreeLabelEdit* m_editor{nullptr};
    TTreeNode* m_editNode{nullptr};
};

class TTreeView : public TCustomTreeView {
    ZN_CLASS(TTreeView, TCustomTreeView)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};

// ---- tool bar ----

class TToolBar;

enum TToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A button of a tool bar: its image above its caption, or a separator gap.
class TToolButton : public TGraphicControl {
    ZN_CLASS(TToolButton, TGraphicControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TToolButton(TComponent* AOwner);
    // Leaves its tool bar, which closes the gap.
    ~TToolButton() override;

    TToolButtonStyle Style() const { return m_style; }
    // A separator or divider starts 8 pixels wide unless given a width.
    void SetStyle(TToolButtonStyle s);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int i);
    // Pressed in (check buttons toggle it when clicked).
    bool Down() const { return m_down; }
    void SetDown(bool on);
    // Check buttons of one group under one tool bar: at most one is down.
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool on) { m_grouped = on; }
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool on) { m_allowAllUp = on; }
    // Starts a new row of buttons after this one.
    bool Wrap() const { return m_wrap; }
    void SetWrap(bool on);
    TToolBar* ToolBar() const;
    // Position among the tool bar's buttons.
    int Index() const;

    void SetParent(TWinControl* parent) override;
    // A width given here is kept by separators; buttons take the tool bar's.
    void SetBounds(int left, int top, int width, int height) override;
    // Check buttons toggle Down, then OnClick or the action runs.
    void Click() override;
    void Paint(TCanvas& canvas) override;

protected:
    friend class TToolBar;
    void ActionChange(TBasicAction* sender) override;
    void TextChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // On a flat tool bar the button under the mouse shows a raised edge.
    void MouseEnter() override;
    void MouseLeave() override;
    bool IsSeparator() const { return m_style == tbsSeparator || m_style == tbsDivider; }
    void Relayout();

private:
    TToolButtonStyle m_style{tbsButton};
    int m_imageIndex{-1};
    bool m_down{false}, m_grouped{false}, m_allowAllUp{false}, m_wrap{false};
    bool m_pressed{false}; // the mouse holds it in
    bool m_widthSet{false};
};

using TEdgeBorders = uint8_t;
enum : TEdgeBorders { ebLeft = 1, ebTop = 2, ebRight = 4, ebBottom = 8 };
enum TEdgeStyle : uint8_t { esNone, esRaised, esLowered };

// A row (or rows) of tool buttons laid out left to right in the order they were added.
class TToolBar : public TCustomControl {
    ZN_CLASS(TToolBar, TCustomControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TToolBar(TComponent* AOwner);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    // Buttons are at least ButtonWidth wide (wider when their caption needs it) and ButtonHeight
    // high.
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int w);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int h);
    // Sizes the tool bar's height to its rows of buttons.
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    // Buttons show no frame until pressed.
    bool Flat() const { return m_flat; }
    void SetFlat(bool on);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool on);
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    TEdgeBorders EdgeBorders() const { return m_edgeBorders; }
    void SetEdgeBorders(TEdgeBorders e);
    TEdgeStyle EdgeInner() const { return m_edgeInner; }
    void SetEdgeInner(TEdgeStyle s);
    TEdgeStyle EdgeOuter() const { return m_edgeOuter; }
    void SetEdgeOuter(TEdgeStyle s);
    // Buttons that do not fit the width go on to a new row.
    bool Wrapable() const { return m_wrapable; }
    void SetWrapable(bool on);
    // Space before the first button.
    int Indent() const { return m_indent; }
    void SetIndent(int i);
    // The width a button takes in the row.
    int ButtonWidthOf(const TToolButton* button) const;
    // Places the buttons again (done whenever a button or a setting changes).
    void LayoutButtons();

    // F10: the tool bar takes the focus on its first enabled button, keeping the control that
    // had it for Esc; a second F10 gives it back. False when no button can be pressed.
    bool EnterFromKeyboard();
    // The button that shows the keyboard focus while the tool bar has it, else null.
    TToolButton* FocusedButton() const;

    void Paint(TCanvas& canvas) override;

protected:
    friend class TToolButton;
    // Arrows, Home and End move between enabled buttons, Enter and Space press one, Esc leaves.
    void KeyDown(Word& key, TShiftState shift) override;
    uint32_t DlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTALLKEYS; }
    bool UsesKey(Word key, TShiftState shift) const override;
    void Notification(TComponent* component, TOperation operation) override;
    void Resize() override;
    void AdjustClientRect(TRect& rect) const override;
    // The space the edges take on each side.
    int EdgeSize(TEdgeBorders side) const;

private:
    std::vector<TToolButton*> ButtonList() const;
    int m_buttonWidth{23}, m_buttonHeight{22};
    bool m_autoSize{false}, m_flat{false}, m_showCaptions{false}, m_wrapable{true};
    TCustomImageList* m_images{nullptr};
    TEdgeBorders m_edgeBorders{ebTop};
    TEdgeStyle m_edgeInner{esRaised}, m_edgeOuter{esLowered};
    int m_indent{0};
    bool m_layingOut{false};
    TToolButton* m_focusButton{nullptr}; // checked against the buttons before use
    TWinControl* m_returnTo{nullptr};
    TAliveToken m_returnAlive;
    // The enabled buttons that take the keyboard focus, in order.
    std::vector<TToolButton*> FocusableButtons() const;
    void MoveFocus(TToolButton* button);
    void GiveFocusBack();
};
