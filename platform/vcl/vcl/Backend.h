#pragma once
// The window backend: what drives forms on a real screen. Without one the toolkit runs headless
// (tests): forms are shown only as state, and modal forms are worked by queued modal handlers.
#include <string>

#include "vcl/Graphics.h"

class TCustomForm;
class TPopupMenu;

class IWindowBackend {
public:
    virtual ~IWindowBackend() = default;
    // A form became visible (create its window if needed) or hidden.
    virtual void ShowForm(TCustomForm* form) = 0;
    virtual void HideForm(TCustomForm* form) = 0;
    // A form is being freed: drop its window.
    virtual void DestroyForm(TCustomForm* form) = 0;
    // Part of a form's client area needs repainting.
    virtual void InvalidateForm(TCustomForm* form, const TRect& rect) = 0;
    // Paint what is invalid now (Repaint).
    virtual void UpdateForm(TCustomForm* form) {}
    // Caption, place, size or frame of the form changed.
    virtual void FormChanged(TCustomForm* form) {}
    // Moves real events into the application (Application->MouseInput / KeyInput / TextInput).
    // With `wait`, blocks until an event arrives or WakeUp is called. False when the user or the
    // system asks the application to quit.
    virtual bool PumpEvents(bool wait) = 0;
    // Makes a blocking PumpEvents return (a message was posted).
    virtual void WakeUp() = 0;
    // Shows the application-wide cursor.
    virtual void SetCursor(int cursor) {}
    // Shows a popup menu at a screen point; false lets the toolkit keep it as open state only.
    virtual bool ShowPopupMenu(TPopupMenu* menu, TPoint screenPos) { return false; }
    virtual TSize ScreenSize() const { return {1280, 1024}; }
    // Drop-downs (lists, calendars) open on pop-up windows of their own (TDropDownForm); without
    // that they are children of their form.
    virtual bool ShowsPopupWindows() const { return false; }
    // The system clipboard; without it the toolkit keeps its own.
    virtual bool HasSystemClipboard() const { return false; }
    virtual std::string GetClipboardText() { return {}; }
    virtual void SetClipboardText(const std::string& text) {}
};

// Installs the backend (null: headless). The backend is not owned. Process-wide; only the host
// installs one (see docs/DECISIONS.md, process-wide state).
void SetWindowBackend(IWindowBackend* backend);
IWindowBackend* WindowBackend();
