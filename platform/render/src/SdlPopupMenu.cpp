// TSdlPopupMenu: opening a level per submenu on screen, painting items, checks, separators and
// arrows, and the mouse and key handling that moves, opens and chooses.
#include "SdlPopupMenu.h"

#include <cairo.h>

#include <algorithm>

#include "render/CairoCanvas.h"
#include "render/SdlKeys.h"
#include "ScratchCanvas.h"
#include "SdlPresent.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "X11Desktop.h"

namespace {

// Runs a popup menu as a stack of borderless SDL windows, the root level first and one more for
// each open submenu. Open builds the root; HandleEvent then turns mouse and key events into a new
// highlighted row, an opened or closed level, or a chosen item. Highlight changes only mark a
// level dirty and Sync repaints it, so Sync has to run after events. Layout is in design pixels,
// converted with m_scale for windows and mouse positions. Levels own their windows and surfaces;
// the menu is not owned, only watched for being freed.
constexpr int kBorder = 3;      // raised frame and a pixel of space
constexpr int kItemPadding = 8; // above and below the caption together
constexpr int kSeparatorHeight = 8;
constexpr int kLeftGutter = 24;  // check mark or image
constexpr int kRightGutter = 20; // submenu arrow
constexpr int kShortCutGap = 24;

// Decides what the mouse and the keys may highlight or choose. Separators and disabled items keep
// their slot in the level but are passed over.
bool Selectable(const TMenuItem* item) {
    return item->Visible() && item->Enabled() && !item->IsLine();
}

} // namespace

// Forgets the menu when it is freed while open.
class TSdlPopupMenu::Watcher : public TComponent {
public:
    explicit Watcher(TSdlPopupMenu* owner) : TComponent(nullptr), m_owner(owner) {}
    // Watches at most one component: the earlier notification is dropped before the new one is
    // asked for, and null just stops watching.
    void Watch(TComponent* c) {
        if (m_watched) RemoveFreeNotification(m_watched);
        m_watched = c;
        if (c) FreeNotification(c);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == m_watched) {
            // Both pointers are cleared before Close, which then skips its CloseMenu part and does
            // not call into a menu that is being destroyed. Closing the levels also drops their
            // pointers to its items.
            m_watched = nullptr;
            m_owner->m_menu = nullptr;
            m_owner->Close();
        }
    }

private:
    TSdlPopupMenu* m_owner;
    TComponent* m_watched{nullptr};
};

TSdlPopupMenu::TSdlPopupMenu() : m_watcher(std::make_unique<Watcher>(this)) {}

TSdlPopupMenu::~TSdlPopupMenu() {
    CloseLevelsAfter(0);
    m_watcher->Watch(nullptr);
}

// The focused window is noted before the first level appears, because that window may take the
// keyboard. OpenLevel adds no level when there is nothing to show or the window can't be created;
// the final Close then resets the state and closes the menu.
void TSdlPopupMenu::Open(TPopupMenu* menu, TPoint screenPos, TSize screen) {
    Close();
    if (!menu) return;
    m_menu = menu;
    m_watcher->Watch(menu);
    SDL_Window* focus = SDL_GetKeyboardFocus();
    m_keyboardOwner = focus ? SDL_GetWindowID(focus) : 0;
    m_screen = screen;
    OpenLevel(menu->Items(), screenPos);
    if (m_levels.empty()) Close();
}

void TSdlPopupMenu::Close() {
    CloseAll();
    if (m_menu) {
        TPopupMenu* menu = m_menu;
        // The menu is forgotten before CloseMenu is called, so a call that leads back here finds
        // nothing left to close.
        m_menu = nullptr;
        m_watcher->Watch(nullptr);
        if (menu->IsOpen()) menu->CloseMenu();
    }
}

// Keeps the first `index` levels and frees the rest, deepest first: 0 closes everything, 1 leaves
// only the root. References to the removed levels are invalid afterwards.
void TSdlPopupMenu::CloseLevelsAfter(size_t index) {
    while (m_levels.size() > index) {
        Level& level = m_levels.back();
        if (level.back) cairo_surface_destroy(level.back);
        if (level.window) SDL_DestroyWindow(level.window);
        m_levels.pop_back();
    }
}

void TSdlPopupMenu::CloseAll() {
    const bool wasOpen = !m_levels.empty();
    CloseLevelsAfter(0);
    // Without a window manager the keyboard went with the menu's window and X leaves it nowhere.
    SDL_Window* owner = m_keyboardOwner ? SDL_GetWindowFromID(m_keyboardOwner) : nullptr;
    // The owner was kept as an id, not a pointer, so a window destroyed in the meantime is looked
    // up as null. Clearing the id makes a second call do nothing.
    m_keyboardOwner = 0;
    if (wasOpen && owner && X11KeyboardLost(owner)) SDL_SetWindowInputFocus(owner);
}

// Works in two passes: the first stacks the slots downwards and finds the widest row, the second
// gives all slots that width. Only then is the size known, and with it the place on the screen.
void TSdlPopupMenu::OpenLevel(TMenuItem* parent, TPoint screenPos) {
    Level level;
    level.parent = parent;
    // Measure with a canvas like the one that paints.
    int width = 0, y = kBorder;
    {
        TScratchCanvas scratch;
        TCairoCanvas& canvas = scratch.Canvas();
        const TFont font = Application && Application->MainForm() ? Application->MainForm()->Font() : TFont();
        canvas.Font = font;
        const int lineHeight = canvas.TextHeight("Ag");
        for (TMenuItem* item : ShownMenuItems(*parent)) {
            if (item->IsLine()) {
                level.slots.push_back({item, Rect(kBorder, y, 0, y + kSeparatorHeight)});
                y += kSeparatorHeight;
                continue;
            }
            // Bold text is wider, so the default item is measured in the style Paint uses. The
            // style is set for each item, or bold would carry over to the next.
            canvas.Font.Style = item->Default() ? fsBold : 0;
            TRect r = Rect(0, 0, 10000, 100);
            canvas.DrawText(item->Caption(), r, DT_CALCRECT | DT_SINGLELINE);
            int w = kLeftGutter + r.Width() + kRightGutter;
            // A caption 60 wide with a shortcut 40 wide needs 24 + 60 + 20 + 24 + 40 = 168.
            // Without the gutters Paint has 124 left for both, which leaves the gap of 24 between
            // them.
            if (item->ShortCut()) w += kShortCutGap + canvas.TextWidth(ShortCutToText(item->ShortCut()));
            width = std::max(width, w);
            level.slots.push_back({item, Rect(kBorder, y, 0, y + lineHeight + kItemPadding)});
            y += lineHeight + kItemPadding;
        }
    }
    if (level.slots.empty()) return;
    width = std::max(width, 100);
    for (Slot& s : level.slots)
        s.rect.Right = kBorder + width;
    // y already includes the top border, so only the bottom one is added, while the width needs
    // both: 168 gives a window 174 wide.
    level.size = {width + 2 * kBorder, y + kBorder};

    // Stay on the screen: open leftwards or upwards when there is no room.
    TPoint at = screenPos;
    // Sideways the level moves just far enough to fit; vertically it flips so that its bottom edge
    // lies at the requested point. On a screen 600 high, a level 150 high asked for at 500 opens
    // at 350. A screen size of 0 turns the check off.
    if (m_screen.cx > 0 && at.x + level.size.cx > m_screen.cx)
        at.x = std::max(0, m_screen.cx - level.size.cx);
    if (m_screen.cy > 0 && at.y + level.size.cy > m_screen.cy) at.y = std::max(0, at.y - level.size.cy);
    level.origin = at;
    level.window =
        SDL_CreateWindow("", DevicePixels(at.x, m_scale), DevicePixels(at.y, m_scale),
                         DevicePixels(level.size.cx, m_scale), DevicePixels(level.size.cy, m_scale),
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP |
                             SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
    if (!level.window) return;
    level.id = SDL_GetWindowID(level.window);
    SDL_ShowWindow(level.window);
    // Paint stores the surface it creates in the level it is given. That has to be the element in
    // m_levels, since CloseLevelsAfter frees the surface from there.
    m_levels.push_back(level);
    Paint(m_levels.back());
}

void TSdlPopupMenu::Paint(Level& level) {
    level.dirty = false;
    const int w = level.size.cx, h = level.size.cy;
    // The surface is made on the first paint and reused, as a level's size doesn't change while it
    // is open.
    if (!level.back) level.back = CreateWindowPicture({w, h}, m_scale);
    cairo_t* cr = cairo_create(level.back);
    {
        // The canvas draws through cr, so this block ends its life before cr is destroyed.
        TCairoCanvas c(cr, {w, h});
        c.Font = Application && Application->MainForm() ? Application->MainForm()->Font() : TFont();
        c.Brush.Color = clMenu;
        c.FillRect(Rect(0, 0, w, h));
        // A raised frame: light and highlight outside top-left, shadow and dark shadow bottom-right.
        auto line = [&](TColor color, int x0, int y0, int x1, int y1) {
            c.Pen.Color = color;
            c.MoveTo(x0, y0);
            c.LineTo(x1, y1);
        };
        line(cl3DLight, 0, h - 1, 0, 0);
        line(cl3DLight, 0, 0, w - 1, 0);
        line(clBtnHighlight, 1, h - 2, 1, 1);
        line(clBtnHighlight, 1, 1, w - 2, 1);
        line(cl3DDkShadow, w - 1, 0, w - 1, h);
        line(cl3DDkShadow, 0, h - 1, w, h - 1);
        line(clBtnShadow, w - 2, 1, w - 2, h - 1);
        line(clBtnShadow, 1, h - 2, w - 1, h - 2);

        TCustomImageList* images = m_menu ? m_menu->Images() : nullptr;
        for (size_t i = 0; i < level.slots.size(); ++i) {
            const Slot& s = level.slots[i];
            TMenuItem* item = s.item;
            if (item->IsLine()) {
                // For a separator with its top at 3 and a height of 8, the shadow line is at 6 and
                // the highlight right below it at 7, which looks like a groove.
                const int mid = s.rect.Top + s.rect.Height() / 2 - 1;
                line(clBtnShadow, s.rect.Left + 1, mid, s.rect.Right - 1, mid);
                line(clBtnHighlight, s.rect.Left + 1, mid + 1, s.rect.Right - 1, mid + 1);
                continue;
            }
            const bool hot = static_cast<int>(i) == level.hot && item->Enabled();
            if (hot) {
                c.Brush.Color = clHighlight;
                c.FillRect(s.rect);
            }
            c.Font.Style = item->Default() ? fsBold : 0;
            c.Brush.Style = TBrushStyle::bsClear;
            // For a disabled item the light copy, one pixel right and down, is drawn first so that
            // the grey text covers it where they overlap.
            auto text = [&](const std::string& t, TRect r, uint32_t align) {
                const uint32_t flags = DT_SINGLELINE | DT_VCENTER | align;
                if (!item->Enabled()) {
                    // Greyed: an etched caption.
                    TRect relief = r.Offset(1, 1);
                    c.Font.Color = clBtnHighlight;
                    c.DrawText(t, relief, flags);
                    c.Font.Color = clGrayText;
                } else {
                    c.Font.Color = hot ? clHighlightText : clMenuText;
                }
                c.DrawText(t, r, flags);
            };
            TRect caption = s.rect;
            caption.Left += kLeftGutter;
            caption.Right -= kRightGutter;
            text(item->Caption(), caption, DT_LEFT);
            if (item->ShortCut()) text(ShortCutToText(item->ShortCut()), caption, DT_RIGHT | DT_NOPREFIX);
            // The marks below are filled rectangles, so the brush goes back from clear to solid.
            c.Brush.Style = TBrushStyle::bsSolid;

            const TColor mark = !item->Enabled() ? clGrayText : hot ? clHighlightText : clMenuText;
            const int cy = s.rect.Top + s.rect.Height() / 2;
            // A valid image takes the gutter, so a checked item with an image shows no check mark.
            if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count()) {
                images->Draw(c, s.rect.Left + (kLeftGutter - images->Width()) / 2, cy - images->Height() / 2,
                             item->ImageIndex(), item->Enabled());
            } else if (item->Checked()) {
                // A check mark (or a dot for radio items) in the gutter.
                c.Brush.Color = mark;
                const int cx = s.rect.Left + kLeftGutter / 2;
                if (item->RadioItem()) {
                    // Two crossed rectangles, 5 by 7 and 7 by 5, make a 7 by 7 dot without its
                    // corners.
                    c.FillRect(Rect(cx - 2, cy - 3, cx + 3, cy + 4));
                    c.FillRect(Rect(cx - 3, cy - 2, cx + 4, cy + 3));
                } else {
                    // Each entry is how far down a column of the check mark starts; every column
                    // is three pixels high. The first three go down, the other four go up.
                    static const int tops[7] = {2, 3, 4, 3, 2, 1, 0};
                    for (int k = 0; k < 7; ++k)
                        c.FillRect(Rect(cx - 3 + k, cy - 3 + tops[k], cx - 2 + k, cy + tops[k]));
                }
            }
            if (item->Count() > 0) {
                // The submenu arrow: a small triangle pointing right.
                c.Brush.Color = mark;
                // The four columns shrink from both ends, with heights 7, 5, 3 and 1.
                const int ax = s.rect.Right - kRightGutter / 2 - 2;
                for (int k = 0; k < 4; ++k)
                    c.FillRect(Rect(ax + k, cy - 3 + k, ax + k + 1, cy + 4 - k));
            }
        }
    }
    cairo_destroy(cr);
    PresentToWindow(level.back, level.window);
}

// Brings the windows in line with the menu's own state. When the menu was closed elsewhere or
// another one is open, the windows go without a CloseMenu call; otherwise the dirty levels are
// repainted.
void TSdlPopupMenu::Sync() {
    if (m_levels.empty()) return;
    if (!m_menu || !m_menu->IsOpen() || TPopupMenu::OpenMenu() != m_menu) {
        m_menu = nullptr;
        m_watcher->Watch(nullptr);
        CloseAll();
        return;
    }
    for (Level& level : m_levels)
        if (level.dirty) Paint(level);
}

// The pointer is good only until a level is opened or closed. `index` may be null and is left
// alone when no level has the id.
TSdlPopupMenu::Level* TSdlPopupMenu::FindLevel(uint32_t id, size_t* index) {
    for (size_t i = 0; i < m_levels.size(); ++i)
        if (m_levels[i].id == id) {
            if (index) *index = i;
            return &m_levels[i];
        }
    return nullptr;
}

void TSdlPopupMenu::SetHot(size_t levelIndex, int slot) {
    Level& level = m_levels[levelIndex];
    // Without this return, each mouse move within an item would close its submenu and open it
    // again.
    if (level.hot == slot) return;
    level.hot = slot;
    level.dirty = true;
    CloseLevelsAfter(levelIndex + 1);
    if (slot < 0) return;
    TMenuItem* item = level.slots[static_cast<size_t>(slot)].item;
    if (item->Count() > 0 && item->Enabled()) {
        const TRect r = level.slots[static_cast<size_t>(slot)].rect;
        // The submenu starts at this level's outer right edge, one border higher than the row, so
        // its first row lines up with it. OpenLevel may reallocate m_levels, so `level` must not
        // be used after this call.
        OpenLevel(item, {level.origin.x + r.Right + kBorder, level.origin.y + r.Top - kBorder});
    }
}

void TSdlPopupMenu::Choose(TMenuItem* item) {
    // The menu is gone from the screen before the item's handler runs. An exception from the
    // handler goes to the application and doesn't reach the event loop.
    Close();
    try {
        item->Click();
    } catch (...) {
        if (Application) Application->HandleException(item);
    }
}

void TSdlPopupMenu::MoveHot(Level& level, int direction) {
    const int n = static_cast<int>(level.slots.size());
    int i = level.hot;
    for (int step = 0; step < n; ++step) {
        // Adding n keeps the remainder from going negative: with 5 slots, up from 0 gives (0 - 1 +
        // 5) % 5 = 4, and down from 4 wraps to 0. With nothing highlighted, the search starts at
        // the near end.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (Selectable(level.slots[static_cast<size_t>(i)].item)) break;
    }
    // The loop can also end without a match, so the slot is tested again; the highlight then stays
    // as it was. Setting it here and not through SetHot keeps the arrow keys from opening
    // submenus.
    if (i >= 0 && Selectable(level.slots[static_cast<size_t>(i)].item)) {
        level.hot = i;
        level.dirty = true;
    }
}

// Returns true when the menu has used the event and nobody else should handle it. Without an open
// level it takes nothing.
bool TSdlPopupMenu::HandleEvent(const SDL_Event& e) {
    if (m_levels.empty()) return false;
    auto slotAt = [](const Level& level, int x, int y) {
        for (size_t i = 0; i < level.slots.size(); ++i)
            if (level.slots[i].rect.Contains({x, y})) return static_cast<int>(i);
        return -1;
    };
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        size_t index = 0;
        Level* level = FindLevel(e.motion.windowID, &index);
        if (!level) return false; // moving over other windows changes nothing
        int slot = slotAt(*level, DesignPixels(e.motion.x, m_scale), DesignPixels(e.motion.y, m_scale));
        if (slot >= 0 && !Selectable(level->slots[static_cast<size_t>(slot)].item)) slot = -1;
        // Leaving an item for its open submenu keeps the submenu.
        if (slot >= 0 || index + 1 >= m_levels.size()) SetHot(index, slot);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
        // A press inside the menu is only swallowed; the choice is made on release.
        if (FindLevel(e.button.windowID)) return true;
        // A press outside the menu closes it and goes no further.
        Close();
        return true;
    }
    case SDL_MOUSEBUTTONUP: {
        Level* level = FindLevel(e.button.windowID);
        if (!level) return true;
        const int slot = slotAt(*level, DesignPixels(e.button.x, m_scale), DesignPixels(e.button.y, m_scale));
        if (slot < 0) return true;
        TMenuItem* item = level->slots[static_cast<size_t>(slot)].item;
        // Choose destroys the levels, so `level` is not touched after it. An item with a submenu
        // is not chosen by a click.
        if (Selectable(item) && item->Count() == 0) Choose(item);
        return true;
    }
    case SDL_MOUSEWHEEL:
        return true;
    case SDL_KEYDOWN: {
        // Keys act on the deepest open level. Escape closes one level at a time and at the root
        // the whole menu, while Left never closes the root.
        Level& level = m_levels.back();
        const Word key = SdlKeyToVirtualKey(e.key.keysym.sym);
        switch (key) {
        case VK_ESCAPE:
            if (m_levels.size() > 1)
                CloseLevelsAfter(m_levels.size() - 1);
            else
                Close();
            break;
        case VK_LEFT:
            if (m_levels.size() > 1) CloseLevelsAfter(m_levels.size() - 1);
            break;
        case VK_DOWN:
            MoveHot(level, 1);
            break;
        case VK_UP:
            MoveHot(level, -1);
            break;
        case VK_RIGHT:
        case VK_RETURN:
        case VK_SPACE:
            if (level.hot >= 0) {
                TMenuItem* item = level.slots[static_cast<size_t>(level.hot)].item;
                if (!Selectable(item)) break;
                if (item->Count() > 0) {
                    const int hot = level.hot;
                    const size_t index = m_levels.size() - 1;
                    // The arrow keys have already made this item the highlighted one, and SetHot
                    // does nothing for an unchanged slot. Resetting it first makes SetHot open the
                    // submenu.
                    m_levels[index].hot = -1;
                    SetHot(index, hot);
                    // The submenu may not have opened, so the level count is checked before its
                    // first selectable item is highlighted.
                    if (m_levels.size() > index + 1) MoveHot(m_levels.back(), 1);
                } else if (key != VK_RIGHT) {
                    Choose(item);
                }
            }
            break;
        default:
            break;
        }
        return true;
    }
    // Swallowed with the key presses, so typing doesn't reach the control behind the menu.
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return true;
    case SDL_WINDOWEVENT:
        if (Level* level = FindLevel(e.window.windowID)) {
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) level->dirty = true;
            return true;
        }
        return false;
    default:
        return false;
    }
}

std::vector<uint32_t> TSdlPopupMenu::WindowIds() const {
    std::vector<uint32_t> ids;
    for (const Level& level : m_levels)
        ids.push_back(level.id);
    return ids;
}

// The rectangle is in design pixels relative to the window of the item's level, not to the screen.
// An item that no open level shows gives an empty one.
TRect TSdlPopupMenu::ItemRect(const TMenuItem* item) const {
    for (const Level& level : m_levels)
        for (const Slot& s : level.slots)
            if (s.item == item) return s.rect;
    return {};
}
