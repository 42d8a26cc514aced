#pragma once
// Drop-downs (a combo box's list, a date picker's calendar) on a pop-up window of their own, as
// the desktop shows them, when the window backend shows pop-up windows; without one (headless)
// they stay children of their form.
#include <functional>

#include "vcl/Forms.h"

// Where a drop-down of `size` opens by a field whose screen rectangle is `field`: below it when the
// screen has room, else above it when there is room there; else, with `mayShrink` (a list that
// scrolls), on the roomier side cut to the room, or (a calendar) flush with the screen's edge on
// the roomier side. From the field's left edge, moved left as far as the screen's right edge needs.
TRect PlaceDropDown(const TRect& field, TSize size, TSize screen, bool mayShrink);

// The pop-up window of a drop-down: no frame, never active, the keyboard stays with the field.
class TDropDownForm : public TCustomForm {
    ZN_CLASS(TDropDownForm, TCustomForm)
public:
    // Owned by the field (`owner`), which it opens for.
    explicit TDropDownForm(TWinControl* owner);
    ~TDropDownForm() override;

    // True when drop-downs get windows of their own (the window backend shows pop-up windows).
    static bool Available();

    // Shows `content` in the window, by the field, at `size` (its height may be cut when
    // `mayShrink`); the content fills the window. `cancel` closes the drop-down the field's way
    // (a press outside the field and the window calls it).
    void Open(TControl* content, TSize size, bool mayShrink, std::function<void()> cancel);
    // Hides the window and takes the content out.
    void CloseUp();

    // A mouse button went down on `pressed`: every open drop-down whose window and field do not
    // hold it closes, as the desktop's do.
    static void PressedElsewhere(const TControl* pressed);

private:
    TWinControl* m_field;
    TControl* m_content{nullptr};
    std::function<void()> m_cancel;
};
