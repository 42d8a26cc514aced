// The list box: items kept sorted when asked, rows, scroll bar, keyboard and incremental search,
// mouse choice and owner drawing.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "StdInternal.h"
#include "vcl/StdCtrls.h"

namespace {

// Also the height of the two arrow buttons, so the track between them is the bar's height less
// twice this value.
constexpr int kScrollBarWidth = 16;

// The scroll bar's thumb: its size tells the visible share, its place the first row shown.
TRect ThumbRect(const TRect& sb, int count, int visible, int top, int maxTop) {
    const int track = std::max(1, sb.Height() - 2 * kScrollBarWidth);
    // At least 8 pixels high so that a long list still shows a thumb, but no higher than the
    // track.
    const int thumbH = std::min(track, std::max(8, track * visible / std::max(1, count)));
    const int thumbTop = sb.Top + kScrollBarWidth + (track - thumbH) * top / std::max(1, maxTop);
    return Rect(sb.Left, thumbTop, sb.Right, thumbTop + thumbH);
}

} // namespace

void TListBox::Publish(TClassMeta& meta) {
    vclstd::PublishColor<TListBox>(meta);
    meta.AddProp("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex);
    meta.AddProp("Sorted", &TListBox::Sorted, &TListBox::SetSorted);
}

// ---- TListControlItems ----

std::string TListControlItems::Get(int index) const {
    CheckIndex(index, Count());
    return m_items[static_cast<size_t>(index)].text;
}

void TListControlItems::Put(int index, const std::string& s) {
    CheckIndex(index, Count());
    m_items[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TListControlItems::GetObject(int index) const {
    CheckIndex(index, Count());
    return m_items[static_cast<size_t>(index)].object;
}

void TListControlItems::PutObject(int index, TObject* object) {
    CheckIndex(index, Count());
    m_items[static_cast<size_t>(index)].object = object;
}

void TListControlItems::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

// The owner shifts its chosen index first, even inside an update batch where Changed holds back
// the refresh. Without that, the choice would slide to a neighbouring row.
void TListControlItems::InsertObject(int index, const std::string& s, TObject* object) {
    // The bound is one more than the count, because an index equal to Count() is valid here and
    // appends.
    CheckIndex(index, Count() + 1);
    m_items.insert(m_items.begin() + index, Item{s, object});
    m_owner->ItemInserted(index);
    Changed();
}

int TListControlItems::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

// Returns the position the item really got, which in a sorted list is often not the end. With "a",
// "b", "b", "c" in the list, a new "b" goes to index 3.
int TListControlItems::AddObject(const std::string& s, TObject* object) {
    int index = Count();
    if (m_sorted) {
        // After the items that sort before or equal to it, as a sorted list box inserts.
        auto it =
            std::upper_bound(m_items.begin(), m_items.end(), s, [](const std::string& v, const Item& item) {
                return CompareText(v, item.text) < 0;
            });
        index = static_cast<int>(it - m_items.begin());
    }
    InsertObject(index, s, object);
    return index;
}

void TListControlItems::Delete(int index) {
    CheckIndex(index, Count());
    m_items.erase(m_items.begin() + index);
    m_owner->ItemDeleted(index);
    Changed();
}

void TListControlItems::Clear() {
    // Clearing an empty list tells the owner nothing, so it causes no repaint.
    if (m_items.empty()) return;
    m_items.clear();
    m_owner->ItemsCleared();
    Changed();
}

void TListControlItems::Exchange(int index1, int index2) {
    CheckIndex(index1, Count());
    CheckIndex(index2, Count());
    std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
    Changed();
}

// Turning sorting on reorders the items at once, and equal texts keep their relative order.
// Turning it off leaves the present order and only affects later additions. The owner's chosen
// index isn't adjusted here; TCustomListBox::SetSorted does that.
void TListControlItems::SetSorted(bool on) {
    if (on == m_sorted) return;
    m_sorted = on;
    if (on) {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const Item& a, const Item& b) { return CompareText(a.text, b.text) < 0; });
        Changed();
    }
}

// When a batch of updates ends, the owner gets the single ItemsChanged that Changed withheld
// during it.
void TListControlItems::SetUpdateState(bool updating) {
    if (!updating) m_owner->ItemsChanged();
}

// Inside a batch the refresh is skipped, so adding 500 strings costs one scroll adjustment and
// repaint instead of 500.
void TListControlItems::Changed() {
    if (UpdateCount() == 0) m_owner->ItemsChanged();
}

// ---- TCustomListBox ----

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), m_ownItems(new TListControlItems(this)), m_items(m_ownItems.get()) {
    SetTabStop(true);
    // OnClick follows a change of the chosen item, not every press and release.
    m_controlStyle &= ~csClickEvents;
    m_color = clWindow;
    m_width = 121;
    m_height = 97;
}

// Shows items that belong to someone else: m_items points at the given list, which must outlive
// this control. That list keeps reporting changes to its own m_owner. Tab stop and size aren't set
// here as the other constructor does.
TCustomListBox::TCustomListBox(TComponent* AOwner, TListControlItems* shared)
    : TWinControl(AOwner), m_items(shared) {
    m_controlStyle &= ~csClickEvents;
    m_color = clWindow;
}

TCustomListBox::~TCustomListBox() = default;

// While an owner-draw handler runs this is the canvas being painted, and otherwise the shared
// measuring canvas. Each call assigns the list's font again, so a font change made through an
// earlier call is lost on the next one.
TCanvas& TCustomListBox::Canvas() const {
    TCanvas& c = m_paintCanvas ? *m_paintCanvas : MeasuringCanvas();
    c.Font = m_font;
    return c;
}

int TCustomListBox::ItemHeight() const {
    // Zero means automatic: the height then follows the font. SetItemHeight turns negative values
    // into zero.
    if (m_itemHeight > 0) return m_itemHeight;
    TCanvas& c = MeasuringCanvas();
    c.Font = m_font;
    return c.TextHeight("Wg") + 2; // a pixel above and below the text
}

void TCustomListBox::SetItemHeight(int h) {
    m_itemHeight = std::max(0, h);
    Invalidate();
}

void TCustomListBox::SetStyle(TListBoxStyle s) {
    m_style = s;
    Invalidate();
}

void TCustomListBox::SetBorderStyle(TBorderStyle s) {
    m_borderStyle = s;
    Invalidate();
}

TRect TCustomListBox::InnerRect() const {
    const int b = m_borderStyle == bsSingle ? 2 : 0;
    return ClientRect().Inflated(-b, -b);
}

// For lbOwnerDrawVariable the handler starts from the default height and may change it. This runs
// the handler on every call, and layout, hit testing and painting call it often, so the handler
// should be quick and give steady answers.
int TCustomListBox::RowHeight(int index) const {
    int h = ItemHeight();
    if (m_style == lbOwnerDrawVariable && OnMeasureItem)
        OnMeasureItem(const_cast<TCustomListBox*>(this), index, h);
    // At least one pixel, so that loops adding up row heights always advance.
    return std::max(1, h);
}

// With 93 pixels of room and rows of 15, six rows fit whole. The minimum of one keeps paging from
// the scroll bar moving even when a single row is taller than the box.
int TCustomListBox::VisibleItemCount() const {
    // Rows from the top one that fit whole; at least one.
    const int space = InnerRect().Height();
    int used = 0, n = 0;
    for (int i = m_topIndex; i < Count(); ++i) {
        used += RowHeight(i);
        if (used > space) break;
        ++n;
    }
    // No rows to measure, as in an empty list, so the count is estimated from the default height.
    if (m_topIndex >= Count()) n = space / ItemHeight();
    return std::max(1, n);
}

// Walks back from the last item while whole rows still fit, giving the smallest top index that
// shows the end of the list. Ten rows of 15 pixels in 93 give 4, so rows 4 to 9 fill the box.
int TCustomListBox::MaxTopIndex() const {
    const int space = InnerRect().Height();
    int used = 0, top = Count();
    while (top > 0 && used + RowHeight(top - 1) <= space)
        used += RowHeight(--top);
    // If even the last row is too tall, the walk stops at Count(), which isn't a valid row; the
    // limit brings it back to the last one, or to 0 for an empty list.
    return std::min(top, std::max(0, Count() - 1));
}

bool TCustomListBox::HasScrollBar() const {
    return m_topIndex > 0 || MaxTopIndex() > 0;
}

TRect TCustomListBox::ScrollBarRect() const {
    const TRect r = InnerRect();
    return Rect(r.Right - kScrollBarWidth, r.Top, r.Right, r.Bottom);
}

// Measured from the top row, in client coordinates. Rows scrolled off above get positions above
// the box, and rows below may lie past its bottom, so a result needn't be visible.
TRect TCustomListBox::ItemRect(int index) const {
    const TRect r = InnerRect();
    const int right = HasScrollBar() ? r.Right - kScrollBarWidth : r.Right;
    int top = r.Top;
    for (int i = m_topIndex; i < index; ++i)
        top += RowHeight(i);
    for (int i = index; i < m_topIndex; ++i)
        top -= RowHeight(i);
    return Rect(r.Left, top, right, top + RowHeight(index));
}

// Returns -1 outside the inner area, on the scroll bar and below the last item. A row cut off at
// the bottom edge still counts.
int TCustomListBox::ItemAtPos(TPoint p) const {
    const TRect r = InnerRect();
    if (!r.Contains(p) || (HasScrollBar() && ScrollBarRect().Contains(p))) return -1;
    int top = r.Top;
    for (int i = m_topIndex; i < Count() && top < r.Bottom; ++i) {
        const int h = RowHeight(i);
        if (p.y >= top && p.y < top + h) return i;
        top += h;
    }
    return -1;
}

void TCustomListBox::SetTopIndex(int index) {
    index = std::clamp(index, 0, MaxTopIndex());
    if (index == m_topIndex) return;
    m_topIndex = index;
    Invalidate();
}

// Scrolls as little as possible: a row above becomes the top one, and a row below is brought up
// until its lower edge fits. An index out of range, such as -1, does nothing.
void TCustomListBox::MakeVisible(int index) {
    if (index < 0 || index >= Count()) return;
    if (index < m_topIndex) {
        SetTopIndex(index);
        return;
    }
    const int bottom = InnerRect().Bottom;
    // ItemRect depends on m_topIndex, so the rectangle moves up with each step. A row taller than
    // the box ends the loop by becoming the top row itself.
    while (m_topIndex < index && ItemRect(index).Bottom > bottom)
        ++m_topIndex;
    Invalidate();
}

// Moves the choice without calling ItemChosen, so setting the index from code doesn't raise a
// click; the keyboard and mouse paths call ItemChosen themselves. -1 means no choice, and larger
// values are limited to the last item.
void TCustomListBox::SetItemIndexInternal(int index) {
    index = std::clamp(index, -1, Count() - 1);
    if (index == m_itemIndex) return;
    m_itemIndex = index;
    MakeVisible(index);
    Invalidate();
}

void TCustomListBox::SetItemIndex(int index) {
    SetItemIndexInternal(index);
}

void TCustomListBox::SetSorted(bool on) {
    // The chosen item stays chosen when sorting moves it.
    const std::string chosen = m_itemIndex >= 0 ? m_items->Get(m_itemIndex) : std::string();
    TObject* object = m_itemIndex >= 0 ? m_items->GetObject(m_itemIndex) : nullptr;
    const bool had = m_itemIndex >= 0;
    m_items->SetSorted(on);
    if (!had) return;
    for (int i = 0; i < Count(); ++i)
        if (m_items->Get(i) == chosen && m_items->GetObject(i) == object) {
            m_itemIndex = i;
            break;
        }
    MakeVisible(m_itemIndex);
}

void TCustomListBox::ItemChosen(int) {
    Click();
}

void TCustomListBox::ItemInserted(int index) {
    // An insertion at or before the chosen row pushes it down: with row 3 chosen, inserting at 3
    // makes it 4, while inserting at 4 changes nothing.
    if (m_itemIndex >= 0 && index <= m_itemIndex) ++m_itemIndex;
}

// Deleting the chosen row leaves nothing chosen; deleting one above it moves the index up, so the
// same item stays chosen.
void TCustomListBox::ItemDeleted(int index) {
    if (index == m_itemIndex)
        m_itemIndex = -1;
    else if (index < m_itemIndex)
        --m_itemIndex;
}

void TCustomListBox::ItemsCleared() {
    m_itemIndex = -1;
    m_topIndex = 0;
}

void TCustomListBox::ItemsChanged() {
    // Removed items or changed contents can leave the top row beyond the new limit, which would
    // show blank space under the last item.
    m_topIndex = std::clamp(m_topIndex, 0, MaxTopIndex());
    Invalidate();
}

// Returns true when the press fell on the bar, so that MouseDown doesn't treat it as choosing a
// row. The arrows move one row and the track one page; a press at or below the thumb's top edge
// goes down. SetTopIndex keeps the result in range.
bool TCustomListBox::ScrollBarClick(TPoint p) {
    if (!HasScrollBar() || !ScrollBarRect().Contains(p)) return false;
    const TRect sb = ScrollBarRect();
    const int page = VisibleItemCount();
    if (p.y < sb.Top + kScrollBarWidth)
        SetTopIndex(m_topIndex - 1);
    else if (p.y >= sb.Bottom - kScrollBarWidth)
        SetTopIndex(m_topIndex + 1);
    else
        SetTopIndex(p.y < ThumbRect(sb, Count(), page, m_topIndex, MaxTopIndex()).Top ? m_topIndex - page
                                                                                      : m_topIndex + page);
    return true;
}

void TCustomListBox::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    // The inherited call comes first, so a key it set to 0 counts as already handled and doesn't
    // move the choice.
    if (key == 0 || (shift & ssAlt) || Count() == 0) return;
    int i = m_itemIndex;
    const int page = VisibleItemCount();
    switch (key) {
    case VK_UP:
        i = i < 0 ? 0 : i - 1;
        break;
    case VK_DOWN:
        // With nothing chosen the index is -1, so this lands on the first row.
        i = i + 1;
        break;
    case VK_PRIOR:
        // One less than a page, so that one row of the old page remains as context: with six
        // visible rows, row 10 goes to row 5.
        i = i < 0 ? 0 : i - (page - 1);
        break;
    case VK_NEXT:
        i = i < 0 ? page - 1 : i + (page - 1);
        break;
    case VK_HOME:
        i = 0;
        break;
    case VK_END:
        i = Count() - 1;
        break;
    default:
        return;
    }
    i = std::clamp(i, 0, Count() - 1);
    // At either end of the list the clamped index doesn't change, and no click is raised.
    if (i == m_itemIndex) return;
    SetItemIndexInternal(i);
    ItemChosen(i);
}

void TCustomListBox::KeyPress(char& key) {
    TWinControl::KeyPress(key);
    const auto b = static_cast<unsigned char>(key);
    // Control characters such as Enter, Backspace and Escape are below 32 and take no part in the
    // search.
    if (key == 0 || b < 32 || Count() == 0) return;
    // Incremental search: characters typed within a second of each other form the prefix.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_searchTime > std::chrono::seconds(1)) m_search.clear();
    m_searchTime = now;
    m_search += CollectTypedCharacter(Handle(), key);
    for (int n = 0; n < Count(); ++n) {
        // A prefix of one byte starts after the chosen row, so repeating a letter once the prefix
        // has expired steps through its matches. A longer prefix starts at the chosen row, which
        // stays chosen while it still matches: with "apple" chosen, "a" goes to "avocado", and
        // "av" stays there. The remainder wraps the search round to the top.
        const int i = (std::max(0, m_itemIndex) + (m_search.size() == 1 ? n + 1 : n)) % Count();
        if (StartsText(m_search, m_items->Get(i))) {
            if (i != m_itemIndex) {
                SetItemIndexInternal(i);
                ItemChosen(i);
            }
            break;
        }
    }
    // Marks the character as used, whether or not an item matched.
    key = 0;
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && !ScrollBarClick({x, y})) {
        const int i = ItemAtPos({x, y});
        if (i >= 0 && i != m_itemIndex) {
            // ItemChosen runs the click handler, which may destroy this list box. The token tells
            // whether the object still exists before the inherited method touches it.
            TAliveToken alive = m_alive;
            SetItemIndexInternal(i);
            ItemChosen(i);
            if (alive.expired()) return;
        }
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::MouseMove(TShiftState shift, int x, int y) {
    if (shift & ssLeft) {
        // Dragging with the left button held moves the choice along with the pointer, and each new
        // row raises a click. Outside the rows the result is -1 and the last choice stays.
        const int i = ItemAtPos({x, y});
        if (i >= 0 && i != m_itemIndex && !(HasScrollBar() && ScrollBarRect().Contains({x, y}))) {
            TAliveToken alive = m_alive;
            SetItemIndexInternal(i);
            ItemChosen(i);
            if (alive.expired()) return;
        }
    }
    TWinControl::MouseMove(shift, x, y);
}

void TCustomListBox::WndProc(TMessage& message) {
    if (message.Msg == WM_MOUSEWHEEL) {
        // The wheel movement is a signed number in the high word: without the cast, one notch
        // towards the user would read as 65416 instead of -120. Each notch scrolls three rows, so
        // -120 adds 3 to the top index.
        const int delta = static_cast<int16_t>(HiWord(message.WParam));
        SetTopIndex(m_topIndex - delta / 120 * 3);
        message.Result = 1;
        return;
    }
    TWinControl::WndProc(message);
}

void TCustomListBox::DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) {
    if (m_style != lbStandard && OnDrawItem) {
        // Lets the handler draw through Canvas(). The pointer must be cleared on both ways out,
        // including an exception, or later measuring would use a canvas whose painting is over.
        m_paintCanvas = &canvas;
        try {
            OnDrawItem(this, index, rect, state);
        } catch (...) {
            m_paintCanvas = nullptr;
            throw;
        }
        m_paintCanvas = nullptr;
        return;
    }
    const bool selected = (state & odSelected) != 0;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = selected ? clHighlight : m_color;
    canvas.FillRect(rect);
    canvas.Font = m_font;
    if (selected) canvas.Font.Color = clHighlightText;
    // Set after the highlight colour, so a disabled list shows grey text even on the chosen row.
    if (!m_enabled) canvas.Font.Color = clGrayText;
    // A clear brush draws the text without painting over the background just filled. The solid
    // style is put back at the end, as Paint sets only the brush colour before it fills the scroll
    // bar.
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.TextOut(rect.Left + 2, rect.Top + std::max(0, (rect.Height() - canvas.TextHeight("Wg")) / 2),
                   m_items->Get(index));
    canvas.Brush.Style = TBrushStyle::bsSolid;
}

void TCustomListBox::Paint(TCanvas& canvas) {
    const TRect r = vclstd::SunkenField(canvas, ClientRect(), m_borderStyle == bsSingle, m_color);
    // Clips the rows to the field, since the loop also draws a last row that is only partly
    // visible.
    canvas.PushState(r, {0, 0});
    for (int i = m_topIndex; i < Count() && ItemRect(i).Top < r.Bottom; ++i) {
        TOwnerDrawState state = 0;
        if (i == m_itemIndex) {
            state |= odSelected;
            if (ShowsFocusHighlight()) state |= odFocused;
        }
        if (!m_enabled) state |= odDisabled;
        DrawItem(canvas, i, ItemRect(i), state);
    }
    canvas.PopState();
    // Drawn after the row clipping is undone. ItemRect has already kept the rows clear of the
    // bar's width.
    if (HasScrollBar()) {
        const TRect sb = ScrollBarRect();
        canvas.Brush.Color = clScrollBar;
        canvas.FillRect(sb);
        const TRect up = Rect(sb.Left, sb.Top, sb.Right, sb.Top + kScrollBarWidth);
        const TRect down = Rect(sb.Left, sb.Bottom - kScrollBarWidth, sb.Right, sb.Bottom);
        vclstd::DropDownButton(canvas, up, false, m_enabled, false);
        vclstd::DropDownButton(canvas, down, false, m_enabled, true);
        // The same arguments as in ScrollBarClick, so a press is judged against the thumb as
        // drawn.
        const TRect thumb = ThumbRect(sb, Count(), VisibleItemCount(), m_topIndex, MaxTopIndex());
        canvas.Brush.Color = clBtnFace;
        canvas.FillRect(thumb);
        canvas.Brush.Color = clBtnShadow;
        canvas.FrameRect(thumb);
    }
}
