// TznComboBoxValueW's values, change and click events and the input it drops while read-only;
// TznComboBoxValueEn's search filter from the typed text, its queries, reloads and keys.
#include "controls/znComboBoxValueEn.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

namespace {

constexpr char kCtrlC = 3;
constexpr int kAutoWidthMargin = 10;

} // namespace

void TznComboBoxValueW::Publish(TClassMeta& meta) {
    PublishStandardProperties(meta);
    meta.AddProp("ReadOnly", &TznComboBoxValueW::ReadOnly, &TznComboBoxValueW::SetReadOnly);
    meta.AddProp("DropDownAutoWidth", &TznComboBoxValueW::DropDownAutoWidth,
                 &TznComboBoxValueW::SetDropDownAutoWidth);
    // Values takes any list of strings (another box's items too) and copies it.
    meta.AddStringsProp("Values", &TznComboBoxValueW::Values, &TznComboBoxValueW::SetValues);
}

void TznComboBoxValueEn::Publish(TClassMeta& meta) {
    meta.AddProp("ConnecttDBQuery", &TznComboBoxValueEn::ConnecttDBQuery,
                 &TznComboBoxValueEn::SetConnecttDBQuery);
    meta.AddProp("ViewRecordCount", &TznComboBoxValueEn::ViewRecordCount,
                 &TznComboBoxValueEn::SetViewRecordCount);
}

// ---- TznComboBoxValueW ----

TznComboBoxValueW::TznComboBoxValueW(TComponent* AOwner)
    : TCustomComboBox(AOwner), m_values(std::make_unique<TStringList>()) {
    m_values->OnChange = TNotifyEvent(this, &TznComboBoxValueW::ValuesChanged);
    SetDropDownCount(16);
}

TznComboBoxValueW::~TznComboBoxValueW() {
    m_values->OnChange.Clear();
}

void TznComboBoxValueW::SetReadOnly(bool on) {
    if (on == m_readOnly) return;
    m_readOnly = on;
    if (HasEdit() && EditHandle() != 0) SendMessage(EditHandle(), EM_SETREADONLY, on ? 1 : 0);
    Invalidate();
}

bool TznComboBoxValueW::LoadItems(const std::string&) {
    return true;
}

std::string TznComboBoxValueW::ItemValue(int index) const {
    if (index >= 0 && index < m_values->Count()) {
        std::string value = m_values->Get(index);
        if (!value.empty()) return value;
    }
    if (index >= 0 && index < Items().Count()) return Items().Get(index);
    return {};
}

std::string TznComboBoxValueW::GetValue() const {
    int index = ItemIndex();
    if (HasEdit()) {
        const std::string text = Text();
        if (text.empty())
            index = -1;
        else if (index < 0 || Items().Get(index) != text)
            index = Items().IndexOf(text); // letter case ignored
    }
    // An index without an entry raises the list's index error.
    return index < 0 ? std::string() : m_values->Get(index);
}

void TznComboBoxValueW::SetValue(const std::string& value) {
    TFlagGuard setting(FSettingValue);
    const int current = ItemIndex();
    int index = -1;
    if (current >= 0 && ItemValue(current) == value) {
        index = current;
    } else {
        for (int i = 0; i < Items().Count() && index < 0; ++i)
            if (ItemValue(i) == value) index = i;
    }
    if (index == current) return;
    SetItemIndex(index);
    // Raised here, not through Change, which is quiet while a value is being set.
    if (CanFireEvents() && OnChange) OnChange(this);
}

void TznComboBoxValueW::Clear() {
    TCustomComboBox::Clear();
    m_values->Clear();
}

void TznComboBoxValueW::SetStyle(TComboBoxStyle style) {
    TCustomComboBox::SetStyle(style);
}

void TznComboBoxValueW::Change() {
    TAliveToken alive = AliveToken();
    if (!FSettingValue && !FUpdating) TCustomComboBox::Change();
    if (alive.expired()) return;
    // A descendant's SetValue may act on the new choice.
    if (ItemIndex() >= 0) SetValue(ItemValue(ItemIndex()));
}

void TznComboBoxValueW::Click() {
    TAliveToken alive = AliveToken();
    if (!FSettingValue) TCustomComboBox::Click();
    if (alive.expired()) return;
    if (ItemIndex() >= 0) SetValue(ItemValue(ItemIndex()));
}

void TznComboBoxValueW::CloseUp() {
    TCustomComboBox::CloseUp();
}

void TznComboBoxValueW::ValuesChanged(TObject*) {
    if (FUpdating) return;
    TFlagGuard updating(FUpdating);
    // The choice follows the value that the current text or index now has.
    SetValue(GetValue());
}

void TznComboBoxValueW::DropDown() {
    if (FNeedsReload && Items().Count() == 0) {
        LoadItems(std::string());
        FNeedsReload = false;
    }
    TAliveToken alive = AliveToken();
    TCustomComboBox::DropDown();
    if (alive.expired() || !m_dropDownAutoWidth) return;
    TCanvas& canvas = Canvas();
    int width = Width();
    for (int i = 0; i < Items().Count(); ++i)
        width = std::max(width, canvas.TextWidth(Items().Get(i)) + kAutoWidthMargin);
    Perform(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width));
}

bool TznComboBoxValueW::DroppedWhileReadOnly(const TMessage& message) const {
    switch (message.Msg) {
    case WM_CHAR:
        return message.WParam != static_cast<WPARAM>(kCtrlC);
    case WM_KEYDOWN:
        switch (message.WParam) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
        case VK_F4:
            return true;
        default:
            return false;
        }
    case WM_SYSKEYDOWN:
        // Alt+F4 still closes the form.
        return message.WParam != VK_F4;
    default:
        return false;
    }
}

void TznComboBoxValueW::WndProc(TMessage& message) {
    if (m_readOnly) {
        switch (message.Msg) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return;
        default:
            break;
        }
        // Without an edit field the box itself takes the characters and system keys that would
        // choose an item or open the list.
        if (!HasEdit() && DroppedWhileReadOnly(message)) return;
    }
    TCustomComboBox::WndProc(message);
}

void TznComboBoxValueW::EditWndProc(TMessage& message) {
    if (m_readOnly && DroppedWhileReadOnly(message)) return;
    TCustomComboBox::EditWndProc(message);
}

void TznComboBoxValueW::ListWndProc(TMessage& message) {
    if (m_readOnly) {
        if (DroppedWhileReadOnly(message)) return;
        // The simple style's list is always shown: a press in it would choose.
        if (message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) return;
    }
    TCustomComboBox::ListWndProc(message);
}

// ---- TznComboBoxValueEn ----

TznComboBoxValueEn::TznComboBoxValueEn(TComponent* AOwner)
    : TznComboBoxValueW(AOwner), m_searchData(std::make_unique<TADODataSet>(nullptr)) {
    SetText(std::string());
}

TznComboBoxValueEn::~TznComboBoxValueEn() = default;

std::string TznComboBoxValueEn::SearchFilter(const std::string& text) const {
    if (text.empty()) return {};
    std::string filter;
    for (const std::string& field : ListFields) {
        if (field.empty()) continue;
        if (!filter.empty()) filter += " or ";
        // The typed text stays inside the quoted pattern: its quotes are doubled.
        filter += "(" + field + " like " + QuotedStr("%" + text + "%") + ")";
    }
    return filter;
}

std::string TznComboBoxValueEn::Caption() const {
    std::string caption;
    bool first = true;
    for (const std::string& field : ListFields) {
        if (field.empty()) continue;
        if (!first) caption += ' ';
        caption += m_searchData->FieldByName(field)->AsString();
        first = false;
    }
    return caption;
}

void TznComboBoxValueEn::Query(const std::string& text, int mode) {
    RecordsetPtr rows;
    OnQuery(text, mode, rows);
    m_searchData->SetRecordset(std::move(rows));
}

bool TznComboBoxValueEn::LoadItems(const std::string& filter) {
    if (!m_connectDBQuery) {
        const std::string text = SearchFilter(filter);
        TADODataSet& rows = *m_searchData;
        if (rows.Filtered() && rows.Filter() != text) {
            // Applied at once, as switching filtering off and on again would, in one pass.
            rows.SetFilter(text);
        } else {
            rows.SetFiltered(false);
            rows.SetFilter(text);
            rows.SetFiltered(true);
        }
    }
    Reload();
    return true;
}

void TznComboBoxValueEn::Reload() {
    // Ending the update of Values re-selects by the edit text (ValuesChanged), so the flag goes
    // first (it is set after the updates begin and put back before they end); each update ends
    // also when an error passes.
    TUpdateScope update(Items(), Values());
    TFlagGuard updating(FUpdating);
    Items().Clear();
    Values().Clear();
    SetItemIndex(-1);
    SetValue(std::string());
    TADODataSet& rows = *m_searchData;
    if (!rows.IsEmpty()) {
        const TField* key = rows.FieldByName(KeyField);
        const int limit = std::max(1, m_viewRecordCount);
        rows.First();
        for (int n = 0; !rows.Eof();) {
            Values().Add(key->AsString());
            Items().Add(Caption());
            if (++n >= limit) break;
            rows.Next();
        }
    }
}

void TznComboBoxValueEn::SetValue(const std::string& value) {
    if (value.empty() || FSettingValue) return;
    if (!m_connectDBQuery && (SourceReady == 0 || m_searchData->IsEmpty())) return;
    TFlagGuard updating(FUpdating);
    if (m_connectDBQuery && OnQuery) Query(value, 1);
    LocateValue(value);
}

void TznComboBoxValueEn::LocateValue(const std::string& value) {
    if (!m_searchData->Locate(KeyField, Variant(value))) return;
    if (Values().IndexOf(value) < 0) {
        // The item first, so that Values' notification finds the lists parallel again.
        Items().Insert(0, Caption());
        Values().Insert(0, m_searchData->FieldByName(KeyField)->AsString());
    }
    TznComboBoxValueW::SetValue(value);
}

void TznComboBoxValueEn::OpenListForSearch() {
    // The rows were just loaded for the text; an empty result must stay empty.
    FNeedsReload = false;
    SetDroppedDown(true);
}

void TznComboBoxValueEn::Search(const std::string& text, bool query) {
    TAliveToken alive = AliveToken();
    if (query && m_connectDBQuery && OnQuery) Query(text, 0);
    LoadItems(text);
    OpenListForSearch();
    if (alive.expired()) return;
    FNeedsReload = true;
    if (!text.empty() && Items().Count() > 0) SetItemIndex(0);
    SetText(text);
}

void TznComboBoxValueEn::KeyDown(Word& key, TShiftState shift) {
    TAliveToken alive = AliveToken();
    TznComboBoxValueW::KeyDown(key, shift);
    if (alive.expired() || key != VK_RETURN || !DroppedDown() || Items().Count() == 0 || ItemIndex() < 0)
        return;
    const std::string item = Items().Get(ItemIndex());
    if (item == Text()) return;
    SetText(item);
    SetValue(Values().Get(ItemIndex()));
    if (!alive.expired()) Change();
}

void TznComboBoxValueEn::KeyPress(char& key) {
    // The framework's own key handling (OnKeyPress, auto-completion) never runs here.
    if (Style() != csDropDown) return;
    const auto b = static_cast<unsigned char>(key);
    if ((b >= 1 && b <= 7) || (b >= 10 && b <= 29)) return;
    if (b == VK_TAB) {
        if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
        return;
    }
    key = 0;
    std::string typed;
    if (b != VK_BACK && b != '"' && b != '\'') {
        // A byte that continues a character whose start went elsewhere, or a character whose
        // remaining bytes have not arrived, is never inserted: it would split a character.
        if (Utf8IsContinuationByte(b)) return;
        typed = CollectTypedCharacter(Handle(), static_cast<char>(b));
        if (typed.size() < static_cast<size_t>(Utf8ContinuationCount(b)) + 1) return;
    }
    TAliveToken alive = AliveToken();
    if (b != VK_BACK && AutoDropDown() && !DroppedDown()) {
        SetDroppedDown(true);
        if (alive.expired()) return;
    }
    std::string text = Text();
    const int selStart = SelStart();
    const size_t from = Utf8CharOffset(text, static_cast<size_t>(selStart));
    const size_t to = Utf8CharOffset(text, static_cast<size_t>(selStart + SelLength()));
    int caret = selStart;
    if (b == VK_BACK) {
        if (to > from)
            text.erase(from, to - from);
        else if (from > 0) {
            Utf8DeleteCharBefore(text, from); // the whole character, however many bytes
            --caret;
        }
        SetItemIndex(-1);
        SetText(text);
        SetSelStart(caret);
        Change();
        if (alive.expired()) return;
    } else {
        // Quotes are never inserted: they only remove the selection.
        if (!typed.empty()) ++caret;
        text = text.substr(0, from) + typed + text.substr(to);
        SetText(text);
        SetSelStart(caret);
    }
    Search(text, true);
    if (!alive.expired()) SetSelStart(caret);
}

void TznComboBoxValueEn::EditWndProc(TMessage& message) {
    const uint32_t msg = message.Msg;
    TAliveToken alive = AliveToken();
    TznComboBoxValueW::EditWndProc(message);
    if (alive.expired() || ReadOnly() || Style() != csDropDown || (msg != WM_PASTE && msg != WM_CUT)) return;
    const std::string text = Text();
    const int selStart = SelStart();
    const int selLength = SelLength();
    Search(text, msg == WM_PASTE);
    if (alive.expired() || selStart <= 0) return;
    SetSelStart(selStart);
    SetSelLength(selLength);
}
