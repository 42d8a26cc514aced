// Codes kept beside the combo box's items; the account-set chooser's list from the host, single
// or multiple choice with a check box per item, and the rights of the chosen account set.
#include "zn/ComboBook.h"
#include "vcl/PropIdents.h"

#include <algorithm>
#include <set>

#include "ReadOnlyInput.h"
#include "rtl/Scope.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "zn/HostContract.h"

namespace {
const char* const kAllBooksCaption = "全部账套";
constexpr int kEditButtonWidth = 22;

} // namespace

void TznCustomComboBox::Publish(TClassMeta& meta) {
    meta.AddProp("ReadOnly", &TznCustomComboBox::ReadOnly, &TznCustomComboBox::SetReadOnly);
    meta.AddEnumProp("Color", &TznCustomComboBox::Color, &TznCustomComboBox::SetColor, vclident::kColors);
}

void TznComboBook::Publish(TClassMeta& meta) {
    meta.AddProp("SelectedCode", &TznComboBook::SelectedCode, &TznComboBook::SetSelectedCode);
    meta.AddProp("EntryID", &TznComboBook::EntryID, &TznComboBook::SetEntryID);
    meta.AddProp("BookType", &TznComboBook::BookType, &TznComboBook::SetBookType);
    meta.AddProp("ShowAllSelect", &TznComboBook::ShowAllSelect, &TznComboBook::SetShowAllSelect);
    meta.AddProp("MultiSelect", &TznComboBook::MultiSelect, &TznComboBook::SetMultiSelect);
    meta.AddProp("ShowEditButton", &TznComboBook::ShowEditButton, &TznComboBook::SetShowEditButton);
    meta.AddEventProp("OnChange", &TznComboBook::OnChange);
}

// ---- TznCustomComboBox ----

TznCustomComboBox::TznCustomComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {
    SetStyle(csDropDownList);
}

void TznCustomComboBox::WndProc(TMessage& message) {
    if (m_readOnly && znint::DropsReadOnlyInput(*this, message)) return;
    TCustomComboBox::WndProc(message);
}

void TznCustomComboBox::AddItemCode(const std::string& item, const std::string& code) {
    // Pads or cuts the codes to the item count, so that the new code lands on the index of the new
    // item. With three items that were added without codes, the list first grows to three empty
    // codes and this one becomes number 3.
    m_codes.resize(static_cast<size_t>(Items().Count()));
    m_codes.push_back(code);
    Items().Add(item);
}

void TznCustomComboBox::Clear() {
    TCustomComboBox::Clear();
    m_codes.clear();
}

const std::string& TznCustomComboBox::ItemCode(int index) const {
    // The method returns a reference, so the empty answer for an index out of range must outlive
    // the call.
    static const std::string none;
    if (index < 0 || index >= CodeCount()) return none;
    return m_codes[static_cast<size_t>(index)];
}

int TznCustomComboBox::IndexOfCode(const std::string& code) const {
    const int n = std::min(CodeCount(), Items().Count());
    for (int i = 0; i < n; ++i)
        if (m_codes[static_cast<size_t>(i)] == code) return i;
    return -1;
}

std::string TznCustomComboBox::CurrentCode() const {
    return ItemCode(ItemIndex());
}

void TznCustomComboBox::SetCurrentCode(const std::string& code) {
    // An empty code means "nothing selected"; looking it up could instead hit an item that was
    // padded with an empty code.
    const int i = code.empty() ? -1 : IndexOfCode(code);
    if (i == ItemIndex()) return;
    SetItemIndex(i);
    Change();
}

// ---- TznComboBook ----

TznComboBook::TznComboBook(TComponent* AOwner) : TznCustomComboBox(AOwner) {
    ReloadBooks();
}

TznComboBook::~TznComboBook() = default;

void TznComboBook::SetEntryID(int entryID) {
    if (entryID == m_entryID) return;
    m_entryID = entryID;
    Rebuild(ChosenCodes());
}

void TznComboBook::SetBookType(const std::string& type) {
    if (type == m_bookType) return;
    m_bookType = type;
    Rebuild(ChosenCodes());
}

void TznComboBook::SetShowAllSelect(bool on) {
    if (on == m_showAllSelect) return;
    // Must be read before the flag changes, because the flag decides whether index 0 is a book.
    // Read afterwards, a newly enabled "all" entry would make the first book be skipped.
    const std::vector<std::string> keep = ChosenCodes();
    m_showAllSelect = on;
    Rebuild(keep);
}

void TznComboBook::SetMultiSelect(bool on) {
    if (on == m_multiSelect) return;
    // Read before the switch, as the flag decides whether the choice comes from m_checked or from
    // the current item.
    const std::vector<std::string> keep = ChosenCodes();
    m_multiSelect = on;
    // Multiple choice shows the chosen names in a read-only edit field.
    SetStyle(on ? csDropDown : csDropDownList);
    Rebuild(keep);
}

void TznComboBook::SetShowEditButton(bool on) {
    if (on == m_showEditButton) return;
    m_showEditButton = on;
    // The button is created on first use and then only shown or hidden. The combo box owns it.
    if (on && !m_editButton) {
        m_editButton = new TButton(this);
        m_editButton->SetCaption("…");
        m_editButton->SetHint("重新读取账套列表");
        m_editButton->SetShowHint(true);
        m_editButton->SetTabStop(false);
        m_editButton->OnClick = TNotifyEvent(this, &TznComboBook::EditButtonClick);
    }
    if (m_editButton) {
        m_editButton->SetVisible(on && Visible());
        PlaceEditButton();
    }
}

void TznComboBook::EditButtonClick(TObject*) {
    ReloadBooks();
}

void TznComboBook::PlaceEditButton() {
    if (!m_editButton) return;
    // The button is a sibling of the combo box, not its child, since its position is given in the
    // parent's coordinates. A box at left 10 with width 120 puts it at 131.
    if (m_editButton->Parent() != Parent()) m_editButton->SetParent(Parent());
    m_editButton->SetBounds(Left() + Width() + 1, Top(), kEditButtonWidth, Height());
}

void TznComboBook::SetParent(TWinControl* parent) {
    TznCustomComboBox::SetParent(parent);
    PlaceEditButton();
}

void TznComboBook::SetBounds(int left, int top, int width, int height) {
    TznCustomComboBox::SetBounds(left, top, width, height);
    PlaceEditButton();
}

void TznComboBook::SetVisible(bool visible) {
    TznCustomComboBox::SetVisible(visible);
    if (m_editButton) m_editButton->SetVisible(visible && m_showEditButton);
}

void TznComboBook::Notification(TComponent* component, TOperation operation) {
    TznCustomComboBox::Notification(component, operation);
    // The button can be destroyed before the box; forgetting it here keeps the other methods from
    // using a dead pointer.
    if (operation == TOperation::opRemove && component == m_editButton) m_editButton = nullptr;
}

void TznComboBook::ReloadBooks() {
    const std::vector<std::string> keep = ChosenCodes();
    m_books.clear();
    m_rights.clear();
    // Without a host the book list stays empty, and the rebuild then drops the previous choice.
    if (IHostServices* host = HostServices()) m_books = host->AccountSets();
    for (const TAccountSet& b : m_books)
        m_rights.emplace(b.Number, b.Rights); // the first entry wins
    Rebuild(keep);
}

void TznComboBook::Rebuild(const std::vector<std::string>& keepCodes) {
    const std::string before = SelectedCode();
    {
        TUpdateScope update(Items());
        TznCustomComboBox::Clear();
        if (m_showAllSelect) AddItemCode(kAllBooksCaption, "");
        std::set<int> seen;
        for (const TAccountSet& b : m_books) {
            if (!m_bookType.empty() && b.Type != m_bookType) continue;
            if (m_entryID == 1 && (b.Rights & kRightEdit) == 0) continue;
            if (!seen.insert(b.Number).second) continue;
            AddItemCode(IntToStr(b.Number) + "_" + b.Name, IntToStr(b.Number));
        }
    }
    m_checked.assign(static_cast<size_t>(Items().Count()), false);
    ApplyCodes(keepCodes, false);
    if (SelectedCode() != before) TznCustomComboBox::Change();
}

std::vector<int> TznComboBook::ListedBooks() const {
    std::vector<int> numbers;
    // Skips the "all" entry, whose empty code is not a number.
    for (int i = m_showAllSelect ? 1 : 0; i < CodeCount(); ++i)
        numbers.push_back(StrToInt(ItemCode(i)));
    return numbers;
}

// Expands the "all" entry into the codes of the listed books, so callers never see its empty code.
// With books 1, 2 and 3 listed, choosing "all" makes SelectedCode return "1,2,3".
std::vector<std::string> TznComboBook::ChosenCodes() const {
    std::vector<std::string> codes;
    const int first = m_showAllSelect ? 1 : 0;
    if (m_multiSelect) {
        const bool all = m_showAllSelect && !m_checked.empty() && m_checked[0];
        for (int i = first; i < CodeCount() && static_cast<size_t>(i) < m_checked.size(); ++i)
            if (all || m_checked[static_cast<size_t>(i)]) codes.push_back(ItemCode(i));
        return codes;
    }
    const int index = ItemIndex();
    if (index < 0) return codes;
    if (IsAllItem(index)) {
        for (int i = first; i < CodeCount(); ++i)
            codes.push_back(ItemCode(i));
        return codes;
    }
    codes.push_back(ItemCode(index));
    return codes;
}

std::string TznComboBook::SelectedCode() const {
    return JoinText(ChosenCodes(), ",");
}

void TznComboBook::SetSelectedCode(const std::string& codes) {
    // Accepts what SelectedCode returns, and is lenient about blanks: "2, 3," gives the codes 2
    // and 3.
    ApplyCodes(SplitText(codes, ",", sfTrim | sfSkipEmpty), true);
}

void TznComboBook::ApplyCodes(const std::vector<std::string>& codes, bool notify) {
    const std::string before = SelectedCode();
    const int first = m_showAllSelect ? 1 : 0;
    const int listed = CodeCount() - first;
    // Holds the requested codes that are really listed. Being a set, it counts repeats once, which
    // the comparisons with the number of listed books rely on: "1,1,2" with two books listed
    // counts as both.
    std::set<std::string> wanted;
    for (const std::string& c : codes)
        if (!c.empty() && IndexOfCode(c) >= first) wanted.insert(c);
    if (m_multiSelect) {
        m_checked.assign(static_cast<size_t>(Items().Count()), false);
        for (int i = first; i < CodeCount(); ++i)
            m_checked[static_cast<size_t>(i)] = wanted.count(ItemCode(i)) != 0;
        if (m_showAllSelect && !m_checked.empty())
            m_checked[0] = listed > 0 && static_cast<int>(wanted.size()) == listed;
        ShowMultiText();
    } else {
        int index = -1;
        // With a single listed book, that book is selected rather than the "all" entry; hence more
        // than one is required.
        if (m_showAllSelect && listed > 1 && static_cast<int>(wanted.size()) == listed) {
            index = 0;
        } else {
            // Walks the caller's order, not the sorted set: "5,3" selects 5 if both are listed
            // along with further books. If no code matches, the index stays -1 and the selection
            // is cleared.
            for (const std::string& c : codes)
                if (wanted.count(c)) {
                    index = IndexOfCode(c);
                    break;
                }
        }
        if (index != ItemIndex()) SetItemIndex(index);
    }
    // Calls the base method, because this class's own Change treats the current item as one the
    // user has just picked.
    if (notify && SelectedCode() != before) TznCustomComboBox::Change();
}

void TznComboBook::ShowMultiText() {
    std::vector<std::string> names;
    const bool all = m_showAllSelect && !m_checked.empty() && m_checked[0];
    if (all) {
        names.push_back(kAllBooksCaption);
    } else {
        for (int i = 0; i < Items().Count() && static_cast<size_t>(i) < m_checked.size(); ++i)
            if (m_checked[static_cast<size_t>(i)]) names.push_back(Items().Get(i));
    }
    // No item stays current in multiple choice, since Change takes an index of 0 or more as a new
    // pick. The text is set afterwards because moving the index can alter the edit field.
    if (ItemIndex() != -1) SetItemIndex(-1);
    SetEditTextSilently(JoinText(names, ","));
}

int TznComboBook::SelectedGrant() const {
    const std::vector<std::string> codes = ChosenCodes();
    if (codes.empty()) return 0;
    int grant = kAllRights;
    for (const std::string& c : codes)
        grant &= GetBookGrant(StrToIntDef(c, 0));
    return grant;
}

int TznComboBook::GetBookGrant(int bookNumber) const {
    const auto it = m_rights.find(bookNumber);
    return it == m_rights.end() ? 0 : it->second;
}

void TznComboBook::Change() {
    // Ignores nested calls that the text update or a handler may set off. The guard object resets
    // the flag even if a handler throws.
    if (m_inChange) return;
    m_inChange = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_inChange};
    if (m_multiSelect) {
        // The user picked an item: it is added to or removed from the choice.
        const int index = ItemIndex();
        if (index >= 0 && static_cast<size_t>(index) < m_checked.size()) {
            if (IsAllItem(index)) {
                // Picking "all" flips its own mark and gives every entry the new state.
                const bool on = !m_checked[0];
                std::fill(m_checked.begin(), m_checked.end(), on);
            } else {
                m_checked[static_cast<size_t>(index)] = !m_checked[static_cast<size_t>(index)];
                if (m_showAllSelect) {
                    // Keeps the "all" mark in step with the books: unticking one of them clears
                    // it, ticking the last missing one sets it. A list holding nothing but the
                    // "all" entry does not count as complete.
                    bool all = Items().Count() > 1;
                    for (size_t i = 1; i < m_checked.size(); ++i)
                        all = all && m_checked[i];
                    m_checked[0] = all;
                }
            }
        }
        ShowMultiText();
    }
    TznCustomComboBox::Change();
}

// Keeps the user from editing the field in multiple choice, since its text is derived from
// m_checked and typing would not change the choice. Both window procedures ask it, because the
// edit field is a window of its own.
bool TznComboBook::DropsMultiKey(const TMessage& message) const {
    if (!m_multiSelect) return false;
    switch (message.Msg) {
    case WM_CHAR:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
        return true;
    case WM_KEYDOWN:
        switch (message.WParam) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
        case VK_BACK:
        case VK_DELETE:
            // Navigation keys pass only while the list is open; with it closed they would move the
            // current item, which Change would take as a pick. Backspace and Delete are dropped in
            // both states.
            return !DroppedDown() || message.WParam == VK_BACK || message.WParam == VK_DELETE;
        default:
            return false;
        }
    default:
        return false;
    }
}

void TznComboBook::WndProc(TMessage& message) {
    if (DropsMultiKey(message)) return;
    TznCustomComboBox::WndProc(message);
}

void TznComboBook::EditWndProc(TMessage& message) {
    if (DropsMultiKey(message)) return;
    TznCustomComboBox::EditWndProc(message);
}

void TznComboBook::DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) {
    // The edit part, single choice and indexes without a mark get the normal drawing.
    if (!m_multiSelect || (state & odComboBoxEdit) || index < 0 ||
        static_cast<size_t>(index) >= m_checked.size()) {
        TznCustomComboBox::DrawItem(canvas, index, rect, state);
        return;
    }
    // A check box before each item shows whether it is chosen.
    const bool selected = (state & odSelected) != 0;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = selected ? clHighlight : (Enabled() ? Color() : clBtnFace);
    canvas.FillRect(rect);
    // The box shrinks with low rows: a row 20 high gets a box of 13 placed 3 down, a row 12 high a
    // box of 10 placed 1 down.
    const int box = std::min(13, rect.Height() - 2);
    const TRect boxRect = Bounds(rect.Left + 2, rect.Top + (rect.Height() - box) / 2, box, box);
    canvas.DrawCheckBox(boxRect, m_checked[static_cast<size_t>(index)], Enabled(), true);
    canvas.Font = Font();
    canvas.Font.Color = !Enabled() ? clGrayText : selected ? clHighlightText : Font().Color;
    canvas.Brush.Style = TBrushStyle::bsClear;
    TRect textRect = rect;
    textRect.Left = boxRect.Right + 4;
    // DT_NOPREFIX shows an ampersand in a book name as it is instead of underlining the next
    // letter.
    canvas.DrawText(Items().Get(index), textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas.Brush.Style = TBrushStyle::bsSolid;
}
