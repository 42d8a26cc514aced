#pragma once
// The window backend on SDL2: one window per shown form, painted through the cairo canvas; SDL's
// mouse, keyboard and text events go into the application's input path.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/DisplayScale.h"
#include "render/DoubleClick.h"
#include "vcl/Backend.h"
#include "vcl/Forms.h"

typedef union SDL_Event SDL_Event;
class TSdlPopupMenu;
class TSdlHint;

class TSdlBackend : public IWindowBackend {
public:
    // Starts SDL's video subsystem (any video driver SDL picks: x11, wayland, or the offscreen and
    // dummy drivers of headless runs) and switches text metrics to pango. Check Ok().
    TSdlBackend();
    // Closes every window and shuts SDL's video down; uninstall the backend first.
    ~TSdlBackend() override;
    TSdlBackend(const TSdlBackend&) = delete;
    TSdlBackend& operator=(const TSdlBackend&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // Why the last window could not be opened (the form then stays without one), or empty.
    const std::string& LastWindowError() const { return m_windowError; }
    // The SDL video driver in use ("x11", "offscreen" ...).
    std::string VideoDriver() const;

    void ShowForm(TCustomForm* form) override;
    void HideForm(TCustomForm* form) override;
    void DestroyForm(TCustomForm* form) override;
    void InvalidateForm(TCustomForm* form, const TRect& rect) override;
    void UpdateForm(TCustomForm* form) override;
    void FormChanged(TCustomForm* form) override;
    bool PumpEvents(bool wait) override;
    void WakeUp() override;
    void SetCursor(int cursor) override;
    // Shows the menu as a pop-up window; its items are worked by mouse and keys.
    bool ShowPopupMenu(TPopupMenu* menu, TPoint screenPos) override;
    TSize ScreenSize() const override;
    // On a real display (x11, wayland) drop-downs get pop-up windows of their own.
    bool ShowsPopupWindows() const override;
    bool HasSystemClipboard() const override;
    std::string GetClipboardText() override;
    void SetClipboardText(const std::string& text) override;

    // The title of the form's window in place of its caption (the host names its own main
    // window); empty gives the caption back. The form keeps its caption.
    void SetWindowTitle(const TCustomForm* form, const std::string& title);
    // What the form's window is titled: the title set for it, else its caption.
    std::string WindowTitle(const TCustomForm* form) const;

    // Paints the invalid parts of every window now.
    void PaintPending();
    // The SDL window id of the form's window, 0 when it has none.
    uint32_t WindowId(const TCustomForm* form) const;
    // What the form's window shows (its surface), empty when it has none.
    TBitmap WindowPixels(const TCustomForm* form) const;
    // Frames painted into the form's window so far.
    int PaintCount(const TCustomForm* form) const;
    // Draws every window at `scale` screen pixels per design pixel (0.5 to 4; 1 by default):
    // forms, the grid and the pop-ups keep their design sizes and are drawn at device scale,
    // and the mouse is mapped back. The host chooses it (ChooseDisplayScale).
    void SetScale(double scale);
    double Scale() const { return m_scale; }
    // The X resources' Xft.dpi of the display, when it names one.
    std::optional<double> DesktopXftDpi() const { return m_xftDpi; }
    // The rule that makes a press a double click (its time comes from the desktop's settings).
    const TDoubleClickRule& DoubleClickRule() const { return m_doubleClick; }
    // Milliseconds the mouse rests on a control before its hint shows (600 by default).
    void SetHintDelay(int ms);
    // The hint text on screen now, empty when none is shown.
    std::string ShownHint() const;
    // The cursor shown now: the screen's, else that of the control under the mouse.
    TCursor ShownCursor() const { return m_shownCursor; }
    // The SDL window ids of the open pop-up menu's levels (outermost first), and where an item
    // stands in its level's window; for tests.
    std::vector<uint32_t> PopupWindowIds() const;
    TRect PopupItemRect(const TMenuItem* item) const;

private:
    struct Window;
    Window* Find(const TCustomForm* form) const;
    Window* FindById(uint32_t id) const;
    void Paint(Window& w);
    void HandleEvent(const SDL_Event& e);
    void HandleWindowEvent(Window& w, const SDL_Event& e);
    // Input for `w` is held back while another form runs modally.
    bool InputAllowed(Window& w);
    void ApplyGeometry(Window& w);
    // Sends the wheel to the control under a client point, then to its parents until one takes it.
    void WheelAt(TCustomForm* form, TPoint pt, WPARAM wParam, LPARAM lParam);
    // The innermost visible control under a client point of the form.
    TControl* ControlAt(TCustomForm* form, TPoint pt) const;
    void ShowCursorOf(const TControl* control);
    void ApplyCursor(int cursor);
    int Device(int v) const { return DevicePixels(v, m_scale); }
    int Design(int v) const { return DesignPixels(v, m_scale); }

    std::string m_error;
    std::string m_windowError;
    bool m_quit{false};
    bool m_applyingGeometry{false};
    bool m_keyMadeText{false}; // the last key press already produced its character
    uint32_t m_wakeEvent{0};
    std::atomic<bool> m_wakePending{false};
    TCursor m_shownCursor{crDefault};
    TDoubleClickRule m_doubleClick;
    double m_scale{1.0};
    std::optional<double> m_xftDpi;
    // The X button event SDL is turning into ours: its modifiers and server time.
    struct XButton {
        TShiftState shift{0};
        uint32_t timeMs{0};
    };
    std::optional<XButton> m_xButton;
    std::map<const TCustomForm*, std::unique_ptr<Window>> m_windows;
    std::map<const TCustomForm*, std::string> m_titles;
    std::map<int, void*> m_cursors; // SDL_SystemCursor -> SDL_Cursor*, made on first use
    std::unique_ptr<TSdlPopupMenu> m_popup;
    std::unique_ptr<TSdlHint> m_hint;
};
