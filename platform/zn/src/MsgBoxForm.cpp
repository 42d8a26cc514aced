// The message box's icon painted by kind, the form laid out around its text and buttons, and its
// modal result turned back into the Windows answer.
#include "zn/MsgBoxForm.h"

#include <algorithm>
#include <memory>

#include "ToolkitForm.h"

namespace {
// Builds and runs a modal message box from decoded flags. The constructor reads the form resource,
// fills in icon and text, then measures the text to place the buttons and size the window.
// ShowToolkitMessageBox runs the form and passes its modal result through ResultOf, so the caller
// gets an answer even when the box closed without one of its buttons.
constexpr int kMargin = 16, kIconSize = 32, kTextWidth = 320, kButtonWidth = 75, kButtonHeight = 25,
              kButtonGap = 8;
} // namespace

TznMsgBoxIcon::TznMsgBoxIcon(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, kIconSize, kIconSize);
}

void TznMsgBoxIcon::SetKind(TMsgBoxIcon kind) {
    if (kind == m_kind) return;
    m_kind = kind;
    Invalidate();
}

void TznMsgBoxIcon::Paint(TCanvas& canvas) {
    TColor color;
    const char* sign;
    switch (m_kind) {
    case TMsgBoxIcon::Stop:
        color = RGB(0xD0, 0x20, 0x20), sign = "×";
        break;
    case TMsgBoxIcon::Question:
        color = RGB(0x20, 0x60, 0xC0), sign = "?";
        break;
    case TMsgBoxIcon::Warning:
        color = RGB(0xE8, 0xB0, 0x00), sign = "!";
        break;
    case TMsgBoxIcon::Information:
        color = RGB(0x20, 0x60, 0xC0), sign = "i";
        break;
    default:
        // Leaves before color and sign are read, since no case has set them; nothing is painted.
        return;
    }
    const TRect r = Rect(0, 0, Width(), Height());
    canvas.Brush.Color = color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Pen.Color = color;
    canvas.Ellipse(r);
    canvas.Font = Font();
    canvas.Font.Color = clWhite;
    canvas.Font.Height = -20;
    canvas.Font.Style = fsBold;
    // The disc needed a solid brush; the sign is drawn with a clear one so that no filled text
    // background covers it.
    canvas.Brush.Style = TBrushStyle::bsClear;
    TRect textRect = r;
    canvas.DrawText(sign, textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

TznMsgBoxForm::TznMsgBoxForm(TComponent* AOwner, const std::string& text, const std::string& caption,
                             int flags)
    : TForm(AOwner), m_style(DecodeMsgBoxFlags(flags)) {
    // No name: a box shown from inside another box's loop lives beside it under the application.
    znint::ReadToolkitForm(*this, "MsgBoxForm.zfm");
    SetCaption(caption);
    imgIcon->SetKind(m_style.Icon);
    imgIcon->SetVisible(m_style.Icon != TMsgBoxIcon::None);

    // With an icon the text starts at 16 + 32 + 16 = 64, otherwise at the margin, 16.
    const int textLeft = m_style.Icon != TMsgBoxIcon::None ? kMargin + kIconSize + kMargin : kMargin;
    lblText->SetLeft(textLeft);
    lblText->SetAutoSize(true); // with WordWrap: the height follows the text
    lblText->SetCaption(text);

    // Measured only after the caption is set, because the label's height depends on it. A short
    // text still leaves room for the icon's height, so the bottom is never above 48.
    const int contentBottom = std::max(kMargin + kIconSize, lblText->Top() + lblText->Height());
    const int n = static_cast<int>(m_style.Buttons.size());
    const int buttonsWidth = n * kButtonWidth + (n - 1) * kButtonGap;
    // With an icon and three buttons the text side needs 64 + 320 + 16 = 400 and the buttons 241 +
    // 32 = 273, so the width is 400 and the first button starts at (400 - 241) / 2 = 79.
    const int clientWidth = std::max(textLeft + kTextWidth + kMargin, buttonsWidth + 2 * kMargin);
    const int buttonsTop = contentBottom + kMargin;
    int left = (clientWidth - buttonsWidth) / 2;
    for (int i = 0; i < n; ++i) {
        const int result = m_style.Buttons[static_cast<size_t>(i)];
        auto* b = new TButton(this);
        b->SetName("btn" + std::to_string(i + 1));
        b->SetParent(this);
        b->SetCaption(MsgBoxButtonCaption(result));
        b->SetBounds(left, buttonsTop, kButtonWidth, kButtonHeight);
        b->SetModalResult(result); // the Windows codes and the modal results agree
        b->SetTabStop(true);
        b->SetDefault(i == m_style.DefaultIndex);
        // A style whose EscapeResult is 0 gets no cancel button.
        b->SetCancel(result == m_style.EscapeResult && m_style.EscapeResult != 0);
        Buttons.push_back(b);
        left += kButtonWidth + kButtonGap;
    }
    SetClientWidth(clientWidth);
    SetClientHeight(buttonsTop + kButtonHeight + kMargin);
    // Buttons was filled in the order of m_style.Buttons, so DefaultIndex fits both lists.
    if (!Buttons.empty()) SetActiveControl(Buttons[static_cast<size_t>(m_style.DefaultIndex)]);
}

void TznMsgBoxForm::Publish(TClassMeta& meta) {
    meta.AddField("imgIcon", &TznMsgBoxForm::imgIcon);
    meta.AddField("lblText", &TznMsgBoxForm::lblText);
}

TButton* TznMsgBoxForm::ButtonFor(int result) const {
    for (TButton* b : Buttons)
        if (b->ModalResult() == result) return b;
    return nullptr;
}

// A result that matches a button is returned as it is. Any other becomes the Escape answer, or the
// default one if the style has none: a cancel result from a box with only OK comes back as IdOK.
int TznMsgBoxForm::ResultOf(TModalResult modalResult) const {
    if (ButtonFor(modalResult)) return modalResult;
    return m_style.EscapeResult != 0 ? m_style.EscapeResult : m_style.DefaultResult();
}

int ShowToolkitMessageBox(const std::string& text, const std::string& caption, int flags) {
    if (!Application) return DecodeMsgBoxFlags(flags).DefaultResult();
    TFormPtr<TznMsgBoxForm> form = MakeForm<TznMsgBoxForm>(Application, text, caption, flags);
    const TModalResult r = form->ShowModal();
    return form->ResultOf(r);
}
