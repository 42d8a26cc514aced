// TDoubleClickRule::Press: the pairing of presses, safe across a wrap of the millisecond clock.
#include "render/DoubleClick.h"

#include <cstdlib>

bool TDoubleClickRule::Press(uint32_t timeMs, TPoint pt, int button, uint32_t window) {
    // Unsigned difference: right across a wrap of the clock.
    const bool isDouble = m_pending && button == m_button && window == m_window &&
                          timeMs - m_time <= static_cast<uint32_t>(m_timeMs) &&
                          std::abs(pt.x - m_pt.x) <= m_distance && std::abs(pt.y - m_pt.y) <= m_distance;
    if (isDouble) {
        m_pending = false;
        return true;
    }
    m_pending = true;
    m_time = timeMs;
    m_pt = pt;
    m_button = button;
    m_window = window;
    return false;
}
