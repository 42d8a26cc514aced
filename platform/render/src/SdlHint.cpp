// TSdlHint: a hint timer on SDL's timer thread that only posts an event, and the hint window shown
// when it fires for the control still under the mouse.
#include "SdlHint.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>

#include "render/CairoCanvas.h"
#include "ScratchCanvas.h"
#include "SdlPresent.h"
#include "vcl/Forms.h"

namespace {

// What a hint shows: the part before "|" (the rest is the long hint for status bars).
std::string ShortHint(const std::string& hint) {
    return hint.substr(0, hint.find('|'));
}

// The hint of a control that shows hints, looking up the parents for one.
std::string HintOf(const TControl* control) {
    for (const TControl* c = control; c; c = c->Parent())
        if (!c->Hint().empty()) return c->ShowHint() ? ShortHint(c->Hint()) : std::string();
    return {};
}

// The event type hint timers post; the timer thread reads it.
std::atomic<uint32_t> g_timerEvent{0};

} // namespace

TSdlHint::~TSdlHint() {
    if (m_timer) SDL_RemoveTimer(m_timer);
    Hide();
}

Uint32 TSdlHint::OnTimer(Uint32, void* param) {
    // SDL's timer thread: only post an event (the parameter is the generation itself).
    SDL_Event e{};
    e.type = g_timerEvent.load();
    e.user.code = static_cast<Sint32>(reinterpret_cast<intptr_t>(param));
    SDL_PushEvent(&e);
    return 0;
}

void TSdlHint::MouseAt(TControl* control, TPoint screen) {
    m_mouse = screen;
    if (control == m_control && !m_alive.expired()) return;
    Hide();
    m_control = control;
    m_alive = control ? control->AliveToken() : TAliveToken();
    ++m_generation;
    if (m_timer) SDL_RemoveTimer(m_timer);
    m_timer = 0;
    if (!control || HintOf(control).empty()) return;
    g_timerEvent = m_timerEvent;
    m_timer = SDL_AddTimer(static_cast<Uint32>(std::max(1, m_delay)), &TSdlHint::OnTimer,
                           reinterpret_cast<void*>(m_generation));
}

void TSdlHint::Cancel() {
    ++m_generation;
    if (m_timer) SDL_RemoveTimer(m_timer);
    m_timer = 0;
    Hide();
    // The control stays remembered: no new hint until the mouse moves to another control.
}

void TSdlHint::TimerFired(intptr_t generation) {
    m_timer = 0;
    if (static_cast<Sint32>(generation) != static_cast<Sint32>(m_generation) || !m_control ||
        m_alive.expired())
        return;
    if (!m_control->Showing()) return;
    const std::string text = HintOf(m_control);
    if (!text.empty()) Show(text, {m_mouse.x, m_mouse.y + 20});
}

void TSdlHint::Hide() {
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_text.clear();
}

void TSdlHint::Show(const std::string& text, TPoint at) {
    Hide();
    TFont font;
    font.Color = clInfoText;
    // Measure and paint on the same kind of canvas.
    TRect r = Rect(0, 0, 400, 1000);
    {
        TScratchCanvas scratch;
        scratch.Canvas().Font = font;
        scratch.Canvas().DrawText(text, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    }
    const int w = r.Width() + 8, h = r.Height() + 4;
    m_window = SDL_CreateWindow("", DevicePixels(at.x, m_scale), DevicePixels(at.y, m_scale),
                                DevicePixels(w, m_scale), DevicePixels(h, m_scale),
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_TOOLTIP | SDL_WINDOW_ALWAYS_ON_TOP |
                                    SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
    if (!m_window) return;
    m_text = text;
    SDL_ShowWindow(m_window);
    cairo_surface_t* back = CreateWindowPicture({w, h}, m_scale);
    cairo_t* cr = cairo_create(back);
    {
        TCairoCanvas canvas(cr, {w, h});
        canvas.Brush.Color = clInfoBk;
        canvas.FillRect(Rect(0, 0, w, h));
        canvas.Brush.Color = clBlack;
        canvas.FrameRect(Rect(0, 0, w, h));
        canvas.Font = font;
        canvas.Brush.Style = TBrushStyle::bsClear;
        TRect area = Rect(4, 2, w - 4, h - 2);
        canvas.DrawText(text, area, DT_WORDBREAK | DT_NOPREFIX);
    }
    cairo_destroy(cr);
    PresentToWindow(back, m_window);
    cairo_surface_destroy(back);
}
