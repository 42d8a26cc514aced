#pragma once
// Shared internals of the toolkit: the message queue and the handle table.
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

} // namespace vclint
