#pragma once
// Controls: TControl (bounds, alignment, visibility, fonts, colours, mouse and key events, action
// link, painting through TCanvas) and TWinControl (children, handle, window procedure, focus and
// tab order). Every control is a component: its owner frees it; its parent only shows it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/Messages.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;
class TBasicAction;
class TBasicActionLink;

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TAnchors = uint8_t;
enum : TAnchors { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
// The text-drawing flag that places text as the alignment says.
constexpr uint32_t AlignmentDrawFlag(TAlignment a) {
    return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
}
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
// Border styles of forms; panels and other controls use bsNone and bsSingle.
enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                  crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
                  crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                  crSizeAll = -22;

// How a control takes part in the standard handling.
using TControlStyle = uint32_t;
enum : TControlStyle {
    csAcceptsControls = 0x01, // a container for other controls
    csCaptureMouse = 0x02,    // keeps the mouse from button down to button up
    csClickEvents = 0x04,     // a left press and release inside makes a click
    csDoubleClicks = 0x08,    // answers double clicks (else they arrive as a second press)
    csOpaque = 0x10,          // paints its whole area
};

using TMouseEvent = TDelegate<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TDelegate<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TDelegate<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TDelegate<void(TObject* Sender, char& Key)>;

// A liveness token: handlers may free the control they run in, so dispatch code that goes on
// after a handler checks the token first.
using TAliveToken = std::weak_ptr<const int>;

class TControl : public TComponent {
    ZN_CLASS(TControl, TComponent)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // ---- parent and place (coordinates relative to the parent's client area)
    TWinControl* Parent() const { return m_parent; }
    // Moves the control into `parent`'s children (on top of its siblings); null takes it out.
    virtual void SetParent(TWinControl* parent);
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetLeft(int v) { SetBounds(v, m_top, m_width, m_height); }
    void SetTop(int v) { SetBounds(m_left, v, m_width, m_height); }
    void SetWidth(int v) { SetBounds(m_left, m_top, v, m_height); }
    void SetHeight(int v) { SetBounds(m_left, m_top, m_width, v); }
    // Moves and sizes; realigns the children and the siblings when the size or place changes.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(m_left, m_top, m_width, m_height); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    // Which parent edges the control keeps its distance to when the parent is resized.
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors);

    // The client area in the control's own coordinates (0, 0, Width, Height unless overridden).
    virtual TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    virtual void SetClientWidth(int w);
    virtual void SetClientHeight(int h);
    // Screen position of the client area's top-left corner.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;
    // A point of this control's client area in `ancestor`'s client coordinates.
    TPoint ClientToParent(TPoint p, const TWinControl* ancestor) const;

    // ---- state
    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible with every parent up to a shown form (or a parentless windowed control).
    bool Showing() const;
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled);
    const std::string& Hint() const { return m_hint; }
    void SetHint(const std::string& hint) { m_hint = hint; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool on) { m_showHint = on; }
    const TFont& Font() const { return m_font; }
    // Sets the font; ParentFont goes off, children that follow this control's font get it too.
    void SetFont(const TFont& font);
    void SetFontStyle(TFontStyles style);
    void SetFontColor(TColor color);
    void SetFontHeight(int height);
    void SetFontName(const std::string& name);
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool on);
    TColor Color() const { return m_color; }
    // Sets the colour; ParentColor goes off.
    virtual void SetColor(TColor color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool on);
    TPopupMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor) { m_cursor = cursor; }
    // The window text: one storage for Caption and Text, as in the framework.
    std::string Caption() const { return GetText(); }
    void SetCaption(const std::string& text) { SetText(text); }
    std::string Text() const { return GetText(); }
    // The text storage; edit controls override both to keep their own.
    virtual std::string GetText() const { return m_text; }
    virtual void SetText(const std::string& text);
    TControlStyle ControlStyle() const { return m_controlStyle; }
    void SetControlStyle(TControlStyle style) { m_controlStyle = style; }

    // The action this control follows (caption, hint, enabled, visible...) and executes on click.
    TBasicAction* Action() const;
    void SetAction(TBasicAction* action);

    // ---- painting
    // Asks for a repaint of the window that shows this control.
    void Invalidate();
    void Repaint();
    // Paints the control itself at its own origin (children are painted by TWinControl::PaintTo).
    virtual void Paint(TCanvas& canvas);
    // Paints the control (and, for windowed controls, its children) with its top-left at the
    // canvas origin.
    virtual void PaintTo(TCanvas& canvas);

    // ---- z-order among the parent's children
    void BringToFront() { SetZOrder(true); }
    void SendToBack() { SetZOrder(false); }

    // ---- messages
    // Dispatches a message to this control's window procedure at once.
    LRESULT Perform(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // The window procedure: the standard handling of mouse, key, focus and CM_ messages.
    // Descendants override it to handle or drop messages before calling the inherited one.
    virtual void WndProc(TMessage& message);
    // Messages the window procedure does not know end here (Result stays as it is).
    virtual void DefaultHandler(TMessage& message);

    TAliveToken AliveToken() const { return m_alive; }
    // The mouse is over this control (between CM_MOUSEENTER and CM_MOUSELEAVE).
    bool MouseInControl() const { return m_mouseInControl; }
    // Events are not fired while the control or its owner is being destroyed.
    bool CanFireEvents() const;

    // ---- events
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnResize;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // Runs the control's click: OnClick when assigned, else the linked action's Execute.
    virtual void Click();

protected:
    friend class TWinControl;
    friend class TControlActionLink;

    // Raises (topMost) or lowers the control among its parent's children. A frame overrides it.
    virtual void SetZOrder(bool topMost);
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    // The mouse came over the control or left it (CM_MOUSEENTER, CM_MOUSELEAVE); the defaults
    // raise OnMouseEnter and OnMouseLeave.
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(char& key);
    // Where a context menu opened from the keyboard appears, in client coordinates: the centre,
    // or what the control has in focus.
    virtual TPoint ContextMenuPoint() const;
    // The linked action changed (or was just linked): take over its caption, hint, enabled and
    // visible state. Descendants add checked state and image index.
    virtual void ActionChange(TBasicAction* sender);
    // Hooks after a change of the named state; the defaults repaint.
    virtual void TextChanged();
    virtual void EnabledChanged();
    virtual void VisibleChanged();
    virtual void FontChanged();
    virtual void ColorChanged();
    // After the size changed: fires OnResize.
    virtual void Resize();
    void Notification(TComponent* component, TOperation operation) override;
    // The font and colour of a parent reach children that follow it.
    void ParentFontChanged(const TFont& font);
    void ParentColorChanged(TColor color);
    // The mouse handling of the window procedure: press, release and double click of a button.
    void HandleMouseMessage(TMessage& message);
    // A released button ends this control's hold on the mouse.
    void ReleaseMouseCapture();
    // Remembers the distances to the parent's right and bottom edges that the anchors keep
    // (the control has a parent).
    void KeepAnchorDistances();

    TWinControl* m_parent{nullptr};
    int m_left{0}, m_top{0}, m_width{0}, m_height{0};
    // The bounds as last set by hand: anchors and alignment work from them.
    int m_anchorRight{0}, m_anchorBottom{0};
    TAlign m_align{alNone};
    TAnchors m_anchors{akLeft | akTop};
    bool m_visible{true};
    bool m_enabled{true};
    bool m_showHint{false};
    bool m_parentFont{true};
    bool m_parentColor{false};
    bool m_clicked{false}; // a left press arrived and no release yet
    bool m_mouseInControl{false};
    std::string m_hint;
    std::string m_text;
    TFont m_font;
    TColor m_color{clBtnFace};
    TCursor m_cursor{crDefault};
    TPopupMenu* m_popupMenu{nullptr};
    TControlStyle m_controlStyle{csCaptureMouse | csClickEvents | csDoubleClicks};
    std::unique_ptr<TBasicActionLink> m_actionLink;
    std::shared_ptr<const int> m_alive{std::make_shared<const int>(0)};
};

// A control with a window handle: it holds children, takes the focus and has a tab order.
class TWinControl : public TControl {
    ZN_CLASS(TWinControl, TControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    HWND Handle() const { return m_handle; }

    // Children in z-order, bottom first.
    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    TControl* Controls(int index) const;
    // True when `control` is this control or one of its descendants.
    bool ContainsControl(const TControl* control) const;
    // The topmost visible (and, unless allowDisabled, enabled) child under a client point;
    // windowed children lie above graphic ones.
    TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = true) const;

    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool on) { m_tabStop = on; }
    // Position among the parent's windowed children in tab order; -1 without a parent.
    int TabOrder() const;
    void SetTabOrder(int order);
    // This control's windowed descendants in tab order, depth first.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // It and every parent up to its form are visible and enabled, and the form is shown.
    virtual bool CanFocus() const;
    // Gives the keyboard focus to this control; raises EInvalidOperation when it cannot take it.
    virtual void SetFocus();
    bool Focused() const;
    // The next (or previous) windowed descendant after `current` in tab order that can take the
    // focus; with checkTabStop only tab stops count. Wraps round; null when there is none.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
    // Moves the focus to FindNextControl's answer.
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

    // Lays out the aligned children again (also done on resize and on showing or hiding a child).
    void Realign();
    void DisableAlign() { ++m_alignDisabled; }
    void EnableAlign();

    // Fills the client area with Color.
    void Paint(TCanvas& canvas) override;
    // Paints this control and its visible children, each clipped to its bounds.
    void PaintTo(TCanvas& canvas) override;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    void WndProc(TMessage& message) override;

protected:
    friend class TControl;
    friend class TCustomForm;

    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // Frees the child controls still attached (the list is detached first).
    void DestroyChildren();
    // The area left for aligned children; group boxes leave room for their caption.
    virtual void AdjustClientRect(TRect& rect) const;
    virtual void AlignControls(TRect rect);
    virtual void DoEnter();
    virtual void DoExit();
    // Which special keys the control keeps (WM_GETDLGCODE): DLGC_WANTTAB, DLGC_WANTARROWS,
    // DLGC_WANTALLKEYS.
    virtual uint32_t DlgCode() const { return 0; }
    // Keys the control uses for editing or moving about in itself while it has the focus: they
    // stay with it, and no action shortcut of the form takes them first.
    virtual bool UsesKey(Word key, TShiftState shift) const;
    // The form offers Enter and Escape to its controls (CM_DIALOGKEY); true when taken.
    // The default offers the key to the children in child order.
    virtual bool DialogKey(Word key, TShiftState shift);
    // Keys that may be shortcuts (CN_KEYDOWN): the form's action lists, then the popup menus of
    // the control and its parents, then the form's main menu. True when a shortcut ran.
    virtual bool IsMenuKey(Word key, TShiftState shift);
    void Resize() override;
    void VisibleChanged() override;
    void EnabledChanged() override;
    // Places alNone children after their anchors when the client size changed.
    void ApplyAnchors();

    bool m_tabStop{false};

private:
    // The window procedure's handlers. A graphic child under the point, or holding the mouse,
    // takes a mouse message (true when one did).
    bool ForwardToGraphicChild(TMessage& message);
    // CN_KEYDOWN, CN_SYSKEYDOWN: shortcuts, then the dialog keys the control does not want.
    void HandleKeyBeforeDispatch(TMessage& message);
    // WM_(SYS)KEYDOWN, WM_(SYS)KEYUP and WM_CHAR: the form's key preview, then the control.
    void HandleKeyMessage(TMessage& message);
    void HandleCharMessage(TMessage& message);

    HWND m_handle{0};
    int m_alignDisabled{0};
    bool m_aligning{false};
    std::vector<TControl*> m_controls;   // z-order, bottom first
    std::vector<TWinControl*> m_tabList; // tab order
};

// A windowed control that paints itself (grids, tree views, custom controls).
class TCustomControl : public TWinControl {
    ZN_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
};

// A control without a window: painted on its parent, never focused.
class TGraphicControl : public TControl {
    ZN_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
};

// The form a control sits on (the outermost TCustomForm among its parents), or null.
TCustomForm* GetParentForm(const TControl* control);

// An operation not allowed in the control's state (focusing a hidden control, showing a
// visible form modally).
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

// The keys a one-line input field (edit, combo box, date picker) uses: typing, deleting, moving
// the caret or the choice, Enter, and the clipboard, undo and select-all with Ctrl.
bool IsFieldKey(Word key, TShiftState shift);

// Shift-state helpers for mouse-message WParam flags.
TShiftState MouseFlagsToShift(WPARAM flags);
WPARAM ShiftToMouseFlags(TShiftState shift);
