#pragma once
// Menus: items with nested items, separators ("-"), check marks, default item, shortcuts, click
// events and action links; pop-up menus that remember the control they were opened on.
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/ActnList.h"
#include "vcl/Graphics.h"

class TMenu;
class TControl;
class TCustomImageList;

class TMenuItem : public TComponent {
    ZN_CLASS(TMenuItem, TComponent)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TMenuItem(TComponent* AOwner);
    // Frees the items still under it (detached first) and leaves its parent item.
    ~TMenuItem() override;

    const std::string& Caption() const { return m_caption; }
    // A caption (shortcut, visibility) set apart from the linked action's is the item's own: the
    // item then stops following the action for it, as a form's menu item that renames its action's
    // command or hides it from this menu.
    void SetCaption(const std::string& caption);
    // A separator: its caption is "-".
    bool IsLine() const { return m_caption == "-"; }
    const std::string& Hint() const { return m_hint; }
    void SetHint(const std::string& v) { m_hint = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool v) { m_checked = v; }
    // The default item of its menu, shown bold; at most one per level.
    bool Default() const { return m_default; }
    void SetDefault(bool v);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut v);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v) { m_imageIndex = v; }
    bool RadioItem() const { return m_radioItem; }
    void SetRadioItem(bool v) { m_radioItem = v; }
    bool AutoCheck() const { return m_autoCheck; }
    void SetAutoCheck(bool v) { m_autoCheck = v; }

    // The action the item follows (caption, hint, enabled, visible, checked, image, shortcut) and
    // executes when clicked.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* action);

    // ---- sub-items
    int Count() const { return static_cast<int>(m_items.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* operator[](int index) const { return Items(index); }
    void Add(TMenuItem* item);
    // Inserts at `index` (0..Count); the item leaves its former parent first.
    void Insert(int index, TMenuItem* item);
    // Takes the item at `index` out of this item without freeing it.
    void Delete(int index);
    void Remove(TMenuItem* item);
    void Clear(); // frees every sub-item
    int IndexOf(const TMenuItem* item) const;
    // The direct sub-item whose caption equals `caption` with letter case and "&" markers
    // ignored, or null.
    TMenuItem* Find(const std::string& caption) const;
    TMenuItem* Parent() const { return m_parent; }
    int MenuIndex() const;
    void SetMenuIndex(int index);
    // The menu the item belongs to, or null.
    TMenu* GetParentMenu() const;

    // Runs the item: the OnClick handler when assigned, else the action (its update first).
    // Nothing when the item is disabled.
    virtual void Click();

    TNotifyEvent OnClick;

protected:
    friend class TMenuActionLink;
    friend class TMenu;
    void ActionChange(TBasicAction* sender);

private:
    std::string m_caption, m_hint;
    bool m_visible{true}, m_enabled{true}, m_checked{false}, m_default{false};
    bool m_radioItem{false}, m_autoCheck{false};
    bool m_ownCaption{false}, m_ownShortCut{false}, m_ownVisible{false}; // set apart from the linked action's
    TShortCut m_shortCut{0};
    int m_imageIndex{-1};
    TMenuItem* m_parent{nullptr};
    TMenu* m_menu{nullptr}; // set on the root item
    std::vector<TMenuItem*> m_items;
    std::unique_ptr<TBasicActionLink> m_actionLink;
};

// The sub-items of `parent` that its menu shows: the visible ones, less each separator that would
// stand first, last or right after another, as when the items between two separators are hidden.
std::vector<TMenuItem*> ShownMenuItems(const TMenuItem& parent);

class TMenu : public TComponent {
    ZN_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    // The invisible root item whose sub-items are the menu's top-level items.
    TMenuItem* Items() const { return m_items; }
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    // Finds the visible, enabled item (at any depth) with this shortcut and clicks it; true when
    // one was found.
    bool IsShortCut(TShortCut shortCut);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TMenuItem* m_items;
    TCustomImageList* m_images{nullptr};
};

class TMainMenu : public TMenu {
    ZN_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };

// A context menu. Popup raises OnPopup and shows the menu: through the window backend when one is
// installed, otherwise it only records that it is open, so that a test can click an item.
class TPopupMenu : public TMenu {
    ZN_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // Opens the menu at a screen point.
    virtual void Popup(int x, int y);
    // The control on which the menu was opened last (set by right-click handling), or null.
    TComponent* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TComponent* c);
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool v) { m_autoPopup = v; }
    TPopupAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TPopupAlignment a) { m_alignment = a; }

    // Open until an item is clicked or CloseMenu is called.
    bool IsOpen() const { return m_open; }
    TPoint PopupPoint() const { return m_popupPoint; }
    void CloseMenu();
    // The menu that is open now, or null.
    static TPopupMenu* OpenMenu();

    TNotifyEvent OnPopup;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TComponent* m_popupComponent{nullptr};
    bool m_autoPopup{true};
    bool m_open{false};
    TPopupAlignment m_alignment{paLeft};
    TPoint m_popupPoint;
};

// Menu structure errors (an item inserted twice, an index out of range).
class EMenuError : public Exception {
    using Exception::Exception;
};

// Removes "&" markers ("&&" stands for one "&").
std::string StripHotkey(const std::string& text);
