// The test application object and the simulated mouse, key, text and menu input, each handed to
// TApplication's input entry points in form coordinates.
#include "vcl/TestDriver.h"

#include <stdexcept>

namespace vcltest {

// The input helpers share one path: a point inside a control becomes a point on its form, the
// event goes to the global Application, and the message queue is drained before the helper
// returns. A TTestApplication must therefore exist first; App and FormOf throw std::logic_error
// when there is no application or the form is not visible. Click and DblClick send several events
// in a row and hold a token of the form between them, since a handler may free it.
TTestApplication::TTestApplication() : m_app(new TApplication(nullptr)) {
    // The hook's body is empty, so a message that reaches it is dropped there; tests read the
    // texts through ShownMessages.
    m_app->SetMessageHook([](const std::string&, const std::string&) {});
}

TTestApplication::~TTestApplication() {
    delete m_app;
}

const std::vector<std::string>& TTestApplication::Messages() const {
    return m_app->ShownMessages();
}

namespace {
TApplication& App() {
    if (!Application) throw std::logic_error("no application");
    return *Application;
}

TCustomForm* FormOf(const TControl* control) {
    TCustomForm* form = GetParentForm(control);
    if (!form || !form->Visible()) throw std::logic_error("the control is not on a shown form");
    return form;
}
} // namespace

TPoint FormPoint(const TControl* control, int x, int y) {
    TCustomForm* form = FormOf(control);
    // Each axis falls back on its own: for a control 80 wide and 24 high, (-1, 3) becomes (40, 3).
    // A point left of or above the client area cannot be asked for, as any negative value means
    // the centre.
    if (x < 0) x = control->ClientWidth() / 2;
    if (y < 0) y = control->ClientHeight() / 2;
    if (control == form) return {x, y};
    return control->ClientToParent({x, y}, form);
}

void MouseDown(const TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
    const TPoint p = FormPoint(control, x, y);
    App().MouseInput(FormOf(control), TMouseAction::Down, button, shift, p);
    ProcessMessages();
}

void MouseUp(const TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
    const TPoint p = FormPoint(control, x, y);
    App().MouseInput(FormOf(control), TMouseAction::Up, button, shift, p);
    ProcessMessages();
}

void MouseMove(const TControl* control, int x, int y, TShiftState shift) {
    const TPoint p = FormPoint(control, x, y);
    App().MouseInput(FormOf(control), TMouseAction::Move, mbLeft, shift, p);
    ProcessMessages();
}

void Click(const TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
    // The form is looked up once: the click may free the control.
    TCustomForm* form = FormOf(control);
    // Worked out before the press, so the release lands on the same spot even if a handler moves
    // or frees the control.
    const TPoint p = FormPoint(control, x, y);
    TAliveToken alive = form->AliveToken();
    App().MouseInput(form, TMouseAction::Down, button, shift, p);
    ProcessMessages();
    // The token is tested first because calling Visible on a freed form is undefined. A form that
    // the press hid gets no release.
    if (alive.expired() || !form->Visible()) return;
    App().MouseInput(form, TMouseAction::Up, button, shift, p);
    ProcessMessages();
}

void RightClick(const TControl* control, int x, int y, TShiftState shift) {
    Click(control, x, y, mbRight, shift);
}

void DblClick(const TControl* control, int x, int y, TShiftState shift) {
    TCustomForm* form = FormOf(control);
    const TPoint p = FormPoint(control, x, y);
    TAliveToken alive = form->AliveToken();
    const TMouseAction steps[] = {TMouseAction::Down, TMouseAction::Up, TMouseAction::DblClick,
                                  TMouseAction::Up};
    for (TMouseAction a : steps) {
        if (alive.expired() || !form->Visible()) return;
        App().MouseInput(form, a, mbLeft, shift, p);
        ProcessMessages();
    }
}

void KeyDown(Word key, TShiftState shift) {
    App().KeyInput(true, key, shift);
    ProcessMessages();
}

void KeyUp(Word key, TShiftState shift) {
    App().KeyInput(false, key, shift);
    ProcessMessages();
}

void PressKey(Word key, TShiftState shift) {
    KeyDown(key, shift);
    KeyUp(key, shift);
}

void Type(const std::string& utf8) {
    App().TextInput(utf8);
    ProcessMessages();
}

void ProcessMessages() {
    App().ProcessMessages();
}

void RunIdle() {
    // Queued messages go first, so the idle cycle sees what they changed.
    App().ProcessMessages();
    App().DoIdle();
}

void QueueModalHandler(TModalHandler handler) {
    App().QueueModalHandler(std::move(handler));
}

TPopupMenu* OpenPopupMenu() {
    return TPopupMenu::OpenMenu();
}

void ClickMenuItem(TMenuItem* item) {
    if (!item) throw std::logic_error("no menu item");
    TMenu* menu = item->GetParentMenu();
    auto* popup = dynamic_cast<TPopupMenu*>(menu);
    if (!popup || !popup->IsOpen()) throw std::logic_error("the item's menu is not open");
    // Walks up through the enclosing items, so an item under a hidden or disabled submenu is
    // refused too. The walk stops at the item without a parent, whose own state is not looked at.
    for (TMenuItem* p = item; p && p->Parent(); p = p->Parent())
        if (!p->Visible() || !p->Enabled()) throw std::logic_error("the menu item cannot be clicked");
    if (item->Count() > 0 || item->IsLine())
        throw std::logic_error("the menu item opens a submenu or is a separator");
    // Closed before the handler runs, so the handler finds this menu shut and can open another.
    popup->CloseMenu();
    try {
        item->Click();
    } catch (...) {
        // A handler's exception goes to the application and does not reach the caller; a test
        // looks for it in Messages.
        App().HandleException(item);
    }
    ProcessMessages();
}

} // namespace vcltest
