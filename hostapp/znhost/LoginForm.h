#pragma once
// The login form a desktop shows for znserver: the user's code, the password masked, "登录" and
// "取消", and "修改密码" for users to change their own password. A refusal is shown in the form and
// the password cleared; Esc or "取消" gives up.
#include <functional>
#include <string>

#include "vcl/BasicCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// Tries a code and a password: "" when logged in, else the text to show.
using TLoginAttempt = std::function<std::string(const std::string& code, const std::string& password)>;
// Changes the user's password and logs in with the new one: "" when done, else the text to show.
using TPasswordChange = std::function<std::string(const std::string& code, const std::string& oldPassword,
                                                  const std::string& newPassword)>;

// The new password, twice, masked.
class TznNewPasswordForm : public TForm {
public:
    explicit TznNewPasswordForm(TComponent* owner);
    TEdit* edtNew{nullptr};
    TEdit* edtAgain{nullptr};
    TLabel* lblMessage{nullptr};
    TButton* btnOK{nullptr};
    TButton* btnCancel{nullptr};
    const std::string& Chosen() const { return m_chosen; }

private:
    void OkClick(TObject* sender);
    std::string m_chosen;
};

class TznLoginForm : public TForm {
public:
    // With `fixedUser` the code is the session's own and cannot be changed (asking again). Without
    // `change` there is no "修改密码".
    TznLoginForm(TComponent* owner, const std::string& server, const std::string& code, bool fixedUser,
                 const std::string& reason, TLoginAttempt login, TPasswordChange change = {});

    TEdit* edtUser{nullptr};
    TEdit* edtPassword{nullptr};
    TLabel* lblMessage{nullptr};
    TButton* btnLogin{nullptr};
    TButton* btnCancel{nullptr};
    TButton* btnChange{nullptr};

private:
    void LoginClick(TObject* sender);
    void ChangeClick(TObject* sender);
    // The code typed, or none after asking for it.
    std::string Code();
    // Closes the form when `refusal` is empty, else shows it; the password is cleared either way.
    void Outcome(const std::string& refusal);

    TLoginAttempt m_login;
    TPasswordChange m_change;
};

// Shows the form modally until a login succeeds (true) or the user gives up (false).
bool ShowLoginForm(const std::string& server, const std::string& code, bool fixedUser,
                   const std::string& reason, TLoginAttempt login, TPasswordChange change = {});
