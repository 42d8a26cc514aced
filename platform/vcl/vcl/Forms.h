#pragma once
// Forms, frames, the application object (owner of forms, message loop, idle-time action updates,
// modal loop, exception handler, input entry points) and the screen.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/ActnList.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"

class TCustomForm;
class TMainMenu;

enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition : uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

using TCloseEvent = TDelegate<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TDelegate<void(TObject* Sender, bool& CanClose)>;

// A top-level window. Its Left/Top are the screen position of its client area and Width/Height
// its client size; the window frame is the backend's business.
class TCustomForm : public TWinControl {
    ZN_CLASS(TCustomForm, TWinControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Runs OnCreate once. Whoever creates a form calls it after the most derived constructor has
    // run (TApplication::CreateForm and NewForm do); Show and ShowModal call it if nobody did.
    // Until then the form is still being created: IsLoading() answers true, so that handlers that
    // the constructors' wiring sets off can tell (OnCreate itself already sees it false).
    void AfterConstruction();

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle v) { m_borderStyle = v; }
    TFormStyle FormStyle() const { return m_formStyle; }
    void SetFormStyle(TFormStyle v) { m_formStyle = v; }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition v) { m_position = v; }
    TWindowState WindowState() const { return m_windowState; }
    void SetWindowState(TWindowState v) { m_windowState = v; }
    // The form sees key messages before the focused control.
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool v) { m_keyPreview = v; }
    // The control that has (or gets, when the form is shown) the focus.
    TWinControl* ActiveControl() const { return m_activeControl; }
    void SetActiveControl(TWinControl* control);
    TMainMenu* Menu() const { return m_menu; }
    void SetMenu(TMainMenu* menu);

    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult v) { m_modalResult = v; }
    // Shown and not hidden again (Visible).
    bool Modal() const { return m_modal; }
    // The active form of the screen.
    bool Active() const;
    // A pop-up window (a drop-down): shown without taking the activation or the focus, and
    // worked by the mouse also while its parent form runs modally.
    bool IsPopupWindow() const { return m_popupWindow; }
    // The form a pop-up window opens for, or null.
    TCustomForm* PopupParent() const { return m_popupParentAlive.expired() ? nullptr : m_popupParent; }

    // Shows the form non-modally and makes it the active form.
    void Show();
    void Hide();
    // Shows the form and runs a nested loop until ModalResult is set; returns it. The loop is
    // driven by the window backend, or headless by the next queued modal handler (see
    // TApplication::QueueModalHandler). With neither, the form is closed at once with mrCancel,
    // so that nothing hangs. Raises EInvalidOperation for a visible or already modal form.
    virtual TModalResult ShowModal();
    // Asks OnCloseQuery, then runs OnClose with caHide (caFree for a modal result of a freed form)
    // and carries out the action; a modal form gets mrCancel instead.
    void Close();
    // OnCloseQuery's answer (true without a handler).
    virtual bool CloseQuery();
    // Frees the form once the messages now waiting have been handled (safe inside its handlers).
    void Release();

    // Moves the focus to `control` (a descendant), sending exit and enter notifications.
    void FocusControl(TWinControl* control);
    // A control leaves the form, is hidden, disabled or freed: the focus leaves it.
    void ControlRemoving(TControl* control);
    // Frees the form now, running OnDestroy while it is whole (a bare delete of a derived form
    // runs OnDestroy only after the derived parts are gone).
    void Free();
    // Matches a shortcut: the form's action lists in list order, the popup menus of the focused
    // control and its parents, then the main menu. True when something ran.
    virtual bool IsShortCut(Word key, TShiftState shift);

    // The ordered list of action lists searched for shortcuts: the form's own and those of the
    // frames on it. A frame brought to the front moves its lists to the start.
    std::vector<TCustomActionList*>& ActionLists() { return m_actionLists; }
    const std::vector<TCustomActionList*>& ActionLists() const { return m_actionLists; }
    // Updates the actions of this form and of its visible frames (one idle cycle for the form).
    void UpdateActions();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    void WndProc(TMessage& message) override;
    TPoint ClientOrigin() const override;
    bool CanFocus() const override;
    // Tells the backend, so that the window follows.
    void SetBounds(int left, int top, int width, int height) override;

protected:
    friend class TApplication;
    void TextChanged() override;
    friend class TCustomActionList;
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    // Runs OnDestroy once, while the form is still whole (from Release, closing with caFree, the
    // application's clean-up, or, as a last resort, the destructor).
    void DoDestroy();
    // Enter and Escape go to the controls (default and cancel buttons), Tab moves the focus.
    bool DialogKey(Word key, TShiftState shift) override;
    void VisibleChanged() override;
    void SetZOrder(bool topMost) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Makes the form a pop-up window (before it is first shown) and names the form it opens for.
    void SetPopupWindow(bool on) { m_popupWindow = on; }
    void SetPopupParent(TCustomForm* form) {
        m_popupParent = form;
        m_popupParentAlive = form ? form->AliveToken() : TAliveToken{};
    }

private:
    class TDestroyWatcher;
    // Places the form the first time it is shown, after Position.
    void ApplyPosition();
    void CloseModal();

    TFormBorderStyle m_borderStyle{bsSizeable};
    TFormStyle m_formStyle{fsNormal};
    TPosition m_position{poDesigned};
    TWindowState m_windowState{wsNormal};
    bool m_keyPreview{false};
    bool m_created{false};
    bool m_destroyed{false};
    bool m_modal{false};
    bool m_placed{false};
    bool m_releasing{false};
    bool m_popupWindow{false};
    TCustomForm* m_popupParent{nullptr};
    TAliveToken m_popupParentAlive;
    TModalResult m_modalResult{mrNone};
    TWinControl* m_activeControl{nullptr};
    TMainMenu* m_menu{nullptr};
    std::vector<TCustomActionList*> m_actionLists;
    std::unique_ptr<TComponent> m_watcher;
};

class TForm : public TCustomForm {
    ZN_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// Creates a form with `args` and runs its OnCreate (AfterConstruction).
template <class F, class... A> F* NewForm(A&&... args) {
    F* form = new F(std::forward<A>(args)...);
    form->AfterConstruction();
    return form;
}

// Frees a form with Free(), so that OnDestroy runs while the form is whole: the one way to hold a
// form its holder frees, such as a modal dialog, also when an error passes.
struct TFormFree {
    void operator()(TCustomForm* form) const {
        if (form) form->Free();
    }
};
template <class F> using TFormPtr = std::unique_ptr<F, TFormFree>;
// A form made as NewForm makes it, held by a TFormPtr.
template <class F, class... A> TFormPtr<F> MakeForm(A&&... args) {
    return TFormPtr<F>(NewForm<F>(std::forward<A>(args)...));
}

// A windowed container with its own components. Action lists owned by a frame join the
// action-list list of the form the frame is placed on.
class TFrame : public TCustomControl {
    ZN_CLASS(TFrame, TCustomControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TFrame(TComponent* AOwner);
    ~TFrame() override;
    void SetParent(TWinControl* parent) override;
    // A frame takes no keys itself: the focus goes on to its first tab stop, when it has one.
    void SetFocus() override;

private:
    // Adds (or removes) the action lists owned by this frame to the parent form's list.
    void RegisterActionLists(TCustomForm* form);
    void UnregisterActionLists();
};

using TExceptionEvent = TDelegate<void(TObject* Sender, const std::exception& E)>;
using TIdleEvent = TDelegate<void(TObject* Sender, bool& Done)>;
// Receives a form that has just become modal and works it (headless tests).
using TModalHandler = std::function<void(TCustomForm& form)>;

enum class TMouseAction : uint8_t { Down, Up, Move, DblClick };

// The application object: created by the host (one per process), owner of the forms.
class TApplication : public TComponent {
    ZN_CLASS(TApplication, TComponent)
public:
    // Sets the global Application (and creates Screen when there is none).
    explicit TApplication(TComponent* AOwner = nullptr);
    // Frees the forms while the application is whole, then clears the globals.
    ~TApplication() override;

    HWND Handle() const { return m_handle; }
    TCustomForm* MainForm() const { return m_mainForm; }
    void SetMainForm(TCustomForm* form);
    const std::string& Title() const { return m_title; }
    void SetTitle(const std::string& t) { m_title = t; }
    const std::string& ExeName() const { return m_exeName; }
    void SetExeName(const std::string& n) { m_exeName = n; }

    // Creates a form owned by the application and runs its OnCreate; the first one created
    // becomes the main form.
    template <class F> void CreateForm(F*& ref) {
        ref = new F(this);
        if (!m_mainForm) m_mainForm = ref;
        ref->AfterConstruction();
    }

    // Handles every waiting message (also those posted meanwhile); no idle cycle.
    void ProcessMessages();
    // One step of the loop: a waiting message, or else (pumping the backend) an idle cycle;
    // with `wait` and a backend, blocks for the next event.
    void HandleMessage(bool wait = true);
    // One idle cycle: OnIdle, then the update of every action of every visible form and frame.
    void DoIdle();
    // Shows the main form and runs the loop until Terminate (or the main form closes).
    void Run();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }

    // Call inside a catch block: hands the current exception to OnException, or shows it.
    void HandleException(TObject* sender);
    // Shows an exception's message through the message hook.
    void ShowException(const std::exception& e);
    // Where error messages end up; the default writes them to standard error. The host routes
    // it to its message box.
    using TMessageHook = std::function<void(const std::string& message, const std::string& title)>;
    void SetMessageHook(TMessageHook hook) { m_messageHook = std::move(hook); }
    // Messages shown through the default path since start (tests read them).
    const std::vector<std::string>& ShownMessages() const { return m_shownMessages; }

    // ---- modal loop
    // Queues a handler for the next form that runs modally (first in, first out).
    void QueueModalHandler(TModalHandler handler);
    size_t PendingModalHandlers() const { return m_modalHandlers.size(); }
    // The innermost form running modally, or null.
    TCustomForm* ModalForm() const { return m_modalStack.empty() ? nullptr : m_modalStack.back(); }

    // ---- input, from the window backend or the test driver: the same path for both.
    // A mouse event at a point of the form's client area.
    void MouseInput(TCustomForm* form, TMouseAction action, TMouseButton button, TShiftState shift,
                    TPoint pt);
    // A key pressed (down) or released on the active form; the key message goes to its focused
    // control. Alt makes it a system key. A key down is handled in this order: shortcuts (the
    // form's action lists in list order, then popup menus, then the main menu); dialog keys the
    // control does not want (Tab and Shift+Tab move the focus, Enter and Escape go to the default
    // and cancel buttons); then WM_KEYDOWN (the form's OnKeyDown first with KeyPreview, then the
    // control's) followed by the key's character as WM_CHAR.
    void KeyInput(bool down, Word key, TShiftState shift);
    // Typed text: one WM_CHAR per byte of the UTF-8 text, to the focused control.
    void TextInput(const std::string& utf8);
    // The last mouse position in screen coordinates, and the keys held.
    TPoint CursorPos() const { return m_cursorPos; }
    TShiftState ShiftState() const { return m_shiftState; }
    // The control that holds the mouse between a button press and its release, or null.
    TControl* CaptureControl() const { return m_captureAlive.expired() ? nullptr : m_captureControl; }
    void SetCaptureControl(TControl* control);
    // The control under the mouse (the deepest visible one, enabled or not), or null. It changes
    // with mouse input: the control left gets CM_MOUSELEAVE, then the one entered CM_MOUSEENTER.
    TControl* MouseControl() const { return m_mouseAlive.expired() ? nullptr : m_mouseControl; }
    // The mouse left the form's window (from the backend): the control under it is left.
    void MouseLeftWindow(TCustomForm* form);

    TExceptionEvent OnException;
    TIdleEvent OnIdle;

    // The application's own window procedure (messages posted to Handle()).
    virtual void WndProc(TMessage& message);

private:
    friend class TCustomForm;
    // Dispatches one queued message with the key preprocessing; exceptions go to HandleException.
    void DispatchQueued(HWND wnd, TMessage& message);
    // Takes the first queued message and dispatches it; false when the queue is empty.
    bool DispatchNext();
    // Where key messages go: the focused control of the modal (else the active) visible form, or
    // the form itself; null when there is no such form.
    TWinControl* KeyTarget() const;
    // Runs `fn`, routing any exception to HandleException.
    template <class Fn> void Guard(TObject* sender, Fn&& fn);
    TControl* MouseTarget(TCustomForm* form, TPoint pt, TWinControl*& windowed, TPoint& local) const;
    void SetMouseControl(TControl* control);
    void RunModalLoop(TCustomForm* form);

    HWND m_handle{0};
    TCustomForm* m_mainForm{nullptr};
    std::string m_title, m_exeName;
    bool m_terminated{false};
    bool m_ownsScreen{false};
    TMessageHook m_messageHook;
    std::vector<std::string> m_shownMessages;
    std::deque<TModalHandler> m_modalHandlers;
    std::vector<TCustomForm*> m_modalStack;
    TPoint m_cursorPos;
    TShiftState m_shiftState{0};
    TControl* m_captureControl{nullptr};
    TAliveToken m_captureAlive;
    TControl* m_mouseControl{nullptr};
    TAliveToken m_mouseAlive;
};

// The screen: cursor, size, the forms and the active one.
class TScreen : public TComponent {
    ZN_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;
    TCursor Cursor() const { return m_cursor; }
    // Sets the application-wide cursor (crHourGlass while busy); the backend shows it.
    void SetCursor(TCursor cursor);
    int Width() const;
    int Height() const;
    int FormCount() const { return static_cast<int>(m_forms.size()); }
    TCustomForm* Forms(int index) const;
    TCustomForm* ActiveForm() const { return m_activeForm; }
    // The focused control of the active form, or null.
    TWinControl* ActiveControl() const;

private:
    friend class TCustomForm;
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form);
    std::vector<TCustomForm*> m_forms;
    TCustomForm* m_activeForm{nullptr};
    TCursor m_cursor{crDefault};
};

extern TApplication* Application;
extern TScreen* Screen;

// The mouse position in screen coordinates (the last input event's).
TPoint GetCursorPos();
