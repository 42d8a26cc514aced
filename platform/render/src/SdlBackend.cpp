// TSdlBackend: SDL windows for forms (drop-downs and modal dialogs typed for the window manager),
// painting, the event pump with mouse, keyboard, wheel and window events, cursors and clipboard.
#include "render/SdlBackend.h"

#include <cairo.h>
#include <SDL.h>

#include <algorithm>

#include "render/CairoCanvas.h"
#include "render/Renderer.h"
#include "render/SdlKeys.h"
#include "SdlHint.h"
#include "SdlPopupMenu.h"
#include "SdlPresent.h"
#include "X11Desktop.h"

struct TSdlBackend::Window {
    TCustomForm* form{nullptr};
    SDL_Window* window{nullptr};
    uint32_t id{0};
    cairo_surface_t* back{nullptr}; // the form's picture, repainted where invalid
    TRect dirty;
    bool hasDirty{false};
    int paints{0};
    uint64_t shownOrder{0}; // when the window was last shown; later windows sit above earlier ones
    bool visible{false};
    const TCustomForm* owner{nullptr}; // the window a modal form was shown over

    Window() = default;
    ~Window() {
        if (back) cairo_surface_destroy(back);
        if (window) SDL_DestroyWindow(window);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Keeps a single bounding rectangle: (0,0,10,10) and (50,50,60,60) merge into (0,0,60,60).
    // Empty rectangles are dropped, as their coordinates would stretch the union for nothing.
    void Invalidate(const TRect& r) {
        if (r.IsEmpty()) return;
        if (!hasDirty) {
            dirty = r;
            hasDirty = true;
        } else {
            dirty = {std::min(dirty.Left, r.Left), std::min(dirty.Top, r.Top), std::max(dirty.Right, r.Right),
                     std::max(dirty.Bottom, r.Bottom)};
        }
    }
    // The minimum of 1 matches the size Paint uses, so a form with zero width or height still gets
    // a dirty area.
    void InvalidateAll() { Invalidate(Rect(0, 0, std::max(1, form->Width()), std::max(1, form->Height()))); }
};

namespace {

// Grows with every ShowForm call on any backend object; a higher number means shown later.
uint64_t g_showCounter = 0;

// Runs an input or notification call; what escapes goes to the application's exception handler,
// as it would from the message loop.
template <class Fn> void Guarded(TObject* sender, Fn&& fn) {
    // Stopping exceptions here lets callers finish their own steps, such as resetting
    // m_applyingGeometry after SetBounds. Without an Application the exception is dropped.
    try {
        fn();
    } catch (...) {
        if (Application) Application->HandleException(sender);
    }
}

// Several toolkit cursors share one SDL cursor, and unknown values become the arrow.
SDL_SystemCursor SystemCursor(int cursor) {
    switch (cursor) {
    case crIBeam:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case crHourGlass:
    case crSQLWait:
        return SDL_SYSTEM_CURSOR_WAIT;
    case crAppStart:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    case crCross:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case crSizeNESW:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case crSizeNWSE:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case crSizeNS:
    case crVSplit:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case crSizeWE:
    case crHSplit:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case crSizeAll:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case crNo:
    case crNoDrop:
        return SDL_SYSTEM_CURSOR_NO;
    case crHandPoint:
        return SDL_SYSTEM_CURSOR_HAND;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

TMouseButton ToMouseButton(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_RIGHT:
        return mbRight;
    case SDL_BUTTON_MIDDLE:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

TShiftState ButtonBit(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return ssLeft;
    case SDL_BUTTON_RIGHT:
        return ssRight;
    case SDL_BUTTON_MIDDLE:
        return ssMiddle;
    default:
        return 0;
    }
}

TShiftState HeldButtons() {
    return SdlButtonsToShift(SDL_GetMouseState(nullptr, nullptr));
}

} // namespace

TSdlBackend::TSdlBackend() {
    // Closing a form's window asks the form to close; the application decides when to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Forms are painted in software; a GL-backed window surface would only add a GL stack.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL counts presses up to 32 px apart as one double click; the desktop's rule is 4 px and
    // the settings daemon's time. The backend decides itself (m_doubleClick); SDL's count agrees.
    const TX11DesktopSettings desktop = ReadX11DesktopSettings();
    if (desktop.doubleClickTimeMs) m_doubleClick.SetTimeMs(*desktop.doubleClickTimeMs);
    m_xftDpi = desktop.xftDpi;
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, std::to_string(m_doubleClick.Distance()).c_str());
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(m_doubleClick.TimeMs()).c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        m_error = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    // SDL's mouse events carry no modifiers and SDL_GetModState goes stale while no window has the
    // keyboard; the X button event's own state is right.
    if (VideoDriver() == "x11") SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    m_wakeEvent = SDL_RegisterEvents(1);
    m_popup = std::make_unique<TSdlPopupMenu>();
    m_hint = std::make_unique<TSdlHint>(SDL_RegisterEvents(1));
    SDL_StartTextInput();
    ActivateRenderer();
}

TSdlBackend::~TSdlBackend() {
    if (WindowBackend() == this) SetWindowBackend(nullptr);
    // Everything that holds SDL resources has to go before SDL_QuitSubSystem below: menu, hint,
    // form windows, then cursors.
    m_popup.reset();
    m_hint.reset();
    m_windows.clear();
    for (auto& [cursor, sdlCursor] : m_cursors)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(sdlCursor));
    if (Ok()) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    }
}

std::string TSdlBackend::VideoDriver() const {
    const char* name = Ok() ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

TSdlBackend::Window* TSdlBackend::Find(const TCustomForm* form) const {
    auto it = m_windows.find(form);
    return it == m_windows.end() ? nullptr : it->second.get();
}

TSdlBackend::Window* TSdlBackend::FindById(uint32_t id) const {
    // Yields null for windows that belong to no form, and for events still queued after their
    // form's window was destroyed.
    for (const auto& [form, w] : m_windows)
        if (w->id == id) return w.get();
    return nullptr;
}

void TSdlBackend::ShowForm(TCustomForm* form) {
    if (!Ok() || !form) return;
    Window* w = Find(form);
    if (!w) {
        auto created = std::make_unique<Window>();
        created->form = form;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        // A drop-down: a frameless window above the others that the window manager leaves alone
        // (override-redirect on X), so that it never takes the keyboard from its field.
        if (form->IsPopupWindow()) {
            flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP |
                     SDL_WINDOW_SKIP_TASKBAR;
        } else if (form->BorderStyle() == bsNone) {
            flags |= SDL_WINDOW_BORDERLESS;
        } else if (form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if (form->BorderStyle() == bsToolWindow || form->BorderStyle() == bsSizeToolWin)
            flags |= SDL_WINDOW_UTILITY;
        // A modal form is a dialog of the window it was opened over: the window manager then gives
        // it no minimise or maximise button and keeps it above its owner. The type is read when
        // the window is made.
        const bool dialog = form->Modal();
        if (dialog) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
        created->window =
            SDL_CreateWindow(WindowTitle(form).c_str(), Device(form->Left()), Device(form->Top()),
                             Device(std::max(1, form->Width())), Device(std::max(1, form->Height())), flags);
        if (dialog) SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, nullptr);
        if (!created->window) {
            m_windowError = std::string("SDL window: ") + SDL_GetError();
            return;
        }
        m_windowError.clear();
        created->id = SDL_GetWindowID(created->window);
        SetX11WindowTitle(created->window, WindowTitle(form));
        w = created.get();
        m_windows.emplace(form, std::move(created));
    }
    // The owner of a modal form: the window shown last before it.
    w->owner = nullptr;
    if (form->Modal()) {
        const Window* owner = nullptr;
        for (const auto& [other, ow] : m_windows)
            if (ow.get() != w && ow->visible && (!owner || ow->shownOrder > owner->shownOrder))
                owner = ow.get();
        if (owner) {
            w->owner = owner->form;
            SDL_SetWindowModalFor(w->window, owner->window);
            const Uint32 flags = SDL_GetWindowFlags(w->window);
            if (!(flags & SDL_WINDOW_SHOWN))
                MarkX11WindowModal(w->window, (flags & SDL_WINDOW_RESIZABLE) != 0);
        }
    }
    w->shownOrder = ++g_showCounter;
    w->visible = true;
    ApplyGeometry(*w);
    SDL_ShowWindow(w->window);
    if (!form->IsPopupWindow()) SDL_RaiseWindow(w->window);
    // Without a window manager nobody else gives a dialog the keyboard.
    if (w->owner) SDL_SetWindowInputFocus(w->window);
    w->InvalidateAll();
}

void TSdlBackend::HideForm(TCustomForm* form) {
    if (Window* w = Find(form)) {
        w->visible = false;
        SDL_HideWindow(w->window);
        // What the hidden window covered shows again at once, also while the application is
        // busy and runs no loop (a long deletion after its confirmation box).
        for (auto& [other, ow] : m_windows)
            if (ow->visible && ow->back) PresentToWindow(ow->back, ow->window);
        // The keyboard goes back to the owner; when it went with the window (no window manager
        // to hand it on), to the window shown last.
        Window* next = Find(w->owner);
        if (!next || !next->visible) {
            next = nullptr;
            if (X11KeyboardLost(w->window))
                for (auto& [other, ow] : m_windows)
                    if (ow->visible && !ow->form->IsPopupWindow() &&
                        (!next || ow->shownOrder > next->shownOrder))
                        next = ow.get();
        }
        if (next) {
            SDL_RaiseWindow(next->window);
            SDL_SetWindowInputFocus(next->window);
        }
        w->owner = nullptr;
    }
}

void TSdlBackend::DestroyForm(TCustomForm* form) {
    for (auto& [other, w] : m_windows)
        if (w->owner == form) w->owner = nullptr;
    m_windows.erase(form);
    m_titles.erase(form);
}

void TSdlBackend::SetWindowTitle(const TCustomForm* form, const std::string& title) {
    if (title.empty())
        m_titles.erase(form);
    else
        m_titles[form] = title;
    if (Window* w = Find(form)) ApplyGeometry(*w);
}

std::string TSdlBackend::WindowTitle(const TCustomForm* form) const {
    auto it = m_titles.find(form);
    return it != m_titles.end() ? it->second : form->Caption();
}

void TSdlBackend::InvalidateForm(TCustomForm* form, const TRect& rect) {
    // A rectangle wholly outside the form intersects to an empty one, which Invalidate ignores.
    if (Window* w = Find(form)) w->Invalidate(rect.Intersect(Rect(0, 0, form->Width(), form->Height())));
}

void TSdlBackend::UpdateForm(TCustomForm* form) {
    // Paints at once instead of waiting for the next PumpEvents.
    if (Window* w = Find(form); w && w->visible && w->hasDirty) Paint(*w);
}

void TSdlBackend::FormChanged(TCustomForm* form) {
    if (Window* w = Find(form)) ApplyGeometry(*w);
}

void TSdlBackend::ApplyGeometry(Window& w) {
    if (m_applyingGeometry) return;
    m_applyingGeometry = true;
    if (const std::string title = WindowTitle(w.form); title != SDL_GetWindowTitle(w.window)) {
        SDL_SetWindowTitle(w.window, title.c_str());
        SetX11WindowTitle(w.window, title);
    }
    int x = 0, y = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &cw, &ch);
    const int fx = Device(w.form->Left()), fy = Device(w.form->Top());
    const int fw = Device(std::max(1, w.form->Width())), fh = Device(std::max(1, w.form->Height()));
    if (x != fx || y != fy) SDL_SetWindowPosition(w.window, fx, fy);
    if (cw != fw || ch != fh) {
        SDL_SetWindowSize(w.window, fw, fh);
        w.InvalidateAll();
    }
    m_applyingGeometry = false;
}

void TSdlBackend::Paint(Window& w) {
    const int width = std::max(1, w.form->Width()), height = std::max(1, w.form->Height());
    if (!w.back || cairo_image_surface_get_width(w.back) != Device(width) ||
        cairo_image_surface_get_height(w.back) != Device(height)) {
        if (w.back) cairo_surface_destroy(w.back);
        w.back = CreateWindowPicture({width, height}, m_scale);
        w.dirty = Rect(0, 0, width, height);
    }
    const TRect dirty = w.dirty;
    w.hasDirty = false;
    cairo_t* cr = cairo_create(w.back);
    {
        TCairoCanvas canvas(cr, {width, height});
        canvas.PushState(dirty, {0, 0});
        canvas.Brush.Color = clBtnFace;
        canvas.FillRect(dirty);
        canvas.Brush.Color = clWhite;
        TCustomForm* form = w.form;
        Guarded(form, [&] { form->PaintTo(canvas); });
        canvas.PopState();
    }
    cairo_destroy(cr);
    // The whole picture goes up: a window surface may have been replaced since the last frame.
    if (PresentToWindow(w.back, w.window)) ++w.paints;
}

void TSdlBackend::PaintPending() {
    std::vector<TCustomForm*> forms;
    // Forms are collected first because painting may change m_windows, which must not happen while
    // it is being iterated.
    for (auto& [form, w] : m_windows)
        if (w->visible && w->hasDirty) forms.push_back(w->form);
    // Painting may free or hide forms; look each one up again.
    for (TCustomForm* form : forms)
        if (Window* w = Find(form); w && w->visible && w->hasDirty) Paint(*w);
}

bool TSdlBackend::InputAllowed(Window& w) {
    // Without a modal form, or for the modal form itself, input passes. If the modal was shown as
    // number 5, a window numbered 7 lies above it and also gets input, while number 3 is refused
    // and the modal window is raised instead.
    TCustomForm* modal = Application ? Application->ModalForm() : nullptr;
    if (!modal || modal == w.form) return true;
    Window* modalWindow = Find(modal);
    if (!modalWindow || w.shownOrder > modalWindow->shownOrder) return true;
    SDL_RaiseWindow(modalWindow->window);
    return false;
}

bool TSdlBackend::PumpEvents(bool wait) {
    if (!Ok()) return false;
    // The menu is synchronised and pending painting done before a possible wait, so the screen is
    // up to date while the thread blocks.
    m_popup->Sync();
    PaintPending();
    SDL_Event e;
    // Waits for one event at most; the loop below then drains the queue without blocking. After
    // SDL_QUIT the loop stops and the result turns false.
    if (wait && SDL_WaitEvent(&e)) HandleEvent(e);
    while (!m_quit && SDL_PollEvent(&e))
        HandleEvent(e);
    return !m_quit;
}

void TSdlBackend::WakeUp() {
    // One wake-up waiting is enough, however many messages are posted meanwhile.
    if (!Ok() || m_wakePending.exchange(true)) return;
    // The event carries no data; it only ends SDL_WaitEvent. The exchange lets just one of several
    // callers push it, until HandleEvent clears the flag.
    SDL_Event e{};
    e.type = m_wakeEvent;
    SDL_PushEvent(&e);
}

void TSdlBackend::HandleWindowEvent(Window& w, const SDL_Event& e) {
    TCustomForm* form = w.form;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        if (InputAllowed(w)) Guarded(form, [form] { form->Close(); });
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The window the user brought forward holds the active form (keys go there).
        if (InputAllowed(w) && form->Visible() && !form->Active() && !form->IsPopupWindow())
            Guarded(form, [form] { form->BringToFront(); });
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // The control under the mouse hears that it was left (a flat button drops its edge).
        if (Application) Guarded(form, [form] { Application->MouseLeftWindow(form); });
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        w.InvalidateAll();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (!m_applyingGeometry &&
            (e.window.data1 != Device(form->Width()) || e.window.data2 != Device(form->Height()))) {
            m_applyingGeometry = true;
            Guarded(form, [&] {
                form->SetBounds(form->Left(), form->Top(), Design(e.window.data1), Design(e.window.data2));
            });
            m_applyingGeometry = false;
        }
        if (Window* again = Find(form)) again->InvalidateAll();
        break;
    case SDL_WINDOWEVENT_MOVED:
        if (!m_applyingGeometry &&
            (e.window.data1 != Device(form->Left()) || e.window.data2 != Device(form->Top()))) {
            m_applyingGeometry = true;
            Guarded(form, [&] {
                form->SetBounds(Design(e.window.data1), Design(e.window.data2), form->Width(),
                                form->Height());
            });
            m_applyingGeometry = false;
        }
        break;
    default:
        break;
    }
}

void TSdlBackend::HandleEvent(const SDL_Event& e) {
    if (e.type == m_wakeEvent) {
        m_wakePending = false;
        return;
    }
    if (m_hint->IsTimerEvent(e)) {
        m_hint->TimerFired(e.user.code);
        return;
    }
    // Pressing or typing puts the hint away.
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEWHEEL) m_hint->Cancel();
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) m_hint->MouseAt(nullptr, {});
    // An open pop-up menu takes the mouse and the keys first.
    if (e.type != SDL_QUIT && m_popup->HandleEvent(e)) {
        if (e.type == SDL_MOUSEBUTTONDOWN) m_doubleClick.Reset(); // a press the menu took pairs with nothing
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        m_quit = true;
        return;
    case SDL_WINDOWEVENT:
        if (Window* w = FindById(e.window.windowID)) HandleWindowEvent(*w, e);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Window* w = FindById(e.button.windowID);
        if (!w || !Application || !InputAllowed(*w)) return;
        TCustomForm* form = w->form;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The X event's own modifiers and time when SDL passed it on; SDL reads the events late, in
        // bursts, so its own time stamps can put two slow clicks together.
        const std::optional<XButton> x = m_xButton;
        m_xButton.reset();
        const TShiftState keys = x ? x->shift : SdlModToShift(static_cast<uint16_t>(SDL_GetModState()));
        TShiftState shift = keys | HeldButtons();
        if (down)
            shift |= ButtonBit(e.button.button);
        else
            shift &= static_cast<TShiftState>(~ButtonBit(e.button.button));
        const bool isDouble =
            down && m_doubleClick.Press(x ? x->timeMs : e.button.timestamp,
                                        {Design(e.button.x), Design(e.button.y)}, e.button.button, w->id);
        const TMouseAction action = !down      ? TMouseAction::Up
                                    : isDouble ? TMouseAction::DblClick
                                               : TMouseAction::Down;
        if (action == TMouseAction::DblClick) shift |= ssDouble;
        const TMouseButton button = ToMouseButton(e.button.button);
        const TPoint pt{Design(e.button.x), Design(e.button.y)};
        Guarded(form, [&] { Application->MouseInput(form, action, button, shift, pt); });
        return;
    }
    case SDL_MOUSEMOTION: {
        Window* w = FindById(e.motion.windowID);
        if (!w || !Application || !InputAllowed(*w)) return;
        TCustomForm* form = w->form;
        const TShiftState shift =
            SdlModToShift(static_cast<uint16_t>(SDL_GetModState())) | SdlButtonsToShift(e.motion.state);
        const TPoint pt{Design(e.motion.x), Design(e.motion.y)};
        Guarded(form, [&] { Application->MouseInput(form, TMouseAction::Move, mbLeft, shift, pt); });
        // The control under the mouse shows its own cursor unless the application set one.
        if (Window* again = FindById(e.motion.windowID)) {
            TControl* under = ControlAt(again->form, pt);
            if (Screen && Screen->Cursor() == crDefault) ShowCursorOf(under);
            if (!(shift & (ssLeft | ssRight | ssMiddle)))
                m_hint->MouseAt(under, again->form->ClientToScreen(pt));
        }
        return;
    }
    case SDL_MOUSEWHEEL: {
        Window* w = FindById(e.wheel.windowID);
        if (!w || !InputAllowed(*w)) return;
        const int delta = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
        const TPoint pt{Design(e.wheel.mouseX), Design(e.wheel.mouseY)};
        const TPoint cursor = w->form->ClientToScreen(pt);
        const WPARAM keys =
            ShiftToMouseFlags(SdlModToShift(static_cast<uint16_t>(SDL_GetModState())) | HeldButtons());
        WheelAt(w->form, pt, (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | (keys & 0xFFFF),
                MakeLParam(cursor.x, cursor.y));
        return;
    }
    case SDL_SYSWMEVENT:
        if (e.syswm.msg) {
            if (auto button = X11ButtonEvent(*e.syswm.msg))
                m_xButton = XButton{button->shift, button->timeMs};
        }
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Window* w = FindById(e.key.windowID);
        if (w && !InputAllowed(*w)) return;
        const Word key = SdlKeyToVirtualKey(e.key.keysym.sym, (e.key.keysym.mod & KMOD_NUM) != 0);
        if (e.type == SDL_KEYDOWN) m_keyMadeText = false;
        if (!key || !Application) return;
        const TShiftState shift = SdlModToShift(e.key.keysym.mod);
        const bool down = e.type == SDL_KEYDOWN;
        if (down) m_keyMadeText = KeyTranslatesToText(key, shift);
        Guarded(Application, [&] { Application->KeyInput(down, key, shift); });
        return;
    }
    case SDL_TEXTINPUT: {
        Window* w = FindById(e.text.windowID);
        if ((w && !InputAllowed(*w)) || !Application) return;
        const std::string text = e.text.text;
        // One printable ASCII character right after a key the toolkit translates itself is that
        // key's character; anything else (IME text, non-ASCII layouts) is new text.
        const bool echo = m_keyMadeText && text.size() == 1 && text[0] >= 0x20 && text[0] < 0x7F;
        m_keyMadeText = false;
        if (echo) return;
        Guarded(Application, [&] { Application->TextInput(text); });
        return;
    }
    default:
        return;
    }
}

bool TSdlBackend::ShowPopupMenu(TPopupMenu* menu, TPoint screenPos) {
    if (!Ok()) return false;
    m_popup->Open(menu, screenPos, ScreenSize());
    return m_popup->IsOpen();
}

void TSdlBackend::SetScale(double scale) {
    if (!(scale >= 0.5 && scale <= 4.0) || scale == m_scale) return;
    m_scale = scale;
    m_popup->SetScale(scale);
    m_hint->SetScale(scale);
    for (auto& [form, w] : m_windows) {
        ApplyGeometry(*w);
        w->InvalidateAll();
    }
}

void TSdlBackend::SetHintDelay(int ms) {
    m_hint->SetDelay(ms);
}

std::string TSdlBackend::ShownHint() const {
    return m_hint && m_hint->Showing() ? m_hint->Text() : std::string();
}

std::vector<uint32_t> TSdlBackend::PopupWindowIds() const {
    return m_popup ? m_popup->WindowIds() : std::vector<uint32_t>{};
}

TRect TSdlBackend::PopupItemRect(const TMenuItem* item) const {
    return m_popup ? m_popup->ItemRect(item) : TRect{};
}

void TSdlBackend::WheelAt(TCustomForm* form, TPoint pt, WPARAM wParam, LPARAM lParam) {
    // The wheel goes to the control under the pointer, as on current desktops, and on to its
    // parents until one takes it: a control that does not scroll (a picker, a combo box) lets
    // it pass and keeps its value.
    TControl* under = ControlAt(form, pt);
    TWinControl* target = dynamic_cast<TWinControl*>(under);
    if (!target && under) target = under->Parent();
    TAliveToken alive = form->AliveToken();
    while (target && !alive.expired()) {
        TAliveToken targetAlive = target->AliveToken();
        LRESULT taken = 0;
        Guarded(target, [&] { taken = SendMessage(target, WM_MOUSEWHEEL, wParam, lParam); });
        if (taken || targetAlive.expired()) return;
        target = target->Parent();
    }
}

TControl* TSdlBackend::ControlAt(TCustomForm* form, TPoint pt) const {
    // Descends from the form to the innermost control at pt. With pt at (50,40) and a panel whose
    // client origin is (30,10) in the form, the panel is searched at (20,30). The walk ends when
    // no child is hit or the child is not a TWinControl; without any hit the form itself is
    // returned.
    TControl* found = form;
    TWinControl* parent = form;
    while (parent) {
        const TPoint origin = parent == form ? TPoint{} : parent->ClientToParent({0, 0}, form);
        TControl* child = parent->ControlAtPos({pt.x - origin.x, pt.y - origin.y}, true, true);
        if (!child) break;
        found = child;
        parent = dynamic_cast<TWinControl*>(child);
    }
    return found;
}

void TSdlBackend::ShowCursorOf(const TControl* control) {
    // A control with the default cursor takes that of its nearest ancestor with another one. The
    // comparison with m_shownCursor avoids setting the same cursor again on every mouse move.
    TCursor cursor = crDefault;
    for (const TControl* c = control; c && cursor == crDefault; c = c->Parent())
        cursor = c->Cursor();
    if (cursor == m_shownCursor) return;
    m_shownCursor = cursor;
    ApplyCursor(cursor);
}

void TSdlBackend::SetCursor(int cursor) {
    // Recorded here as well, so that the next ShowCursorOf compares with the cursor last
    // requested.
    m_shownCursor = static_cast<TCursor>(cursor);
    ApplyCursor(cursor);
}

void TSdlBackend::ApplyCursor(int cursor) {
    if (!Ok()) return;
    const SDL_SystemCursor id = SystemCursor(cursor);
    // Cursors are created on first use, cached by SDL cursor number and freed in the destructor.
    // If creation fails the slot stays null, the current cursor remains and the next call tries
    // again.
    void*& slot = m_cursors[static_cast<int>(id)];
    if (!slot) slot = SDL_CreateSystemCursor(id);
    if (slot) SDL_SetCursor(static_cast<SDL_Cursor*>(slot));
}

TSize TSdlBackend::ScreenSize() const {
    SDL_DisplayMode mode;
    // In design pixels: forms are placed on a screen of that size.
    if (Ok() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
        return {Design(mode.w), Design(mode.h)};
    return IWindowBackend::ScreenSize();
}

bool TSdlBackend::ShowsPopupWindows() const {
    // Off-screen runs (scripts, snapshots) keep drop-downs inside their form, in the picture.
    return HasSystemClipboard();
}

bool TSdlBackend::HasSystemClipboard() const {
    const std::string driver = VideoDriver();
    // These two drivers run without a desktop, so there is no system clipboard to share.
    return !driver.empty() && driver != "offscreen" && driver != "dummy";
}

std::string TSdlBackend::GetClipboardText() {
    if (!HasSystemClipboard()) return {};
    char* text = SDL_GetClipboardText();
    // SDL returns an allocated string, which is copied before SDL_free releases it.
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void TSdlBackend::SetClipboardText(const std::string& text) {
    if (HasSystemClipboard()) SDL_SetClipboardText(text.c_str());
}

uint32_t TSdlBackend::WindowId(const TCustomForm* form) const {
    const Window* w = Find(form);
    return w ? w->id : 0;
}

int TSdlBackend::PaintCount(const TCustomForm* form) const {
    const Window* w = Find(form);
    return w ? w->paints : 0;
}

TBitmap TSdlBackend::WindowPixels(const TCustomForm* form) const {
    const Window* w = Find(form);
    if (!w) return {};
    // Reads the window's surface, not the back picture, so the result reflects what was presented.
    // That surface belongs to the window; only the converted copy is freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(w->window);
    if (!surface) return {};
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return {};
    TBitmap bitmap(argb->w, argb->h);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // Rows are stepped by pitch because a surface may pad its rows beyond width times four
        // bytes.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                            static_cast<size_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            bitmap.SetPixel(x, y, row[x] | 0xFF000000u);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return bitmap;
}
