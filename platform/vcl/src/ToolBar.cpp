// Tool buttons (grouped check buttons, dividers, painted flat or raised) and the tool
// bar that lays them out, wraps them and walks them with the keyboard.
#include <algorithm>

#include "rtl/SysUtils.h"
#include "StdInternal.h"
#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"
#include "vcl/Menus.h"

namespace {

using vclstd::Line;

// A one-pixel 3-D frame: `tl` on the top and left, `br` on the bottom and right.
void Frame(TCanvas& canvas, const TRect& r, TColor tl, TColor br) {
    // Right and Bottom lie one past the rectangle, hence the - 1: a 23 by 22 rectangle at the
    // origin gets its right line in column 22 and its bottom line in row 21.
    Line(canvas, r.Left, r.Bottom - 1, r.Left, r.Top, tl);
    Line(canvas, r.Left, r.Top, r.Right - 1, r.Top, tl);
    Line(canvas, r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, br);
    Line(canvas, r.Right - 1, r.Bottom - 1, r.Left - 1, r.Bottom - 1, br);
}

} // namespace

void TToolBar::Publish(TClassMeta& meta) {
    vclstd::PublishColor<TToolBar>(meta);
    meta.AddProp("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
    meta.AddProp("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
    meta.AddObjectProp("Images", &TToolBar::Images, &TToolBar::SetImages);
    meta.AddProp("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
    meta.AddProp("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
    meta.AddProp("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
    // Static storage keeps the table valid after this function returns.
    static constexpr TIdent kEdges[] = {
        {"ebLeft", ebLeft}, {"ebTop", ebTop}, {"ebRight", ebRight}, {"ebBottom", ebBottom}};
    meta.AddSetProp("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders, kEdges);
}

void TToolButton::Publish(TClassMeta& meta) {
    meta.AddProp("Caption", &TToolButton::Caption, &TToolButton::SetCaption);
    meta.AddProp("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
    static constexpr TIdent kStyles[] = {{"tbsButton", tbsButton},
                                         {"tbsCheck", tbsCheck},
                                         {"tbsDropDown", tbsDropDown},
                                         {"tbsSeparator", tbsSeparator},
                                         {"tbsDivider", tbsDivider}};
    meta.AddEnumProp("Style", &TToolButton::Style, &TToolButton::SetStyle, kStyles);
}

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    // A quick second click is a second click, not a double click.
    m_controlStyle &= ~csDoubleClicks;
    // The fields are written directly, not through SetBounds, which would set m_widthSet and stop
    // SetStyle from narrowing a new separator to 8.
    m_width = 23;
    m_height = 22;
}

// Detaching here, while the object is still a TToolButton, runs the SetParent override below, so
// the bar closes the gap. Left to a base destructor, the override would no longer be reached.
TToolButton::~TToolButton() {
    if (m_parent) SetParent(nullptr);
}

// Null when there is no parent or the parent is some other control. The callers test for that,
// since a button may stand outside a bar.
TToolBar* TToolButton::ToolBar() const {
    return dynamic_cast<TToolBar*>(m_parent);
}

// The place among the bar's buttons only, so other controls on the bar are not counted. The list
// is built anew for the search. Gives -1 without a bar.
int TToolButton::Index() const {
    TToolBar* tb = ToolBar();
    if (!tb) return -1;
    const auto list = tb->ButtonList();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// LayoutButtons returns at once when a layout is already running, so this can be reached from
// inside one without starting another.
void TToolButton::Relayout() {
    if (TToolBar* tb = ToolBar()) tb->LayoutButtons();
    Invalidate();
}

void TToolButton::SetParent(TWinControl* parent) {
    // Read before the base call changes m_parent, from which ToolBar() gets its answer.
    TToolBar* old = ToolBar();
    TGraphicControl::SetParent(parent);
    // The bar that was left closes up. With an unchanged parent the Relayout below does the work,
    // and a bar being destroyed needs none.
    if (old && old != parent && !old->IsDestroying()) old->LayoutButtons();
    Relayout();
}

void TToolButton::SetBounds(int left, int top, int width, int height) {
    TToolBar* tb = ToolBar();
    // Bounds set outside the bar's own layout, even for a plain move, mark the width as the
    // caller's choice. A loose button given a width of 12 keeps it when it becomes a separator,
    // where an untouched one drops from 23 to 8.
    if (!tb || !tb->m_layingOut) m_widthSet = true;
    const bool resized = width != m_width;
    TGraphicControl::SetBounds(left, top, width, height);
    // A new width shifts the buttons that follow, so the bar lays out again. Changing only the
    // position or height starts no layout here.
    if (resized && tb && !tb->m_layingOut) tb->LayoutButtons();
}

void TToolButton::SetStyle(TToolButtonStyle s) {
    if (s == m_style) return;
    m_style = s;
    // Written to the field so that m_widthSet stays false. The width matters for separators
    // because ButtonWidthOf returns it as it is, while it computes that of other buttons.
    if (IsSeparator() && !m_widthSet) m_width = 8;
    Relayout();
}

// Repainting is enough: the layout allows for the image list's width whether or not a button has a
// picture.
void TToolButton::SetImageIndex(int i) {
    if (i == m_imageIndex) return;
    m_imageIndex = i;
    Invalidate();
}

// The group is formed by the grouped tbsCheck buttons of the whole bar. With A, a separator and B,
// both A and B grouped, pressing A still releases B. No click is raised here.
void TToolButton::SetDown(bool on) {
    if (on == m_down) return;
    m_down = on;
    // In a group, the others come up.
    if (on && m_grouped)
        if (TToolBar* tb = ToolBar())
            for (TToolButton* b : tb->ButtonList())
                if (b != this && b->m_grouped && b->m_style == tbsCheck) {
                    b->m_down = false;
                    b->Invalidate();
                }
    Invalidate();
}

// Wrap ends the row after this button, so the buttons behind it move.
void TToolButton::SetWrap(bool on) {
    m_wrap = on;
    Relayout();
}

void TToolButton::Click() {
    // A separator neither toggles nor passes the click on.
    if (IsSeparator()) return;
    // The state changes before the inherited Click, so what that sets off sees the new value. A
    // grouped button that is already down, with m_allowAllUp false, stays down, but its click
    // still goes through.
    if (m_style == tbsCheck) {
        if (!m_down)
            SetDown(true);
        else if (!m_grouped || m_allowAllUp)
            SetDown(false);
    }
    TGraphicControl::Click();
}

void TToolButton::ActionChange(TBasicAction* sender) {
    TGraphicControl::ActionChange(sender);
    if (auto* a = dynamic_cast<TCustomAction*>(sender)) {
        // An action without a picture leaves the button's own.
        if (a->ImageIndex() >= 0) SetImageIndex(a->ImageIndex());
        // Going through SetDown means a checked action also releases the rest of the group. Other
        // styles ignore Checked.
        if (m_style == tbsCheck) SetDown(a->Checked());
    }
}

// The caption's width feeds ButtonWidthOf, so new text can move the buttons that follow.
void TToolButton::TextChanged() {
    TGraphicControl::TextChanged();
    Relayout();
}

// The layout skips hidden buttons, so the neighbours close up or make room.
void TToolButton::VisibleChanged() {
    TGraphicControl::VisibleChanged();
    Relayout();
}

void TToolButton::EnabledChanged() {
    // Otherwise a button disabled in mid-press would look sunken again once enabled.
    if (!m_enabled) m_pressed = false;
    TGraphicControl::EnabledChanged();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft && !IsSeparator()) {
        // m_pressed only drives the sunken look; Click does not consult it.
        m_pressed = true;
        Invalidate();
    }
    TGraphicControl::MouseDown(button, shift, x, y);
}

void TToolButton::MouseMove(TShiftState shift, int x, int y) {
    if (shift & ssLeft) {
        // Held down, the button shows pressed only while the mouse is over it.
        const bool inside = ClientRect().Contains({x, y});
        // Repaints only when the mouse crosses the button's edge, not for each move.
        if (inside != m_pressed && !IsSeparator()) {
            m_pressed = inside;
            Invalidate();
        }
    }
    TGraphicControl::MouseMove(shift, x, y);
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // After a release outside the button, MouseMove has already cleared m_pressed and there is
    // nothing to redraw.
    if (button == mbLeft && m_pressed) {
        m_pressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::MouseEnter() {
    TGraphicControl::MouseEnter();
    // Only a flat bar draws a frame for the button under the mouse; a raised button looks the same
    // either way.
    if (ToolBar() && ToolBar()->Flat()) Invalidate();
}

void TToolButton::MouseLeave() {
    TGraphicControl::MouseLeave();
    if (ToolBar() && ToolBar()->Flat()) Invalidate();
}

void TToolButton::Paint(TCanvas& canvas) {
    TToolBar* tb = ToolBar();
    // A button without a bar is painted raised, with its caption and no image.
    const bool flat = tb && tb->Flat();
    const TRect r = ClientRect();
    if (IsSeparator()) {
        // Flat bars and dividers show an etched line in the gap.
        if (flat || m_style == tbsDivider) {
            // Two columns about the middle: at a width of 8 the dark line is in column 3 and the
            // light one in column 4.
            const int x = r.Width() / 2 - 1;
            Line(canvas, x, 2, x, r.Bottom - 2, clBtnShadow);
            Line(canvas, x + 1, 2, x + 1, r.Bottom - 2, clBtnHighlight);
        }
        return;
    }
    // A checked button stays sunken even when disabled, a merely pressed one does not.
    const bool sunken = (m_pressed && m_enabled) || m_down;
    if (sunken) {
        Frame(canvas, r, clBtnShadow, clBtnHighlight);
    } else if (!flat) {
        Frame(canvas, r, clBtnHighlight, cl3DDkShadow);
        Frame(canvas, r.Inflated(-1, -1), clBtnFace, clBtnShadow);
    } else if ((MouseInControl() && m_enabled) || (tb && tb->FocusedButton() == this)) {
        Frame(canvas, r, clBtnHighlight, clBtnShadow); // hot
    }
    if (tb && tb->FocusedButton() == this) {
        // The keyboard focus: a dotted frame inside the edge.
        const TPen pen = canvas.Pen;
        canvas.Pen.Color = clWindowText;
        canvas.Pen.Style = TPenStyle::psDot;
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle(r.Inflated(-2, -2));
        // The pen goes back as it was and the brush to solid, so the focus frame's dotted pen and
        // clear brush do not carry over into later drawing.
        canvas.Pen = pen;
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    const int shift = sunken ? 1 : 0;
    TCustomImageList* images = tb ? tb->Images() : nullptr;
    const bool captions = tb ? tb->ShowCaptions() : true;
    canvas.Font = m_font;
    // Measured on fixed letters, one tall and one with a descender, so the text height does not
    // vary with the caption.
    const int textH = canvas.TextHeight("Wg");
    // Stays 0 when no image is drawn, which below means that the caption has the whole button to
    // itself.
    int imageBottom = 0;
    if (images && m_imageIndex >= 0) {
        const int x = (r.Width() - images->Width()) / 2 + shift;
        // Centred when alone, 3 pixels from the top when a caption follows. A 16 pixel image on an
        // unpressed button then covers rows 3 to 18, imageBottom is 19 and the text starts at row
        // 20.
        const int y = (captions && !Caption().empty() ? 3 : (r.Height() - images->Height()) / 2) + shift;
        images->Draw(canvas, x, y, m_imageIndex, m_enabled);
        imageBottom = y + images->Height();
    }
    if (captions && !Caption().empty()) {
        TRect t = imageBottom > 0 ? Rect(0, imageBottom + 1, r.Width(), imageBottom + 1 + textH) : r;
        t = t.Offset(shift, shift);
        canvas.Brush.Style = TBrushStyle::bsClear;
        // Vertical centring applies only without an image; under one, the text rectangle is
        // already exactly one line high.
        const uint32_t flags =
            DT_CENTER | DT_SINGLELINE | (imageBottom > 0 ? 0u : static_cast<uint32_t>(DT_VCENTER));
        if (!m_enabled) {
            // The classic embossed look of a disabled caption.
            TRect light = t.Offset(1, 1);
            // The light copy goes first, one pixel down and right, so that the dark text drawn
            // next covers it where they overlap.
            canvas.Font.Color = clBtnHighlight;
            canvas.DrawText(Caption(), light, flags);
            canvas.Font.Color = clBtnShadow;
        } else {
            canvas.Font.Color = m_font.Color;
        }
        canvas.DrawText(Caption(), t, flags);
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
    m_controlStyle |= csAcceptsControls;
    m_width = 150;
    m_height = 29;
    m_color = clBtnFace;
    SetAlign(alTop);
}

// Collected anew from the child controls, in their order, with other kinds of control left out.
// Callers loop over their own copy, so a change to the child list does not upset a running loop.
// The pointers carry no ownership.
std::vector<TToolButton*> TToolBar::ButtonList() const {
    std::vector<TToolButton*> out;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i))) out.push_back(b);
    return out;
}

int TToolBar::ButtonCount() const {
    return static_cast<int>(ButtonList().size());
}

// Valid from 0 to ButtonCount() - 1; other values raise EListError.
TToolButton* TToolBar::Buttons(int index) const {
    const auto list = ButtonList();
    if (index < 0 || index >= static_cast<int>(list.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return list[static_cast<size_t>(index)];
}

// The widest need wins. With a button width of 23, 16 pixel images and a caption 30 pixels wide,
// the candidates are 23, 23 and 38, so the button gets 38. A width set on an ordinary button by
// hand is therefore replaced at the next layout.
int TToolBar::ButtonWidthOf(const TToolButton* button) const {
    if (button->IsSeparator()) return button->Width();
    int w = m_buttonWidth;
    if (m_images) w = std::max(w, m_images->Width() + 7);
    if (m_showCaptions && !button->Caption().empty()) {
        TCanvas& c = MeasuringCanvas();
        c.Font = button->Font();
        // The hotkey mark is stripped first so that it adds no width.
        w = std::max(w, c.TextWidth(StripHotkey(button->Caption())) + 8);
    }
    return w;
}

// 0, 1 or 2 pixels: one for each of the inner and outer lines that is not esNone, and none for a
// side missing from m_edgeBorders.
int TToolBar::EdgeSize(TEdgeBorders side) const {
    if (!(m_edgeBorders & side)) return 0;
    return (m_edgeInner != esNone ? 1 : 0) + (m_edgeOuter != esNone ? 1 : 0);
}

void TToolBar::AdjustClientRect(TRect& rect) const {
    rect.Left += EdgeSize(ebLeft);
    rect.Top += EdgeSize(ebTop);
    rect.Right -= EdgeSize(ebRight);
    rect.Bottom -= EdgeSize(ebBottom);
}

void TToolBar::LayoutButtons() {
    // Placing buttons and setting the bar's height can both lead back here; the flag stops that
    // from starting a second layout.
    if (m_layingOut || IsDestroying()) return;
    {
        // The flag also tells TToolButton::SetBounds that the width comes from the bar, so
        // m_widthSet is left alone.
        TFlagGuard layingOut(m_layingOut);
        TRect r = ClientRect();
        AdjustClientRect(r);
        int buttonH = m_buttonHeight;
        if (m_showCaptions && m_images) {
            TCanvas& c = MeasuringCanvas();
            c.Font = m_font;
            // 16 pixel images over 13 pixel text need 16 + 13 + 4 = 33, so a smaller button height
            // gives way.
            buttonH = std::max(buttonH, m_images->Height() + c.TextHeight("Wg") + 4); // 3 above, 1 between
        }
        int x = r.Left + m_indent, y = r.Top;
        // True once the current row holds a button. Without it, a button wider than the bar would
        // wrap even at the start of a row and leave an empty row above.
        bool rowUsed = false;
        for (TToolButton* b : ButtonList()) {
            // A hidden button takes no room, and its Wrap does not end the row either.
            if (!b->Visible()) continue;
            const int w = ButtonWidthOf(b);
            // With the right edge at 100, a 23 pixel button at 92 would end at 115, so it starts
            // the next row.
            if (m_wrapable && rowUsed && x + w > r.Right) {
                x = r.Left + m_indent;
                y += buttonH;
            }
            b->SetBounds(x, y, w, buttonH);
            x += w;
            rowUsed = true;
            if (b->Wrap()) {
                x = r.Left + m_indent;
                y += buttonH;
                rowUsed = false;
            }
        }
        if (m_autoSize) {
            // The last row counts only if something stands in it. With 22 pixel rows, two filled
            // rows give 22 + 22 = 44; if the last button also has Wrap, y has already moved on and
            // the result is 44 + 0.
            const int rows = y - r.Top + (rowUsed ? buttonH : 0);
            // At least one row high, so a bar without buttons does not collapse.
            const int h = std::max(rows, buttonH) + EdgeSize(ebTop) + EdgeSize(ebBottom);
            // Still under the flag, so a Resize caused by the new height does not lay out again.
            if (h != m_height) SetHeight(h);
        }
    }
    Invalidate();
}

void TToolBar::Resize() {
    TCustomControl::Resize();
    // The bar's width decides where rows break.
    LayoutButtons();
}

void TToolBar::SetButtonWidth(int w) {
    // Negative sizes become 0, which leaves the width to the image and caption.
    m_buttonWidth = std::max(0, w);
    LayoutButtons();
}

void TToolBar::SetButtonHeight(int h) {
    m_buttonHeight = std::max(0, h);
    LayoutButtons();
}

// Turning it off keeps the present height; the layout just stops adjusting it.
void TToolBar::SetAutoSize(bool on) {
    m_autoSize = on;
    LayoutButtons();
}

// Flat changes only the drawing, not the sizes, so no layout is needed.
void TToolBar::SetFlat(bool on) {
    m_flat = on;
    Invalidate();
}

void TToolBar::SetShowCaptions(bool on) {
    m_showCaptions = on;
    LayoutButtons();
}

void TToolBar::SetImages(TCustomImageList* images) {
    if (images == m_images) return;
    // The free notification belongs to the list in use: it is dropped for the old one and
    // requested for the new one, so Notification can clear m_images when that list goes away.
    if (m_images) RemoveFreeNotification(m_images);
    m_images = images;
    if (images) FreeNotification(images);
    LayoutButtons();
}

void TToolBar::SetEdgeBorders(TEdgeBorders e) {
    m_edgeBorders = e;
    // The edges take room from the client area, so the buttons move.
    LayoutButtons();
}

void TToolBar::SetEdgeInner(TEdgeStyle s) {
    m_edgeInner = s;
    LayoutButtons();
}

void TToolBar::SetEdgeOuter(TEdgeStyle s) {
    m_edgeOuter = s;
    LayoutButtons();
}

void TToolBar::SetWrapable(bool on) {
    // With wrapping off, only a button's own Wrap starts a new row.
    m_wrapable = on;
    LayoutButtons();
}

void TToolBar::SetIndent(int i) {
    // The indent applies at the start of each row, not just the first.
    m_indent = std::max(0, i);
    LayoutButtons();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // The list is about to go, so the pointer must be cleared before the next paint or measurement
    // uses it.
    if (operation == TOperation::opRemove && component == m_images) {
        m_images = nullptr;
        Invalidate();
    }
}

void TToolBar::Paint(TCanvas& canvas) {
    const TRect r = ClientRect();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = m_color;
    canvas.FillRect(r);
    // Each edge has an outer and an inner line. A lowered line is dark on the top and left and
    // light on the bottom and right, a raised one the reverse: lowered outside a raised inside is
    // the classic etched line.
    const TEdgeStyle styles[2] = {m_edgeOuter, m_edgeInner};
    // k is also the distance from the edge: 0 for the outer line, 1 for the inner. With a lowered
    // outer and raised inner line on a bar 29 high, row 0 is dark and row 1 light, while at the
    // bottom row 28 is light and row 27 dark.
    for (int k = 0; k < 2; ++k) {
        if (styles[k] == esNone) continue;
        const bool lowered = styles[k] == esLowered;
        const TColor topLeft = lowered ? clBtnShadow : clBtnHighlight;
        const TColor bottomRight = lowered ? clBtnHighlight : clBtnShadow;
        if (m_edgeBorders & ebTop) Line(canvas, 0, k, r.Right, k, topLeft);
        if (m_edgeBorders & ebLeft) Line(canvas, k, 0, k, r.Bottom, topLeft);
        if (m_edgeBorders & ebBottom)
            Line(canvas, 0, r.Bottom - 1 - k, r.Right, r.Bottom - 1 - k, bottomRight);
        if (m_edgeBorders & ebRight) Line(canvas, r.Right - 1 - k, 0, r.Right - 1 - k, r.Bottom, bottomRight);
    }
}

// ---- keyboard ----

std::vector<TToolButton*> TToolBar::FocusableButtons() const {
    // The buttons the keyboard may stop on, in bar order.
    std::vector<TToolButton*> out;
    for (TToolButton* b : ButtonList())
        if (!b->IsSeparator() && b->Visible() && b->Enabled()) out.push_back(b);
    return out;
}

TToolButton* TToolBar::FocusedButton() const {
    if (!m_focusButton || !Focused()) return nullptr;
    // m_focusButton can outlive its button, so its address is first looked up among the present
    // buttons. Without focus on the bar the answer is null, and Paint draws no focus frame.
    const auto list = ButtonList();
    return std::find(list.begin(), list.end(), m_focusButton) != list.end() ? m_focusButton : nullptr;
}

void TToolBar::MoveFocus(TToolButton* button) {
    if (button == m_focusButton) return;
    m_focusButton = button;
    Invalidate();
}

bool TToolBar::EnterFromKeyboard() {
    // Asking again while the bar has the focus leaves it, so one key can serve for both
    // directions.
    if (Focused()) {
        GiveFocusBack();
        return true;
    }
    const auto buttons = FocusableButtons();
    // False means the focus did not move.
    if (buttons.empty() || !CanFocus()) return false;
    TCustomForm* form = GetParentForm(this);
    // Must be read before SetFocus makes the bar itself the active control. The token tells later
    // whether that control still exists.
    m_returnTo = form ? form->ActiveControl() : nullptr;
    m_returnAlive = m_returnTo ? m_returnTo->AliveToken() : TAliveToken{};
    m_focusButton = buttons.front();
    SetFocus();
    Invalidate();
    return true;
}

void TToolBar::GiveFocusBack() {
    // The pointer is used only while its token is alive.
    TWinControl* back = m_returnAlive.expired() ? nullptr : m_returnTo;
    // Cleared before the focus moves, so that code run by the move finds no old target. If the
    // earlier control is gone or cannot take the focus, the form selects the next one after the
    // bar.
    m_returnTo = nullptr;
    m_returnAlive.reset();
    if (back && back != this && back->CanFocus()) {
        back->SetFocus();
    } else if (TCustomForm* form = GetParentForm(this)) {
        form->SelectNext(this, true, true);
    }
    Invalidate();
}

// Same keys and same modifier test as KeyDown; the two must be changed together.
bool TToolBar::UsesKey(Word key, TShiftState shift) const {
    if (shift & (ssShift | ssCtrl | ssAlt)) return false;
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_RETURN:
    case VK_SPACE:
    case VK_ESCAPE:
        return true;
    default:
        return false;
    }
}

void TToolBar::KeyDown(Word& key, TShiftState shift) {
    TAliveToken alive = AliveToken();
    TCustomControl::KeyDown(key, shift);
    // The inherited call may run a handler that destroys the bar or sets the key to 0 to consume
    // it.
    if (alive.expired() || key == 0 || (shift & (ssShift | ssCtrl | ssAlt))) return;
    const auto buttons = FocusableButtons();
    // Escape still works when no button can be focused. For the other keys this guarantees that
    // front() and back() below have an element.
    if (buttons.empty() && key != VK_ESCAPE) return;
    // The next enabled button in a direction, counted from the focused one's place among all
    // buttons: it may have been disabled meanwhile.
    auto step = [&](int direction) {
        const auto all = ButtonList();
        const int n = static_cast<int>(all.size());
        auto at = std::find(all.begin(), all.end(), FocusedButton());
        // With no button focused, the search starts just outside the list: -1 going forward
        // reaches button 0 first, n going backward reaches n - 1.
        const int from = at != all.end() ? static_cast<int>(at - all.begin()) : direction > 0 ? -1 : n;
        for (int k = 1; k <= n; ++k) {
            // The double remainder wraps both ways. With 5 buttons, one step back from 0 gives -1
            // % 5 = -1, then (-1 + 5) % 5 = 4, the last button. Separators, hidden and disabled
            // buttons are passed over.
            TToolButton* b = all[static_cast<size_t>(((from + direction * k) % n + n) % n)];
            if (std::find(buttons.begin(), buttons.end(), b) != buttons.end()) return MoveFocus(b);
        }
    };
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        step(-1);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        step(1);
        break;
    case VK_HOME:
        MoveFocus(buttons.front());
        break;
    case VK_END:
        MoveFocus(buttons.back());
        break;
    case VK_RETURN:
    case VK_SPACE:
        // A button disabled meanwhile is not pressed.
        if (TToolButton* b = FocusedButton();
            b && std::find(buttons.begin(), buttons.end(), b) != buttons.end())
            b->Click();
        break;
    case VK_ESCAPE:
        GiveFocusBack();
        break;
    default:
        break;
    }
}
