#pragma once
// The message box drawn by the toolkit: icon, text and the buttons that the Windows flags ask for.
// A host registers ShowToolkitMessageBox as its message box.
#include <string>
#include <vector>

#include "vcl/BasicCtrls.h"
#include "vcl/Forms.h"
#include "zn/MsgBox.h"

// The box's icon: a coloured disc with the sign of its kind.
class TznMsgBoxIcon : public TGraphicControl {
    ZN_CLASS(TznMsgBoxIcon, TGraphicControl)
public:
    explicit TznMsgBoxIcon(TComponent* AOwner);
    TMsgBoxIcon Kind() const { return m_kind; }
    void SetKind(TMsgBoxIcon kind);
    void Paint(TCanvas& canvas) override;

private:
    TMsgBoxIcon m_kind{TMsgBoxIcon::None};
};

class TznMsgBoxForm : public TForm {
    ZN_CLASS(TznMsgBoxForm, TForm)
public:
    TznMsgBoxForm(TComponent* AOwner, const std::string& text, const std::string& caption, int flags);

    const TMsgBoxStyle& Style() const { return m_style; }
    // The button that answers `result`, or null.
    TButton* ButtonFor(int result) const;
    // The Windows result for a modal result the form closed with: the button's code, or, when the
    // box was closed otherwise, what Escape answers (the default button for boxes without one).
    int ResultOf(TModalResult modalResult) const;

    TznMsgBoxIcon* imgIcon{nullptr};
    TLabel* lblText{nullptr};
    std::vector<TButton*> Buttons;

protected:
    static void Publish(TClassMeta& meta);

private:
    TMsgBoxStyle m_style;
};

// Shows the box modally and answers the Windows result code (1 OK, 2 Cancel, 6 Yes, 7 No ...).
// Without an application it answers the default button, as nobody can answer.
int ShowToolkitMessageBox(const std::string& text, const std::string& caption, int flags);
