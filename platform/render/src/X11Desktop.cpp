// Xlib calls: the double-click time and Xft DPI from the settings daemon, the raw X button event
// under SDL's, and the modal window type and UTF-8 title set on a window.
#include "X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "render/XSettings.h"

namespace {

// The settings daemon owns a selection named after the screen, _XSETTINGS_S0 for screen 0, and
// keeps its settings as a property on the owning window.
std::optional<int> ReadDoubleClickTime(Display* display) {
    const std::string selectionName = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    // True asks for existing atoms only: None means that no client has ever used the name, so no
    // daemon has run on this server.
    const Atom selection = XInternAtom(display, selectionName.c_str(), True);
    const Atom property = XInternAtom(display, "_XSETTINGS_SETTINGS", True);
    if (selection == None || property == None) return std::nullopt;
    const ::Window owner = XGetSelectionOwner(display, selection);
    if (owner == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // 64 KiB is far more than any settings daemon publishes; a longer blob is read cut and refused.
    if (XGetWindowProperty(display, owner, property, 0, 16384, False, property, &type, &format, &items,
                           &after, &data) != Success ||
        !data)
        return std::nullopt;
    std::optional<int> ms;
    // Format 8 makes `items` a count of bytes, and `after` is the number of bytes left unread. The
    // view points into Xlib's buffer, so the search must finish before XFree.
    if (type == property && format == 8 && after == 0)
        ms = XSettingsInteger(std::string_view(reinterpret_cast<const char*>(data), items),
                              "Net/DoubleClickTime");
    XFree(data);
    if (ms && (*ms <= 0 || *ms > 5000)) return std::nullopt; // nonsense: keep the default
    return ms;
}

std::optional<double> ReadXftDpi(Display* display) {
    // The string belongs to the display connection and is not freed here. Xlib fetched it when the
    // connection was opened.
    const char* resources = XResourceManagerString(display);
    if (!resources) return std::nullopt;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return std::nullopt;
    std::optional<double> dpi;
    char* type = nullptr;
    XrmValue value;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        const double v = std::strtod(value.addr, &end);
        // `end` equal to the start means no number was read. "96" gives 96.0, while "abc" and "10"
        // leave the result empty.
        if (end != value.addr && v >= 24 && v <= 960) dpi = v;
    }
    // The value's text lives in the database, so it is parsed before this call.
    XrmDestroyDatabase(db);
    return dpi;
}

} // namespace

// Opens a connection of its own and closes it again, so it needs no SDL window and picks up the
// resources as they are at this call.
TX11DesktopSettings ReadX11DesktopSettings() {
    TX11DesktopSettings settings;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return settings;
    settings.doubleClickTimeMs = ReadDoubleClickTime(display);
    settings.xftDpi = ReadXftDpi(display);
    XCloseDisplay(display);
    return settings;
}

std::optional<TX11Button> X11ButtonEvent(const SDL_SysWMmsg& msg) {
    if (msg.subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& e = msg.msg.x11.event;
    if (e.type != ButtonPress && e.type != ButtonRelease) return std::nullopt;
    TShiftState shift = 0;
    // X reports the modifiers as they were just before the button event. Alt is taken to be Mod1.
    if (e.xbutton.state & ShiftMask) shift |= ssShift;
    if (e.xbutton.state & ControlMask) shift |= ssCtrl;
    if (e.xbutton.state & Mod1Mask) shift |= ssAlt;
    // Xlib holds the time in an unsigned long, but the protocol carries 32 bits, so the cast loses
    // nothing. The count wraps after about 49.7 days.
    return TX11Button{shift, static_cast<uint32_t>(e.xbutton.time)};
}

bool MarkX11WindowModal(SDL_Window* window, bool resizable) {
    SDL_SysWMinfo info;
    // SDL checks the version in the structure and fails the query when it is not filled in.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    // Appending keeps any states already listed on the window.
    XChangeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    // Some window managers draw the title-bar buttons from the decorations alone.
    enum : long { kFunctions = 1, kDecorations = 2 };
    enum : long { kResize = 2, kMove = 4, kMaximize = 16, kClose = 32 };
    enum : long { kBorder = 2, kResizeHandle = 4, kTitle = 8, kMenu = 16, kMaximizeButton = 64 };
    // Xlib takes 32-bit format data as an array of long, even where long has 64 bits. A resizable
    // window gets functions 2+4+16+32 = 54 and decorations 2+4+8+16+64 = 94; a fixed one gets 36
    // and 26. The last two fields are not announced in the flags and stay 0.
    const long motif[5] = {kFunctions | kDecorations, kMove | kClose | (resizable ? kResize | kMaximize : 0),
                           kBorder | kTitle | kMenu | (resizable ? kResizeHandle | kMaximizeButton : 0), 0,
                           0};
    // The hints property uses the same atom for its name and its type.
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    return true;
}

bool X11KeyboardLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window focus = None;
    int revert = 0;
    // Asks the server and waits for the reply, so each call costs a round trip.
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    // PointerRoot, where the keyboard follows the pointer, is not None and so does not count as
    // lost.
    return focus == None;
}

bool SetX11WindowTitle(SDL_Window* window, const std::string& utf8) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    char* list[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty name{};
    // A positive result counts the characters that could not be converted, and the property is
    // still made; only negative results are errors. A title with two such characters returns 2 and
    // is set all the same.
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) >= Success && name.value) {
        XSetWMName(display, xwindow, &name);
        XSetWMIconName(display, xwindow, &name);
        XFree(name.value);
    }
    const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
    // These are written even when the conversion above failed. The length is in bytes, not
    // characters: "é" counts as 2.
    for (const char* atom : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(display, xwindow, XInternAtom(display, atom, False), utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // Without the flush the new title could wait in Xlib's buffer until some later call sends it.
    XFlush(display);
    return true;
}
