#pragma once
// What the host's input controls drop while read-only, in their window procedures.
#include "vcl/Controls.h"
#include "vcl/Messages.h"

namespace znint {

// Keys and typed characters (Tab, Enter and Escape reach the form before the control), the wheel,
// a program's request to drop the list down, and mouse presses, which only take the focus. True
// when `message` is dropped.
inline bool DropsReadOnlyInput(TWinControl& control, const TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_MOUSEWHEEL:
    case CB_SHOWDROPDOWN:
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!control.Focused() && control.CanFocus()) control.SetFocus();
        return true;
    default:
        return false;
    }
}

} // namespace znint
