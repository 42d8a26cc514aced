#pragma once
// The login form a desktop shows for znserver: the user's code, the password masked, "登录" and
// "取消". A refusal is shown in the form and the password cleared; Esc or "取消" gives up.
#include <functional>
#include <string>

#include "vcl/BasicCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TznLoginForm : public TForm {
public:
    // `login` tries a code and a password: "" when logged in, else the text to show. With
    // `fixedUser` the code is the session's own and cannot be changed (asking again).
    TznLoginForm(TComponent* owner, const std::string& server, const std::string& code, bool fixedUser,
                 const std::string& reason,
                 std::function<std::string(const std::string&, const std::string&)> login);

    TEdit* edtUser{nullptr};
    TEdit* edtPassword{nullptr};
    TLabel* lblMessage{nullptr};
    TButton* btnLogin{nullptr};
    TButton* btnCancel{nullptr};

private:
    void LoginClick(TObject* sender);

    std::function<std::string(const std::string&, const std::string&)> m_login;
};

// Shows the form modally until a login succeeds (true) or the user gives up (false).
bool ShowLoginForm(const std::string& server, const std::string& code, bool fixedUser,
                   const std::string& reason,
                   std::function<std::string(const std::string&, const std::string&)> login);
