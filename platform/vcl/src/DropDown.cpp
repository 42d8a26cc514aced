// Placing a drop-down below or above its field within the screen, and the pop-up form that shows
// a field's drop-down content at that place and gives it back on close-up.
#include "vcl/DropDown.h"

#include <algorithm>
#include <vector>

#include "vcl/Backend.h"

// Below the field is tried first, then above. With the field at 700 to 720 on a screen 768 high, a
// height of 200 does not fit the 48 below but fits the 700 above, so y becomes 500.
TRect PlaceDropDown(const TRect& field, TSize size, TSize screen, bool mayShrink) {
    int h = size.cy;
    const int roomBelow = screen.cy - field.Bottom, roomAbove = field.Top;
    int y = field.Bottom;
    if (h > roomBelow) {
        if (h <= roomAbove) {
            y = field.Top - h;
        } else if (mayShrink) {
            // The larger side wins and a tie goes below. The floor of 1 keeps a usable height when
            // the field leaves no room on either side.
            h = std::max(1, std::max(roomAbove, roomBelow));
            y = roomAbove > roomBelow ? field.Top - h : field.Bottom;
        } else {
            // The full height is kept at the price of covering the field.
            y = roomAbove > roomBelow ? 0 : std::max(0, screen.cy - h);
        }
    }
    // The outer max is applied last, so a drop-down wider than the screen starts at 0 and runs off
    // the right edge.
    const int x = std::max(0, std::min(field.Left, screen.cx - size.cx));
    return Rect(x, y, x + size.cx, y + h);
}

TDropDownForm::TDropDownForm(TWinControl* owner) : TCustomForm(owner), m_field(owner) {
    SetBorderStyle(bsNone);
    SetPopupWindow(true);
}

TDropDownForm::~TDropDownForm() {
    // The content belongs to the field, which frees it itself.
    if (m_content && m_content->Parent() == this) m_content->SetParent(nullptr);
}

bool TDropDownForm::Available() {
    IWindowBackend* backend = WindowBackend();
    return backend && backend->ShowsPopupWindows();
}

void TDropDownForm::Open(TControl* content, TSize size, bool mayShrink, std::function<void()> cancel) {
    TCustomForm* form = GetParentForm(m_field);
    // Without a parent form there is no screen position to work out, so nothing is stored or
    // shown.
    if (!form) return;
    m_content = content;
    m_cancel = std::move(cancel);
    SetPopupParent(form);
    const TPoint origin = form->ClientToScreen(m_field->ClientToParent({0, 0}, form));
    const TRect field = Rect(origin.x, origin.y, origin.x + m_field->Width(), origin.y + m_field->Height());
    const TSize screen{Screen ? Screen->Width() : 1280, Screen ? Screen->Height() : 1024};
    const TRect r = PlaceDropDown(field, size, screen, mayShrink);
    SetFont(m_field->Font());
    content->SetParent(this);
    content->SetBounds(0, 0, r.Width(), r.Height());
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    content->Show();
    Show();
}

void TDropDownForm::PressedElsewhere(const TControl* pressed) {
    if (!Screen) return;
    // A cancel callback may close or free other drop-downs, so the visible ones are listed first
    // and each is checked again before use.
    std::vector<TAliveToken> open;
    std::vector<TDropDownForm*> forms;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* d = dynamic_cast<TDropDownForm*>(Screen->Forms(i)); d && d->Visible()) {
            forms.push_back(d);
            open.push_back(d->AliveToken());
        }
    for (size_t i = 0; i < forms.size(); ++i) {
        if (open[i].expired() || !forms[i]->Visible()) continue;
        TDropDownForm* d = forms[i];
        // A press on the owning field counts as inside; a null pressed is outside all of them.
        const bool inside = pressed && (pressed == d || d->ContainsControl(pressed) ||
                                        pressed == d->m_field || d->m_field->ContainsControl(pressed));
        if (!inside && d->m_cancel) d->m_cancel();
    }
}

void TDropDownForm::CloseUp() {
    Hide();
    if (m_content && m_content->Parent() == this) m_content->SetParent(nullptr);
    m_content = nullptr;
}
