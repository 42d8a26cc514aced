#pragma once
// Simulated input for tests and scripts. Everything goes through TApplication's input entry
// points, the same path a real window's events take; each call then handles the messages it
// caused (ProcessMessages), but runs no idle cycle (RunIdle does).
#include <memory>
#include <string>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace vcltest {

// A headless application for one test: Application and Screen exist while it lives; error
// messages are collected instead of printed.
class TTestApplication {
public:
    TTestApplication();
    ~TTestApplication();
    TTestApplication(const TTestApplication&) = delete;
    TTestApplication& operator=(const TTestApplication&) = delete;
    TApplication* App() const { return m_app; }
    // Messages the default exception handler showed (oldest first), with their titles.
    const std::vector<std::string>& Messages() const;

private:
    TApplication* m_app;
};

// A point of `control`'s client area, as client coordinates of its form; -1 means the centre.
// Raises std::logic_error when the control is not on a showing form.
TPoint FormPoint(const TControl* control, int x = -1, int y = -1);

// Press and release of a mouse button at a point of the control (the centre by default). The
// control under that point on its form receives it, as with a real mouse.
void Click(const TControl* control, int x = -1, int y = -1, TMouseButton button = mbLeft,
           TShiftState shift = 0);
// Press, release, double click and release.
void DblClick(const TControl* control, int x = -1, int y = -1, TShiftState shift = 0);
void MouseDown(const TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
void MouseUp(const TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
void MouseMove(const TControl* control, int x, int y, TShiftState shift = 0);
// A right click that opens the control's popup menu (when it has one).
void RightClick(const TControl* control, int x = -1, int y = -1, TShiftState shift = 0);

// A key pressed on the active form (its character, if any, follows as WM_CHAR), released, or both.
void KeyDown(Word key, TShiftState shift = 0);
void KeyUp(Word key, TShiftState shift = 0);
void PressKey(Word key, TShiftState shift = 0);
// Typed text: one WM_CHAR per UTF-8 byte, all queued before the first is handled.
void Type(const std::string& utf8);

void ProcessMessages();
// One idle cycle (action updates).
void RunIdle();
// Works the next form that runs modally.
void QueueModalHandler(TModalHandler handler);

// The popup menu that is open now (null when none).
TPopupMenu* OpenPopupMenu();
// Clicks an item of the open popup menu, as a user would: it must be visible and enabled and
// its menu open; the menu closes. Raises std::logic_error otherwise.
void ClickMenuItem(TMenuItem* item);

} // namespace vcltest
