#pragma once
// Tool tips: a control's Hint shown in a small window under the mouse once the mouse has rested
// on the control for a moment.
#include <SDL.h>

#include <string>

#include "vcl/Controls.h"

typedef struct _cairo_surface cairo_surface_t;

class TSdlHint {
public:
    // `timerEvent` is the SDL event type the hint's timer posts.
    explicit TSdlHint(uint32_t timerEvent) : m_timerEvent(timerEvent) {}
    ~TSdlHint();
    TSdlHint(const TSdlHint&) = delete;
    TSdlHint& operator=(const TSdlHint&) = delete;

    // Milliseconds the mouse must rest before the hint shows.
    void SetDelay(int ms) { m_delay = ms; }
    // Screen pixels per design pixel (the backend's scale).
    void SetScale(double scale) { m_scale = scale; }
    // The mouse is over `control` (null: none) at a screen point.
    void MouseAt(TControl* control, TPoint screen);
    // Hides the hint and forgets the control (a press, a key, the mouse leaving).
    void Cancel();
    // The timer fired: show the hint when it is still due.
    void TimerFired(intptr_t generation);
    bool IsTimerEvent(const SDL_Event& e) const { return e.type == m_timerEvent; }

    bool Showing() const { return m_window != nullptr; }
    const std::string& Text() const { return m_text; }
    uint32_t WindowId() const { return m_window ? SDL_GetWindowID(m_window) : 0; }

private:
    void Hide();
    void Show(const std::string& text, TPoint at);
    static Uint32 OnTimer(Uint32 interval, void* param);

    uint32_t m_timerEvent;
    int m_delay{600};
    double m_scale{1.0};
    SDL_TimerID m_timer{0};
    intptr_t m_generation{0};
    TControl* m_control{nullptr};
    TAliveToken m_alive;
    TPoint m_mouse;
    SDL_Window* m_window{nullptr};
    std::string m_text;
};
