// TznLoginForm built in code: code and masked password fields, the login call with its refusal
// shown in the form, and ShowLoginForm running it modally.
#include "LoginForm.h"

#include "rtl/SysUtils.h"

namespace {

// Builds two modal dialogs and turns the user's input into calls of the login and password-change
// callbacks. Each callback returns a refusal text, and an empty one means success. LoginClick and
// ChangeClick both finish in Outcome, which either closes the form with mrOk or shows the refusal
// and lets the user try again. ChangeClick first runs TznNewPasswordForm to obtain the new
// password. ShowLoginForm reduces the whole exchange to true or false. The sizes below are shared
// by both dialogs, whose constructors place controls by moving `top` downwards.
constexpr int kMargin = 16, kTitleWidth = 56, kEditWidth = 200, kEditHeight = 22, kRowGap = 10,
              kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 8, kMessageHeight = 34;

TLabel* NewLabel(TForm* form, const char* name, const std::string& caption, int left, int top, int width,
                 int height = 16) {
    auto* label = new TLabel(form);
    label->SetName(name);
    label->SetParent(form);
    // Server names and refusal texts are shown as they are; otherwise an "&" would vanish and
    // underline the next letter.
    label->SetShowAccelChar(false);
    // Keeps the given bounds when the caption changes later, as the message labels' captions do.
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

// Sets neither a click handler nor a modal result: the caller must give the button one of them.
TButton* NewButton(TForm* form, const char* name, const char* caption, int left, int top) {
    auto* button = new TButton(form);
    button->SetName(name);
    button->SetParent(form);
    button->SetCaption(caption);
    button->SetBounds(left, top, kButtonWidth, kButtonHeight);
    button->SetTabStop(true);
    return button;
}

void StyleDialog(TForm& form, const char* name, const char* caption) {
    form.SetName(name);
    form.SetCaption(caption);
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    // The font is changed in a copy and set back as a whole. A negative height measures the
    // characters without their leading: 12 pixels, or 9 points at 96 dpi.
    TFont font = form.Font();
    font.Name = "宋体";
    font.Height = -12;
    form.SetFont(font);
}

} // namespace

TznNewPasswordForm::TznNewPasswordForm(TComponent* owner) : TForm(owner) {
    StyleDialog(*this, "znNewPasswordForm", "修改密码");
    // The longer titles need 24 more pixels: the title is 80 wide, the fields start at 96 and the
    // client area is 96 + 200 + 16 = 312 wide.
    const int titleWidth = kTitleWidth + 24, fieldLeft = kMargin + titleWidth;
    const int width = fieldLeft + kEditWidth + kMargin;
    int top = kMargin;
    // The offset of 3 centres a 16-pixel label on a 22-pixel field.
    NewLabel(this, "lblNew", "新密码：", kMargin, top + 3, titleWidth);
    edtNew = NewEdit(this, "edtNew", fieldLeft, top);
    edtNew->SetPasswordChar('*');
    top += kEditHeight + kRowGap;
    NewLabel(this, "lblAgain", "确认新密码：", kMargin, top + 3, titleWidth);
    edtAgain = NewEdit(this, "edtAgain", fieldLeft, top);
    edtAgain->SetPasswordChar('*');
    top += kEditHeight + kRowGap;
    lblMessage = NewLabel(this, "lblMessage", "", kMargin, top, width - 2 * kMargin);
    lblMessage->SetFontColor(clMaroon);
    top += 16 + kRowGap;
    const int cancelLeft = width - kMargin - kButtonWidth;
    btnOK = NewButton(this, "btnOK", "确定", cancelLeft - kButtonGap - kButtonWidth, top);
    btnOK->SetDefault(true);
    btnOK->OnClick = TNotifyEvent(this, &TznNewPasswordForm::OkClick);
    btnCancel = NewButton(this, "btnCancel", "取消", cancelLeft, top);
    btnCancel->SetCancel(true);
    // The modal result alone closes the dialog, so no click handler is needed; SetCancel lets Esc
    // do the same.
    btnCancel->SetModalResult(mrCancel);
    SetClientWidth(width);
    SetClientHeight(top + kButtonHeight + kMargin);
    SetActiveControl(edtNew);
}

// Checks only that both entries are equal, so two empty ones pass too. On a mismatch both are
// cleared and the dialog stays open, because masked fields don't show which one was mistyped.
void TznNewPasswordForm::OkClick(TObject*) {
    if (edtNew->Text() != edtAgain->Text()) {
        lblMessage->SetCaption("两次输入的新密码不一致");
        edtNew->SetText("");
        edtAgain->SetText("");
        SetActiveControl(edtNew);
        return;
    }
    // Must be taken before the fields are cleared; ChangeClick reads it through Chosen() once
    // ShowModal has returned.
    m_chosen = edtNew->Text();
    edtNew->SetText("");
    edtAgain->SetText("");
    SetModalResult(mrOk);
}

TznLoginForm::TznLoginForm(TComponent* owner, const std::string& server, const std::string& code,
                           bool fixedUser, const std::string& reason, TLoginAttempt login,
                           TPasswordChange change)
    : TForm(owner), m_login(std::move(login)), m_change(std::move(change)) {
    StyleDialog(*this, "znLoginForm", "登录");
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
    // `reason` is the first message shown, and Outcome later replaces it with a refusal. The
    // height of 34 leaves room for two wrapped lines.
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
    // The button exists only when the caller gave a change callback, and ChangeClick is connected
    // only here, so it can call m_change without testing it. The button ends at 16 + 75 = 91, left
    // of the login button at 114.
    if (m_change) {
        btnChange = NewButton(this, "btnChange", "修改密码", kMargin, top);
        btnChange->OnClick = TNotifyEvent(this, &TznLoginForm::ChangeClick);
    }

    SetClientWidth(width);
    SetClientHeight(top + kButtonHeight + kMargin);
    // Starts at the first field the user still has to fill in: the password when the code is known
    // or fixed.
    SetActiveControl(fixedUser || !code.empty() ? edtPassword : edtUser);
}

// Returns the code without surrounding blanks. When it is empty the message and focus are already
// set, so callers just return.
std::string TznLoginForm::Code() {
    std::string code = Trim(edtUser->Text());
    if (code.empty()) {
        lblMessage->SetCaption("请输入用户");
        SetActiveControl(edtUser);
    }
    return code;
}

// Common end of a login and of a password change; an empty refusal closes the form as accepted.
void TznLoginForm::Outcome(const std::string& refusal) {
    // The typed password never stays in the form.
    edtPassword->SetText("");
    if (refusal.empty()) {
        SetModalResult(mrOk);
        return;
    }
    lblMessage->SetCaption(refusal);
    SetActiveControl(edtPassword);
}

void TznLoginForm::LoginClick(TObject*) {
    const std::string code = Code();
    if (code.empty()) return;
    std::string password = edtPassword->Text();
    const std::string refusal = m_login(code, password);
    // Overwrites this local copy once the callback has finished with it; Outcome clears the field
    // itself.
    std::fill(password.begin(), password.end(), '\0');
    Outcome(refusal);
}

void TznLoginForm::ChangeClick(TObject*) {
    const std::string code = Code();
    if (code.empty()) return;
    // Asked for before the second dialog opens, so that nobody types a new password twice only to
    // be sent back for the old one.
    if (edtPassword->Text().empty()) {
        lblMessage->SetCaption("请先输入原密码");
        SetActiveControl(edtPassword);
        return;
    }
    TFormPtr<TznNewPasswordForm> ask = MakeForm<TznNewPasswordForm>(this);
    // Cancelling leaves the login form as it was, typed password included.
    if (ask->ShowModal() != mrOk) return;
    std::string password = edtPassword->Text();
    const std::string refusal = m_change(code, password, ask->Chosen());
    std::fill(password.begin(), password.end(), '\0');
    // A successful change closes the login form with mrOk as well, so ShowLoginForm returns true
    // without a separate login call.
    Outcome(refusal);
}

bool ShowLoginForm(const std::string& server, const std::string& code, bool fixedUser,
                   const std::string& reason, TLoginAttempt login, TPasswordChange change) {
    // Without an Application no form can be run; the caller gets the same false as when the user
    // cancels.
    if (!Application) return false;
    TFormPtr<TznLoginForm> form = MakeForm<TznLoginForm>(Application, server, code, fixedUser, reason,
                                                         std::move(login), std::move(change));
    return form->ShowModal() == mrOk;
}
