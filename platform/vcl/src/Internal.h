#pragma once
// Shared internals of the toolkit: the message queue, the handle table and the scoped flag.
#include <deque>

#include "rtl/Classes.h"
#include "vcl/Messages.h"

namespace vclint {

struct QueuedMessage {
    HWND wnd{0};
    TMessage msg;
};

std::deque<QueuedMessage>& Queue();
// A fresh handle for a control (registered) or for the application (control null).
HWND AllocateHandle(TWinControl* control);
void ReleaseHandle(HWND wnd);
// Pushes a message at the front of the queue (characters translated from a key come next).
void PostFront(HWND wnd, const TMessage& msg);

// Sets a flag for a scope, restored also when an error passes.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~TFlagGuard() { m_flag = m_old; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

} // namespace vclint
