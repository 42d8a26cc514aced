#pragma once
// Actions and action lists. An action carries caption, hint, shortcut, image, visible, enabled and
// checked state, and its execute and update events; controls and menu items linked to it follow
// those properties and execute it when clicked. The application's idle cycle updates the actions
// of every visible form and frame.
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Messages.h"

class TCustomActionList;
class TCustomForm;
class TCustomImageList;
class TBasicAction;

// A keyboard shortcut: virtual key | scShift | scCtrl | scAlt; 0 is none.
using TShortCut = uint16_t;
enum : TShortCut { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0 };
TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift);
// "Ctrl+F", "F5", "Ins", "Del", "Enter", "Shift+Ctrl+A"; letter case ignored; 0 when unknown.
TShortCut TextToShortCut(const std::string& text);
// The text form: modifiers "Shift+", "Ctrl+", "Alt+" then the key name ("F5", "Ins", "A").
std::string ShortCutToText(TShortCut shortCut);

// The link through which a client (control, menu item) follows an action.
class TBasicActionLink {
public:
    TBasicActionLink() = default;
    TBasicActionLink(const TBasicActionLink&) = delete;
    TBasicActionLink& operator=(const TBasicActionLink&) = delete;
    virtual ~TBasicActionLink();
    TBasicAction* Action() const { return m_action; }
    // Links to another action (or none); the client is told through Change.
    void SetAction(TBasicAction* action);
    // Executes the action (its update first); false when it did not run.
    bool Execute();
    // Runs the action's update handler.
    bool Update();

protected:
    friend class TBasicAction;
    // The action's properties changed (or the link was just made).
    virtual void Change() {}

private:
    TBasicAction* m_action{nullptr};
};

class TBasicAction : public TComponent {
    ZN_CLASS(TBasicAction, TComponent)
public:
    explicit TBasicAction(TComponent* AOwner);
    ~TBasicAction() override;

    // Runs OnExecute; true when a handler ran.
    virtual bool Execute();
    // Runs OnUpdate; true when a handler ran.
    virtual bool Update();

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

protected:
    friend class TBasicActionLink;
    // Tells every linked client that the action's properties changed.
    void Change();

private:
    std::vector<TBasicActionLink*> m_clients;
};

// An action that belongs to an action list.
class TContainedAction : public TBasicAction {
    ZN_CLASS(TContainedAction, TBasicAction)
public:
    explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
    ~TContainedAction() override;
    TCustomActionList* ActionList() const { return m_actionList; }
    // Moves the action into a list (appended) or out of it (null).
    void SetActionList(TCustomActionList* list);
    int Index() const;
    const std::string& Category() const { return m_category; }
    void SetCategory(const std::string& c) { m_category = c; }

private:
    friend class TCustomActionList;
    TCustomActionList* m_actionList{nullptr};
    std::string m_category;
};

class TCustomAction : public TContainedAction {
    ZN_CLASS(TCustomAction, TContainedAction)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomAction(TComponent* AOwner);

    // Runs the update first and nothing when the action is then disabled.
    bool Execute() override;
    // OnUpdate when assigned; otherwise, with DisableIfNoHandler, disabled without OnExecute.
    bool Update() override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& v);
    const std::string& Hint() const { return m_hint; }
    void SetHint(const std::string& v);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut v);
    // Further shortcuts that run the action as well.
    std::vector<TShortCut>& SecondaryShortCuts() { return m_secondary; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    bool Checked() const { return m_checked; }
    void SetChecked(bool v);
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int v) { m_helpContext = v; }
    bool DisableIfNoHandler() const { return m_disableIfNoHandler; }
    void SetDisableIfNoHandler(bool v) { m_disableIfNoHandler = v; }
    // True when `shortCut` is this action's shortcut or one of its secondary ones.
    bool HasShortCut(TShortCut shortCut) const;

private:
    std::string m_caption, m_hint;
    TShortCut m_shortCut{0};
    std::vector<TShortCut> m_secondary;
    int m_imageIndex{-1};
    int m_helpContext{0};
    bool m_visible{true}, m_enabled{true}, m_checked{false};
    bool m_disableIfNoHandler{false};
};

// The action of form resources: disabled at update time when it has no execute handler.
class TAction : public TCustomAction {
    ZN_CLASS(TAction, TCustomAction)
public:
    explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) { SetDisableIfNoHandler(true); }
};

enum class TActionListState : uint8_t { asNormal, asSuspended };

// An ordered list of actions. It registers itself with the form it belongs to (owned by the form,
// or by a frame on it), whose ordered list of action lists decides shortcut priority.
class TCustomActionList : public TComponent {
    ZN_CLASS(TCustomActionList, TComponent)
public:
    explicit TCustomActionList(TComponent* AOwner);
    ~TCustomActionList() override;

    int ActionCount() const { return static_cast<int>(m_actions.size()); }
    TContainedAction* Actions(int index) const;
    void AddAction(TContainedAction* action);
    void RemoveAction(TContainedAction* action);
    int IndexOf(const TContainedAction* action) const;
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);
    TActionListState State() const { return m_state; }
    void SetState(TActionListState s) { m_state = s; }

    // Runs the first action of this list whose shortcut matches and that is enabled after its
    // update; true when one ran.
    bool IsShortCut(TShortCut shortCut);
    // Updates every action of the list (nothing while suspended).
    void UpdateActions();

    // The form whose action-list list holds this list, or null.
    TCustomForm* Form() const { return m_form; }

    TNotifyEvent OnChange;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TCustomForm;
    friend class TFrame;
    // Moves the list from its form's action-list list (if any) to the end of `form`'s.
    void SetForm(TCustomForm* form);
    std::vector<TContainedAction*> m_actions;
    TCustomImageList* m_images{nullptr};
    TActionListState m_state{TActionListState::asNormal};
    TCustomForm* m_form{nullptr};
};

class TActionList : public TCustomActionList {
    ZN_CLASS(TActionList, TCustomActionList)
public:
    explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};
