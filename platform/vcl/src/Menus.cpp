// Menu items with their children, action links and clicks, shortcuts found at any depth, and pop-up
// menus (one open at a time) whose actions update before the window backend shows them.
#include "vcl/Menus.h"

#include <algorithm>

#include "Internal.h"
#include "rtl/SysUtils.h"
#include "StdInternal.h"
#include "vcl/Backend.h"
#include "vcl/Controls.h"
#include "vcl/ImgList.h"

// Carries changes of a linked action over to its menu item by calling ActionChange. The item owns
// the link through m_actionLink and the link only points back, so the item must drop it before it
// goes away.
class TMenuActionLink : public TBasicActionLink {
public:
    explicit TMenuActionLink(TMenuItem* client) : m_client(client) {}

protected:
    void Change() override {
        if (Action()) m_client->ActionChange(Action());
    }

private:
    TMenuItem* m_client;
};

// A doubled ampersand becomes one, while a single one is removed, also at the end of the text.
// "Save && &Exit" gives "Save & Exit".
std::string StripHotkey(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

namespace {
// The menu now open, or null. The pointer does not own the menu, so CloseMenu and the destructor
// clear it when it refers to them.
TPopupMenu* g_openMenu = nullptr;
} // namespace

void TMenuItem::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
    meta.AddProp("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
    meta.AddProp("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
    meta.AddProp("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
    meta.AddProp("Default", &TMenuItem::Default, &TMenuItem::SetDefault);
    meta.AddProp("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
    vclstd::PublishShortCut<TMenuItem>(meta);
    meta.AddObjectProp("Action", &TMenuItem::Action, &TMenuItem::SetAction);
    meta.AddEventProp("OnClick", &TMenuItem::OnClick);
}

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Owned components go first, so child items among them can still leave m_items by themselves. The
// link is dropped next, Clear frees the remaining children, and the item finally leaves its parent
// so that no stale pointer stays in the list.
TMenuItem::~TMenuItem() {
    Destroying();
    DestroyComponents();
    m_actionLink.reset();
    Clear();
    if (m_parent) m_parent->Remove(this);
}

void TMenuItem::SetCaption(const std::string& caption) {
    m_caption = caption;
    // A caption that differs from the action's is marked as the item's own, and ActionChange then
    // leaves it alone. With an action called "Open", setting "Open..." keeps that text, and
    // setting "Open" again lets the item follow the action. Visible and ShortCut work the same
    // way.
    if (auto* a = dynamic_cast<TCustomAction*>(Action())) m_ownCaption = caption != a->Caption();
}

void TMenuItem::SetVisible(bool v) {
    m_visible = v;
    if (auto* a = dynamic_cast<TCustomAction*>(Action())) m_ownVisible = v != a->Visible();
}

void TMenuItem::SetShortCut(TShortCut v) {
    m_shortCut = v;
    if (auto* a = dynamic_cast<TCustomAction*>(Action())) m_ownShortCut = v != a->ShortCut();
}

void TMenuItem::SetDefault(bool v) {
    // At most one item among siblings stays the default after this call, so the others are cleared
    // first. Without a parent there is nothing to clear, and passing false touches only this item.
    if (v && m_parent)
        for (TMenuItem* sibling : m_parent->m_items)
            if (sibling != this) sibling->m_default = false;
    m_default = v;
}

TBasicAction* TMenuItem::Action() const {
    return m_actionLink ? m_actionLink->Action() : nullptr;
}

void TMenuItem::SetAction(TBasicAction* action) {
    if (!action) {
        // Dropping the link leaves the values last copied from the action in the item.
        m_actionLink.reset();
        return;
    }
    if (!m_actionLink) m_actionLink = std::make_unique<TMenuActionLink>(this);
    // A newly linked action gives the item all its properties.
    m_ownCaption = m_ownShortCut = m_ownVisible = false;
    // The own-value flags must already be cleared here, so that an ActionChange during this call
    // copies the caption, visibility and shortcut as well.
    m_actionLink->SetAction(action);
}

// Writes the fields directly, because the setters would recompute the own-value flags. Hint,
// enabled, checked and image index have no such flag and are overwritten on each change.
void TMenuItem::ActionChange(TBasicAction* sender) {
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!m_ownCaption) m_caption = a->Caption();
    m_hint = a->Hint();
    m_enabled = a->Enabled();
    if (!m_ownVisible) m_visible = a->Visible();
    m_checked = a->Checked();
    m_imageIndex = a->ImageIndex();
    if (!m_ownShortCut) m_shortCut = a->ShortCut();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    // The walk covers this item and all its ancestors, so an item can be put neither into itself
    // nor below itself. Such a loop would make GetParentMenu and the recursive shortcut search run
    // without end.
    for (const TMenuItem* p = this; p; p = p->m_parent)
        if (p == item) throw EMenuError("Menu inserted twice");
    if (item->m_parent) item->m_parent->Remove(item);
    if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
}

// Only detaches the item; it is not freed, and the caller has to take care of it. Clear, in
// contrast, deletes the children.
void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
    TMenuItem* item = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    item->m_parent = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
}

void TMenuItem::Clear() {
    // Detach before freeing, so that a freed item does not walk this list.
    while (!m_items.empty()) {
        TMenuItem* item = m_items.back();
        m_items.pop_back();
        item->m_parent = nullptr;
        delete item;
    }
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Leaves out hidden items and the separators that would then stand first, last or next to each
// other. The order line, A, line, hidden B, line, C, line gives A, line, C.
std::vector<TMenuItem*> ShownMenuItems(const TMenuItem& parent) {
    std::vector<TMenuItem*> shown;
    for (int i = 0; i < parent.Count(); ++i) {
        TMenuItem* item = parent.Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine() && (shown.empty() || shown.back()->IsLine())) continue;
        shown.push_back(item);
    }
    // One removal is enough, because the loop never lets two separators follow each other.
    if (!shown.empty() && shown.back()->IsLine()) shown.pop_back();
    return shown;
}

// Looks at direct children only and ignores both letter case and hotkey marks, so "exit" finds
// "E&xit".
TMenuItem* TMenuItem::Find(const std::string& caption) const {
    const std::string wanted = StripHotkey(caption);
    for (TMenuItem* item : m_items)
        if (SameText(StripHotkey(item->m_caption), wanted)) return item;
    return nullptr;
}

int TMenuItem::MenuIndex() const {
    return m_parent ? m_parent->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(int index) {
    if (!m_parent) return;
    // Remove sets m_parent to null, so the parent is kept in a local variable. The index is
    // clamped after the removal: moving A in A, B, C to index 5 clamps to 2 and gives B, C, A.
    TMenuItem* parent = m_parent;
    parent->Remove(this);
    parent->Insert(std::clamp(index, 0, parent->Count()), this);
}

// Only the root item is given its menu by the TMenu constructor, so the search climbs to the top
// before reading m_menu.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_menu;
}

void TMenuItem::Click() {
    if (!m_enabled || IsDestroying()) return;
    // The check mark changes before the handler runs, so OnClick sees the new state. An assigned
    // OnClick takes the place of the action, which runs only when there is no handler.
    if (m_autoCheck) m_checked = !m_checked;
    if (OnClick)
        OnClick(this);
    else if (m_actionLink && m_actionLink->Action())
        m_actionLink->Execute();
}

// ---- TMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), m_items(new TMenuItem(nullptr)) {
    m_items->m_menu = this;
}

TMenu::~TMenu() {
    Destroying();
    // Items owned by the menu are freed while the root item still exists, so they can leave its
    // list. Deleting the root then frees the items still in it; it was created without an owner,
    // so the menu must do this itself.
    DestroyComponents();
    delete m_items;
    m_items = nullptr;
}

void TMenu::SetImages(TCustomImageList* images) {
    if (images == m_images) return;
    if (m_images) RemoveFreeNotification(m_images);
    m_images = images;
    // Asks to be told when the image list is destroyed; Notification then sets m_images to null
    // instead of leaving a stale pointer.
    if (images) FreeNotification(images);
}

namespace {
// The visible, enabled item (at any depth) with the shortcut, or null.
TMenuItem* FindShortCut(TMenuItem* parent, TShortCut sc) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        // Skipping a hidden or disabled item skips its whole submenu too. An item with children
        // does not match by its own shortcut, but its children are searched, and the first match
        // in menu order wins.
        if (!item->Visible() || !item->Enabled()) continue;
        if (item->ShortCut() == sc && item->Count() == 0) return item;
        if (TMenuItem* sub = FindShortCut(item, sc)) return sub;
    }
    return nullptr;
}
} // namespace

bool TMenu::IsShortCut(TShortCut shortCut) {
    // Zero stands for no shortcut and would otherwise match the first item that has none.
    if (!shortCut) return false;
    TMenuItem* item = FindShortCut(m_items, shortCut);
    if (!item) return false;
    // An item linked to an action follows its update first.
    if (TBasicAction* a = item->Action()) {
        // The update can change the item through its link, so Enabled is read again before the
        // click. A false result tells the caller that the shortcut was not used.
        a->Update();
        if (!item->Enabled()) return false;
    }
    item->Click();
    return true;
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == m_images) m_images = nullptr;
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() {
    if (g_openMenu == this) g_openMenu = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
    if (g_openMenu && g_openMenu != this) g_openMenu->CloseMenu();
    m_popupPoint = {x, y};
    // The handler runs before the items are gathered, so items it adds are updated too. The
    // position is set beforehand and is already valid inside the handler.
    if (OnPopup) OnPopup(this);
    // Items linked to actions show their actions' current state.
    std::vector<TMenuItem*> stack{Items()};
    while (!stack.empty()) {
        TMenuItem* it = stack.back();
        stack.pop_back();
        if (it->Action()) it->Action()->Update();
        for (int i = 0; i < it->Count(); ++i)
            stack.push_back(it->Items(i));
    }
    // The open state is recorded before the backend is called, so a CloseMenu made during that
    // call is not overwritten afterwards.
    m_open = true;
    g_openMenu = this;
    if (IWindowBackend* b = WindowBackend()) b->ShowPopupMenu(this, m_popupPoint);
}

void TPopupMenu::SetPopupComponent(TComponent* c) {
    if (c == m_popupComponent) return;
    if (m_popupComponent) RemoveFreeNotification(m_popupComponent);
    m_popupComponent = c;
    if (c) FreeNotification(c);
}

// Only the recorded state changes here. The shared pointer is left alone when it already refers to
// another menu.
void TPopupMenu::CloseMenu() {
    m_open = false;
    if (g_openMenu == this) g_openMenu = nullptr;
}

TPopupMenu* TPopupMenu::OpenMenu() {
    return g_openMenu;
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    // The inherited call clears the image list pointer; the check after it does the same for the
    // popup component.
    TMenu::Notification(component, operation);
    if (operation == TOperation::opRemove && component == m_popupComponent) m_popupComponent = nullptr;
}
