#pragma once
// What only the X server tells: the desktop's settings and the raw state of an input event. Kept
// in a file of its own because Xlib's names (Window, Screen, None, Bool) clash with the toolkit's.
#include <optional>
#include <string>

#include "vcl/Messages.h"

struct SDL_SysWMmsg;
struct SDL_Window;

struct TX11DesktopSettings {
    std::optional<int> doubleClickTimeMs; // Net/DoubleClickTime of a running settings daemon
    std::optional<double> xftDpi;         // the Xft.dpi resource
};

// Reads the settings of the display in $DISPLAY; empty when there is none.
TX11DesktopSettings ReadX11DesktopSettings();

// Of an X button event: Shift, Ctrl and Alt (its `state`) and the server's time of the press.
struct TX11Button {
    TShiftState shift{0};
    uint32_t timeMs{0};
};
// Nothing for other events.
std::optional<TX11Button> X11ButtonEvent(const SDL_SysWMmsg& msg);

// Marks a window not yet shown as a modal dialog: _NET_WM_STATE_MODAL, and Motif hints that allow
// moving and closing (and resizing and maximising when `resizable`) but not minimising, which a
// dialog cannot do apart from its owner, with title-bar buttons to match. False when it is not an
// X window.
bool MarkX11WindowModal(SDL_Window* window, bool resizable);

// True when no window of the display has the keyboard (the focus went with a window that was
// hidden); `window` is any window of ours, to reach the display. False when not on X.
bool X11KeyboardLost(SDL_Window* window);

// Sets WM_NAME in the encoding the ICCCM asks for (Latin-1 STRING when the text fits it, else
// COMPOUND_TEXT) and _NET_WM_NAME as UTF-8; false when the window is not an X window.
bool SetX11WindowTitle(SDL_Window* window, const std::string& utf8);
