// Forms (showing, closing, focus moves, modal runs, shortcuts and dialog keys), frames and their
// action lists, the screen, and the application's message loop, idle updates and mouse, key and
// text input.
#include "vcl/Forms.h"

#include "vcl/DropDown.h"
#include "vcl/PropIdents.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "Internal.h"
#include "vcl/Backend.h"
#include "vcl/ComCtrls.h"
#include "vcl/Menus.h"
#include "vcl/RecordingCanvas.h"

// Drives windows from one message queue. Mouse, key and text input is turned into messages posted
// to a target control, which the application loop later takes off, dispatches under an exception
// guard and follows with idle work once the queue is empty. Forms enter the screen's list on
// construction and leave it on destruction; that list also records activation order and so decides
// which form gets the keyboard next. A modal run nests a second loop over the same queue until the
// form has a result. Handlers can destroy or hide nearly anything, so code that calls them holds
// alive tokens or looks controls up again by handle.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// Null means running headless. Users of this pointer test it first, and the loops below end by
// themselves when there is no backend to wait on. The pointer is borrowed: nothing here deletes
// it.
IWindowBackend* g_backend = nullptr;

// The character a key produces on a US keyboard, or 0.
char KeyToChar(Word key, TShiftState shift) {
    const bool sh = (shift & ssShift) != 0;
    if (shift & ssAlt) return 0;
    // Ctrl with a letter gives the control codes 1 to 26: Ctrl+C is 67 - 65 + 1 = 3. Ctrl with
    // another key gives no character. Alt is tested before this, so Ctrl+Alt combinations give
    // none either.
    if (shift & ssCtrl) {
        if (key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 1);
        return 0;
    }
    // Letter keys carry the code of the capital, so an unshifted Q is 81 - 65 + 97 = 113, 'q'.
    if (key >= 'A' && key <= 'Z') return static_cast<char>(sh ? key : key - 'A' + 'a');
    // The string is indexed by digit, starting at 0: Shift+2 picks index 2, '@', and Shift+0 picks
    // ')'.
    if (key >= '0' && key <= '9') return sh ? ")!@#$%^&*("[key - '0'] : static_cast<char>(key);
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return static_cast<char>('0' + key - VK_NUMPAD0);
    switch (key) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return 27;
    case VK_BACK:
        return 8;
    case VK_TAB:
        return '\t';
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    case VK_OEM_1:
        return sh ? ':' : ';';
    case VK_OEM_PLUS:
        return sh ? '+' : '=';
    case VK_OEM_COMMA:
        return sh ? '<' : ',';
    case VK_OEM_MINUS:
        return sh ? '_' : '-';
    case VK_OEM_PERIOD:
        return sh ? '>' : '.';
    case VK_OEM_2:
        return sh ? '?' : '/';
    case VK_OEM_3:
        return sh ? '~' : '`';
    default:
        return 0;
    }
}
} // namespace

void TCustomForm::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    meta.AddEnumProp("Color", &TCustomForm::Color, &TCustomForm::SetColor, vclident::kColors);
    meta.AddProp("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
    meta.AddProp("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
    meta.AddProp("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
    meta.AddEnumProp("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle,
                     vclident::kBorderStyle);
    meta.AddEnumProp("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle, vclident::kFormStyle);
    meta.AddEnumProp("Position", &TCustomForm::Position, &TCustomForm::SetPosition, vclident::kPosition);
    meta.AddEventProp("OnCreate", &TCustomForm::OnCreate);
    meta.AddEventProp("OnShow", &TCustomForm::OnShow);
    meta.AddEventProp("OnHide", &TCustomForm::OnHide);
    meta.AddEventProp("OnActivate", &TCustomForm::OnActivate);
    meta.AddEventProp("OnDeactivate", &TCustomForm::OnDeactivate);
    meta.AddEventProp("OnDestroy", &TCustomForm::OnDestroy);
    meta.AddEventProp("OnClose", &TCustomForm::OnClose);
    meta.AddEventProp("OnCloseQuery", &TCustomForm::OnCloseQuery);
}

void TFrame::Publish(TClassMeta& meta) {
    meta.AddEnumProp("Color", &TFrame::Color, &TFrame::SetColor, vclident::kColors);
}

void SetWindowBackend(IWindowBackend* backend) {
    g_backend = backend;
}

IWindowBackend* WindowBackend() {
    return g_backend;
}

TPoint GetCursorPos() {
    return Application ? Application->CursorPos() : TPoint{};
}

// ---- TCustomForm ----

// Told (by free notification) when the form starts being destroyed, while it is still whole.
class TCustomForm::TDestroyWatcher : public TComponent {
public:
    explicit TDestroyWatcher(TCustomForm* form) : TComponent(nullptr), m_form(form) {}

protected:
    void Notification(TComponent* component, TOperation operation) override {
        // The form calls this from its own destruction, possibly before ~TCustomForm is reached.
        // DoDestroy keeps a flag, so the later call in the destructor does nothing more.
        if (operation == TOperation::opRemove && component == m_form) m_form->DoDestroy();
    }

private:
    TCustomForm* m_form;
};

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // The fields are set directly rather than through their setters, so nothing is notified while
    // the form is half built. The form starts hidden, which ShowModal requires.
    m_visible = false;
    m_parentFont = false;
    m_color = clBtnFace;
    m_width = 320;
    m_height = 240;
    // The watcher has no owner and is held by the unique_ptr, so DestroyComponents does not take
    // it away with the form's own components.
    m_watcher = std::make_unique<TDestroyWatcher>(this);
    FreeNotification(m_watcher.get());
    if (Screen) Screen->AddForm(this);
    // The constructors build the form as a resource would: it counts as loading until created.
    SetLoading(true);
}

// The order matters. OnDestroy runs first, while the controls and components still exist. The
// backend, the application and the screen then let go of the form before its contents are
// destroyed, so that none of them can hand out a form that is half gone.
TCustomForm::~TCustomForm() {
    DoDestroy();
    Destroying();
    if (g_backend) g_backend->DestroyForm(this);
    if (Application) {
        if (Application->m_mainForm == this) Application->m_mainForm = nullptr;
        auto& st = Application->m_modalStack;
        st.erase(std::remove(st.begin(), st.end(), this), st.end());
    }
    // This may activate another form and so run its OnActivate. The form is already marked as
    // being destroyed, and SetActiveForm passes over such forms.
    if (Screen) Screen->RemoveForm(this);
    DestroyComponents();
    DestroyChildren();
    // An action list may belong to someone else and outlive the form, so its pointer back is
    // cleared.
    for (TCustomActionList* l : m_actionLists)
        l->m_form = nullptr;
    m_actionLists.clear();
    m_activeControl = nullptr;
}

// Runs its work once, however often it is called. Show and ShowModal both call it, so a form that
// nobody has finished explicitly still gets OnCreate before it first appears. Loading ends before
// the event, so the handler works on a form that counts as complete.
void TCustomForm::AfterConstruction() {
    if (m_created) return;
    m_created = true;
    SetLoading(false);
    DoCreate();
}

void TCustomForm::DoCreate() {
    if (CanFireEvents() && OnCreate) OnCreate(this);
}

void TCustomForm::DoShow() {
    if (CanFireEvents() && OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
    if (CanFireEvents() && OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
    if (CanFireEvents() && OnClose) OnClose(this, action);
}

// Reached from Free, the watcher and the destructor, whichever comes first. The flag is set before
// the handler runs, so a handler that leads back here does not fire OnDestroy twice. Unlike the
// other events, this one does not ask CanFireEvents.
void TCustomForm::DoDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    if (OnDestroy) OnDestroy(this);
}

// Deletes the form at once, with OnDestroy run while the object is still whole, including any
// derived part. Code running inside one of the form's own handlers should use Release, which puts
// the deletion off.
void TCustomForm::Free() {
    DoDestroy();
    delete this;
}

bool TCustomForm::Active() const {
    return Screen && Screen->ActiveForm() == this;
}

bool TCustomForm::CanFocus() const {
    return m_visible && m_enabled && !m_popupWindow;
}

// The client area is taken to begin at the form's top-left corner; no border or title bar is
// allowed for.
TPoint TCustomForm::ClientOrigin() const {
    return {m_left, m_top};
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    // Changes to a hidden form are not reported; the backend is given the form through ShowForm
    // when it appears.
    if (g_backend && m_visible) g_backend->FormChanged(this);
}

void TCustomForm::TextChanged() {
    TWinControl::TextChanged();
    if (g_backend && m_visible) g_backend->FormChanged(this);
}

// A visible form moves the focus at once, with its exit and enter notifications. Otherwise the
// choice is only remembered, and VisibleChanged focuses it when the form is shown. Passing null
// clears the choice without notifying the old control.
void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control && !ContainsControl(control)) throw EInvalidOperation("Invalid control: not on this form");
    if (control && m_visible && control->CanFocus())
        FocusControl(control);
    else
        m_activeControl = control;
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu == m_menu) return;
    // The form asks to be told when the menu is freed, and Notification then clears m_menu. The
    // request to the old menu is withdrawn first, and the early return above keeps the same menu
    // from being registered twice.
    if (m_menu) RemoveFreeNotification(m_menu);
    m_menu = menu;
    if (menu) FreeNotification(menu);
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == m_menu) m_menu = nullptr;
}

void TCustomForm::FocusControl(TWinControl* control) {
    // The form itself is never stored as its own active control; null stands for it, and KeyTarget
    // then sends keys to the form.
    if (control == this) control = nullptr;
    TWinControl* old = m_activeControl;
    // Asking for the control that already has the focus sends nothing. VisibleChanged clears
    // m_activeControl beforehand to get past this test.
    if (old == control) return;
    m_activeControl = control;
    // Exit notifications for the old control and its parents that do not hold the new one,
    // innermost first; then enter notifications outermost first.
    if (old) {
        TAliveToken oldAlive = old->AliveToken();
        old->Perform(WM_KILLFOCUS, control ? control->Handle() : 0);
        // The walk stops at the first parent that also holds the new control. With two edits on
        // one panel, moving between them sends CM_EXIT to the first edit only, since the focus
        // never leaves the panel. The token ends the walk if a handler destroys the old control.
        for (TWinControl* c = old; c && c != this && !oldAlive.expired(); c = c->Parent()) {
            if (control && c->ContainsControl(control)) break;
            c->Perform(CM_EXIT);
        }
    }
    // An exit handler may have moved the focus elsewhere. That nested call has sent its own
    // notifications, so this one must not go on to announce a control that no longer has the
    // focus.
    if (!control || m_activeControl != control) return;
    std::vector<TWinControl*> chain;
    for (TWinControl* c = control; c && c != this; c = c->Parent()) {
        if (old && c->ContainsControl(old)) break;
        chain.push_back(c);
    }
    TAliveToken alive = control->AliveToken();
    // The chain was gathered from the inside out, so it is run backwards to reach the outermost
    // parent first.
    for (auto it = chain.rbegin(); it != chain.rend() && !alive.expired(); ++it)
        (*it)->Perform(CM_ENTER);
    if (!alive.expired()) control->Perform(WM_SETFOCUS, old ? old->Handle() : 0);
}

// Clears references to a control that is leaving, or to one inside it. The active control is
// dropped without exit notifications, because FocusControl would send messages to a control on its
// way out. A mouse capture held there is let go too.
void TCustomForm::ControlRemoving(TControl* control) {
    auto* w = dynamic_cast<TWinControl*>(control);
    // The control going, or one of its descendants.
    auto goes = [&](const TControl* c) { return c && (c == control || (w && w->ContainsControl(c))); };
    if (control && control != this && goes(m_activeControl)) m_activeControl = nullptr;
    if (Application && goes(Application->m_captureControl)) Application->SetCaptureControl(nullptr);
}

void TCustomForm::ApplyPosition() {
    // Placement happens once, at the first showing, so a form the user has moved stays put when it
    // is hidden and shown again. The flag is set even for positions that leave the bounds alone.
    if (m_placed) return;
    m_placed = true;
    const int sw = Screen ? Screen->Width() : 1280, sh = Screen ? Screen->Height() : 1024;
    const TCustomForm* around = nullptr;
    switch (m_position) {
    case poMainFormCenter:
        around = Application ? Application->MainForm() : nullptr;
        break;
    case poOwnerFormCenter:
        around = dynamic_cast<TCustomForm*>(Owner());
        if (!around && Application) around = Application->MainForm();
        break;
    case poScreenCenter:
    case poDesktopCenter:
        break;
    default:
        return;
    }
    // A main form asked to centre on the main form would measure against itself; it is centred on
    // the screen instead.
    if (around == this) around = nullptr;
    int l, t;
    if (around) {
        // A 320 x 240 form over one at (100, 100) sized 800 x 600 goes to 100 + 480 / 2 = 340
        // across and 100 + 360 / 2 = 280 down.
        l = around->Left() + (around->Width() - m_width) / 2;
        t = around->Top() + (around->Height() - m_height) / 2;
    } else {
        l = (sw - m_width) / 2;
        t = (sh - m_height) / 2;
    }
    // A form larger than its space would start off the screen, where its top-left part can't be
    // reached: 1400 wide on a 1280 screen gives -60, which becomes 0. The form already counts as
    // visible here, so the backend can get FormChanged before ShowForm.
    SetBounds(std::max(0, l), std::max(0, t), m_width, m_height);
}

void TCustomForm::Show() {
    AfterConstruction();
    SetVisible(true);
    // Brings forward a form that was already visible, for which SetVisible has nothing to change.
    // The test is needed because an OnShow handler may have hidden the form again.
    if (m_visible) SetZOrder(true);
}

void TCustomForm::Hide() {
    SetVisible(false);
}

void TCustomForm::VisibleChanged() {
    if (m_popupWindow) {
        // Neither the activation nor the focus moves: the keyboard stays with the field.
        if (m_visible) {
            DoShow();
            if (m_visible && g_backend) g_backend->ShowForm(this);
        } else {
            DoHide();
            if (g_backend) g_backend->HideForm(this);
        }
        return;
    }
    if (m_visible) {
        ApplyPosition();
        DoShow();
        // OnShow may hide the form. The nested call has then done the hiding, and going on would
        // show and activate a hidden form.
        if (!m_visible) return;
        if (g_backend) g_backend->ShowForm(this);
        if (Screen) Screen->SetActiveForm(this);
        // The focus goes to the active control, else to the first tab stop.
        TWinControl* target = m_activeControl;
        // The field is emptied so that FocusControl sees a change and sends the enter
        // notifications, even when the same control had the focus before the form was hidden.
        m_activeControl = nullptr;
        if (!target || !target->CanFocus()) target = FindNextControl(nullptr, true, true);
        if (target) FocusControl(target);
    } else {
        DoHide();
        if (g_backend) g_backend->HideForm(this);
        // Null asks the screen to choose a successor. The form is no longer visible by now, so it
        // can't be chosen again.
        if (Screen && Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
    }
}

void TCustomForm::SetZOrder(bool topMost) {
    if (topMost && m_visible && !m_popupWindow && Screen) Screen->SetActiveForm(this);
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (CanFireEvents() && OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

// A modal form only gets a result here; RunModalLoop notices it and asks CloseQuery and OnClose
// through CloseModal. For other forms the query comes first, then OnClose may change the action
// from caHide. For the main form any action but caNone ends the application instead of being
// carried out.
void TCustomForm::Close() {
    if (m_modal) {
        m_modalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        m_windowState = wsMinimized;
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

// Called by RunModalLoop once a result is set. If the query refuses, or OnClose answers caNone,
// the result goes back to mrNone, and that is the sign for the loop to carry on. Hiding is left to
// ShowModal.
void TCustomForm::CloseModal() {
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    if (action == caNone)
        m_modalResult = mrNone;
    else if (action == caFree)
        Release();
}

// Puts the deletion off until the message is dispatched, so a form can ask for it from its own
// handlers. The message carries the handle, not a pointer: if the form is gone by then, the lookup
// finds nothing and no harm is done. The flag stops a second message and is taken back if posting
// fails, so that a later call can try again.
void TCustomForm::Release() {
    if (m_releasing) return;
    m_releasing = true;
    if (!Application || !PostMessage(Application->Handle(), CM_RELEASE, Handle(), 0)) m_releasing = false;
}

// Throws unless the form is hidden, enabled and not already modal. It returns when RunModalLoop
// does, and Restore then undoes the modal state, hides the form and reactivates the form that was
// active before. Tokens are needed for both forms, since either may be destroyed during the run.
TModalResult TCustomForm::ShowModal() {
    if (m_visible || !m_enabled || m_modal) throw EInvalidOperation("Cannot make a visible window modal");
    if (!Application) throw EInvalidOperation("There is no application to run a modal form");
    AfterConstruction();
    TCustomForm* previous = Screen ? Screen->ActiveForm() : nullptr;
    TAliveToken previousAlive = previous ? previous->AliveToken() : TAliveToken{};
    TAliveToken alive = AliveToken();
    m_modal = true;
    m_modalResult = mrNone;
    Application->m_modalStack.push_back(this);
    // Leave the modal state also when an error passes.
    struct Restore {
        TCustomForm* form;
        TAliveToken alive;
        TCustomForm* previous;
        TAliveToken previousAlive;
        ~Restore() {
            if (!alive.expired()) {
                if (Application) {
                    auto& st = Application->m_modalStack;
                    st.erase(std::remove(st.begin(), st.end(), form), st.end());
                }
                form->m_modal = false;
                // This destructor may run while another exception is passing, and a second one
                // leaving it would end the program. An error from OnHide is therefore reported
                // here.
                try {
                    form->Hide();
                } catch (...) {
                    if (Application) Application->HandleException(form);
                }
            }
            if (previous && !previousAlive.expired() && previous->Visible() && Screen)
                Screen->SetActiveForm(previous);
        }
    } restore{this, alive, previous, previousAlive};
    Show();
    Application->RunModalLoop(this);
    // The form was destroyed during the run, so no member may be read. On the next line the result
    // is copied before Restore runs, so a handler called by the hiding can't change what the
    // caller gets.
    if (alive.expired()) return mrCancel;
    return m_modalResult;
}

// Asks the action lists first, then the pop-up menus from the active control outwards, then the
// main menu; the first taker ends the search.
bool TCustomForm::IsShortCut(Word key, TShiftState shift) {
    const TShortCut sc = ShortCut(key, shift);
    if (!sc) return false;
    // Running an action can register or remove lists, so the loop goes over a copy and skips a
    // list that has meanwhile left the real one.
    for (TCustomActionList* list : std::vector<TCustomActionList*>(m_actionLists)) {
        if (std::find(m_actionLists.begin(), m_actionLists.end(), list) == m_actionLists.end()) continue;
        if (list->IsShortCut(sc)) return true;
    }
    for (TControl* c = m_activeControl; c; c = c->Parent()) {
        TPopupMenu* menu = c->PopupMenu();
        if (menu && menu->IsShortCut(sc)) return true;
    }
    if (m_menu && m_menu->IsShortCut(sc)) return true;
    return false;
}

bool TCustomForm::DialogKey(Word key, TShiftState shift) {
    // Ctrl+Tab moves on as Tab does, out of a control that keeps Tab.
    if (key == VK_TAB && (shift & ssAlt) == 0) {
        // Shift turns the direction round. The key counts as handled even if there is nowhere to
        // move to.
        SelectNext(m_activeControl, (shift & ssShift) == 0, true);
        return true;
    }
    if (key == VK_F10 && (shift & (ssShift | ssCtrl | ssAlt)) == 0) {
        // The first tool bar that has a button to press takes the focus.
        std::vector<TWinControl*> list;
        GetTabOrderList(list);
        for (TWinControl* c : list)
            if (auto* bar = dynamic_cast<TToolBar*>(c); bar && bar->EnterFromKeyboard()) return true;
        return false;
    }
    return TWinControl::DialogKey(key, shift);
}

// Updates the form's action lists, then actions reached only through visible controls. The set
// keeps an action that several controls share, or that a list already covers, from being updated
// again in the second part.
void TCustomForm::UpdateActions() {
    std::unordered_set<TBasicAction*> done;
    for (TCustomActionList* list : std::vector<TCustomActionList*>(m_actionLists)) {
        if (std::find(m_actionLists.begin(), m_actionLists.end(), list) == m_actionLists.end()) continue;
        // Lists of hidden frames rest.
        auto* ownerControl = dynamic_cast<TControl*>(list->Owner());
        // Skipped lists don't enter their actions in the set, so an action of a hidden frame is
        // still updated if a visible control elsewhere uses it.
        if (ownerControl && ownerControl != this && !ownerControl->Showing()) continue;
        for (int i = 0; i < list->ActionCount(); ++i)
            done.insert(list->Actions(i));
        list->UpdateActions();
    }
    // Actions linked to visible controls but kept in no list of the form.
    std::vector<TControl*> stack{this};
    std::vector<TBasicAction*> extra;
    while (!stack.empty()) {
        TControl* c = stack.back();
        stack.pop_back();
        // Skipping a hidden control also skips everything inside it, because its children are
        // never pushed.
        if (!c->Visible()) continue;
        if (TBasicAction* a = c->Action(); a && done.insert(a).second) extra.push_back(a);
        if (auto* w = dynamic_cast<TWinControl*>(c))
            for (int i = 0; i < w->ControlCount(); ++i)
                stack.push_back(w->Controls(i));
    }
    // The updates wait until the walk is over, since an update handler may add or remove controls.
    for (TBasicAction* a : extra)
        a->Update();
}

void TCustomForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_NEXTDLGCTL:
        // LParam chooses the meaning of WParam: with 0, WParam is a direction (0 forward,
        // otherwise back); with anything else, it is the handle of the control to focus. A handle
        // that is unknown, on another form or not focusable is ignored.
        if (message.LParam == 0) {
            SelectNext(m_activeControl, message.WParam == 0, true);
        } else if (TWinControl* c = FindControl(static_cast<HWND>(message.WParam));
                   c && ContainsControl(c) && c->CanFocus()) {
            c->SetFocus();
        }
        return;
    case WM_CLOSE:
        Close();
        return;
    default:
        TWinControl::WndProc(message);
    }
}

// ---- TFrame ----

TFrame::TFrame(TComponent* AOwner) : TCustomControl(AOwner) {
    m_parentColor = true;
    m_width = 320;
    m_height = 240;
}

TFrame::~TFrame() {
    Destroying();
    DestroyComponents();
    UnregisterActionLists();
}

// The form is looked up before and after the base call, because that call changes the answer. A
// move between parents on the same form leaves the registrations alone; a move to another form
// takes the lists off the old one before they join the new one.
void TFrame::SetParent(TWinControl* parent) {
    TCustomForm* before = GetParentForm(this);
    TCustomControl::SetParent(parent);
    TCustomForm* after = GetParentForm(this);
    if (before != after) {
        UnregisterActionLists();
        if (after) RegisterActionLists(after);
    }
}

void TFrame::SetFocus() {
    // A frame hands the focus on to its first tab stop, and takes it itself only when it has none.
    if (TWinControl* first = FindNextControl(nullptr, true, true)) {
        first->SetFocus();
        return;
    }
    TCustomControl::SetFocus();
}

namespace {
// Calls `visit` for every action list of the frame and of the frames nested in it.
template <class F> void ForEachActionList(TFrame* frame, F visit) {
    std::vector<TComponent*> stack{frame};
    while (!stack.empty()) {
        TComponent* owner = stack.back();
        stack.pop_back();
        // The search follows ownership, not parentage, so it finds non-visual components. Other
        // owned components are not searched, only nested frames.
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            TComponent* c = owner->Components(i);
            if (auto* list = dynamic_cast<TCustomActionList*>(c))
                visit(list);
            else if (dynamic_cast<TFrame*>(c))
                stack.push_back(c); // nested frames bring theirs
        }
    }
}
} // namespace

void TFrame::RegisterActionLists(TCustomForm* form) {
    ForEachActionList(this, [form](TCustomActionList* list) { list->SetForm(form); });
}

void TFrame::UnregisterActionLists() {
    ForEachActionList(this, [](TCustomActionList* list) { list->SetForm(nullptr); });
}

// ---- TScreen ----

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() {
    if (Screen == this) Screen = nullptr;
}

void TScreen::SetCursor(TCursor cursor) {
    m_cursor = cursor;
    if (g_backend) g_backend->SetCursor(cursor);
}

int TScreen::Width() const {
    // The size used without a backend matches the fallback in ApplyPosition, so headless centring
    // gives the same numbers with or without a screen object.
    return g_backend ? g_backend->ScreenSize().cx : 1280;
}
int TScreen::Height() const {
    return g_backend ? g_backend->ScreenSize().cy : 1024;
}

// The order is that of activation, with the latest last, so an index may mean another form after
// any handler has run. Loops that call handlers should copy the list first, as DoIdle does.
TCustomForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_forms[static_cast<size_t>(index)];
}

TWinControl* TScreen::ActiveControl() const {
    return m_activeForm ? m_activeForm->ActiveControl() : nullptr;
}

void TScreen::AddForm(TCustomForm* form) {
    m_forms.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    // The form leaves the list before a successor is sought, so it can't be picked itself.
    m_forms.erase(std::remove(m_forms.begin(), m_forms.end(), form), m_forms.end());
    if (m_activeForm == form) SetActiveForm(nullptr);
}

// Activates a form, or with null finds a successor. With A, B and C listed, activating A gives B,
// C, A; if A is then hidden, the backward search reaches C.
void TScreen::SetActiveForm(TCustomForm* form) {
    if (!form) {
        // The last visible form shown takes over.
        m_activeForm = nullptr;
        for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
            if ((*it)->Visible() && !(*it)->IsDestroying()) {
                form = *it;
                break;
            }
        if (!form) return;
    }
    if (form == m_activeForm) return;
    TCustomForm* old = m_activeForm;
    m_activeForm = form;
    // The most recently activated form goes last, so that it is found first next time.
    m_forms.erase(std::remove(m_forms.begin(), m_forms.end(), form), m_forms.end());
    m_forms.push_back(form);
    // Only the focused control of the active form shows the focus: both forms repaint theirs.
    if (old && old->ActiveControl()) old->ActiveControl()->Invalidate();
    if (form->ActiveControl()) form->ActiveControl()->Invalidate();
    // The handlers come last, when the pointer and the list already agree, so a handler that
    // activates yet another form starts from a consistent state.
    if (old && old->CanFireEvents() && old->OnDeactivate) old->OnDeactivate(old);
    if (form->CanFireEvents() && form->OnActivate) form->OnActivate(form);
}

// ---- TApplication ----

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    m_handle = vclint::AllocateHandle(nullptr);
    Application = this;
    if (!Screen) {
        // A screen made here is owned and deleted by the application; one that already existed is
        // left to its maker.
        Screen = new TScreen(nullptr);
        m_ownsScreen = true;
    }
}

TApplication::~TApplication() {
    Destroying();
    // Forms go while the application is whole, each running OnDestroy first.
    DestroyComponents();
    vclint::Queue().clear();
    if (m_ownsScreen) {
        delete Screen;
        Screen = nullptr;
    }
    if (Application == this) Application = nullptr;
}

void TApplication::SetMainForm(TCustomForm* form) {
    m_mainForm = form;
}

void TApplication::SetCaptureControl(TControl* control) {
    m_captureControl = control;
    // The token is kept beside the pointer so that a control destroyed while holding the capture
    // can be told from a live one.
    m_captureAlive = control ? control->AliveToken() : TAliveToken{};
}

// Wraps calls into handlers, so that an exception is reported and the message loop goes on.
template <class Fn> void TApplication::Guard(TObject* sender, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        HandleException(sender);
    }
}

// Works only from inside a catch block, where there is a current exception; elsewhere it returns
// at once. Rethrowing sorts the exception by type: OnException gets those derived from
// std::exception, and others are shown as unknown.
void TApplication::HandleException(TObject* sender) {
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        if (OnException) {
            // An error raised by OnException itself is shown directly. Passing it to the same
            // handler again could go on without end.
            try {
                OnException(sender, e);
            } catch (const std::exception& again) {
                ShowException(again);
            } catch (...) {
                ShowException(std::runtime_error("Unknown exception"));
            }
        } else {
            ShowException(e);
        }
    } catch (...) {
        ShowException(std::runtime_error("Unknown exception"));
    }
}

void TApplication::ShowException(const std::exception& e) {
    std::string msg = e.what();
    // The framework's rule: a message not ending in punctuation gets a full stop.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    m_shownMessages.push_back(msg);
    if (m_messageHook)
        m_messageHook(msg, m_title);
    else
        std::fprintf(stderr, "%s\n", msg.c_str());
}

// Each handler serves one modal run, in the order queued.
void TApplication::QueueModalHandler(TModalHandler handler) {
    m_modalHandlers.push_back(std::move(handler));
}

// Runs until the form has a result that CloseModal lets stand, or until the form is destroyed. The
// token is tested after each step that can run handlers, before the form is touched again.
void TApplication::RunModalLoop(TCustomForm* form) {
    TAliveToken alive = form->AliveToken();
    if (!m_modalHandlers.empty()) {
        // The handler is taken off the queue before it is called. If it opens a second modal form,
        // that nested run gets the next handler and not this one again.
        TModalHandler handler = std::move(m_modalHandlers.front());
        m_modalHandlers.pop_front();
        handler(*form);
    }
    for (;;) {
        if (alive.expired()) return;
        ProcessMessages();
        if (alive.expired()) return;
        if (m_terminated && form->m_modalResult == mrNone) form->m_modalResult = mrCancel;
        if (form->m_modalResult != mrNone) {
            Guard(form, [&] { form->CloseModal(); });
            if (alive.expired()) return;
            // The result is read again because CloseModal sets it back to mrNone when closing is
            // refused; the loop then goes on.
            if (form->m_modalResult != mrNone) return;
        }
        if (!g_backend) break;
        HandleMessage(true);
    }
    // Headless with nobody left to work the form: close it rather than hang.
    if (!alive.expired() && form->m_modalResult == mrNone) form->m_modalResult = mrCancel;
}

void TApplication::DispatchQueued(HWND wnd, TMessage& message) {
    // Messages to the application's own handle, such as CM_RELEASE, belong to no control and are
    // dealt with by its WndProc.
    if (wnd == m_handle) {
        Guard(this, [&] { WndProc(message); });
        return;
    }
    TWinControl* control = FindControl(wnd);
    if (!control) return; // its window is gone
    Guard(control, [&] {
        switch (message.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const uint32_t cn = message.Msg == WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN;
            // The control and its parents get a first look at the key; a result other than 0 means
            // it was used up, so it is neither translated nor delivered. The lookup is repeated
            // afterwards because that first look may have destroyed the control.
            if (control->Perform(cn, message.WParam, message.LParam) != 0) return;
            control = FindControl(wnd);
            if (!control) return;
            // Translation: the key's character comes right after the key.
            if (message.Msg == WM_KEYDOWN) {
                if (char ch =
                        KeyToChar(static_cast<Word>(message.WParam), KeyDataToShiftState(message.LParam))) {
                    TMessage c;
                    c.Msg = WM_CHAR;
                    c.WParam = static_cast<unsigned char>(ch);
                    c.LParam = message.LParam;
                    // The character goes to the front so that it stays ahead of keys already
                    // waiting. With A and Enter both queued, the 'a' must arrive before Enter is
                    // handled. The cast above keeps the character from being sign-extended in
                    // WParam.
                    vclint::PostFront(wnd, c);
                }
            }
            control->WndProc(message);
            return;
        }
        case WM_CHAR:
            if (control->Perform(CN_CHAR, message.WParam, message.LParam) != 0) return;
            control = FindControl(wnd);
            if (control) control->WndProc(message);
            return;
        default:
            control->WndProc(message);
        }
    });
}

bool TApplication::DispatchNext() {
    auto& q = vclint::Queue();
    if (q.empty()) return false;
    // The message is copied and removed before it is dispatched, since a handler may post more or
    // run a nested modal loop that takes from the same queue.
    vclint::QueuedMessage m = q.front();
    q.pop_front();
    DispatchQueued(m.wnd, m.msg);
    return true;
}

// Drains the queue, including what handlers post meanwhile. It neither polls the backend nor does
// idle work.
void TApplication::ProcessMessages() {
    while (DispatchNext()) {
    }
}

// Does one step: a queued message if there is one, else a poll of the backend, else idle work.
// Waiting comes last and only if the queue is still empty, so a message posted by idle work is not
// held up until the next event. A false result from PumpEvents ends the application.
void TApplication::HandleMessage(bool wait) {
    if (DispatchNext()) return;
    auto& q = vclint::Queue();
    if (g_backend && !g_backend->PumpEvents(false)) {
        Terminate();
        return;
    }
    if (!q.empty()) return;
    DoIdle();
    if (wait && q.empty() && g_backend && !g_backend->PumpEvents(true)) Terminate();
}

void TApplication::DoIdle() {
    bool done = true;
    Guard(this, [&] {
        if (OnIdle) OnIdle(this, done);
    });
    if (!Screen) return;
    // Update handlers can create, destroy or reorder forms, so the loop runs over a copy with
    // tokens. Each form has its own guard, and an error in one does not keep the rest from being
    // updated.
    std::vector<std::pair<TCustomForm*, TAliveToken>> forms;
    for (int i = 0; i < Screen->FormCount(); ++i)
        forms.emplace_back(Screen->Forms(i), Screen->Forms(i)->AliveToken());
    for (const auto& entry : forms) {
        TCustomForm* form = entry.first;
        if (entry.second.expired() || !form->Visible()) continue;
        Guard(form, [form] { form->UpdateActions(); });
    }
}

void TApplication::Run() {
    if (m_mainForm) m_mainForm->Show();
    while (!m_terminated) {
        if (!g_backend && vclint::Queue().empty()) {
            DoIdle();
            // Idle work may have posted messages; only if it left none does the headless run end.
            if (vclint::Queue().empty()) break; // headless and nothing left to do
            continue;
        }
        HandleMessage(true);
    }
}

void TApplication::WndProc(TMessage& message) {
    if (message.Msg == CM_RELEASE) {
        // The handle may no longer lead to a form, in which case the cast gives null and the
        // message is dropped.
        if (auto* form = dynamic_cast<TCustomForm*>(FindControl(static_cast<HWND>(message.WParam))))
            form->Free();
    }
}

TControl* TApplication::MouseTarget(TCustomForm* form, TPoint pt, TWinControl*& windowed,
                                    TPoint& local) const {
    // The deepest visible control under the point; windowed controls receive the message and
    // hand it on to graphic children themselves.
    TWinControl* w = form;
    TPoint p = pt;
    TControl* hit = form;
    for (;;) {
        TControl* c = w->ControlAtPos(p, true, true);
        if (!c) break;
        hit = c;
        auto* cw = dynamic_cast<TWinControl*>(c);
        if (!cw) break;
        // The point is made relative to each windowed control entered. With a panel at (20, 10), a
        // click at (50, 40) becomes (30, 30). A label hit on that panel is returned as the target,
        // but the window stays the panel and the point stays in the panel's coordinates.
        p = {p.x - c->Left(), p.y - c->Top()};
        w = cw;
    }
    windowed = w;
    local = p;
    return hit;
}

void TApplication::MouseInput(TCustomForm* form, TMouseAction action, TMouseButton button, TShiftState shift,
                              TPoint pt) {
    if (!form || !form->Visible() || form->IsDestroying()) return;
    // While a form runs modally, other forms take no input; its own pop-ups do.
    if (TCustomForm* modal = ModalForm(); modal && modal != form && form->PopupParent() != modal) return;
    m_cursorPos = form->ClientToScreen(pt);
    // The rows are indexed by the button's value, so mbLeft, mbRight and mbMiddle must be 0, 1 and
    // 2 in that order.
    const uint32_t msgs[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                 {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                 {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
    const TShiftState held = button == mbLeft ? ssLeft : button == mbRight ? ssRight : ssMiddle;
    TWinControl* windowed = nullptr;
    TPoint local;
    TControl* target = nullptr;
    {
        TWinControl* w = nullptr;
        TPoint p;
        TAliveToken formAlive = form->AliveToken();
        // The enter and leave handlers run here and may rearrange the form, so this first hit test
        // serves only them; the target is worked out afresh below.
        SetMouseControl(MouseTarget(form, pt, w, p));
        if (formAlive.expired() || !form->Visible()) return;
    }
    // During a capture, moves and releases go to the capturing control wherever the pointer is, so
    // a drag can go past its edge. Presses still go to the control under the pointer.
    TControl* capture = CaptureControl();
    if (capture && (action == TMouseAction::Up || action == TMouseAction::Move) &&
        GetParentForm(capture) == form) {
        target = capture;
        windowed = dynamic_cast<TWinControl*>(capture);
        // A graphic control has no window of its own, so its parent receives the message and the
        // point is measured from the parent.
        if (!windowed) windowed = capture->Parent();
        const TPoint origin =
            (windowed == capture ? capture : static_cast<TControl*>(windowed))->ClientToParent({0, 0}, form);
        // The result can be negative: with the window at (20, 10), a pointer at (5, 40) gives
        // (-15, 30).
        local = {pt.x - origin.x, pt.y - origin.y};
    } else {
        target = MouseTarget(form, pt, windowed, local);
    }
    if (!windowed) return;
    // A disabled control (or one inside a disabled parent) takes no mouse input.
    for (TControl* c = target; c; c = c->Parent())
        if (!c->Enabled()) return;

    // A press anywhere but on an open drop-down or its field closes it.
    if (action == TMouseAction::Down || action == TMouseAction::DblClick) {
        TAliveToken targetAlive = target->AliveToken();
        Guard(form, [&] { TDropDownForm::PressedElsewhere(target); });
        // Closing the drop-down runs handlers that may destroy the target or hide the form, and
        // the press is then dropped.
        if (targetAlive.expired() || !form->Visible()) return;
    }
    uint32_t msg = WM_MOUSEMOVE;
    WPARAM flags = ShiftToMouseFlags(shift);
    switch (action) {
    case TMouseAction::Down:
        msg = msgs[button][0];
        // The pressed button is added to the flags in case the caller's shift state does not have
        // it yet.
        flags |= ShiftToMouseFlags(held);
        if (target->ControlStyle() & csCaptureMouse) SetCaptureControl(target);
        break;
    case TMouseAction::DblClick:
        // Controls that do not take double clicks see a second press.
        msg = (target->ControlStyle() & csDoubleClicks) ? msgs[button][2] : msgs[button][0];
        flags |= ShiftToMouseFlags(held);
        if (target->ControlStyle() & csCaptureMouse) SetCaptureControl(target);
        break;
    case TMouseAction::Up:
        // The capture ends when the release has been handled (TControl's mouse handling).
        msg = msgs[button][1];
        break;
    case TMouseAction::Move:
        msg = WM_MOUSEMOVE;
        break;
    }
    // The message is queued, not handled here, so input keeps its order with keys and posted
    // messages, and errors in handlers meet the guard in DispatchQueued.
    PostMessage(windowed, msg, flags, MakeLParam(local.x, local.y));
}

void TApplication::SetMouseControl(TControl* control) {
    TControl* before = MouseControl();
    if (before == control) return;
    TAliveToken alive = control ? control->AliveToken() : TAliveToken{};
    // The new control is stored before the handlers run, so a nested call sees the current state.
    // CM_MOUSEENTER follows only if the leave handler has neither destroyed the control nor moved
    // the mouse on to another.
    m_mouseControl = control;
    m_mouseAlive = alive;
    if (before) Guard(before, [&] { before->Perform(CM_MOUSELEAVE); });
    if (control && !alive.expired() && MouseControl() == control)
        Guard(control, [&] { control->Perform(CM_MOUSEENTER); });
}

void TApplication::MouseLeftWindow(TCustomForm* form) {
    TControl* c = MouseControl();
    // A null form stands for all forms. Otherwise the control is left only if it is that form or
    // lies in it, so a late event from one window does not disturb another.
    if (c && (!form || c == form || form->ContainsControl(c))) SetMouseControl(nullptr);
}

void TApplication::KeyInput(bool down, Word key, TShiftState shift) {
    // The held modifier keys follow the events.
    const TShiftState mod = key == VK_SHIFT     ? ssShift
                            : key == VK_CONTROL ? ssCtrl
                            : key == VK_MENU    ? ssAlt
                                                : 0;
    // The key's own bit is added or removed here, so the state is right after the event whether or
    // not the caller counted it: pressing Shift with an empty state gives ssShift, and releasing
    // it clears the bit. This happens before the target is sought, so it stays current even when
    // no form takes the key.
    m_shiftState = down ? static_cast<TShiftState>(shift | mod) : static_cast<TShiftState>(shift & ~mod);
    TWinControl* target = KeyTarget();
    if (!target) return;
    const bool sys = (shift & ssAlt) != 0;
    const uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostMessage(target, msg, key, static_cast<LPARAM>(shift));
}

// A modal form comes before the active one, so keys can't reach the forms behind it. Without an
// active control the form itself gets the keys.
TWinControl* TApplication::KeyTarget() const {
    TCustomForm* form = ModalForm();
    if (!form && Screen) form = Screen->ActiveForm();
    if (!form || !form->Visible()) return nullptr;
    TWinControl* target = form->ActiveControl();
    return target ? target : form;
}

void TApplication::TextInput(const std::string& utf8) {
    TWinControl* target = KeyTarget();
    if (!target) return;
    // Each byte goes as a message of its own: 'é' arrives as 0xC3 and then 0xA9. The loop variable
    // is unsigned so that such bytes stay positive in WParam.
    for (unsigned char byte : utf8)
        PostMessage(target, WM_CHAR, byte, static_cast<LPARAM>(m_shiftState));
}
