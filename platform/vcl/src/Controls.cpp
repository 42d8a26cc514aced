// TControl's coordinates, parent font and colour, action link, painting and mouse messages, and
// TWinControl's children, tab order and focus, alignment and anchors, and key dispatch.
#include "vcl/Controls.h"
#include "vcl/PropIdents.h"

#include <algorithm>

#include "Internal.h"
#include "rtl/SysUtils.h"
#include "vcl/ActnList.h"
#include "vcl/Backend.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

// ---- action link of a control ----

class TControlActionLink : public TBasicActionLink {
public:
    // The control owns this link through m_actionLink and resets it in its destructor, so the raw
    // back pointer does not outlive the control it names.
    explicit TControlActionLink(TControl* client) : m_client(client) {}

protected:
    // Runs when the linked action reports a change. With no action set there is nothing to copy,
    // and the control keeps its present values.
    void Change() override {
        if (Action()) m_client->ActionChange(Action());
    }

private:
    TControl* m_client;
};

// ---- helpers ----

TCustomForm* GetParentForm(const TControl* control) {
    // Each form met on the way up overwrites the one before, so the outermost form wins and a form
    // nested in another is passed over. A form asked about itself can return itself. The result is
    // null for a null control or when no form is in the chain.
    TCustomForm* form = nullptr;
    for (const TControl* c = control; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(const_cast<TControl*>(c))) form = f;
    return form;
}

namespace {
// One row ties a mouse flag to its shift bit. Both conversions below walk the same table, so a row
// added here works in either direction.
struct MouseFlagShift {
    WPARAM flag;
    TShiftState shift;
};
// Alt travels in bit 0x20 of our mouse flags (Windows reads it from the keyboard state).
constexpr MouseFlagShift kMouseFlagShifts[] = {
    {MK_SHIFT, ssShift},   {MK_CONTROL, ssCtrl},   {MK_LBUTTON, ssLeft},
    {MK_RBUTTON, ssRight}, {MK_MBUTTON, ssMiddle}, {0x20, ssAlt},
};
} // namespace

// Flags without a row are dropped. For example, MK_CONTROL | MK_LBUTTON gives ssCtrl | ssLeft.
TShiftState MouseFlagsToShift(WPARAM flags) {
    TShiftState s = 0;
    for (const auto& m : kMouseFlagShifts)
        if (flags & m.flag) s |= m.shift;
    return s;
}

// The reverse of MouseFlagsToShift for the bits in the table. A bit such as ssDouble has no row,
// so it is lost on the way.
WPARAM ShiftToMouseFlags(TShiftState shift) {
    WPARAM f = 0;
    for (const auto& m : kMouseFlagShifts)
        if (shift & m.shift) f |= m.flag;
    return f;
}

// Most entries pair a getter with the ordinary setter, so a value written by property name has the
// same side effects as a call from code: repainting, realigning, or turning ParentFont off when
// Font is set.
void TControl::Publish(TClassMeta& meta) {
    meta.AddProp("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    meta.AddProp("Visible", &TControl::Visible, &TControl::SetVisible);
    meta.AddProp("Hint", &TControl::Hint, &TControl::SetHint);
    meta.AddProp("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    meta.AddProp("Left", &TControl::Left, &TControl::SetLeft);
    meta.AddProp("Top", &TControl::Top, &TControl::SetTop);
    meta.AddProp("Width", &TControl::Width, &TControl::SetWidth);
    meta.AddProp("Height", &TControl::Height, &TControl::SetHeight);
    meta.AddEnumProp("Align", &TControl::Align, &TControl::SetAlign, vclident::kAlign);
    meta.AddSetProp("Anchors", &TControl::Anchors, &TControl::SetAnchors, vclident::kAnchors);
    meta.AddProp("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    meta.AddProp("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    vclident::AddFontProps(meta, "Font", &TControl::Font, &TControl::SetFont);
    meta.AddObjectProp("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    meta.AddEventProp("OnClick", &TControl::OnClick);
    meta.AddEventProp("OnDblClick", &TControl::OnDblClick);
    meta.AddEventProp("OnMouseDown", &TControl::OnMouseDown);
    meta.AddEventProp("OnMouseUp", &TControl::OnMouseUp);
    meta.AddEventProp("OnMouseMove", &TControl::OnMouseMove);
    meta.AddEventProp("OnKeyDown", &TControl::OnKeyDown);
    meta.AddEventProp("OnKeyUp", &TControl::OnKeyUp);
    meta.AddEventProp("OnKeyPress", &TControl::OnKeyPress);
    meta.AddEventProp("OnResize", &TControl::OnResize);
}

void TWinControl::Publish(TClassMeta& meta) {
    meta.AddProp("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    meta.AddProp("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    meta.AddEventProp("OnEnter", &TWinControl::OnEnter);
    meta.AddEventProp("OnExit", &TWinControl::OnExit);
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// The order matters. Destroying comes first, so CanFireEvents already answers false while the
// owned components go. The form is told before RemoveControl, because GetParentForm finds it
// through m_parent, which RemoveControl clears.
TControl::~TControl() {
    Destroying();
    DestroyComponents();
    m_actionLink.reset();
    if (m_parent) {
        if (TCustomForm* form = GetParentForm(this)) form->ControlRemoving(this);
        m_parent->RemoveControl(this);
        m_parent = nullptr;
    }
}

// Moves the control from one parent's lists to another's. Null only detaches it. The ancestry
// check comes before any change, so a refused parent leaves the control where it was.
void TControl::SetParent(TWinControl* parent) {
    if (parent == m_parent) return;
    if (parent) {
        // Starts at the new parent and climbs to the root. A control placed under itself or its
        // own descendant would close a loop, and walks such as GetParentForm would never end.
        for (const TControl* p = parent; p; p = p->Parent())
            if (p == this) throw EInvalidOperation("A control cannot be its own parent");
    }
    if (m_parent) {
        // Repaint the old place while the parent chain still leads to the form; once detached,
        // Invalidate finds no form and does nothing.
        Invalidate();
        if (TCustomForm* form = GetParentForm(this)) form->ControlRemoving(this);
        m_parent->RemoveControl(this);
    }
    m_parent = nullptr;
    if (parent) parent->InsertControl(this);
    Invalidate();
}

// The central setter for position and size, also used by the parent's layout. Unchanged bounds
// return early, which spares repaints and keeps Resize from being called for nothing.
void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes are stored as 0, and the comparison below uses the clamped value: asking for
    // -5 on a control of width 0 is no change.
    width = std::max(0, width);
    height = std::max(0, height);
    const bool moved = left != m_left || top != m_top;
    const bool sized = width != m_width || height != m_height;
    if (!moved && !sized) return;
    // Invalidate reads the current bounds, so it is called twice: here for the area being left and
    // again below for the area being taken.
    Invalidate();
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    // While the parent is laying out, the stored distances must stay as they are, since they are
    // the input of ApplyAnchors. Only a change from outside the layout sets new ones.
    if (m_parent && !m_parent->m_aligning) KeepAnchorDistances(); // set by hand
    Invalidate();
    if (sized) Resize();
    // An aligned control does not keep bounds set by hand; the parent puts it back in its strip
    // and gives its siblings the rest. The m_aligning test keeps the parent's own SetBounds calls
    // from starting another layout.
    if (m_parent && m_align != alNone && !m_parent->m_aligning) m_parent->Realign();
}

void TControl::SetAlign(TAlign align) {
    if (align == m_align) return;
    m_align = align;
    if (m_parent) m_parent->Realign();
}

// Measures again from the present place, so changing the anchors does not move the control by
// itself; they take effect when the parent is next laid out at another size.
void TControl::SetAnchors(TAnchors anchors) {
    m_anchors = anchors;
    if (m_parent) KeepAnchorDistances();
}

// Records the gaps to the parent's right and bottom client edges. In a parent 200 wide, a control
// at left 150 with width 40 gets m_anchorRight = 200 - 190 = 10. The parent must be set; callers
// see to that.
void TControl::KeepAnchorDistances() {
    m_anchorRight = m_parent->ClientWidth() - (m_left + m_width);
    m_anchorBottom = m_parent->ClientHeight() - (m_top + m_height);
}

TRect TControl::ClientRect() const {
    return Rect(0, 0, m_width, m_height);
}

// Keeps the difference between outer and client width. With width 110 and client width 100, asking
// for 150 sets the width to 110 - 100 + 150 = 160.
void TControl::SetClientWidth(int w) {
    SetWidth(m_width - ClientWidth() + w);
}
void TControl::SetClientHeight(int h) {
    SetHeight(m_height - ClientHeight() + h);
}

// Adds up the positions along the parent chain. The root's own Left and Top count as screen
// coordinates: a form at (100, 50) holding a panel at (10, 20) gives (110, 70) for the panel.
TPoint TControl::ClientOrigin() const {
    if (!m_parent) return {m_left, m_top};
    const TPoint p = m_parent->ClientOrigin();
    return {p.x + m_left, p.y + m_top};
}

TPoint TControl::ClientToScreen(TPoint p) const {
    const TPoint o = ClientOrigin();
    return {p.x + o.x, p.y + o.y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    const TPoint o = ClientOrigin();
    return {p.x - o.x, p.y - o.y};
}

// Adds the offsets of this control and of those between it and the ancestor, but not the
// ancestor's own. If the ancestor is null or not in the chain, the sum runs through the root.
TPoint TControl::ClientToParent(TPoint p, const TWinControl* ancestor) const {
    const TControl* c = this;
    while (c && c != ancestor) {
        p.x += c->m_left;
        p.y += c->m_top;
        c = c->m_parent;
    }
    return p;
}

// Invalidate ignores a hidden control, so the area is marked before the flag is cleared when
// hiding and after it is set when showing.
void TControl::SetVisible(bool visible) {
    if (visible == m_visible) return;
    if (!visible) Invalidate();
    m_visible = visible;
    VisibleChanged();
    // AlignControls leaves hidden controls out, so the siblings must be laid out again to fill the
    // strip or give it back.
    if (m_parent && m_align != alNone) m_parent->Realign();
    if (visible) Invalidate();
}

// Every control up the chain must be visible and the chain must end in a form. A control without a
// parent that is not a form is never showing, whatever its Visible says.
bool TControl::Showing() const {
    if (!m_visible) return false;
    if (m_parent) return m_parent->Showing();
    return dynamic_cast<const TCustomForm*>(this) != nullptr;
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    EnabledChanged();
}

// Setting a font ends the link to the parent's font, even when the new font equals the current
// one. That is why the flag is cleared before the comparison.
void TControl::SetFont(const TFont& font) {
    m_parentFont = false;
    if (font == m_font) return;
    m_font = font;
    FontChanged();
}

// Changes one field on a copy and passes it to SetFont, so the font comparison and notification
// still work. As a result, setting only the style also turns ParentFont off; colour, height and
// name behave the same way.
void TControl::SetFontStyle(TFontStyles style) {
    TFont f = m_font;
    f.Style = style;
    SetFont(f);
}

void TControl::SetFontColor(TColor color) {
    TFont f = m_font;
    f.Color = color;
    SetFont(f);
}

void TControl::SetFontHeight(int height) {
    TFont f = m_font;
    f.Height = height;
    SetFont(f);
}

void TControl::SetFontName(const std::string& name) {
    TFont f = m_font;
    f.Name = name;
    SetFont(f);
}

// Turning it on takes the parent's font at once. Without a parent only the flag is set, and
// InsertControl applies the font later. Turning it off keeps the font last used.
void TControl::SetParentFont(bool on) {
    m_parentFont = on;
    if (on && m_parent) ParentFontChanged(m_parent->Font());
}

// Assigns m_font directly, because SetFont would clear m_parentFont. FontChanged then offers the
// font to this control's own children, so a change runs down the tree until a control has its own
// font or already has this one.
void TControl::ParentFontChanged(const TFont& font) {
    if (!m_parentFont || font == m_font) return;
    m_font = font;
    FontChanged();
}

// Follows the same rule as SetFont: an explicit colour stops the control from following its
// parent, even if the colour is unchanged.
void TControl::SetColor(TColor color) {
    m_parentColor = false;
    if (color == m_color) return;
    m_color = color;
    ColorChanged();
}

void TControl::SetParentColor(bool on) {
    m_parentColor = on;
    if (on && m_parent) ParentColorChanged(m_parent->Color());
}

void TControl::ParentColorChanged(TColor color) {
    if (!m_parentColor || color == m_color) return;
    m_color = color;
    ColorChanged();
}

// The old menu's free notification is withdrawn and one is requested for the new menu.
// Notification clears m_popupMenu when the menu goes, so the pointer is not left dangling.
void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == m_popupMenu) return;
    if (m_popupMenu) RemoveFreeNotification(m_popupMenu);
    m_popupMenu = menu;
    if (menu) FreeNotification(menu);
}

void TControl::SetText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    TextChanged();
}

TBasicAction* TControl::Action() const {
    return m_actionLink ? m_actionLink->Action() : nullptr;
}

// Clearing the action drops the link but keeps the caption, hint and states copied so far. The
// link is created on first use and reused for later actions.
void TControl::SetAction(TBasicAction* action) {
    if (!action) {
        m_actionLink.reset();
        return;
    }
    if (!m_actionLink) m_actionLink = std::make_unique<TControlActionLink>(this);
    m_actionLink->SetAction(action);
}

// Only a TCustomAction carries these properties; any other action leaves the control unchanged.
// Copying goes through the setters, so repainting and realigning follow as they would for a call
// from code.
void TControl::ActionChange(TBasicAction* sender) {
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    SetCaption(a->Caption());
    SetHint(a->Hint());
    SetEnabled(a->Enabled());
    SetVisible(a->Visible());
}

// Marks the control's rectangle, in the coordinates of the outermost form, for repainting. Nothing
// happens without a backend, for a hidden control, or when the form is missing, hidden or being
// destroyed, so callers need no checks of their own.
void TControl::Invalidate() {
    IWindowBackend* backend = WindowBackend();
    if (!backend || !m_visible) return;
    TCustomForm* form = GetParentForm(this);
    if (!form || !form->Visible() || form->IsDestroying()) return;
    const TPoint p = ClientToParent({0, 0}, form);
    if (form == this)
        backend->InvalidateForm(form, ClientRect());
    else
        backend->InvalidateForm(form, Bounds(p.x, p.y, m_width, m_height));
}

void TControl::Repaint() {
    Invalidate();
    if (IWindowBackend* backend = WindowBackend())
        if (TCustomForm* form = GetParentForm(this); form && form->Visible()) backend->UpdateForm(form);
}

void TControl::Paint(TCanvas&) {}

void TControl::PaintTo(TCanvas& canvas) {
    Paint(canvas);
}

// The end of m_controls is the top: PaintTo draws it last and ControlAtPos tries it first.
// Windowed controls still lie above graphic ones, and the tab order is a separate list that stays
// as it is.
void TControl::SetZOrder(bool topMost) {
    if (!m_parent) return;
    auto& list = m_parent->m_controls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    if (topMost)
        list.push_back(this);
    else
        list.insert(list.begin(), this);
    Invalidate();
}

// Calls WndProc directly, without a queue, so the handlers have run by the time the result is
// returned.
LRESULT TControl::Perform(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) {
    if (IsMouseMessage(message.Msg)) {
        HandleMouseMessage(message);
        return;
    }
    switch (message.Msg) {
    case WM_CONTEXTMENU: {
        // The nearest control with an automatic popup menu opens it, at the given screen point;
        // from the keyboard (LParam -1) at what this control has in focus.
        for (TControl* c = this; c; c = c->m_parent) {
            // A menu with AutoPopup off does not end the search; the next parent may still offer
            // one.
            TPopupMenu* menu = c->m_popupMenu;
            if (menu && menu->AutoPopup()) {
                const TPoint at = message.LParam == -1
                                      ? ClientToScreen(ContextMenuPoint())
                                      : TPoint{LParamX(message.LParam), LParamY(message.LParam)};
                // The menu gets the control that carries it, which may be an ancestor of the one
                // that was clicked.
                menu->SetPopupComponent(c);
                menu->Popup(at.x, at.y);
                message.Result = 1;
                return;
            }
        }
        return;
    }
    case CM_MOUSEENTER:
        // The flag pairs enter with leave: a repeated enter is ignored, and so is a leave with no
        // enter before it.
        if (m_mouseInControl) return;
        m_mouseInControl = true;
        MouseEnter();
        return;
    case CM_MOUSELEAVE:
        if (!m_mouseInControl) return;
        m_mouseInControl = false;
        MouseLeave();
        return;
    default:
        DefaultHandler(message);
    }
}

void TControl::MouseEnter() {
    if (CanFireEvents() && OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
    if (CanFireEvents() && OnMouseLeave) OnMouseLeave(this);
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::HandleMouseMessage(TMessage& m) {
    const int x = LParamX(m.LParam), y = LParamY(m.LParam);
    const TShiftState shift = MouseFlagsToShift(m.WParam);
    // Event handlers may free this control. The token is a local copy and can still be asked after
    // the object is gone, so gone() must be checked after a handler and before any member is used
    // again.
    TAliveToken alive = m_alive;
    auto gone = [&] { return alive.expired(); };
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        // Focus moves before MouseDown runs, so the handler already sees the new focus. A control
        // that is no tab stop, or cannot take focus now, gets the click without it.
        if (auto* w = dynamic_cast<TWinControl*>(this); w && w->TabStop() && w->CanFocus() && !w->Focused()) {
            w->SetFocus();
            if (gone()) return;
        }
        // Remembers that the press began here. The click itself happens on release, and only if
        // the pointer is still inside.
        if (m_controlStyle & csClickEvents) m_clicked = true;
        MouseDown(mbLeft, shift, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        // m_clicked is not set for the second press, so a double click gives Click, DblClick and
        // no further Click on the last release. MouseDown still follows, marked with ssDouble.
        if (m_controlStyle & csDoubleClicks) {
            DblClick();
            if (gone()) return;
        }
        MouseDown(mbLeft, shift | ssDouble, x, y);
        break;
    case WM_LBUTTONUP: {
        ReleaseMouseCapture();
        // Copied and cleared before Click runs, because the handler may free the control or cause
        // further messages to arrive. Click comes before MouseUp.
        const bool clicked = m_clicked;
        m_clicked = false;
        if (clicked && ClientRect().Contains({x, y})) {
            Click();
            if (gone()) return;
        }
        MouseUp(mbLeft, shift, x, y);
        break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, m.Msg == WM_RBUTTONDBLCLK ? shift | ssDouble : shift, x, y);
        break;
    case WM_RBUTTONUP: {
        ReleaseMouseCapture();
        MouseUp(mbRight, shift, x, y);
        if (gone()) return;
        // WM_CONTEXTMENU carries a screen point, while mouse messages carry client coordinates.
        // The conversion needs the parent chain, hence the check for a freed control just before
        // it.
        const TPoint screen = ClientToScreen({x, y});
        Perform(WM_CONTEXTMENU, 0, MakeLParam(screen.x, screen.y));
        break;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        MouseDown(mbMiddle, m.Msg == WM_MBUTTONDBLCLK ? shift | ssDouble : shift, x, y);
        break;
    case WM_MBUTTONUP:
        ReleaseMouseCapture();
        MouseUp(mbMiddle, shift, x, y);
        break;
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    default:
        break;
    }
}

void TControl::ReleaseMouseCapture() {
    // Capture held by another control is left alone.
    if (Application && Application->CaptureControl() == this) Application->SetCaptureControl(nullptr);
}

// Handlers usually belong to the owner, for example a form, so events stop when either the control
// or its owner is being destroyed. Otherwise a handler could run on a half-destroyed object.
bool TControl::CanFireEvents() const {
    return !IsDestroying() && !(Owner() && Owner()->IsDestroying());
}

// An OnClick handler takes precedence over the linked action. The action runs only when no handler
// is set, so a handler that also wants the action must execute it itself.
void TControl::Click() {
    if (!CanFireEvents()) return;
    if (OnClick)
        OnClick(this);
    else if (m_actionLink && m_actionLink->Action())
        m_actionLink->Execute();
}

void TControl::DblClick() {
    if (CanFireEvents() && OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (CanFireEvents() && OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (CanFireEvents() && OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (CanFireEvents() && OnMouseMove) OnMouseMove(this, shift, x, y);
}

// The key is passed by reference, so a handler can change it or set it to 0 to swallow it;
// HandleKeyMessage acts on the value left here.
void TControl::KeyDown(Word& key, TShiftState shift) {
    if (CanFireEvents() && OnKeyDown) OnKeyDown(this, key, shift);
}

void TControl::KeyUp(Word& key, TShiftState shift) {
    if (CanFireEvents() && OnKeyUp) OnKeyUp(this, key, shift);
}

void TControl::KeyPress(char& key) {
    if (CanFireEvents() && OnKeyPress) OnKeyPress(this, key);
}

// The middle of the client area, used when the menu is opened from the keyboard: (50, 20) for a
// control of 100 by 40.
TPoint TControl::ContextMenuPoint() const {
    const TRect r = ClientRect();
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

void TControl::TextChanged() {
    Invalidate();
}
void TControl::EnabledChanged() {
    Invalidate();
}
void TControl::VisibleChanged() {}

void TControl::FontChanged() {
    Invalidate();
    // Walks a copy of the list, so a child that adds or removes controls in response does not
    // invalidate the iteration. Children with ParentFont off ignore the call.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : std::vector<TControl*>(w->m_controls))
            c->ParentFontChanged(m_font);
}

void TControl::ColorChanged() {
    Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : std::vector<TControl*>(w->m_controls))
            c->ParentColorChanged(m_color);
}

void TControl::Resize() {
    if (CanFireEvents() && OnResize) OnResize(this);
}

// The other half of SetPopupMenu: when the menu is removed, the pointer to it is cleared.
void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == m_popupMenu) m_popupMenu = nullptr;
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
    m_handle = vclint::AllocateHandle(this);
}

TWinControl::~TWinControl() {
    Destroying();
    DestroyComponents();
    // Children go here, while m_controls and m_tabList still exist and before the handle is
    // released.
    DestroyChildren();
    // ~TControl takes the control out of its parent's children, but by then it is no longer a
    // TWinControl to the parent, so its place in the parent's tab order goes here.
    if (m_parent) {
        auto& tabs = m_parent->m_tabList;
        tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    }
    vclint::ReleaseHandle(m_handle);
    m_handle = 0;
}

void TWinControl::DestroyChildren() {
    // Detach first: a child's destructor must not find itself in a list being walked.
    while (!m_controls.empty()) {
        TControl* c = m_controls.back();
        // As in ~TControl, the form is told while the child is still attached, since it is found
        // through the child's parents.
        if (TCustomForm* form = GetParentForm(c)) form->ControlRemoving(c);
        m_controls.pop_back();
        auto* w = dynamic_cast<TWinControl*>(c);
        if (w) m_tabList.erase(std::remove(m_tabList.begin(), m_tabList.end(), w), m_tabList.end());
        // With no parent left, the child's destructor skips its own removal step. The child is
        // deleted here whether or not this control is its Owner.
        c->m_parent = nullptr;
        delete c;
    }
    m_tabList.clear();
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_controls[static_cast<size_t>(index)];
}

// A control counts as containing itself, and null gives false.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

// The point is in this control's client coordinates, and only direct children are tried.
// ForwardToGraphicChild passes false for allowWinControls, which skips the first pass and leaves
// the graphic children.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
    // Windowed children lie above graphic ones; within each kind the last is on top.
    for (int pass = 0; pass < 2; ++pass) {
        const bool wantWindowed = pass == 0;
        if (wantWindowed && !allowWinControls) continue;
        for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
            TControl* c = *it;
            const bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
            if (windowed != wantWindowed) continue;
            if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
            if (c->BoundsRect().Contains(p)) return c;
        }
    }
    return nullptr;
}

// Does not look for a former parent; SetParent detaches the control first. The new child goes to
// the end of both lists, so it lies on top of its kind and comes last in the tab order.
void TWinControl::InsertControl(TControl* control) {
    control->m_parent = this;
    m_controls.push_back(control);
    if (auto* w = dynamic_cast<TWinControl*>(control)) m_tabList.push_back(w);
    // m_parent must be set by now, since the distances are measured against it. Measuring before
    // Realign records the place the control was given, not one the layout chose.
    control->KeepAnchorDistances();
    if (control->m_parentFont) control->ParentFontChanged(m_font);
    if (control->m_parentColor) control->ParentColorChanged(m_color);
    if (control->m_align != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    if (auto* w = dynamic_cast<TWinControl*>(control))
        m_tabList.erase(std::remove(m_tabList.begin(), m_tabList.end(), w), m_tabList.end());
    control->m_parent = nullptr;
    // A parent that is itself being destroyed is not laid out again.
    if (control->m_align != alNone && !IsDestroying()) Realign();
}

int TWinControl::TabOrder() const {
    if (!m_parent) return -1;
    auto& list = m_parent->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The position is clamped after the control has left the list. With three siblings, order 10
// becomes 2, the last place; a negative order becomes 0.
void TWinControl::SetTabOrder(int order) {
    if (!m_parent) return;
    auto& list = m_parent->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

// Depth first: a control comes before its descendants, and they come before its next sibling.
// Nothing is filtered here; FindNextControl tests TabStop and CanFocus.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : m_tabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

// One hidden or disabled ancestor is enough to refuse focus. TabStop plays no part, so a control
// outside the tab cycle can still be focused from code.
bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(this);
    if (!form || !form->Visible() || !form->Enabled()) return false;
    for (const TControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

// Callers that are not sure should ask CanFocus first, as this throws instead of ignoring the
// request. A form is shown; any other control is handed to its form, which keeps ActiveControl.
void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    TCustomForm* form = GetParentForm(this);
    if (form == this) {
        form->Show();
        return;
    }
    if (form) form->FocusControl(this);
}

// Being the form's ActiveControl is not enough; the form must be active too. A form is never
// reported as focused itself.
bool TWinControl::Focused() const {
    TCustomForm* form = GetParentForm(this);
    return form && form != this && form->ActiveControl() == this && form->Active();
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    const int n = static_cast<int>(list.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == current) start = i;
    // With an unknown or null current control, the start is chosen so that the first step lands on
    // the first entry going forward or the last going back.
    if (start < 0) start = goForward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The extra + n keeps the index positive when stepping back. With three entries, going
        // back from 0 gives -1 % 3 = -1, then 2; going forward from 2 gives 3 % 3 = 0.
        const int i = ((goForward ? start + step : start - step) % n + n) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        // Step n returns to the start, so the current control is offered only after all others
        // have failed.
        if (c == current && step != n) continue;
        if ((!checkTabStop || c->TabStop()) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop)) next->SetFocus();
}

// Aligned controls take their strips first, then the others follow their anchors. m_aligning
// blocks re-entry, since the SetBounds calls made below would otherwise ask for another layout.
void TWinControl::Realign() {
    if (m_alignDisabled > 0 || m_aligning) return;
    TFlagGuard aligning(m_aligning);
    TRect r = ClientRect();
    AdjustClientRect(r);
    AlignControls(r);
    ApplyAnchors();
}

// Disabling is counted, so nested blocks lay out once, when the last one ends. A surplus call
// finds the count at 0 and does nothing.
void TWinControl::EnableAlign() {
    if (m_alignDisabled > 0 && --m_alignDisabled == 0) Realign();
}

void TWinControl::AdjustClientRect(TRect&) const {}

// Each placed control cuts its strip off rect, so the order of kinds decides who gets the corners.
// In 200 by 100, a top control of height 20 and a left one of width 50 leave the left one at (0,
// 20) with height 80 and the client one 150 by 80 at (50, 20).
void TWinControl::AlignControls(TRect rect) {
    auto place = [&](TAlign kind) {
        std::vector<TControl*> list;
        for (TControl* c : m_controls)
            if (c->m_align == kind && c->m_visible) list.push_back(c);
        // Aligned controls keep their order along the edge they stack from.
        std::stable_sort(list.begin(), list.end(), [kind](const TControl* a, const TControl* b) {
            switch (kind) {
            case alTop:
                return a->m_top < b->m_top;
            case alBottom:
                // Bottom and right compare far edges in descending order, so the control nearest
                // the edge is placed first and the stack keeps its visible order.
                return a->m_top + a->m_height > b->m_top + b->m_height;
            case alLeft:
                return a->m_left < b->m_left;
            case alRight:
                return a->m_left + a->m_width > b->m_left + b->m_width;
            default:
                return false;
            }
        });
        for (TControl* c : list) {
            switch (kind) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), c->m_height);
                rect.Top += c->m_height;
                break;
            case alBottom:
                c->SetBounds(rect.Left, rect.Bottom - c->m_height, rect.Width(), c->m_height);
                rect.Bottom -= c->m_height;
                break;
            case alLeft:
                c->SetBounds(rect.Left, rect.Top, c->m_width, std::max(0, rect.Height()));
                rect.Left += c->m_width;
                break;
            case alRight:
                c->SetBounds(rect.Right - c->m_width, rect.Top, c->m_width, std::max(0, rect.Height()));
                rect.Right -= c->m_width;
                break;
            case alClient:
                // rect is not reduced here, so several alClient controls get the same area and
                // cover each other.
                c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
                break;
            default:
                break;
            }
        }
    };
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
}

// With a right distance of 10 and a client width grown from 200 to 300, a control at left 150 with
// width 40 becomes 300 - 10 - 150 = 140 wide when anchored left and right. Anchored right only, it
// keeps its width and moves to 300 - 10 - 40 = 250.
void TWinControl::ApplyAnchors() {
    const int cw = ClientWidth(), ch = ClientHeight();
    for (TControl* c : m_controls) {
        if (c->m_align != alNone) continue;
        int l = c->m_left, t = c->m_top, w = c->m_width, h = c->m_height;
        if (c->m_anchors & akRight) {
            if (c->m_anchors & akLeft)
                w = std::max(0, cw - c->m_anchorRight - l);
            else
                l = cw - c->m_anchorRight - w;
        }
        if (c->m_anchors & akBottom) {
            if (c->m_anchors & akTop)
                h = std::max(0, ch - c->m_anchorBottom - t);
            else
                t = ch - c->m_anchorBottom - h;
        }
        // m_aligning is set during this call, so SetBounds keeps the stored distances. A control
        // squeezed to width 0 therefore gets its size back when the parent grows again.
        if (l != c->m_left || t != c->m_top || w != c->m_width || h != c->m_height) c->SetBounds(l, t, w, h);
    }
}

// Children are laid out first, so an OnResize handler sees their new bounds.
void TWinControl::Resize() {
    Realign();
    TControl::Resize();
}

void TWinControl::VisibleChanged() {
    // A control that is hidden is reported to its form just as if it were leaving it. The form
    // itself is left out, because it cannot be removed from itself.
    if (!m_visible)
        if (TCustomForm* form = GetParentForm(this); form && form != this) form->ControlRemoving(this);
}

void TWinControl::EnabledChanged() {
    if (!m_enabled)
        if (TCustomForm* form = GetParentForm(this); form && form != this) form->ControlRemoving(this);
    TControl::EnabledChanged();
}

void TWinControl::Paint(TCanvas& canvas) {
    // clNone means no background: whatever is already on the canvas stays visible.
    if (m_color == clNone) return;
    canvas.Brush.Color = m_color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(ClientRect());
}

// Draws itself, then the graphic children, then the windowed ones, each in list order. This must
// match ControlAtPos, or the control seen on top would not be the one that gets the mouse.
void TWinControl::PaintTo(TCanvas& canvas) {
    Paint(canvas);
    const std::vector<TControl*> children = m_controls;
    for (int pass = 0; pass < 2; ++pass) {
        for (TControl* c : children) {
            const bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
            if (windowed != (pass == 1) || !c->Visible()) continue;
            // Gives the child its own origin, so its Paint can draw from (0, 0); the canvas state
            // lasts only for this child.
            TCanvasStateGuard state(canvas, c->BoundsRect(), {c->Left(), c->Top()});
            c->PaintTo(canvas);
        }
    }
}

// Offers the key to the windowed children in tab order until one answers with a nonzero result. A
// child that does not handle it passes it on to its own children through WndProc, so the whole
// tree is searched.
bool TWinControl::DialogKey(Word key, TShiftState shift) {
    TMessage m;
    m.Msg = CM_DIALOGKEY;
    m.WParam = key;
    m.LParam = shift;
    for (TControl* c : std::vector<TControl*>(m_tabList.begin(), m_tabList.end())) {
        c->WndProc(m);
        if (m.Result != 0) return true;
    }
    return false;
}

void TWinControl::DoEnter() {
    if (CanFireEvents() && OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (CanFireEvents() && OnExit) OnExit(this);
}

bool TWinControl::IsMenuKey(Word key, TShiftState shift) {
    // A modifier pressed alone, or a key of 0, is not worth asking the form about.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == 0) return false;
    TCustomForm* form = GetParentForm(this);
    return form && form->IsShortCut(key, shift);
}

// Keys arrive in two stages: CN_KEYDOWN first lets shortcuts and dialog keys claim the key, and
// WM_KEYDOWN then runs the key events. Messages not listed here fall through to TControl.
void TWinControl::WndProc(TMessage& message) {
    if (IsMouseMessage(message.Msg)) {
        if (!ForwardToGraphicChild(message)) TControl::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        HandleKeyBeforeDispatch(message);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        HandleKeyMessage(message);
        return;
    case WM_CHAR:
        HandleCharMessage(message);
        return;
    case WM_GETDLGCODE:
        message.Result = static_cast<LRESULT>(DlgCode());
        return;
    case CM_DIALOGKEY:
        message.Result =
            DialogKey(static_cast<Word>(message.WParam), KeyDataToShiftState(message.LParam)) ? 1 : 0;
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate();
        return;
    default:
        TControl::WndProc(message);
    }
}

// Graphic children get their mouse input through their parent. Returns true when the message is
// settled, including when a disabled child swallows it, and false when this control should handle
// it.
bool TWinControl::ForwardToGraphicChild(TMessage& message) {
    const TPoint p{LParamX(message.LParam), LParamY(message.LParam)};
    TControl* capture = Application ? Application->CaptureControl() : nullptr;
    TControl* target = nullptr;
    // While a control holds the capture, the pointer position is not consulted. A captured graphic
    // child gets the message even outside its bounds; any other holder leaves target null.
    if (capture && capture != this) {
        if (capture->Parent() == this && !dynamic_cast<TWinControl*>(capture)) target = capture;
    } else if (!capture) {
        if (TControl* c = ControlAtPos(p, true, false)) {
            if (!c->Enabled()) return true; // a disabled graphic control swallows it
            target = c;
        }
    }
    if (!target) return false;
    TMessage forwarded = message;
    // The point becomes relative to the child: (30, 40) over a child at (20, 10) arrives as (10,
    // 30). A copy is sent, so the caller's message keeps its own coordinates.
    forwarded.LParam = MakeLParam(p.x - target->Left(), p.y - target->Top());
    target->WndProc(forwarded);
    message.Result = forwarded.Result;
    return true;
}

// By default a control claims no key, so form shortcuts come first. A control that types or edits
// overrides this.
bool TWinControl::UsesKey(Word, TShiftState) const {
    return false;
}

// Tells which keys a text field needs for itself. Ctrl+C stays with the field, while Ctrl+S gives
// false and can serve as a form shortcut.
bool IsFieldKey(Word key, TShiftState shift) {
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    switch (key) {
    case VK_BACK:
    case VK_DELETE:
    case VK_INSERT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        return (mods & ssAlt) == 0;
    case VK_UP:
    case VK_DOWN:
        return true; // Alt+Down opens a drop-down
    case VK_PRIOR:
    case VK_NEXT:
    case VK_RETURN:
        // With any modifier these keys are free for shortcuts, so Ctrl+Enter is not a field key.
        return mods == 0;
    default:
        break;
    }
    if (mods & ssAlt) return false;
    const bool letter = key >= 'A' && key <= 'Z';
    // Clipboard, undo and select-all.
    if (mods & ssCtrl) return letter && (key == 'A' || key == 'C' || key == 'V' || key == 'X' || key == 'Z');
    // Keys that type a character.
    return letter || (key >= '0' && key <= '9') || key == VK_SPACE ||
           (key >= VK_NUMPAD0 && key <= VK_DIVIDE) || (key >= VK_OEM_1 && key <= VK_OEM_3);
}

// Decides what happens to a key before the control sees it as WM_KEYDOWN. Result 1 means the key
// is used up; otherwise Result is left as it came.
void TWinControl::HandleKeyBeforeDispatch(TMessage& message) {
    const Word key = static_cast<Word>(message.WParam);
    const TShiftState shift = KeyDataToShiftState(message.LParam);
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    TAliveToken alive = m_alive;
    // A key the control uses stays with it; the form's shortcuts take the others first.
    if ((!UsesKey(key, shift) && IsMenuKey(key, shift)) || alive.expired()) {
        message.Result = 1;
        return;
    }
    // Shift+F10 and the Menu key open the context menu from the keyboard.
    if ((key == VK_F10 && mods == ssShift) || (key == VK_APPS && mods == 0)) {
        Perform(WM_CONTEXTMENU, Handle(), -1);
        message.Result = 1;
        return;
    }
    uint32_t mask = 0;
    // Ctrl+Tab leaves even a control that keeps Tab; F10 goes to the tool bar.
    bool always = false;
    switch (key) {
    case VK_TAB:
        mask = DLGC_WANTTAB;
        // Shift is not tested, so Ctrl+Shift+Tab leaves the control as well. Alt rules it out.
        always = (mods & (ssCtrl | ssAlt)) == ssCtrl;
        break;
    case VK_F10:
        always = mods == 0;
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        mask = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
        mask = DLGC_WANTALLKEYS;
        break;
    default:
        break;
    }
    // A key with a mask goes to the form only if the control's WM_GETDLGCODE answer lacks that
    // bit. A key with neither mask nor always set, such as a letter, passes on untouched.
    if (always || (mask && (static_cast<uint32_t>(Perform(WM_GETDLGCODE)) & mask) == 0)) {
        if (TCustomForm* form = GetParentForm(this))
            if (form->Perform(CM_DIALOGKEY, key, static_cast<LPARAM>(shift)) != 0) message.Result = 1;
    }
}

void TWinControl::HandleKeyMessage(TMessage& message) {
    Word key = static_cast<Word>(message.WParam);
    const TShiftState shift = KeyDataToShiftState(message.LParam);
    const bool down = message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN;
    TAliveToken alive = m_alive;
    TCustomForm* form = GetParentForm(this);
    // With KeyPreview on, the form sees the key first, and setting it to 0 there keeps it from the
    // control's own handlers.
    if (form && form != this && form->KeyPreview()) {
        if (down)
            form->KeyDown(key, shift);
        else
            form->KeyUp(key, shift);
        if (alive.expired()) return;
    }
    if (key != 0) {
        if (down)
            KeyDown(key, shift);
        else
            KeyUp(key, shift);
    }
    if (alive.expired()) return;
    // Writes back the key as the handlers left it, so code that looks at the message afterwards
    // sees 0 for a swallowed key.
    message.WParam = key;
    // The system's own Alt+F4: when no handler took the key, the form closes. Posted, so the
    // control finishes its message before its form may go; a window procedure that drops the
    // message keeps the form open.
    if (message.Msg == WM_SYSKEYDOWN && key == VK_F4 && (shift & ssAlt) && !(shift & ssCtrl)) {
        // The form is looked up again, because the handlers may have moved the control since the
        // first lookup.
        if (TCustomForm* f = GetParentForm(this)) PostMessage(f, WM_CLOSE);
    }
}

// Follows the same path as HandleKeyMessage: form preview, then the control, with a check for a
// freed control after each. Only the low byte of WParam is used.
void TWinControl::HandleCharMessage(TMessage& message) {
    char ch = static_cast<char>(message.WParam);
    TAliveToken alive = m_alive;
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview()) {
        form->KeyPress(ch);
        if (alive.expired()) return;
    }
    if (ch != 0) KeyPress(ch);
    // The character as the handlers left it (0: swallowed), for controls that insert it.
    if (!alive.expired()) message.WParam = static_cast<unsigned char>(ch);
}
