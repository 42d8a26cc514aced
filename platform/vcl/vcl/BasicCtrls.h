#pragma once
// The core's simple controls: label, push button, check box, radio button, group box.
#include <string>

#include "vcl/Controls.h"
#include "vcl/Forms.h"

class TCustomLabel : public TGraphicControl {
    ZN_CLASS(TCustomLabel, TGraphicControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomLabel(TComponent* AOwner);
    // Sizes itself to its text (width and height; only the height with WordWrap).
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    // Paints no background.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout l);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    // "&" marks a hot-key character (drawn underlined); off draws "&" as it is.
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on);
    TWinControl* FocusControl() const { return m_focusControl; }
    void SetFocusControl(TWinControl* control);

    void Paint(TCanvas& canvas) override;

protected:
    void TextChanged() override;
    void FontChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    uint32_t DrawTextFlags() const;
    void AdjustBounds();

private:
    bool m_autoSize{true}, m_transparent{false}, m_wordWrap{false}, m_showAccelChar{true};
    TAlignment m_alignment{taLeftJustify};
    TTextLayout m_layout{tlTop};
    TWinControl* m_focusControl{nullptr};
};

class TLabel : public TCustomLabel {
    ZN_CLASS(TLabel, TCustomLabel)
public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// A windowed control that is clicked: push buttons, check boxes, radio buttons.
class TButtonControl : public TWinControl {
    ZN_CLASS(TButtonControl, TWinControl)
public:
    explicit TButtonControl(TComponent* AOwner);

protected:
    // Space clicks the focused button control.
    void KeyUp(Word& key, TShiftState shift) override;
};

class TButton : public TButtonControl {
    ZN_CLASS(TButton, TButtonControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TButton(TComponent* AOwner);
    // Set on the parent form when clicked (a modal form then closes).
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult v) { m_modalResult = v; }
    // Answers Enter on its form when the focus is not on another button.
    bool Default() const { return m_default; }
    void SetDefault(bool v);
    // Answers Escape on its form.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool v) { m_cancel = v; }

    // Sets the form's modal result, then runs OnClick or the action.
    void Click() override;
    void Paint(TCanvas& canvas) override;

protected:
    bool DialogKey(Word key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // The face of the button: 3-D edges (sunken while pressed), caption, focus frame.
    void PaintFace(TCanvas& canvas, const TRect& r);
    bool m_pressed{false};

private:
    TModalResult m_modalResult{mrNone};
    bool m_default{false}, m_cancel{false};
};

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
    ZN_CLASS(TCustomCheckBox, TButtonControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomCheckBox(TComponent* AOwner);
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return m_state; }
    // A change of state runs OnClick, as the framework does.
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool v) { m_allowGrayed = v; }
    // Caption to the right (taRightJustify, the default) or left of the box.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a) {
        m_alignment = a;
        Invalidate();
    }

    // Toggles (unchecked, checked, and grayed when allowed).
    void Click() override;
    void Paint(TCanvas& canvas) override;

protected:
    void ActionChange(TBasicAction* sender) override;

private:
    TCheckBoxState m_state{cbUnchecked};
    bool m_allowGrayed{false};
    bool m_inClick{false};
    TAlignment m_alignment{taRightJustify};
};

class TCheckBox : public TCustomCheckBox {
    ZN_CLASS(TCheckBox, TCustomCheckBox)
public:
    explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};

// Checking one radio button unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
    ZN_CLASS(TRadioButton, TButtonControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return m_checked; }
    void SetChecked(bool on);
    void Click() override;
    void Paint(TCanvas& canvas) override;

private:
    bool m_checked{false};
};

// A frame with a caption at its top; its children sit inside the frame.
class TCustomGroupBox : public TCustomControl {
    ZN_CLASS(TCustomGroupBox, TCustomControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomGroupBox(TComponent* AOwner);
    void Paint(TCanvas& canvas) override;

protected:
    void AdjustClientRect(TRect& rect) const override;
};

class TGroupBox : public TCustomGroupBox {
    ZN_CLASS(TGroupBox, TCustomGroupBox)
public:
    explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

// Draws the classic 3-D edge: light top-left and dark bottom-right (raised), or the reverse.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);
