// The combo box: its inner edit field and drop-down list, items and the chosen one, the prefix
// match while typing, and the list shown below or above the field.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/DropDown.h"
#include "vcl/PropIdents.h"
#include "vcl/StdCtrls.h"

namespace {

constexpr int kButtonWidth = 17;

} // namespace

void TComboBox::Publish(TClassMeta& meta) {
    PublishStandardProperties(meta);
}

void TCustomComboBox::PublishStandardProperties(TClassMeta& meta) {
    using C = TCustomComboBox;
    meta.AddEnumProp("Color", &C::Color, &C::SetColor, vclident::kColors);
    meta.AddProp("Text", &C::Text, &C::SetText);
    meta.AddProp("ItemIndex", &C::ItemIndex, &C::SetItemIndex);
    meta.AddProp("Style", &C::Style, &C::SetStyle);
    meta.AddProp("DropDownCount", &C::DropDownCount, &C::SetDropDownCount);
    meta.AddProp("Sorted", &C::Sorted, &C::SetSorted);
    meta.AddProp("AutoComplete", &C::AutoComplete, &C::SetAutoComplete);
    meta.AddProp("AutoDropDown", &C::AutoDropDown, &C::SetAutoDropDown);
    meta.AddProp("MaxLength", &C::MaxLength, &C::SetMaxLength);
    meta.AddProp("ItemHeight", &C::ItemHeight, &C::SetItemHeight);
}

// ---- TComboBoxEdit ----

TComboBoxEdit::TComboBoxEdit(TCustomComboBox* combo) : TCustomEdit(combo), m_combo(combo) {
    // The combo box is the tab stop; a second one here would make Tab halt twice in the same
    // control.
    SetTabStop(false);
    m_borderStyle = bsNone;
    // The combo box selects the text itself when WM_SETFOCUS arrives.
    m_autoSelect = false;
    SetParent(combo);
}

// The combo box sees each message first and passes what it does not use back through
// DefaultWndProc. Passing it to WndProc instead would return here without end.
void TComboBoxEdit::WndProc(TMessage& message) {
    m_combo->EditWndProc(message);
}

void TComboBoxEdit::Change() {
    TCustomEdit::Change();
    m_combo->EditTextChanged();
}

HWND TComboBoxEdit::InputHandle() const {
    return m_combo->Handle();
}

bool TComboBoxEdit::HasFocus() const {
    return m_combo->Focused();
}

void TComboBoxEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        // The combo box holds the focus for its edit field; a click into the field closes the list.
        TAliveToken alive = m_alive;
        // Taking the focus and closing the list can both run handlers. One that destroys the combo
        // box, or sets a style without an edit field, deletes this object too, so the token is
        // tested after each step.
        if (!m_combo->Focused() && m_combo->CanFocus()) m_combo->SetFocus();
        if (!alive.expired() && m_combo->DroppedDown()) m_combo->SetDroppedDown(false);
        if (alive.expired()) return;
    }
    TCustomEdit::MouseDown(button, shift, x, y);
}

// ---- TComboBoxList ----

TComboBoxList::TComboBoxList(TCustomComboBox* combo)
    : TCustomListBox(combo, combo->m_items.get()), m_combo(combo) {
    SetTabStop(false);
    m_visible = false;
}

void TComboBoxList::WndProc(TMessage& message) {
    m_combo->ListWndProc(message);
}

// The handler behind MeasureItem starts from the common item height and may change it for this
// row; a result of zero or less is raised to 1 so that the row keeps some height.
int TComboBoxList::RowHeight(int index) const {
    int h = m_combo->ItemHeight();
    m_combo->MeasureItem(index, h);
    return std::max(1, h);
}

// Only the list that is always shown chooses this way. A drop-down list chooses on mouse release,
// through ListItemClicked.
void TComboBoxList::ItemChosen(int index) {
    if (m_combo->Style() == csSimple) m_combo->ChooseByUser(index);
}

void TComboBoxList::DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) {
    m_combo->DrawItem(canvas, index, rect, state);
}

void TComboBoxList::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (m_combo->Style() == csSimple) {
        // Always shown: a press chooses, as in a list box.
        if (button == mbLeft && !m_combo->Focused() && m_combo->CanFocus()) {
            TAliveToken alive = m_alive;
            m_combo->SetFocus();
            if (alive.expired()) return;
        }
        TCustomListBox::MouseDown(button, shift, x, y);
        return;
    }
    // A press on the scroll bar does not start tracking, so releasing it over a row chooses
    // nothing. The call below skips TCustomListBox, whose own press handling is used only for
    // csSimple.
    if (button == mbLeft && !ScrollBarClick({x, y})) {
        m_tracking = true;
        const int i = ItemAtPos({x, y});
        if (i >= 0) SetItemIndexInternal(i);
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TComboBoxList::MouseMove(TShiftState shift, int x, int y) {
    if (m_combo->Style() == csSimple) {
        TCustomListBox::MouseMove(shift, x, y);
        return;
    }
    // The open list follows the mouse with its highlight.
    const int i = ItemAtPos({x, y});
    // Only the highlight moves; the combo box's choice stays until the button is released. Off the
    // rows the last highlight remains.
    if (i >= 0) SetItemIndexInternal(i);
    TWinControl::MouseMove(shift, x, y);
}

void TComboBoxList::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The flag is cleared before any handler can run. A release that began elsewhere, or ends off
    // the rows, leaves the list open.
    const bool tracking = m_tracking;
    m_tracking = false;
    if (m_combo->Style() != csSimple && button == mbLeft && tracking) {
        const int i = ItemAtPos({x, y});
        if (i >= 0) {
            TAliveToken alive = m_alive;
            TWinControl::MouseUp(button, shift, x, y);
            if (alive.expired()) return;
            // Closing the list and choosing both raise events, so nothing of this object is used
            // after the call.
            m_combo->ListItemClicked(i);
            return;
        }
    }
    TWinControl::MouseUp(button, shift, x, y);
}

// ---- TCustomComboBox ----

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), m_items(new TListControlItems(this)) {
    SetTabStop(true);
    // Clicks raise OnClick only when they choose an item.
    m_controlStyle &= ~csClickEvents;
    m_color = clWindow;
    m_width = 145;
    m_height = 21;
    m_list = new TComboBoxList(this);
    m_edit = new TComboBoxEdit(this);
    LayoutInner();
}

TCustomComboBox::~TCustomComboBox() {
    Destroying();
    delete m_dropDown; // lets the list go first
    m_dropDown = nullptr;
    delete m_list;
    m_list = nullptr;
    delete m_edit;
    m_edit = nullptr;
}

void TCustomComboBox::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == m_list) m_list = nullptr;
    if (component == m_edit) m_edit = nullptr;
    if (component == m_dropDown) m_dropDown = nullptr;
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
    if (style == m_style) return;
    // The text is read under the old style: it may come from an edit field about to be deleted, or
    // from the chosen item, which then fills a new field.
    const std::string text = GetText();
    // The list must close before the style changes, since SetDroppedDown does nothing once the
    // style is csSimple.
    if (m_droppedDown) SetDroppedDown(false);
    const bool hadEdit = HasEdit();
    m_style = style;
    if (HasEdit() && !m_edit) {
        m_edit = new TComboBoxEdit(this);
        // A new field starts without the combo box's settings, so they are copied from the members
        // that keep them while no field exists.
        m_edit->SetMaxLength(m_maxLength);
        m_edit->SetCharCase(m_charCase);
        m_edit->SetColor(m_color);
    } else if (!HasEdit() && m_edit) {
        delete m_edit;
        m_edit = nullptr;
    }
    if (m_list) {
        if (m_style == csSimple) {
            m_list->SetParent(this);
            m_list->SetFont(m_font);
            m_list->SetColor(m_color);
            m_list->Show();
        } else {
            m_list->Hide();
            m_list->SetParent(nullptr);
        }
    }
    // The shown list needs room: with items 15 pixels high, a height of 21 is below 45 and becomes
    // 97, while 60 would stay.
    if (m_style == csSimple && m_height < 3 * ItemHeight()) m_height = 97;
    LayoutInner();
    if (HasEdit() && !hadEdit) SetEditTextSilently(text);
    Invalidate();
}

TRect TCustomComboBox::ButtonRect() const {
    if (m_style == csSimple) return {};
    // At the initial size of 145 by 21 this gives 126 to 143 across and 2 to 19 down. The csSimple
    // style has an empty rectangle, as it has no button.
    return Rect(m_width - 2 - kButtonWidth, 2, m_width - 2, m_height - 2);
}

void TCustomComboBox::LayoutInner() {
    if (m_edit) {
        if (m_style == csSimple) {
            m_edit->SetBorderStyle(bsSingle);
            m_edit->SetBounds(0, 0, m_width, ItemHeight() + 6);
        } else {
            m_edit->SetBorderStyle(bsNone);
            // With a width of 145 the field is 122 wide and ends at 125, one pixel before the
            // button. The lower bounds of 0 cover a control smaller than its borders.
            m_edit->SetBounds(3, 3, std::max(0, m_width - 5 - kButtonWidth - 1), std::max(0, m_height - 6));
        }
    }
    if (m_list && m_style == csSimple) {
        const int top = m_edit ? m_edit->Height() : 0;
        m_list->SetBounds(0, top, m_width, std::max(0, m_height - top));
    }
    if (m_droppedDown) PlaceList();
}

void TCustomComboBox::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    LayoutInner();
}

void TCustomComboBox::Resize() {
    // The inner controls are placed before the inherited call, so code it runs finds them at their
    // new size.
    LayoutInner();
    TWinControl::Resize();
}

void TCustomComboBox::FontChanged() {
    TWinControl::FontChanged();
    if (m_list) m_list->SetFont(m_font);
    // Without a fixed item height the row height follows the font, and with it the field's height
    // in csSimple.
    LayoutInner();
}

void TCustomComboBox::ColorChanged() {
    TWinControl::ColorChanged();
    // The edit field and the list take the control's colour, as the combo box paints them.
    if (m_edit) m_edit->SetColor(m_color);
    if (m_list) m_list->SetColor(m_color);
}

void TCustomComboBox::VisibleChanged() {
    // The open list is a child of the form, so hiding the combo box alone would leave it on the
    // screen.
    if (!m_visible && m_droppedDown) SetDroppedDown(false);
    TWinControl::VisibleChanged();
}

void TCustomComboBox::EnabledChanged() {
    if (!m_enabled && m_droppedDown) SetDroppedDown(false);
    TWinControl::EnabledChanged();
}

TCanvas& TCustomComboBox::Canvas() const {
    // While an owner-draw handler runs, this is the canvas being painted; at other times it is one
    // for measuring. Each call sets the font again, so a font change lasts only until the next
    // call.
    TCanvas& c = m_paintCanvas ? *m_paintCanvas : MeasuringCanvas();
    c.Font = m_font;
    return c;
}

int TCustomComboBox::ItemHeight() const {
    // Zero means automatic: the height then comes from the current font. SetItemHeight turns
    // negative values into zero.
    if (m_itemHeight > 0) return m_itemHeight;
    TCanvas& c = MeasuringCanvas();
    c.Font = m_font;
    return c.TextHeight("Wg") + 2; // a pixel above and below the text
}

void TCustomComboBox::SetItemHeight(int h) {
    m_itemHeight = std::max(0, h);
    LayoutInner();
    Invalidate();
}

void TCustomComboBox::SetMaxLength(int chars) {
    m_maxLength = std::max(0, chars);
    if (m_edit) m_edit->SetMaxLength(m_maxLength);
}

void TCustomComboBox::SetCharCase(TEditCharCase c) {
    m_charCase = c;
    if (m_edit) m_edit->SetCharCase(c);
}

// ---- items, choice and text ----

void TCustomComboBox::SetSorted(bool on) {
    const bool had = m_itemIndex >= 0;
    // Sorting moves items, so the chosen one is remembered by text and object and looked up
    // afterwards. Comparing both tells apart items with equal text but different objects.
    const std::string chosen = had ? m_items->Get(m_itemIndex) : std::string();
    TObject* object = had ? m_items->GetObject(m_itemIndex) : nullptr;
    m_items->SetSorted(on);
    if (!had) return;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Get(i) == chosen && m_items->GetObject(i) == object) {
            m_itemIndex = i;
            break;
        }
    SyncListHighlight();
}

void TCustomComboBox::SetItemIndex(int index) {
    // With three items 7 becomes 2 and -5 becomes -1; an empty list leaves only -1. An unchanged
    // index returns early, so setting -1 again does not erase typed text.
    index = std::clamp(index, -1, m_items->Count() - 1);
    if (index == m_itemIndex) return;
    m_itemIndex = index;
    if (HasEdit()) SetEditTextSilently(index >= 0 ? m_items->Get(index) : std::string());
    SyncListHighlight();
    Invalidate();
}

std::string TCustomComboBox::GetText() const {
    if (HasEdit()) return m_edit ? m_edit->Text() : std::string();
    return m_itemIndex >= 0 && m_itemIndex < m_items->Count() ? m_items->Get(m_itemIndex) : std::string();
}

void TCustomComboBox::SetText(const std::string& text) {
    if (HasEdit()) {
        SetEditTextSilently(text);
        return;
    }
    // Without an edit field only the text of an existing item can be shown; other text removes the
    // choice.
    SetItemIndex(text.empty() ? -1 : m_items->IndexOf(text));
}

void TCustomComboBox::SetEditTextSilently(const std::string& text) {
    if (!m_edit) return;
    // The guard makes EditTextChanged return at once, so text set by program neither clears the
    // choice nor raises OnChange.
    TFlagGuard guard(m_silentEdit);
    m_edit->SetTextCaret(text, text.size(), false);
    m_edit->SetSelBytes(0, m_edit->Text().size());
}

void TCustomComboBox::EditTextChanged() {
    if (m_silentEdit) return;
    // Typing leaves no item chosen, unless the list is open: then the first item that starts
    // with the text is.
    const std::string text = m_edit ? m_edit->Text() : std::string();
    // With the list open and the items apple and banana, typing b makes index 1 the choice while
    // the text stays b.
    m_itemIndex = m_droppedDown && !text.empty() ? FindPrefix(text) : -1;
    SyncListHighlight();
    Change();
}

// The search starts after the given index and wraps round, testing that item last: with 4 items
// and a start after 2 the order is 3, 0, 1, 2. An empty list skips the loop, so there is no
// division by zero.
int TCustomComboBox::FindPrefix(const std::string& prefix, int startAfter) const {
    const int n = m_items->Count();
    for (int k = 0; k < n; ++k) {
        const int i = (startAfter + 1 + k) % n;
        if (StartsText(prefix, m_items->Get(i))) return i;
    }
    return -1;
}

void TCustomComboBox::Clear() {
    SetEditTextSilently("");
    m_items->Clear();
    m_itemIndex = -1;
    SyncListHighlight();
    Invalidate();
}

void TCustomComboBox::ItemInserted(int index) {
    // An item inserted at or before the choice pushes it down: with 2 chosen, inserting at 2 makes
    // it 3.
    if (m_itemIndex >= 0 && index <= m_itemIndex) ++m_itemIndex;
}

// The choice stays on the same item: with 2 chosen, deleting 0 gives 1, while deleting 2 leaves
// nothing chosen.
void TCustomComboBox::ItemDeleted(int index) {
    if (index == m_itemIndex)
        m_itemIndex = -1;
    else if (index < m_itemIndex)
        --m_itemIndex;
}

void TCustomComboBox::ItemsCleared() {
    // The edit field keeps its text (a list rebuilt while the user types must not lose it);
    // Clear empties both.
    m_itemIndex = -1;
}

void TCustomComboBox::ItemsChanged() {
    if (m_list) {
        // The list takes in the changed items before a row is highlighted, and an open list is
        // placed again because its height depends on the rows.
        m_list->ItemsChanged();
        SyncListHighlight();
    }
    if (m_droppedDown) PlaceList();
    Invalidate();
}

void TCustomComboBox::SyncListHighlight() {
    if (!m_list) return;
    int h = m_itemIndex;
    // Text typed before the list opened gets its first match highlighted without being chosen;
    // Enter can then take it.
    if (h < 0 && m_droppedDown && m_edit && !m_edit->Text().empty()) h = FindPrefix(m_edit->Text());
    m_list->SetItemIndexInternal(h);
}

// ---- the edit field's selection ----

int TCustomComboBox::SelStart() const {
    // Without an edit field these getters return 0 or an empty string, and the setters do nothing.
    return m_edit ? m_edit->SelStart() : 0;
}
void TCustomComboBox::SetSelStart(int pos) {
    if (m_edit) m_edit->SetSelStart(pos);
}
int TCustomComboBox::SelLength() const {
    return m_edit ? m_edit->SelLength() : 0;
}
void TCustomComboBox::SetSelLength(int len) {
    if (m_edit) m_edit->SetSelLength(len);
}
std::string TCustomComboBox::SelText() const {
    return m_edit ? m_edit->SelText() : std::string();
}
void TCustomComboBox::SetSelText(const std::string& text) {
    if (m_edit) m_edit->SetSelText(text);
}
void TCustomComboBox::SelectAll() {
    if (m_edit) m_edit->SelectAll();
}

// ---- the list ----

int TCustomComboBox::DroppedWidth() const {
    return std::max(m_width, m_droppedWidth);
}

void TCustomComboBox::SetDroppedDown(bool on) {
    if (on == m_droppedDown || m_style == csSimple) return;
    TAliveToken alive = m_alive;
    if (on) {
        // The event comes before the list is measured, so a handler can still fill the items. It
        // may also destroy the control or open the list itself, hence the test that follows.
        DropDown();
        if (alive.expired() || m_droppedDown) return;
        m_droppedDown = true;
        ShowList();
    } else {
        // The state changes before the list is hidden and the event raised, so a nested request to
        // close returns at once.
        m_droppedDown = false;
        HideList();
        CloseUp();
    }
    if (!alive.expired()) Invalidate();
}

int TCustomComboBox::ListHeight() const {
    const int count = m_items->Count();
    const int rows = std::clamp(count, 1, m_dropDownCount);
    int h = 4;
    for (int i = 0; i < rows; ++i)
        h += i < count ? m_list->RowHeight(i) : ItemHeight();
    return h;
}

void TCustomComboBox::PlaceList() {
    if (!m_list) return;
    if (m_dropDown && m_list->Parent() == m_dropDown) {
        m_dropDown->Open(m_list, {DroppedWidth(), ListHeight()}, true, [this] { SetDroppedDown(false); });
        return;
    }
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    int h = ListHeight();
    const TPoint below = ClientToParent({0, m_height}, form);
    // The list is a child of the form and cannot reach past it: below the control when it fits
    // there, else above when it fits there, else on the roomier side cut to the room (it scrolls).
    const int roomBelow = form->ClientHeight() - below.y, roomAbove = below.y - m_height;
    int y = below.y;
    if (h > roomBelow) {
        const int least = 4 + ItemHeight();
        if (h <= roomAbove) {
            y = roomAbove - h;
        } else if (roomAbove > roomBelow) {
            h = std::max(roomAbove, least);
            y = roomAbove - h;
        } else {
            h = std::max(roomBelow, least);
        }
    }
    m_list->SetBounds(below.x, y, DroppedWidth(), h);
}

void TCustomComboBox::ShowList() {
    if (!m_list) return;
    TCustomForm* form = GetParentForm(this);
    if (!form) return; // not on a form: the state alone says the list is open
    m_list->SetFont(m_font);
    m_list->SetColor(m_color);
    if (TDropDownForm::Available()) {
        // A window of its own, which may reach past the form.
        if (!m_dropDown) m_dropDown = new TDropDownForm(this);
        m_list->SetParent(m_dropDown);
    } else {
        m_list->SetParent(form);
    }
    PlaceList();
    SyncListHighlight();
    // From the top, scrolled only as far as the chosen item needs (a choice made by program while
    // the list was closed may have scrolled it at its old size).
    m_list->SetTopIndex(0);
    if (m_list->ItemIndex() >= 0) m_list->MakeVisible(m_list->ItemIndex());
    m_list->Show();
    m_list->BringToFront();
}

void TCustomComboBox::HideList() {
    if (!m_list || m_style == csSimple) return;
    m_list->m_tracking = false;
    m_list->Hide();
    if (m_dropDown && m_list->Parent() == m_dropDown) m_dropDown->CloseUp();
    m_list->SetParent(nullptr);
}

void TCustomComboBox::ListItemClicked(int index) {
    // The list closes first, then the choice is made (as the system's combo box notifies).
    SetDroppedDown(false);
    // The index is tested after closing because an OnCloseUp handler may have removed items.
    if (index >= 0 && index < m_items->Count()) ChooseByUser(index);
}

// Index, text and highlight are all set before the events, so handlers read the new choice. The
// click comes before the change, and a handler that destroys the control stops the second event.
void TCustomComboBox::ChooseByUser(int index) {
    TAliveToken alive = m_alive;
    m_itemIndex = index;
    if (HasEdit()) SetEditTextSilently(index >= 0 ? m_items->Get(index) : std::string());
    SyncListHighlight();
    Invalidate();
    Click();
    if (alive.expired()) return;
    Change();
}

// ---- notifications ----

void TCustomComboBox::Change() {
    if (CanFireEvents() && OnChange) OnChange(this);
}

void TCustomComboBox::DropDown() {
    if (CanFireEvents() && OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (CanFireEvents() && OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::MeasureItem(int index, int& height) {
    // In other styles, or without a handler, the height stays as the caller set it.
    if (m_style == csOwnerDrawVariable && OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) {
    if ((m_style == csOwnerDrawFixed || m_style == csOwnerDrawVariable) && OnDrawItem) {
        // Canvas() returns this canvas while the handler runs. The former pointer comes back even
        // after an exception, so a finished paint leaves no stale canvas behind.
        TCanvas* old = m_paintCanvas;
        m_paintCanvas = &canvas;
        try {
            OnDrawItem(this, index, rect, state);
        } catch (...) {
            m_paintCanvas = old;
            throw;
        }
        m_paintCanvas = old;
        return;
    }
    const bool selected = (state & odSelected) != 0;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = selected ? clHighlight : (m_enabled ? m_color : clBtnFace);
    canvas.FillRect(rect);
    // An index outside the items leaves just the filled background.
    if (index < 0 || index >= m_items->Count()) return;
    canvas.Font = m_font;
    canvas.Font.Color = !m_enabled ? clGrayText : selected ? clHighlightText : m_font.Color;
    canvas.Brush.Style = TBrushStyle::bsClear;
    const std::string text = m_items->Get(index);
    // The text is centred in the row: 20 pixels with text of 13 put it 3 down. In a row lower than
    // the text it starts at the top edge.
    const int y = rect.Top + std::max(0, (rect.Height() - canvas.TextHeight("Wg")) / 2);
    canvas.TextOut(rect.Left + 2, y, text);
    canvas.Brush.Style = TBrushStyle::bsSolid;
}

// ---- keys ----

uint32_t TCustomComboBox::DlgCode() const {
    // Asking for the arrows keeps a dialog from using them to move the focus.
    uint32_t code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (m_droppedDown) code |= DLGC_WANTALLKEYS; // Enter and Escape close the list
    return code;
}

bool TCustomComboBox::IsKeyMessage(uint32_t msg) const {
    return msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYUP ||
           msg == WM_CHAR;
}

void TCustomComboBox::HandleKeyMessage(TMessage& message) {
    TAliveToken alive = m_alive;
    TWinControl::WndProc(message); // key preview, then the combo box's own key events
    // A handler swallows a key by setting it to zero, and KeyPress does the same for characters it
    // has dealt with; neither goes any further.
    if (alive.expired() || message.WParam == 0) return;
    if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) {
        if (ComboKeyDown(static_cast<Word>(message.WParam), KeyDataToShiftState(message.LParam))) return;
        if (alive.expired()) return;
    }
    if (message.Msg == WM_CHAR && !HasEdit()) {
        // Without an edit field a character picks the next item that starts with it.
        const auto b = static_cast<unsigned char>(message.WParam);
        // Control characters and continuation bytes start no search; the lead byte stands for the
        // whole character, whose other bytes are collected next.
        if (b >= 32 && b != 127 && !vclstd::IsContinuationByte(b) && m_items->Count() > 0) {
            const std::string ch = CollectTypedCharacter(Handle(), static_cast<char>(b));
            const int i = FindPrefix(ch, m_itemIndex);
            if (i >= 0 && i != m_itemIndex) ChooseByUser(i);
        }
        return;
    }
    if (m_edit) m_edit->EditMessage(message);
}

// True means the key is used up and must not reach the edit field; false lets the field handle it.
bool TCustomComboBox::ComboKeyDown(Word key, TShiftState shift) {
    const bool alt = (shift & ssAlt) != 0;
    if (((key == VK_DOWN || key == VK_UP) && alt) || (key == VK_F4 && !alt && !(shift & ssCtrl))) {
        SetDroppedDown(!m_droppedDown);
        return true;
    }
    if (alt) return false;
    if (m_droppedDown && (key == VK_RETURN || key == VK_ESCAPE)) {
        // The highlight is read before closing, since handlers run then may change or delete the
        // list.
        const int highlighted = m_list ? m_list->ItemIndex() : -1;
        TAliveToken alive = m_alive;
        SetDroppedDown(false);
        if (alive.expired()) return true;
        // Escape keeps the earlier choice. Enter takes the highlight only if it differs, so
        // confirming the same item raises no events.
        if (key == VK_RETURN && highlighted >= 0 && highlighted != m_itemIndex) ChooseByUser(highlighted);
        return true;
    }
    // A page is one row less than the list shows, so a count of 8 moves by 7 and one row stays in
    // view.
    const int page = std::max(1, m_dropDownCount - 1);
    const int count = m_items->Count();
    int from = m_itemIndex;
    // With the list open, movement starts at the highlight, which the mouse may have moved away
    // from the choice.
    if (m_droppedDown && m_list && m_list->ItemIndex() >= 0) from = m_list->ItemIndex();
    int to;
    switch (key) {
    case VK_UP:
        to = from < 0 ? 0 : from - 1;
        break;
    case VK_DOWN:
        to = from + 1;
        break;
    case VK_PRIOR:
        to = from < 0 ? 0 : from - page;
        break;
    case VK_NEXT:
        to = from < 0 ? page : from + page;
        break;
    case VK_HOME:
        if (HasEdit()) return false; // the edit field's own Home
        to = 0;
        break;
    case VK_END:
        if (HasEdit()) return false;
        to = count - 1;
        break;
    default:
        return false;
    }
    // The key is used up even without items, and clamp would get an upper bound of -1, below its
    // lower one.
    if (count == 0) return true;
    // With 20 items, Page Down from 15 by 7 aims at 22 and stops at 19.
    to = std::clamp(to, 0, count - 1);
    if (to != m_itemIndex) ChooseByUser(to);
    return true;
}

void TCustomComboBox::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    const auto b = static_cast<unsigned char>(key);
    // Backspace is below 32 and leaves here, so deleting text does not complete it again.
    if (key == 0 || b < 32 || b == 127 || vclstd::IsContinuationByte(b)) return;
    TAliveToken alive = m_alive;
    if (m_autoDropDown && !m_droppedDown && m_style != csSimple) {
        SetDroppedDown(true);
        if (alive.expired()) return;
    }
    if (!m_autoComplete) return;
    if (!HasEdit()) {
        // Characters typed within a second of each other search as one prefix.
        const std::string ch = CollectTypedCharacter(Handle(), key);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_searchTime > std::chrono::seconds(1)) m_search.clear();
        m_searchTime = now;
        m_search += ch;
        // A single character looks past the chosen item, so it moves on. A longer prefix tries the
        // chosen item first: after b chose banana, adding a keeps it.
        int i = m_search.size() == ch.size() ? FindPrefix(m_search, m_itemIndex)
                                             : FindPrefix(m_search, m_itemIndex - 1);
        if (i < 0) { // no item goes on like that: start again with this character
            m_search = ch;
            // Pressing b twice quickly searches for bb; if that fails, b alone finds the next item
            // after the choice.
            i = FindPrefix(m_search, m_itemIndex);
        }
        key = 0;
        if (i >= 0 && i != m_itemIndex) ChooseByUser(i);
        return;
    }
    if (!m_edit || m_edit->ReadOnly()) return;
    const std::string ch = CollectTypedCharacter(Handle(), key);
    // The character is typed into the field below, so it is cleared here to keep HandleKeyMessage
    // from entering it twice.
    key = 0;
    // A character of two bytes has one continuation byte, so fewer than two collected bytes are
    // incomplete and must wait.
    if (ch.size() < static_cast<size_t>(Utf8ContinuationCount(b)) + 1) {
        m_edit->m_pendingChar = ch; // the edit completes it as the rest arrives
        return;
    }
    const std::string before = m_edit->Text();
    {
        // The silent flag holds back the field's own change report, so one keystroke raises a
        // single Change at the end, after completion.
        TFlagGuard guard(m_silentEdit);
        m_edit->TypeText(ch);
    }
    const std::string typed = m_edit->Text();
    if (typed == before) return; // refused (length limit)
    int found = -1;
    // Completion applies only with the caret at the end; typing in the middle of the text leaves
    // the rest as it is.
    if (m_edit->CaretByte() == typed.size()) found = FindPrefix(typed);
    if (found >= 0) {
        // Complete with the item's text and select what was added.
        const std::string item = m_items->Get(found);
        {
            TFlagGuard guard(m_silentEdit);
            m_edit->SetTextCaret(item, item.size(), true);
            // Typing ba with an item banana shows banana with bytes 2 to 6 selected, so the next
            // character replaces the added part. The minimum keeps the start inside the item's
            // text.
            m_edit->SetSelBytes(std::min(typed.size(), item.size()), item.size());
        }
        m_itemIndex = found;
    } else {
        m_itemIndex = m_droppedDown && !typed.empty() ? FindPrefix(typed) : -1;
    }
    SyncListHighlight();
    Invalidate();
    Change();
}

// ---- window procedures ----

void TCustomComboBox::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
        // The edit field's window sees them next (its procedure runs the key events).
        if (m_edit)
            m_edit->WndProc(message);
        else
            HandleKeyMessage(message);
        return;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_SETREADONLY:
    case EM_SETSEL:
    case EM_GETSEL:
    case EM_REPLACESEL:
    case EM_LIMITTEXT:
        if (m_edit) m_edit->WndProc(message);
        return;
    case CB_SHOWDROPDOWN:
        SetDroppedDown(message.WParam != 0);
        message.Result = 1;
        return;
    case CB_GETDROPPEDSTATE:
        message.Result = m_droppedDown ? 1 : 0;
        return;
    case CB_SETDROPPEDWIDTH:
        m_droppedWidth = static_cast<int>(message.WParam);
        // The answer is the width in effect, which is not less than the control's own width.
        message.Result = DroppedWidth();
        if (m_droppedDown) PlaceList();
        return;
    case CB_GETDROPPEDWIDTH:
        message.Result = DroppedWidth();
        return;
    case CB_GETCOUNT:
        message.Result = m_items->Count();
        return;
    case CB_GETCURSEL:
        message.Result = m_itemIndex;
        return;
    case CB_SETCURSEL:
        // The casts through a signed type of pointer size let -1 arrive as -1 and clear the
        // choice. The result is the index after clamping.
        SetItemIndex(static_cast<int>(static_cast<intptr_t>(message.WParam)));
        message.Result = m_itemIndex;
        return;
    case CB_GETITEMHEIGHT:
        message.Result = ItemHeight();
        return;
    case CB_GETEDITSEL:
        if (m_edit) {
            // The copy carries the caller's parameters to the field under the edit message's
            // number, while the original message keeps its own.
            TMessage m = message;
            m.Msg = EM_GETSEL;
            m_edit->WndProc(m);
            message.Result = m.Result;
        }
        return;
    case CB_SETEDITSEL:
        // Each half is read as a signed 16-bit number, so 0xFFFF means -1.
        if (m_edit)
            m_edit->SetSel(static_cast<int16_t>(LoWord(static_cast<uintptr_t>(message.LParam))),
                           static_cast<int16_t>(HiWord(static_cast<uintptr_t>(message.LParam))));
        message.Result = 1;
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        TAliveToken alive = m_alive;
        TWinControl::WndProc(message);
        if (alive.expired() || !m_enabled || m_style == csSimple) return;
        const TPoint p{LParamX(message.LParam), LParamY(message.LParam)};
        // Without an edit field the whole control acts as the button; with one, only the button's
        // rectangle does.
        if (!HasEdit() || ButtonRect().Contains(p)) {
            // Paint shows the button pressed only while the mouse is held and the list is open, so
            // this flag is set before the list opens.
            m_buttonDown = true;
            SetDroppedDown(!m_droppedDown);
        }
        return;
    }
    case WM_LBUTTONUP:
        m_buttonDown = false;
        TWinControl::WndProc(message);
        Invalidate();
        return;
    case WM_SETFOCUS:
        // Entering the control selects the edit field's text.
        if (m_edit) m_edit->SelectAll();
        TWinControl::WndProc(message);
        if (m_edit) m_edit->Invalidate();
        return;
    case WM_KILLFOCUS: {
        TAliveToken alive = m_alive;
        if (m_droppedDown) SetDroppedDown(false);
        if (alive.expired()) return;
        // A prefix begun before the focus left must not continue when it returns.
        m_search.clear();
        TWinControl::WndProc(message);
        if (m_edit) m_edit->Invalidate();
        return;
    }
    default:
        TWinControl::WndProc(message);
    }
}

void TCustomComboBox::EditWndProc(TMessage& message) {
    if (!m_edit) return;
    if (IsKeyMessage(message.Msg)) {
        HandleKeyMessage(message);
        return;
    }
    m_edit->DefaultWndProc(message);
}

void TCustomComboBox::ListWndProc(TMessage& message) {
    if (m_list) m_list->DefaultWndProc(message);
}

void TCustomComboBox::DoExit() {
    // Either this or WM_KILLFOCUS may come first; the later one finds the list closed, so
    // OnCloseUp is not raised twice.
    if (m_droppedDown) SetDroppedDown(false);
    TWinControl::DoExit();
}

// ---- painting ----

void TCustomComboBox::Paint(TCanvas& canvas) {
    TRect r = ClientRect();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    // The edit field and the list cover this style's area and paint themselves, so only the
    // background is filled.
    if (m_style == csSimple) {
        canvas.Brush.Color = m_color;
        canvas.FillRect(r);
        return;
    }
    r = vclstd::SunkenField(canvas, r, true, m_enabled ? m_color : clBtnFace);
    const TRect button = ButtonRect();
    // The pressed look needs both the open list and the held mouse button, so a list opened by key
    // leaves the button raised.
    vclstd::DropDownButton(canvas, button, m_droppedDown && m_buttonDown, m_enabled);
    if (HasEdit()) return; // the edit window paints the field
    const TRect field = Rect(r.Left + 1, r.Top + 1, button.Left - 1, r.Bottom - 1);
    TOwnerDrawState state = odComboBoxEdit;
    // The closed field shows the selection colours while focused; once the list is open, the
    // highlight belongs to its rows.
    if (Focused() && !m_droppedDown) state |= odSelected | odFocused;
    if (!m_enabled) state |= odDisabled;
    canvas.PushState(field, {0, 0});
    if (m_itemIndex >= 0) {
        // The closed field is drawn by the same method as the rows, and odComboBoxEdit lets an
        // owner-draw handler tell them apart.
        DrawItem(canvas, m_itemIndex, field, state);
    } else {
        canvas.Brush.Color = (state & odSelected) ? clHighlight : (m_enabled ? m_color : clBtnFace);
        canvas.FillRect(field);
    }
    canvas.PopState();
    if (state & odFocused) {
        // The dotted focus frame of the classic look, drawn as a one-pixel frame.
        canvas.Brush.Color = clWindowFrame;
        canvas.FrameRect(field);
    }
}
