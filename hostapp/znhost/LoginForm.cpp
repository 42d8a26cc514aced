// TznLoginForm built in code: code and masked password fields, the login call with its refusal
// shown in the form, and ShowLoginForm running it modally.
#include "LoginForm.h"

#include "rtl/SysUtils.h"

namespace {

constexpr int kMargin = 16, kTitleWidth = 56, kEditWidth = 200, kEditHeight = 22, kRowGap = 10,
              kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 8, kMessageHeight = 34;

TLabel* NewLabel(TForm* form, const char* name, const std::string& caption, int left, int top, int width,
                 int height = 16) {
    auto* label = new TLabel(form);
    label->SetName(name);
    label->SetParent(form);
    label->SetShowAccelChar(false);
    label->SetAutoSize(false);
    label->SetBounds(left, top, width, height);
    label->SetCaption(caption);
    return label;
}

TEdit* NewEdit(TForm* form, const char* name, int left, int top) {
    auto* edit = new TEdit(form);
    edit->SetName(name);
    edit->SetParent(form);
    edit->SetBounds(left, top, kEditWidth, kEditHeight);
    edit->SetTabStop(true);
    return edit;
}

TButton* NewButton(TForm* form, const char* name, const char* caption, int left, int top) {
    auto* button = new TButton(form);
    button->SetName(name);
    button->SetParent(form);
    button->SetCaption(caption);
    button->SetBounds(left, top, kButtonWidth, kButtonHeight);
    button->SetTabStop(true);
    return button;
}

} // namespace

TznLoginForm::TznLoginForm(TComponent* owner, const std::string& server, const std::string& code,
                           bool fixedUser, const std::string& reason,
                           std::function<std::string(const std::string&, const std::string&)> login)
    : TForm(owner), m_login(std::move(login)) {
    SetName("znLoginForm");
    SetCaption("登录");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    TFont font = Font();
    font.Name = "宋体";
    font.Height = -12;
    SetFont(font);

    const int fieldLeft = kMargin + kTitleWidth;
    const int width = fieldLeft + kEditWidth + kMargin;
    NewLabel(this, "lblServer", "服务器：" + server, kMargin, kMargin, width - 2 * kMargin);
    int top = kMargin + 16 + kRowGap;
    NewLabel(this, "lblUser", "用户：", kMargin, top + 3, kTitleWidth);
    edtUser = NewEdit(this, "edtUser", fieldLeft, top);
    edtUser->SetText(code);
    edtUser->SetReadOnly(fixedUser);
    top += kEditHeight + kRowGap;
    NewLabel(this, "lblPassword", "密码：", kMargin, top + 3, kTitleWidth);
    edtPassword = NewEdit(this, "edtPassword", fieldLeft, top);
    edtPassword->SetPasswordChar('*');
    top += kEditHeight + kRowGap;
    lblMessage = NewLabel(this, "lblMessage", reason, kMargin, top, width - 2 * kMargin, kMessageHeight);
    lblMessage->SetWordWrap(true);
    lblMessage->SetFontColor(clMaroon);
    top += kMessageHeight + kRowGap;

    const int cancelLeft = width - kMargin - kButtonWidth;
    btnLogin = NewButton(this, "btnLogin", "登录", cancelLeft - kButtonGap - kButtonWidth, top);
    btnLogin->SetDefault(true);
    btnLogin->OnClick = TNotifyEvent(this, &TznLoginForm::LoginClick);
    btnCancel = NewButton(this, "btnCancel", "取消", cancelLeft, top);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    SetClientWidth(width);
    SetClientHeight(top + kButtonHeight + kMargin);
    SetActiveControl(fixedUser || !code.empty() ? edtPassword : edtUser);
}

void TznLoginForm::LoginClick(TObject*) {
    const std::string code = Trim(edtUser->Text());
    if (code.empty()) {
        lblMessage->SetCaption("请输入用户");
        SetActiveControl(edtUser);
        return;
    }
    std::string password = edtPassword->Text();
    const std::string refusal = m_login(code, password);
    std::fill(password.begin(), password.end(), '\0');
    // The typed password never stays in the form.
    edtPassword->SetText("");
    if (refusal.empty()) {
        SetModalResult(mrOk);
        return;
    }
    lblMessage->SetCaption(refusal);
    SetActiveControl(edtPassword);
}

bool ShowLoginForm(const std::string& server, const std::string& code, bool fixedUser,
                   const std::string& reason,
                   std::function<std::string(const std::string&, const std::string&)> login) {
    if (!Application) return false;
    TFormPtr<TznLoginForm> form =
        MakeForm<TznLoginForm>(Application, server, code, fixedUser, reason, std::move(login));
    return form->ShowModal() == mrOk;
}
