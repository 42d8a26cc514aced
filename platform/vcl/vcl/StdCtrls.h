#pragma once
// Standard input controls: edit boxes (single line and memo), list boxes and combo boxes.
//
// Text is UTF-8. Every position these controls answer or take (SelStart, SelLength, GetSel,
// MaxLength, EM_SETSEL) counts characters, not bytes, so that a Chinese character and a Latin
// letter weigh the same; a character is never split. A typed character arrives as one WM_CHAR per
// byte: the control that handles the lead byte collects the continuation bytes waiting in the
// queue (CollectTypedCharacter) and inserts the whole character at once.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/Messages.h"

class TCustomComboBox;
class TDropDownForm;

// What the edit and combo-box messages carry (numbers in Messages.h): EM_GETSEL WParam and LParam
// int* start and end, Result start | end << 16; EM_SETSEL start and end (-1: the end);
// EM_REPLACESEL LParam const std::string*; EM_LIMITTEXT WParam the most characters (0 none);
// CB_SETEDITSEL LParam start low word, end high word; CB_GETEDITSEL as EM_GETSEL. All positions
// count characters.

// Given the lead byte of a typed character, takes the continuation bytes waiting for `wnd` in the
// queue (WM_CHAR messages at its head) and answers the character as far as it arrived (an ASCII
// byte alone).
std::string CollectTypedCharacter(HWND wnd, char lead);

enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };

// An edit box: text, read-only state, length limit, selection and caret, clipboard, undo.
class TCustomEdit : public TWinControl {
    ZN_CLASS(TCustomEdit, TWinControl)
public:
    explicit TCustomEdit(TComponent* AOwner);

    // Setting the text by program puts the caret at the start and raises OnChange when it differs.
    void SetText(const std::string& text) override;

    bool ReadOnly() const { return m_readOnly; }
    // Refuses typing, cutting, pasting and deleting; selection and copying still work.
    void SetReadOnly(bool on);
    // Most characters the user may enter (0: no limit); typed text that would pass it is refused,
    // pasted text is cut to fit. Text set by program is not cut.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int chars);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase c);
    // Shown for every character instead of the text (0: the text itself).
    char PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(char c);
    // Selects the whole text when the edit gets the focus.
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }
    // Shows the selection only while focused.
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool on);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle s);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    // The user changed the text since the flag was last cleared.
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

    // ---- selection and caret, in characters from 0
    int SelStart() const;
    // Collapses the selection at the position (clamped to the text).
    void SetSelStart(int pos);
    int SelLength() const;
    // Extends the selection from SelStart.
    void SetSelLength(int len);
    void GetSel(int& start, int& end) const;
    // Selects [start, end); the caret goes to end. -1 for end means the end of the text.
    void SetSel(int start, int end);
    std::string SelText() const;
    // Replaces the selection by program (no read-only or length check), caret after it.
    void SetSelText(const std::string& text);
    // The caret's character position (the moving end of the selection).
    int CaretPos() const;
    void SelectAll();
    // Deletes the selected text (through WM_CLEAR, as the user's Delete would).
    void ClearSelection();
    virtual void Clear();
    // Through WM_COPY, WM_CUT and WM_PASTE, so that a window procedure sees them.
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool CanUndo() const { return m_canUndo; }
    void Undo();

    TNotifyEvent OnChange;

    void WndProc(TMessage& message) override;
    void Paint(TCanvas& canvas) override;

protected:
    friend class TCustomComboBox;
    // The text changed (by the user or by program): raises OnChange.
    virtual void Change();
    // The editing half of the window procedure: keys, characters, clipboard and edit messages,
    // after the key events had their say. Answers true when it handled the message.
    virtual bool EditMessage(TMessage& message);
    // Editing keys (arrows, Home, End, Delete, clipboard shortcuts); true when handled.
    virtual bool EditKeyDown(Word key, TShiftState shift);
    // A typed byte the key-press handlers left: control characters, or the start of a character.
    virtual void EditChar(char ch);
    // A whole typed character (or an IME string), to go in place of the selection.
    virtual void TypeText(const std::string& text);
    // Backspace (forward false) or Delete (true) without a selection; with one, both delete it.
    virtual void DeleteChar(bool forward);
    virtual void PasteText(const std::string& text);
    virtual void CutText();
    // The window whose queue holds the bytes typed into this edit.
    virtual HWND InputHandle() const { return Handle(); }
    // Whether the edit shows its caret and selection as focused.
    virtual bool HasFocus() const { return Focused(); }
    virtual bool MultiLine() const { return false; }
    uint32_t DlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void DoEnter() override;
    bool UsesKey(Word key, TShiftState shift) const override { return IsFieldKey(key, shift); }
    void DoExit() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void FontChanged() override;
    void Resize() override;

    // ---- the editing primitives, in byte offsets
    // Replaces [from, to) by s (cased by CharCase), caret after the insertion; raises OnChange when
    // the text changes, and byUser also sets Modified and keeps the step for undo.
    void ReplaceBytes(size_t from, size_t to, const std::string& s, bool byUser);
    // Sets the whole text and the caret (no selection), raising OnChange when it differs; byUser as
    // for ReplaceBytes.
    void SetTextCaret(const std::string& text, size_t caret, bool byUser);
    size_t SelStartByte() const { return std::min(m_anchor, m_caret); }
    size_t SelEndByte() const { return std::max(m_anchor, m_caret); }
    size_t CaretByte() const { return m_caret; }
    void SetSelBytes(size_t anchor, size_t caret);
    size_t CharToByte(int chars) const;
    int ByteToChar(size_t bytes) const;
    // Characters left for the user under MaxLength after removing the selection (-1: unlimited).
    int RoomLeft() const;
    std::string ApplyCharCase(const std::string& s) const;
    // The text as shown (the password character for every character).
    std::string DisplayText() const;
    // The caret and selection rectangle's helpers.
    TRect TextRect() const;
    int LineHeight() const;
    TCanvas& Measure() const;
    // The byte offset nearest to a point (client coordinates).
    virtual size_t ByteAtPoint(int x, int y);
    // Scrolls so that the caret is visible.
    virtual void ScrollCaretIntoView();
    void PaintBorderAndBackground(TCanvas& canvas);
    // Where the one-line shown text starts: scrolled, or aligned when it fits.
    int TextLeft(const std::string& shown);
    // One line of text [from, to) at (x, y), with the selected part highlighted.
    void PaintTextRun(TCanvas& canvas, const std::string& shown, size_t from, size_t to, int x, int y);
    int TextX(const std::string& shown, size_t from, size_t pos);
    // The character boundary of shown[from, to) nearest to x pixels right of `from`: past a
    // character's middle counts as after it.
    size_t NearestBoundary(const std::string& shown, size_t from, size_t to, int x);

    size_t m_anchor{0}, m_caret{0};
    int m_scrollX{0};
    bool m_readOnly{false};
    bool m_modified{false};
    bool m_autoSelect{true};
    bool m_hideSelection{true};
    bool m_mouseSelecting{false};
    bool m_canUndo{false};
    int m_maxLength{0};
    char m_passwordChar{0};
    TEditCharCase m_charCase{ecNormal};
    TBorderStyle m_borderStyle{bsSingle};
    TAlignment m_alignment{taLeftJustify};
    std::string m_pendingChar; // a character whose continuation bytes have not all arrived
    std::string m_undoText;
    size_t m_undoCaret{0};
};

class TEdit : public TCustomEdit {
    ZN_CLASS(TEdit, TCustomEdit)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

class TCustomMemo;

// The lines of a memo, kept in the memo's text itself.
class TMemoStrings : public TStrings {
    ZN_CLASS(TMemoStrings, TStrings)
public:
    explicit TMemoStrings(TCustomMemo* memo) : m_memo(memo) {}
    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;

protected:
    void SetUpdateState(bool updating) override;

private:
    std::vector<std::string> Split() const;
    void Join(const std::vector<std::string>& lines);
    TCustomMemo* m_memo;
};

// A multi-line edit: lines separated by "\n", word wrap, Enter and Tab as text.
class TCustomMemo : public TCustomEdit {
    ZN_CLASS(TCustomMemo, TCustomEdit)
public:
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;

    // "\r\n" and "\r" become "\n".
    void SetText(const std::string& text) override;
    TStrings& Lines() { return *m_lines; }
    const TStrings& Lines() const { return *m_lines; }
    void SetLines(const TStrings& lines) { m_lines->Assign(lines); }
    // Enter starts a new line (off: Enter goes to the form, its default button).
    bool WantReturns() const { return m_wantReturns; }
    void SetWantReturns(bool on) { m_wantReturns = on; }
    bool WantTabs() const { return m_wantTabs; }
    void SetWantTabs(bool on) { m_wantTabs = on; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    // The caret's line and column (characters) in the text's lines.
    TPoint CaretXY() const;
    // The first visible display line.
    int TopLine() const { return m_topLine; }

    void Paint(TCanvas& canvas) override;

protected:
    friend class TMemoStrings;
    bool MultiLine() const override { return true; }
    uint32_t DlgCode() const override;
    bool EditKeyDown(Word key, TShiftState shift) override;
    void EditChar(char ch) override;
    size_t ByteAtPoint(int x, int y) override;
    void ScrollCaretIntoView() override;
    void Resize() override;
    void FontChanged() override;

    struct TVisualLine {
        size_t from, to; // bytes of the text, the line break excluded
    };
    // The display lines after wrapping, for the current text and width.
    const std::vector<TVisualLine>& VisualLines();
    int VisualLineOf(size_t byte);
    int VisibleLineCount() const;

private:
    std::unique_ptr<TMemoStrings> m_lines;
    bool m_wantReturns{true}, m_wantTabs{false}, m_wordWrap{true};
    int m_topLine{0};
    int m_preferredX{-1};
    std::vector<TVisualLine> m_visual;
    std::string m_visualText;
    int m_visualWidth{-1};
};

class TMemo : public TCustomMemo {
    ZN_CLASS(TMemo, TCustomMemo)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

// ---- list boxes ----

// What an owner-drawn item is: selected, focused, the edit field of a combo box.
using TOwnerDrawState = uint16_t;
enum : TOwnerDrawState {
    odSelected = 1,
    odGrayed = 2,
    odDisabled = 4,
    odChecked = 8,
    odFocused = 16,
    odComboBoxEdit = 0x1000
};
using TDrawItemEvent = TDelegate<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TDelegate<void(TWinControl* Control, int Index, int& Height)>;

// The item list of a list box or combo box: it tells its control about every insertion and
// deletion, so that the chosen item follows its item. Sorted lists put added items in order
// (letter case of ASCII letters ignored); Insert still inserts where it is told.
class TListControlItems : public TStrings {
    ZN_CLASS(TListControlItems, TStrings)
public:
    class IOwner {
    public:
        virtual ~IOwner() = default;
        virtual void ItemInserted(int index) = 0;
        virtual void ItemDeleted(int index) = 0;
        virtual void ItemsCleared() = 0;
        // Texts changed (also once at the end of an update).
        virtual void ItemsChanged() = 0;
    };
    explicit TListControlItems(IOwner* owner) : m_owner(owner) {}

    int Count() const override { return static_cast<int>(m_items.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const std::string& s) override;
    int AddObject(const std::string& s, TObject* object) override;
    void Exchange(int index1, int index2) override;

    bool Sorted() const { return m_sorted; }
    // Turning it on sorts the items now.
    void SetSorted(bool on);

protected:
    void SetUpdateState(bool updating) override;

private:
    struct Item {
        std::string text;
        TObject* object{nullptr};
    };
    void Changed();
    IOwner* m_owner;
    std::vector<Item> m_items;
    bool m_sorted{false};
};

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };

// A list of texts of which one may be chosen; scrolls with the wheel, the keys and its scroll bar.
class TCustomListBox : public TWinControl, protected TListControlItems::IOwner {
    ZN_CLASS(TCustomListBox, TWinControl)
public:
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;

    TStrings& Items() { return *m_items; }
    const TStrings& Items() const { return *m_items; }
    void SetItems(const TStrings& items) { m_items->Assign(items); }
    int Count() const { return m_items->Count(); }
    int ItemIndex() const { return m_itemIndex; }
    // Chooses by program (-1: none); raises nothing.
    void SetItemIndex(int index);
    bool Sorted() const { return m_items->Sorted(); }
    void SetSorted(bool on);
    // 0: from the font.
    int ItemHeight() const;
    void SetItemHeight(int h);
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle s);
    // The first item shown.
    int TopIndex() const { return m_topIndex; }
    void SetTopIndex(int index);
    // The item under a client point, or -1.
    int ItemAtPos(TPoint p) const;
    TRect ItemRect(int index) const;
    int VisibleItemCount() const;
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle s);
    // The canvas that owner-draw handlers paint on (during painting), else the measuring canvas.
    TCanvas& Canvas() const;

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void WndProc(TMessage& message) override;
    void Paint(TCanvas& canvas) override;

protected:
    // A list that shows items it does not own (a combo box's).
    TCustomListBox(TComponent* AOwner, TListControlItems* shared);
    // The user chose an item (click, keys): the default raises OnClick.
    virtual void ItemChosen(int index);
    virtual void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state);
    // Whether the chosen item is drawn as focused (combo lists always are).
    virtual bool ShowsFocusHighlight() const { return Focused(); }
    // Height of one row: ItemHeight, or OnMeasureItem's answer for lbOwnerDrawVariable.
    virtual int RowHeight(int index) const;
    // The largest TopIndex that still fills the list.
    int MaxTopIndex() const;
    uint32_t DlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void ItemInserted(int index) override;
    void ItemDeleted(int index) override;
    void ItemsCleared() override;
    void ItemsChanged() override;
    // The scroll bar shows when the items do not fit.
    bool HasScrollBar() const;
    TRect ScrollBarRect() const;
    // A press on the scroll bar: arrows move one item, the track a page. True when it was one.
    bool ScrollBarClick(TPoint p);
    void MakeVisible(int index);
    void SetItemIndexInternal(int index);
    TRect InnerRect() const;

    std::unique_ptr<TListControlItems> m_ownItems;
    TListControlItems* m_items;
    int m_itemIndex{-1};
    int m_topIndex{0};
    int m_itemHeight{0};
    TListBoxStyle m_style{lbStandard};
    TBorderStyle m_borderStyle{bsSingle};
    TCanvas* m_paintCanvas{nullptr};
    std::string m_search;
    std::chrono::steady_clock::time_point m_searchTime{};
};

class TListBox : public TCustomListBox {
    ZN_CLASS(TListBox, TCustomListBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

// ---- combo boxes ----

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The edit field inside a combo box with an edit field: a real child window whose window
// procedure is the combo box's EditWndProc.
class TComboBoxEdit : public TCustomEdit {
    ZN_CLASS(TComboBoxEdit, TCustomEdit)
public:
    TComboBoxEdit(TCustomComboBox* combo);
    TCustomComboBox* ComboBox() const { return m_combo; }
    // Hands every message to the combo box's EditWndProc.
    void WndProc(TMessage& message) override;
    // The edit's own handling, which EditWndProc ends in.
    void DefaultWndProc(TMessage& message) { TCustomEdit::WndProc(message); }
    bool CanFocus() const override { return false; }

protected:
    friend class TCustomComboBox;
    void Change() override;
    HWND InputHandle() const override;
    bool HasFocus() const override;
    void DoEnter() override {}
    void DoExit() override {}
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TCustomComboBox* m_combo;
};

// The list of a combo box: a real child window (of the form while dropped down, of the combo box
// for the simple style) whose window procedure is the combo box's ListWndProc.
class TComboBoxList : public TCustomListBox {
    ZN_CLASS(TComboBoxList, TCustomListBox)
public:
    TComboBoxList(TCustomComboBox* combo);
    TCustomComboBox* ComboBox() const { return m_combo; }
    void WndProc(TMessage& message) override;
    void DefaultWndProc(TMessage& message) { TCustomListBox::WndProc(message); }
    bool CanFocus() const override { return false; }

protected:
    friend class TCustomComboBox;
    void ItemChosen(int index) override;
    bool ShowsFocusHighlight() const override { return true; }
    int RowHeight(int index) const override;
    void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TCustomComboBox* m_combo;
    bool m_tracking{false};
};

// A combo box. The styles with an edit field (csDropDown, csSimple) have an inner edit window;
// every style has a list window. Keys and characters reach the combo box's window procedure
// first (it holds the focus) and, for the edit styles, go on to the inner edit's window procedure
// EditWndProc; the list's messages go through ListWndProc. A descendant overrides any of the
// three to see or drop messages before the standard handling.
//
// Notifications, in the order raised: opening the list raises OnDropDown (DropDown) before it
// shows; choosing an item with the mouse closes the list (OnCloseUp) and then raises OnClick and
// OnChange; choosing with the keys (Up, Down, Page Up, Page Down, Home, End; also while the list
// is open) raises OnClick and OnChange; typing into the edit field raises OnChange. Setting
// ItemIndex or Text by program raises nothing.
class TCustomComboBox : public TWinControl, protected TListControlItems::IOwner {
    ZN_CLASS(TCustomComboBox, TWinControl)
public:
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;

    // Publishes the standard properties (Color, Text, ItemIndex, Style, DropDownCount, Sorted,
    // AutoComplete, AutoDropDown, MaxLength, ItemHeight) on a descendant's class, as TComboBox has
    // them.
    static void PublishStandardProperties(TClassMeta& meta);

    TComboBoxStyle Style() const { return m_style; }
    virtual void SetStyle(TComboBoxStyle style);
    // The styles with an edit field.
    bool HasEdit() const { return m_style == csDropDown || m_style == csSimple; }

    TStrings& Items() { return *m_items; }
    const TStrings& Items() const { return *m_items; }
    void SetItems(const TStrings& items) { m_items->Assign(items); }
    int ItemIndex() const { return m_itemIndex; }
    // Chooses by program; the edit field shows the item's text (-1 empties it). Raises nothing.
    void SetItemIndex(int index);
    // Edit styles: the edit field's text. Otherwise the chosen item's text; setting chooses the
    // item with that text (letter case ignored), none when there is none.
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    bool Sorted() const { return m_items->Sorted(); }
    // Sorting keeps the chosen item chosen.
    void SetSorted(bool on);
    // Rows of the drop-down list (8 by default).
    int DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(int n) { m_dropDownCount = n < 1 ? 1 : n; }
    bool DroppedDown() const { return m_droppedDown; }
    // Opens (raising OnDropDown first) or closes (raising OnCloseUp after) the list.
    void SetDroppedDown(bool on);
    // Width of the open list; never narrower than the control (CB_SETDROPPEDWIDTH).
    int DroppedWidth() const;
    // Completes typed text with the first item that starts with it (drop-down list: chooses it).
    bool AutoComplete() const { return m_autoComplete; }
    void SetAutoComplete(bool on) { m_autoComplete = on; }
    // Opens the list when the user types a character.
    bool AutoDropDown() const { return m_autoDropDown; }
    void SetAutoDropDown(bool on) { m_autoDropDown = on; }
    // Height of an item (0: from the font).
    int ItemHeight() const;
    void SetItemHeight(int h);
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int chars);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase c);

    // ---- the edit field's selection (characters); nothing for styles without one
    int SelStart() const;
    void SetSelStart(int pos);
    int SelLength() const;
    void SetSelLength(int len);
    std::string SelText() const;
    void SetSelText(const std::string& text);
    void SelectAll();

    // Empties items and text (Items().Clear() alone leaves the edit field's text).
    virtual void Clear();
    // Appends an item with an object.
    void AddItem(const std::string& item, TObject* object) { m_items->AddObject(item, object); }

    // The inner windows (the edit is null for styles without an edit field).
    TComboBoxEdit* EditWindow() const { return m_edit; }
    TComboBoxList* ListWindow() const { return m_list; }
    HWND EditHandle() const { return m_edit ? m_edit->Handle() : 0; }
    HWND ListHandle() const { return m_list->Handle(); }
    // The canvas that owner-draw and measuring code uses: the painting canvas while painting,
    // else the measuring canvas, with the control's font.
    TCanvas& Canvas() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void WndProc(TMessage& message) override;
    // The window procedure of the inner edit: key messages (after the combo box's key events),
    // characters, mouse, clipboard and edit messages, in that window's coordinates.
    virtual void EditWndProc(TMessage& message);
    // The window procedure of the list window.
    virtual void ListWndProc(TMessage& message);
    void Paint(TCanvas& canvas) override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    friend class TComboBoxEdit;
    friend class TComboBoxList;
    // Notifications; overriding ones call these to raise the events.
    virtual void Change();
    virtual void DropDown();
    virtual void CloseUp();
    // Key events of the combo box; KeyPress also does the auto-drop-down and auto-completion.
    void KeyPress(char& key) override;
    uint32_t DlgCode() const override;
    bool UsesKey(Word key, TShiftState shift) const override { return IsFieldKey(key, shift); }
    void DoExit() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void Resize() override;
    virtual void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    // Keys of the combo box itself: list navigation, opening and closing. True when handled.
    virtual bool ComboKeyDown(Word key, TShiftState shift);
    // The user chose an item: text, then OnClick and OnChange.
    void ChooseByUser(int index);
    // An item of the open list was clicked: the list closes, then the item is chosen.
    void ListItemClicked(int index);
    // The edit field's text changed by typing.
    void EditTextChanged();
    // Sets the edit field's text without notifications.
    void SetEditTextSilently(const std::string& text);
    void ItemInserted(int index) override;
    void ItemDeleted(int index) override;
    void ItemsCleared() override;
    void ItemsChanged() override;
    TRect ButtonRect() const;
    void LayoutInner();
    void ShowList();
    void HideList();
    // Places and sizes the open list under (or above) the control.
    void PlaceList();
    // The open list's height: DropDownCount rows at most.
    int ListHeight() const;
    // The list's highlighted row follows the choice (or, typing, the matching item).
    void SyncListHighlight();
    void Notification(TComponent* component, TOperation operation) override;
    int FindPrefix(const std::string& prefix, int startAfter = -1) const;
    bool IsKeyMessage(uint32_t msg) const;
    // The standard key handling for a key message that arrived at either window procedure.
    void HandleKeyMessage(TMessage& message);

    TComboBoxStyle m_style{csDropDown};
    std::unique_ptr<TListControlItems> m_items;
    TComboBoxEdit* m_edit{nullptr};
    TComboBoxList* m_list{nullptr};
    TDropDownForm* m_dropDown{nullptr}; // the list's pop-up window, made on first use
    int m_itemIndex{-1};
    int m_dropDownCount{8};
    int m_droppedWidth{0};
    int m_itemHeight{0};
    int m_maxLength{0};
    TEditCharCase m_charCase{ecNormal};
    bool m_droppedDown{false};
    bool m_autoComplete{true};
    bool m_autoDropDown{false};
    bool m_silentEdit{false};
    bool m_buttonDown{false};
    std::string m_search;
    std::chrono::steady_clock::time_point m_searchTime{};
    TCanvas* m_paintCanvas{nullptr};
};

class TComboBox : public TCustomComboBox {
    ZN_CLASS(TComboBox, TCustomComboBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};
