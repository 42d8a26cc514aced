// Shortcuts and their texts, action links, actions with their execute and update steps, and
// action lists that join their form's list and answer its shortcuts.
#include "vcl/ActnList.h"

#include <algorithm>
#include <cstdio>

#include "Internal.h"
#include "rtl/SysUtils.h"
#include "StdInternal.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"

// ---- shortcuts ----

TShortCut ShortCut(Word key, TShiftState shift) {
    // The key must fit in the low byte because the modifier flags sit above it. A larger code
    // gives 0, which HasShortCut and IsShortCut treat as no shortcut.
    if (key & 0xFF00) return 0;
    TShortCut sc = key;
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = 0;
    if (shortCut & scShift) shift |= ssShift;
    if (shortCut & scCtrl) shift |= ssCtrl;
    if (shortCut & scAlt) shift |= ssAlt;
}

namespace {
struct KeyName {
    Word key;
    const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},    {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// Names a key without its modifiers, or returns an empty string when it has no name here. Both
// text conversions rely on this, so a key added to the table can be written and parsed at once.
// VK_F5 lies four above VK_F1 and so gives "F5".
std::string KeyToText(Word key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return {};
}
} // namespace

std::string ShortCutToText(TShortCut shortCut) {
    Word key;
    TShiftState shift;
    ShortCutToKey(shortCut, key, shift);
    const std::string name = KeyToText(key);
    if (name.empty()) return {};
    std::string s;
    // The order is fixed here, so text parsed from "Ctrl+Shift+S" is written back as
    // "Shift+Ctrl+S".
    if (shift & ssShift) s += "Shift+";
    if (shift & ssCtrl) s += "Ctrl+";
    if (shift & ssAlt) s += "Alt+";
    return s + name;
}

TShortCut TextToShortCut(const std::string& text) {
    std::string rest = text;
    TShortCut mods = 0;
    for (;;) {
        if (StartsText("shift+", rest)) {
            mods |= scShift;
            rest.erase(0, 6);
        } else if (StartsText("ctrl+", rest)) {
            mods |= scCtrl;
            rest.erase(0, 5);
        } else if (StartsText("alt+", rest)) {
            mods |= scAlt;
            rest.erase(0, 4);
        } else {
            break;
        }
    }
    if (rest.empty()) return 0;
    for (int k = 1; k <= 0xFF; ++k) {
        const std::string name = KeyToText(static_cast<Word>(k));
        if (!name.empty() && SameText(name, rest)) return static_cast<TShortCut>(k | mods);
    }
    // Alternative names the framework accepts.
    if (SameText(rest, "Insert")) return static_cast<TShortCut>(VK_INSERT | mods);
    if (SameText(rest, "Delete")) return static_cast<TShortCut>(VK_DELETE | mods);
    if (SameText(rest, "Escape")) return static_cast<TShortCut>(VK_ESCAPE | mods);
    if (SameText(rest, "Menu")) return static_cast<TShortCut>(VK_APPS | mods);
    return 0;
}

// ---- action links ----

TBasicActionLink::~TBasicActionLink() {
    SetAction(nullptr);
}

void TBasicActionLink::SetAction(TBasicAction* action) {
    if (action == m_action) return;
    if (m_action) {
        auto& c = m_action->m_clients;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    m_action = action;
    if (m_action) {
        m_action->m_clients.push_back(this);
        // A newly attached link is brought up to date at once. Detaching makes no such call, so
        // the destructor can use SetAction(nullptr) without triggering Change.
        Change();
    }
}

bool TBasicActionLink::Execute() {
    return m_action && m_action->Execute();
}
bool TBasicActionLink::Update() {
    return m_action && m_action->Update();
}

// ---- actions ----

void TCustomAction::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
    meta.AddProp("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
    meta.AddProp("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled);
    meta.AddProp("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible);
    meta.AddProp("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked);
    meta.AddProp("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex);
    vclstd::PublishShortCut<TCustomAction>(meta);
    meta.AddProp("DisableIfNoHandler", &TCustomAction::DisableIfNoHandler,
                 &TCustomAction::SetDisableIfNoHandler);
    meta.AddEventProp("OnExecute", &TCustomAction::OnExecute);
    meta.AddEventProp("OnUpdate", &TCustomAction::OnUpdate);
}

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
    Destroying();
    // Clients forget the action; their links stay, empty.
    while (!m_clients.empty()) {
        TBasicActionLink* link = m_clients.back();
        m_clients.pop_back();
        // The pointer is cleared directly because the link is already out of m_clients, and a
        // dying action must not set off Change.
        link->m_action = nullptr;
    }
}

// The result tells whether a handler was there to run, not whether it achieved anything.
bool TBasicAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

void TBasicAction::Change() {
    // Walks a copy, because a link's Change may attach or detach others. The lookup in the live
    // list skips links that have gone since the copy was made.
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(m_clients))
        if (std::find(m_clients.begin(), m_clients.end(), link) != m_clients.end()) link->Change();
}

// Leaving the list here keeps m_actions free of pointers to destroyed actions.
TContainedAction::~TContainedAction() {
    if (m_actionList) m_actionList->RemoveAction(this);
}

void TContainedAction::SetActionList(TCustomActionList* list) {
    if (list == m_actionList) return;
    if (m_actionList) m_actionList->RemoveAction(this);
    if (list) list->AddAction(this);
}

int TContainedAction::Index() const {
    return m_actionList ? m_actionList->IndexOf(this) : -1;
}

TCustomAction::TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}

// Updates first, so that the enabled state is current when it is tested. An OnUpdate handler can
// therefore still stop the execution by disabling the action.
bool TCustomAction::Execute() {
    Update();
    if (!m_enabled) return false;
    return TBasicAction::Execute();
}

bool TCustomAction::Update() {
    if (TBasicAction::Update()) return true;
    // Without an OnUpdate handler, Enabled follows whether OnExecute is assigned. With one, the
    // handler alone decides and this line is not reached.
    if (m_disableIfNoHandler) SetEnabled(static_cast<bool>(OnExecute));
    return false;
}

// Like the other setters below, it returns early on an equal value, so links are notified of real
// changes only and a link writing the same value back cannot start a loop.
void TCustomAction::SetCaption(const std::string& v) {
    if (v == m_caption) return;
    m_caption = v;
    Change();
}

void TCustomAction::SetHint(const std::string& v) {
    if (v == m_hint) return;
    m_hint = v;
    Change();
}

void TCustomAction::SetShortCut(TShortCut v) {
    if (v == m_shortCut) return;
    m_shortCut = v;
    Change();
}

void TCustomAction::SetImageIndex(int v) {
    if (v == m_imageIndex) return;
    m_imageIndex = v;
    Change();
}

void TCustomAction::SetVisible(bool v) {
    if (v == m_visible) return;
    m_visible = v;
    Change();
}

void TCustomAction::SetEnabled(bool v) {
    if (v == m_enabled) return;
    m_enabled = v;
    Change();
}

void TCustomAction::SetChecked(bool v) {
    if (v == m_checked) return;
    m_checked = v;
    Change();
}

// Matches the main shortcut or a secondary one. Zero is refused first, or it would match an action
// whose shortcut is unset.
bool TCustomAction::HasShortCut(TShortCut shortCut) const {
    if (shortCut == 0) return false;
    return m_shortCut == shortCut ||
           std::find(m_secondary.begin(), m_secondary.end(), shortCut) != m_secondary.end();
}

// ---- action lists ----

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {
    // Join the form's action-list list: owned by the form itself, or by a frame placed on one.
    if (auto* form = dynamic_cast<TCustomForm*>(AOwner))
        SetForm(form);
    else if (auto* frame = dynamic_cast<TFrame*>(AOwner))
        SetForm(GetParentForm(frame));
}

TCustomActionList::~TCustomActionList() {
    Destroying();
    SetForm(nullptr);
    // The actions are not deleted here. Clearing their back pointers stops their own destructors
    // from calling into a list that no longer exists.
    for (TContainedAction* a : m_actions)
        a->m_actionList = nullptr;
    m_actions.clear();
}

TContainedAction* TCustomActionList::Actions(int index) const {
    if (index < 0 || index >= ActionCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_actions[static_cast<size_t>(index)];
}

void TCustomActionList::AddAction(TContainedAction* action) {
    if (!action || action->m_actionList == this) return;
    // An action belongs to one list at a time, so it leaves the old one before joining this one.
    if (action->m_actionList) action->m_actionList->RemoveAction(action);
    m_actions.push_back(action);
    action->m_actionList = this;
}

void TCustomActionList::RemoveAction(TContainedAction* action) {
    if (!action || action->m_actionList != this) return;
    m_actions.erase(std::remove(m_actions.begin(), m_actions.end(), action), m_actions.end());
    action->m_actionList = nullptr;
}

// Moves the list from its present form to another; null just leaves the present one. The form's
// m_actionLists must change together with m_form, or the form would keep a dead pointer.
void TCustomActionList::SetForm(TCustomForm* form) {
    if (m_form) {
        auto& l = m_form->m_actionLists;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    m_form = form;
    if (form) form->m_actionLists.push_back(this);
}

int TCustomActionList::IndexOf(const TContainedAction* action) const {
    auto it = std::find(m_actions.begin(), m_actions.end(), action);
    return it == m_actions.end() ? -1 : static_cast<int>(it - m_actions.begin());
}

void TCustomActionList::SetImages(TCustomImageList* images) {
    if (images == m_images) return;
    // The free notification lets Notification clear m_images when the image list is destroyed
    // first.
    if (m_images) RemoveFreeNotification(m_images);
    m_images = images;
    if (images) FreeNotification(images);
}

// Returns true once a matching action has run its handler. A match that is disabled or has no
// OnExecute returns false from Execute, and the search goes on to the next. Works on a copy with a
// lookup in the live list, since handlers may add or remove actions.
bool TCustomActionList::IsShortCut(TShortCut shortCut) {
    if (m_state != TActionListState::asNormal || shortCut == 0) return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(m_actions)) {
        if (std::find(m_actions.begin(), m_actions.end(), a) == m_actions.end()) continue;
        auto* ca = dynamic_cast<TCustomAction*>(a);
        if (!ca || !ca->HasShortCut(shortCut)) continue;
        // The first action with the shortcut that is enabled after its update runs.
        if (ca->Execute()) return true;
    }
    return false;
}

void TCustomActionList::UpdateActions() {
    if (m_state != TActionListState::asNormal) return;
    for (TContainedAction* a : std::vector<TContainedAction*>(m_actions))
        if (std::find(m_actions.begin(), m_actions.end(), a) != m_actions.end()) a->Update();
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == m_images) m_images = nullptr;
    if (auto* a = dynamic_cast<TContainedAction*>(component); a && a->m_actionList == this) RemoveAction(a);
}
