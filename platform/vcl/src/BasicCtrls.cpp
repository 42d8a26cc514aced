// The label with its auto-size, the push button with default and cancel keys, the check box, the
// radio button and the group box, each painted in the classic 3-D look.
#include "vcl/BasicCtrls.h"
#include "vcl/PropIdents.h"

#include <algorithm>

#include "Internal.h"
#include "rtl/SysUtils.h"
#include "StdInternal.h"
#include "vcl/ActnList.h"
#include "vcl/Backend.h"

// Draws nested one-pixel bevels and shrinks rect past them, so the caller goes on with the inner
// area. With width 1, a rectangle of 0,0,10,10 is drawn along rows and columns 0 and 9 and comes
// back as 1,1,9,9.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    for (int i = 0; i < width; ++i) {
        --rect.Bottom;
        --rect.Right;
        canvas.Pen.Color = topColor;
        canvas.MoveTo(rect.Left, rect.Bottom);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Top);
        canvas.Pen.Color = bottomColor;
        canvas.MoveTo(rect.Right, rect.Top);
        canvas.LineTo(rect.Right, rect.Bottom);
        canvas.LineTo(rect.Left - 1, rect.Bottom);
        ++rect.Left;
        ++rect.Top;
    }
}

namespace {

// Caption drawing shared by buttons and check boxes: grey (with a white shadow) when disabled.
void DrawCaption(TCanvas& canvas, const std::string& text, TRect r, uint32_t flags, bool enabled,
                 const TFont& font) {
    canvas.Font = font;
    // A clear brush keeps the text from painting a box over the face beneath it.
    canvas.Brush.Style = TBrushStyle::bsClear;
    if (!enabled) {
        // The shadow goes first, so that the grey text drawn afterwards lies on top of it.
        TRect shadow = r.Offset(1, 1);
        canvas.Font.Color = clBtnHighlight;
        canvas.DrawText(text, shadow, flags);
        canvas.Font.Color = clBtnShadow;
    }
    canvas.DrawText(text, r, flags);
    // Restored because later painting may rely on a solid brush; TRadioButton::Paint, for one,
    // sets just the colour before it fills.
    canvas.Brush.Style = TBrushStyle::bsSolid;
}
} // namespace

void TCustomLabel::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TCustomLabel::Caption, &TCustomLabel::SetCaption);
    vclstd::PublishColor<TCustomLabel>(meta);
    meta.AddProp("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
    meta.AddProp("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize);
    meta.AddProp("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
    meta.AddEnumProp("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment,
                     vclident::kAlignment);
    meta.AddEnumProp("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout, vclident::kTextLayout);
    meta.AddProp("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
}

void TButton::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TButton::Caption, &TButton::SetCaption);
    meta.AddEnumProp("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, vclident::kModalResults);
    meta.AddProp("Default", &TButton::Default, &TButton::SetDefault);
    meta.AddProp("Cancel", &TButton::Cancel, &TButton::SetCancel);
}

void TCustomCheckBox::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TCustomCheckBox::Caption, &TCustomCheckBox::SetCaption);
    meta.AddProp("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked);
    vclstd::PublishColor<TCustomCheckBox>(meta);
}

void TRadioButton::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
    meta.AddProp("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
    vclstd::PublishColor<TRadioButton>(meta);
}

void TCustomGroupBox::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TCustomGroupBox::Caption, &TCustomGroupBox::SetCaption);
    vclstd::PublishColor<TCustomGroupBox>(meta);
}

// ---- TCustomLabel ----

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    m_parentColor = true;
    m_width = 65;
    m_height = 17;
    m_controlStyle |= csOpaque;
}

// Switching this off leaves the label at its present size, since AdjustBounds then returns at
// once.
void TCustomLabel::SetAutoSize(bool on) {
    m_autoSize = on;
    AdjustBounds();
}

void TCustomLabel::SetTransparent(bool on) {
    m_transparent = on;
    Invalidate();
}

void TCustomLabel::SetAlignment(TAlignment a) {
    m_alignment = a;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout l) {
    m_layout = l;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool on) {
    m_wordWrap = on;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool on) {
    m_showAccelChar = on;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* control) {
    if (control == m_focusControl) return;
    if (m_focusControl) RemoveFreeNotification(m_focusControl);
    m_focusControl = control;
    if (control) FreeNotification(control);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // Drops the pointer when the control is destroyed before the label.
    if (operation == TOperation::opRemove && component == m_focusControl) m_focusControl = nullptr;
}

// Measuring and painting both take their flags from here, so that the computed size fits the text
// as drawn.
uint32_t TCustomLabel::DrawTextFlags() const {
    uint32_t f = DT_EXPANDTABS;
    if (m_wordWrap) f |= DT_WORDBREAK;
    if (!m_showAccelChar) f |= DT_NOPREFIX;
    return f | AlignmentDrawFlag(m_alignment);
}

void TCustomLabel::AdjustBounds() {
    // While loading, the font, text and alignment may still be incomplete, so the stored bounds
    // are left alone.
    if (!m_autoSize || IsLoading()) return;
    TCanvas& c = MeasuringCanvas();
    c.Font = m_font;
    // A wrapped label keeps its width and grows in height. Otherwise the width is practically
    // unlimited, so the measured width is that of the text itself.
    TRect r = Rect(0, 0, m_wordWrap ? m_width : 0x7FFF, 0);
    std::string text = GetText();
    // A space stands in for empty text, so the label keeps the height of one line.
    if (text.empty()) text.assign(1, ' ');
    c.DrawText(text, r, DrawTextFlags() | DT_CALCRECT);
    int left = m_left;
    // Say the label is at left 10 with width 65 and the text measures 40. Right alignment moves
    // left to 35, keeping the edge at 75; centring moves it to 22, as 25 / 2 rounds down to 12.
    const int w = m_wordWrap ? m_width : r.Width();
    // A right-aligned label keeps its right edge, a centred one its middle.
    if (!m_wordWrap && m_alignment == taRightJustify)
        left = m_left + m_width - w;
    else if (!m_wordWrap && m_alignment == taCenter)
        left = m_left + (m_width - w) / 2;
    SetBounds(left, m_top, w, r.Height());
}

void TCustomLabel::TextChanged() {
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

void TCustomLabel::Paint(TCanvas& canvas) {
    const TRect client = ClientRect();
    if (!m_transparent && m_color != clNone) {
        canvas.Brush.Color = m_color;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FillRect(client);
    }
    const std::string text = GetText();
    if (text.empty()) return;
    TRect r = client;
    const uint32_t flags = DrawTextFlags();
    if (m_layout != tlTop) {
        canvas.Font = m_font;
        // Measured on a copy, because DT_CALCRECT changes the rectangle and horizontal alignment
        // still needs the full width in r. With a client height of 50 and text 17 high, the centre
        // layout gives 16 to 33 and the bottom layout 33 to 50.
        TRect calc = r;
        canvas.DrawText(text, calc, flags | DT_CALCRECT);
        const int h = calc.Height();
        r.Top = m_layout == tlCenter ? (client.Height() - h) / 2 : client.Height() - h;
        r.Bottom = r.Top + h;
    }
    DrawCaption(canvas, text, r, flags, m_enabled, m_font);
}

// ---- TButtonControl ----

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
    m_tabStop = true;
    m_parentColor = true;
}

void TButtonControl::KeyUp(Word& key, TShiftState shift) {
    // The base class gets the key first and by reference, so a handler that sets it to zero
    // prevents the click.
    TWinControl::KeyUp(key, shift);
    if (key == VK_SPACE && shift == 0) Click();
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    m_width = 75;
    m_height = 25;
    // Undoes the base constructor's choice, so the button has its own face colour instead of the
    // parent's.
    m_parentColor = false;
    m_color = clBtnFace;
    m_controlStyle &= ~static_cast<TControlStyle>(csDoubleClicks);
}

void TButton::SetDefault(bool v) {
    m_default = v;
    Invalidate();
}

void TButton::Click() {
    if (!CanFireEvents()) return;
    if (m_modalResult != mrNone)
        if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(m_modalResult);
    TButtonControl::Click();
}

// Returns true when this button has answered the key. A key with a modifier, or a button that
// cannot take the focus, is turned down.
bool TButton::DialogKey(Word key, TShiftState shift) {
    if (shift != 0 || !CanFocus()) return false;
    if (key == VK_RETURN) {
        // The focused button answers Enter; the default one when the focus is on no button.
        TCustomForm* form = GetParentForm(this);
        TWinControl* focused = form ? form->ActiveControl() : nullptr;
        // When another TButton has the focus, that one answers and the default button stays out.
        // With the focus on some other control, or on none, the cast gives null and the default
        // button answers.
        const bool active = focused == this || (m_default && !dynamic_cast<TButton*>(focused));
        if (!active) return false;
        Click();
        return true;
    }
    // Unlike Enter, Escape does not depend on which control has the focus.
    if (key == VK_ESCAPE && m_cancel) {
        Click();
        return true;
    }
    return false;
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        // Set before the inherited call, so handlers already find the button pressed.
        m_pressed = true;
        Invalidate();
    }
    TButtonControl::MouseDown(button, shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && m_pressed) {
        m_pressed = false;
        Invalidate();
    }
    TButtonControl::MouseUp(button, shift, x, y);
}

void TButton::PaintFace(TCanvas& canvas, const TRect& bounds) {
    TRect r = bounds;
    canvas.Brush.Color = m_color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
    const bool focused = Focused();
    TCustomForm* form = GetParentForm(this);
    TWinControl* active = form ? form->ActiveControl() : nullptr;
    // The same test as in DialogKey, so the dark frame marks the button that Enter would press.
    const bool isDefault = focused || (m_default && !dynamic_cast<TButton*>(active));
    if (isDefault) {
        canvas.Brush.Color = clWindowFrame;
        canvas.FrameRect(r);
        // Later edges are drawn inside the frame. A focused 75 by 25 button shrinks to 1,1,74,24
        // here and to 3,3,72,22 after the two bevels, which puts the focus rectangle at 5,5,70,20.
        r = r.Inflated(-1, -1);
    }
    if (m_pressed) {
        canvas.Brush.Color = clBtnShadow;
        canvas.FrameRect(r);
        r = r.Inflated(-1, -1);
    } else {
        Frame3D(canvas, r, clBtnHighlight, cl3DDkShadow, 1);
        Frame3D(canvas, r, cl3DLight, clBtnShadow, 1);
    }
    if (focused) {
        canvas.Brush.Color = clWindowFrame;
        canvas.FrameRect(r.Inflated(-2, -2));
    }
    canvas.Brush.Color = m_color;
}

void TButton::Paint(TCanvas& canvas) {
    PaintFace(canvas, ClientRect());
    TRect r = ClientRect();
    // Moving the caption down and right by one pixel makes the button look pushed in.
    if (m_pressed) r = r.Offset(1, 1);
    DrawCaption(canvas, GetText(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, m_enabled, m_font);
}

// ---- TCustomCheckBox ----

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    m_width = 97;
    m_height = 17;
}

// Every real change of state ends here, whether it comes from a click or from code. An equal state
// returns early, with no repaint and no click.
void TCustomCheckBox::SetState(TCheckBoxState s) {
    if (s == m_state) return;
    m_state = s;
    Invalidate();
    // A change of state is a click, as the framework reports it.
    if (!m_inClick) {
        TFlagGuard inClick(m_inClick);
        TButtonControl::Click();
    }
}

// Goes from unchecked to grayed, if allowed, then to checked and back to unchecked. It does not
// call the inherited Click itself, because SetState does so and a second call would report the
// click twice.
void TCustomCheckBox::Click() {
    if (!CanFireEvents()) return;
    switch (m_state) {
    case cbUnchecked:
        SetState(m_allowGrayed ? cbGrayed : cbChecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    }
}

void TCustomCheckBox::ActionChange(TBasicAction* sender) {
    TButtonControl::ActionChange(sender);
    if (auto* a = dynamic_cast<TCustomAction*>(sender)) {
        // With the flag set, SetState takes over the action's value without reporting a click that
        // the user never made.
        m_inClick = true;
        SetChecked(a->Checked());
        m_inClick = false;
    }
}

void TCustomCheckBox::Paint(TCanvas& canvas) {
    const TRect client = ClientRect();
    canvas.Brush.Color = m_color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(client);
    // The 13-pixel box is centred vertically; at the default height of 17 it starts at row 2. Text
    // keeps 17 pixels clear, which leaves a gap of 4 beside the box.
    const int top = (client.Height() - 13) / 2;
    // The alignment describes the side of the text, so taRightJustify puts the box on the left.
    const bool right = m_alignment == taRightJustify;
    const TRect box = right ? Bounds(0, top, 13, 13) : Bounds(client.Right - 13, top, 13, 13);
    // The grayed state is passed on as ticked but not enabled, which sets it apart from a plain
    // tick.
    canvas.DrawCheckBox(box, m_state != cbUnchecked, m_enabled && m_state != cbGrayed, false);
    const TRect text =
        right ? Rect(17, 0, client.Right, client.Bottom) : Rect(0, 0, client.Right - 17, client.Bottom);
    DrawCaption(canvas, GetText(), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, m_enabled, m_font);
    if (Focused()) {
        canvas.Brush.Color = clWindowFrame;
        canvas.FrameRect(text.Inflated(1, -1));
    }
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
    m_width = 113;
    m_height = 17;
}

// Checking a button unchecks the other radio buttons under the same parent, so each parent holds
// one group. The siblings' calls pass false and so neither loop again nor click. Without a parent,
// the mark changes with no click reported.
void TRadioButton::SetChecked(bool on) {
    if (on == m_checked) return;
    m_checked = on;
    Invalidate();
    if (on && m_parent) {
        for (int i = 0; i < m_parent->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TRadioButton*>(m_parent->Controls(i)); other && other != this)
                other->SetChecked(false);
        // Comes last, so a handler finds the rest of the group already unchecked.
        TButtonControl::Click();
    }
}

void TRadioButton::Click() {
    // Clicking a button that is already checked does nothing, as SetChecked returns on an equal
    // value.
    if (CanFireEvents()) SetChecked(true);
}

void TRadioButton::Paint(TCanvas& canvas) {
    const TRect client = ClientRect();
    canvas.Brush.Color = m_color;
    canvas.FillRect(client);
    vclstd::RadioButtonMark(canvas, 0, (client.Height() - 12) / 2, m_checked, m_enabled);
    DrawCaption(canvas, GetText(), Rect(17, 0, client.Right, client.Bottom),
                DT_LEFT | DT_VCENTER | DT_SINGLELINE, m_enabled, m_font);
}

// ---- TCustomGroupBox ----

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    m_width = 185;
    m_height = 105;
    m_parentColor = true;
    m_controlStyle |= csAcceptsControls;
}

// Keeps child controls below the caption and off the frame. With a text height of 13, a box of 185
// by 105 leaves 2,15,183,103.
void TCustomGroupBox::AdjustClientRect(TRect& rect) const {
    TCanvas& c = MeasuringCanvas();
    c.Font = m_font;
    rect.Top += c.TextHeight("0");
    rect = rect.Inflated(-2, -2);
}

void TCustomGroupBox::Paint(TCanvas& canvas) {
    const TRect client = ClientRect();
    canvas.Brush.Color = m_color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(client);
    canvas.Font = m_font;
    const int th = canvas.TextHeight("0");
    // The top edge runs near the middle of the caption line; a text height of 13 puts it at row 5.
    TRect frame = Rect(0, th / 2 - 1, client.Right, client.Bottom);
    // An etched frame: shadow, then highlight one pixel in.
    canvas.Brush.Color = clBtnHighlight;
    canvas.FrameRect(frame.Offset(1, 1));
    canvas.Brush.Color = clBtnShadow;
    canvas.FrameRect(Rect(frame.Left, frame.Top, frame.Right - 1, frame.Bottom - 1));
    const std::string text = GetText();
    if (!text.empty()) {
        TRect tr = Rect(8, 0, client.Right - 8, th);
        // Shrinks tr to the size of the text, so just the part of the frame behind the caption is
        // painted over, with one spare pixel on either side.
        canvas.DrawText(text, tr, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        tr = tr.Inflated(1, 0);
        canvas.Brush.Color = m_color;
        canvas.FillRect(tr);
        DrawCaption(canvas, text, tr.Inflated(-1, 0), DT_LEFT | DT_SINGLELINE, m_enabled, m_font);
    }
}
