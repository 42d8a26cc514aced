// The handle table with a per-process base, the message queue, and PostMessage, SendMessage and
// PeekMessage over them.
#include "vcl/Messages.h"

#include <unistd.h>

#include <unordered_map>

#include "Internal.h"
#include "vcl/Backend.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace vclint {

namespace {
// Handles start from a base of the process's own, so that names built from a handle (the shared
// block named after the application's) differ between processes running side by side. Every
// process id below 2^22 gets its own base; the values stay positive 32-bit numbers.
HWND FirstHandle() {
    // Process id 1000 gives 0x10000 + 0xFA00 = 0x1FA00. The mask limits the highest base to
    // 0x1000FFC0.
    const auto pid = static_cast<uint32_t>(::getpid()) & 0x3FFFFFu;
    return static_cast<HWND>(0x10000u + pid * 0x40u);
}
struct HandleTable {
    std::unordered_map<HWND, TWinControl*> controls;
    HWND next{FirstHandle()};
};
HandleTable& Table() {
    static HandleTable table;
    return table;
}
} // namespace

std::deque<QueuedMessage>& Queue() {
    static std::deque<QueuedMessage> queue;
    return queue;
}

// A null control still uses up a handle, but FindControl returns null for it.
HWND AllocateHandle(TWinControl* control) {
    HandleTable& t = Table();
    const HWND h = t.next;
    t.next += 4; // never reused, as window handles of freed windows must not find new ones
    if (control) t.controls[h] = control;
    return h;
}

// Messages already queued for the handle stay in the queue. As handles are not reused, they cannot
// reach a later control.
void ReleaseHandle(HWND wnd) {
    Table().controls.erase(wnd);
}

// Goes ahead of everything already waiting, without the live-window check or the wake-up that
// PostMessage does.
void PostFront(HWND wnd, const TMessage& msg) {
    Queue().push_front(QueuedMessage{wnd, msg});
}

} // namespace vclint

TWinControl* FindControl(HWND wnd) {
    auto& m = vclint::Table().controls;
    auto it = m.find(wnd);
    return it == m.end() ? nullptr : it->second;
}

namespace {
bool IsLiveWindow(HWND wnd) {
    return FindControl(wnd) || (Application && wnd == Application->Handle());
}
} // namespace

bool PostMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (!IsLiveWindow(wnd)) return false;
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    vclint::Queue().push_back(vclint::QueuedMessage{wnd, m});
    // Wakes a backend that may be idle, so that the new message is noticed.
    if (IWindowBackend* b = WindowBackend()) b->WakeUp();
    return true;
}

bool PostMessage(TWinControl* control, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return control && PostMessage(control->Handle(), msg, wParam, lParam);
}

LRESULT SendMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (TWinControl* c = FindControl(wnd)) return c->Perform(msg, wParam, lParam);
    if (Application && wnd == Application->Handle()) {
        TMessage m;
        m.Msg = msg;
        m.WParam = wParam;
        m.LParam = lParam;
        Application->WndProc(m);
        return m.Result;
    }
    // An unknown window gives 0, which a caller cannot tell from a handler's own result of 0.
    return 0;
}

LRESULT SendMessage(TWinControl* control, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return control ? control->Perform(msg, wParam, lParam) : 0;
}

// Takes the oldest match in queue order; window 0 matches any window, and a range of 0 to 0 any
// message. Without PM_REMOVE the message stays and the next call finds it again.
bool PeekMessage(TMessage& msg, HWND wnd, uint32_t msgMin, uint32_t msgMax, uint32_t removeFlags) {
    auto& q = vclint::Queue();
    const bool anyNumber = msgMin == 0 && msgMax == 0;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (wnd != 0 && it->wnd != wnd) continue;
        if (!anyNumber && (it->msg.Msg < msgMin || it->msg.Msg > msgMax)) continue;
        msg = it->msg;
        if (removeFlags & PM_REMOVE) q.erase(it);
        return true;
    }
    return false;
}

size_t PendingMessageCount() {
    return vclint::Queue().size();
}

bool SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, uint32_t flags) {
    TWinControl* c = FindControl(wnd);
    if (!c) return false;
    // Moving or reordering can run code that frees the control, so the token is checked after each
    // step before the pointer is used again. The result is still true, because the window was
    // found.
    TAliveToken alive = c->AliveToken();
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        const bool move = (flags & SWP_NOMOVE) == 0, size = (flags & SWP_NOSIZE) == 0;
        c->SetBounds(move ? x : c->Left(), move ? y : c->Top(), size ? cx : c->Width(),
                     size ? cy : c->Height());
        if (alive.expired()) return true;
    }
    // Other values of insertAfter leave the order unchanged.
    if ((flags & SWP_NOZORDER) == 0 && (insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM)) {
        if (insertAfter == HWND_TOP)
            c->BringToFront();
        else
            c->SendToBack();
        if (alive.expired()) return true;
    }
    if (flags & SWP_FRAMECHANGED) {
        auto* form = dynamic_cast<TCustomForm*>(c);
        if (IWindowBackend* b = WindowBackend(); b && form && form->Visible()) b->FormChanged(form);
        c->Invalidate();
    }
    return true;
}
