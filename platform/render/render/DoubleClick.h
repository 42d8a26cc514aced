#pragma once
// When a button press is the second press of a double click: the same button in the same window,
// within the double-click distance each way and the double-click time of the first press. A third
// press starts a new pair, so every second press of a quick series is a double click.
#include <cstdint>

#include "vcl/Graphics.h"

class TDoubleClickRule {
public:
    static constexpr int kDefaultTimeMs = 500;
    static constexpr int kDefaultDistance = 4;

    void SetTimeMs(int ms) { m_timeMs = ms > 0 ? ms : kDefaultTimeMs; }
    int TimeMs() const { return m_timeMs; }
    void SetDistance(int px) { m_distance = px >= 0 ? px : kDefaultDistance; }
    int Distance() const { return m_distance; }

    // A press at `timeMs` (a millisecond clock that may wrap); true when it completes a double click.
    bool Press(uint32_t timeMs, TPoint pt, int button, uint32_t window);
    // Forgets the pending first press (the pointer left, a pop-up opened ...).
    void Reset() { m_pending = false; }

private:
    int m_timeMs{kDefaultTimeMs};
    int m_distance{kDefaultDistance};
    bool m_pending{false};
    uint32_t m_time{0};
    TPoint m_pt;
    int m_button{0};
    uint32_t m_window{0};
};
