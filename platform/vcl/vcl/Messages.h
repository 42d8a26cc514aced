#pragma once
// Window messages with the Windows numbers, virtual key codes, shift states, and the application's
// message queue: PostMessage queues, SendMessage dispatches at once, PeekMessage looks at (and may
// take) waiting messages of one window. Controls that filter messages in their window procedure
// read as they would on Windows.
#include <cstdint>
#include <string>

class TWinControl;

using Word = uint16_t;
// A window handle: an integer unique per windowed control (and the application), never reused.
using HWND = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct TMessage {
    uint32_t Msg{0};
    WPARAM WParam{0};
    LPARAM LParam{0};
    LRESULT Result{0};
};

// Mouse coordinates travel in LParam as two signed 16-bit halves (x low, y high).
inline LPARAM MakeLParam(int x, int y) {
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline int LParamX(LPARAM l) {
    return static_cast<int16_t>(static_cast<uint32_t>(l) & 0xFFFF);
}
inline int LParamY(LPARAM l) {
    return static_cast<int16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFF);
}
inline Word LoWord(uintptr_t v) {
    return static_cast<Word>(v & 0xFFFF);
}
inline Word HiWord(uintptr_t v) {
    return static_cast<Word>((v >> 16) & 0xFFFF);
}

enum : uint32_t {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_SHOWWINDOW = 0x0018,
    WM_SETCURSOR = 0x0020,
    WM_NEXTDLGCTL = 0x0028,
    WM_CONTEXTMENU = 0x007B,
    WM_GETDLGCODE = 0x0087,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_COMMAND = 0x0111,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_USER = 0x0400,

    EM_SETSEL = 0x00B1,
    EM_SETREADONLY = 0x00CF,
    CB_SHOWDROPDOWN = 0x014F,
    CB_SETDROPPEDWIDTH = 0x0160,
    CB_GETDROPPEDWIDTH = 0x015F,
    CB_GETDROPPEDSTATE = 0x0157,
    // Edit and combo-box messages of the input controls (StdCtrls.h says what they carry).
    EM_GETSEL = 0x00B0,
    EM_REPLACESEL = 0x00C2,
    EM_LIMITTEXT = 0x00C5,
    CB_GETEDITSEL = 0x0140,
    CB_SETEDITSEL = 0x0142,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_SETCURSEL = 0x014E,
    CB_GETITEMHEIGHT = 0x0154,
};

// Mouse movement and the press, release and double click of a button (not the wheel).
inline bool IsMouseMessage(uint32_t msg) {
    return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK;
}

// The toolkit's own messages (the framework's CM_ range: 0xB000 and up).
enum : uint32_t {
    CM_BASE = 0xB000,
    CM_ACTIVATE = CM_BASE + 0,
    CM_DEACTIVATE = CM_BASE + 1,
    CM_DIALOGKEY = CM_BASE + 5, // WParam = key, LParam = shift; Result 1 when answered
    CM_DIALOGCHAR = CM_BASE + 6,
    CM_FOCUSCHANGED = CM_BASE + 7,
    CM_ENABLEDCHANGED = CM_BASE + 12,
    CM_FONTCHANGED = CM_BASE + 17,
    CM_COLORCHANGED = CM_BASE + 18,
    CM_CURSORCHANGED = CM_BASE + 13,
    CM_TEXTCHANGED = CM_BASE + 20,
    CM_MOUSEENTER = CM_BASE + 19,
    CM_MOUSELEAVE = CM_BASE + 21,
    CM_VISIBLECHANGED = CM_BASE + 22,
    CM_ENTER = CM_BASE + 27,
    CM_EXIT = CM_BASE + 28,
    CM_WANTSPECIALKEY = CM_BASE + 35,
    CM_RELEASE = CM_BASE + 33, // posted by TCustomForm::Release; WParam = form handle
    CM_SHOWINGCHANGED = CM_BASE + 36,
    CM_ACTIONUPDATE = CM_BASE + 53,
    CN_BASE = 0xBC00,
    CN_KEYDOWN = CN_BASE + WM_KEYDOWN, // sent before WM_KEYDOWN: shortcuts and dialog keys
    CN_KEYUP = CN_BASE + WM_KEYUP,
    CN_CHAR = CN_BASE + WM_CHAR,
    CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN,
    CN_SYSCHAR = CN_BASE + WM_SYSCHAR,
};

// WM_GETDLGCODE answers: which keys a control keeps instead of the form's dialog handling.
enum : uint32_t {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004, // Enter and Escape
    DLGC_WANTCHARS = 0x0080,
};

// Mouse-message WParam flags.
enum : uint32_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Virtual key codes.
enum : Word {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_PRINT = 0x2A,
    VK_EXECUTE = 0x2B,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    // '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A, as their ASCII codes.
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD1,
    VK_NUMPAD2,
    VK_NUMPAD3,
    VK_NUMPAD4,
    VK_NUMPAD5,
    VK_NUMPAD6,
    VK_NUMPAD7,
    VK_NUMPAD8,
    VK_NUMPAD9,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
};

// Shift state of keys and mouse buttons, as a bit set.
using TShiftState = uint16_t;
enum : TShiftState {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Key messages (WM_KEYDOWN, WM_KEYUP, WM_CHAR and their CN_ twins) carry the shift state in LParam.
inline TShiftState KeyDataToShiftState(LPARAM keyData) {
    return static_cast<TShiftState>(keyData & 0xFFFF);
}

// Queues a message for the window; false when the handle names no live window. A message whose
// window is freed before it is processed is dropped.
bool PostMessage(HWND wnd, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(TWinControl* control, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Dispatches the message to the window's procedure at once and returns its Result (0 for no window).
LRESULT SendMessage(HWND wnd, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(TWinControl* control, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

enum : uint32_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };
// The first waiting message for `wnd` (0: any window) whose number lies in [msgMin, msgMax]
// (both 0: any number); PM_REMOVE takes it off the queue. False when none waits.
bool PeekMessage(TMessage& msg, HWND wnd, uint32_t msgMin, uint32_t msgMax, uint32_t removeFlags);
// Number of messages waiting in the queue.
size_t PendingMessageCount();

// The windowed control that owns a handle, or null.
TWinControl* FindControl(HWND wnd);

// SetWindowPos flags and places in the z-order, with the Windows values.
enum : uint32_t {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_FRAMECHANGED = 0x0020
};
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
// Moves and sizes the window (unless SWP_NOMOVE, SWP_NOSIZE) and puts it on top of or below its
// siblings (HWND_TOP, HWND_BOTTOM; unless SWP_NOZORDER). SWP_FRAMECHANGED has it redraw with its
// frame recomputed: a form's window backend is told. False when the handle names no window.
bool SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, uint32_t flags);
