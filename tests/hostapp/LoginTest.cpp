// Logins and sessions: kept in the store, refused alike for a wrong password and an unknown user,
// locked after failures in a row, ended by logout and by idleness; over HTTPS every call runs as
// its session's user and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <thread>

#include "BusinessServer.h"
#include "LoginForm.h"
#include "RemoteServer.h"
#include "render/Snapshot.h"
#include "TestService.h"
#include "TestStores.h"
#include "vcl/TestDriver.h"

using namespace std::chrono;
using znserver::TBusinessServer;

namespace {

class Login : public ::testing::TestWithParam<teststores::TKind> {
protected:
    void SetUp() override {
        ZN_REQUIRE_STORE(store);
        server = std::make_unique<TBusinessServer>(store.Location());
        znserver::SeedDemoData(*server, sys_days{year{2011} / December / 14}, true);
        server->SetLoginSettings(Settings());
        znserver::SeedDemoPasswords(*server);
    }
    znserver::TLoginSettings Settings() {
        znserver::TLoginSettings s;
        s.cost = znserver::TPasswordCost::Minimum();
        s.now = [this] { return clock; };
        return s;
    }
    int Periods() {
        znserver::TCallResult r = server->Call(1, "MOVRTANIK_MOVRTANIK_LIST", "<param FundID=\"1,2,3\"/>");
        EXPECT_FALSE(r.Failed()) << r.error;
        return r.code;
    }

    teststores::TStore store{GetParam()};
    std::unique_ptr<TBusinessServer> server;
    sys_seconds clock{sys_days{year{2026} / March / 16} + hours{9}};
};

} // namespace

TEST_P(Login, RefusalsAreAlikeAndNothingIsDone) {
    struct {
        const char* code;
        const char* password;
        const char* refusal; // nullptr: logged in
    } cases[] = {
        {"2", "zhangmin-demo-2", nullptr},
        {" 2 ", "zhangmin-demo-2", nullptr},
        {"2", "zhangmin-demo-", "用户名或密码错误"},
        {"2", "", "用户名或密码错误"},
        {"2", "admin-demo-1", "用户名或密码错误"}, // another user's password
        {"77", "zhangmin-demo-2", "用户名或密码错误"},
        {"abc", "x", "用户名或密码错误"},
        {"", "", "用户名或密码错误"},
        {"99999999999", "x", "用户名或密码错误"},
        {"2; DELETE FROM period", "x", "用户名或密码错误"},
    };
    const int before = Periods();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.password);
        znserver::TLoginResult r = server->Login(c.code, c.password);
        if (!c.refusal) {
            ASSERT_FALSE(r.Failed()) << r.error;
            EXPECT_EQ(r.token.size(), 64u);
            EXPECT_EQ(server->CheckSession(r.token).userId, 2);
        } else {
            EXPECT_TRUE(r.Failed());
            EXPECT_EQ(r.error, c.refusal);
        }
    }
    EXPECT_EQ(Periods(), before);

    // Neither the password nor the token is kept as it came.
    znserver::TLoginResult r = server->Login("3", "liqiang-demo-3");
    ASSERT_FALSE(r.Failed());
    auto raw = znserver::OpenStore(store.Location());
    znserver::TStatement hash(raw->Prepare("SELECT vc_hash FROM user_password WHERE l_userid = 3"));
    ASSERT_TRUE(hash.Step());
    EXPECT_EQ(hash.Text(0).rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.Text(0).find("liqiang-demo-3"), std::string::npos);
    znserver::TStatement token(raw->Prepare("SELECT COUNT(*) FROM user_session WHERE vc_token = $1"));
    token.Bind(1, r.token);
    ASSERT_TRUE(token.Step());
    EXPECT_EQ(token.Int(0), 0);
}

TEST_P(Login, FailuresInARowLockKnownAndUnknownCodesAlike) {
    for (const char* code : {"2", "77"}) {
        SCOPED_TRACE(code);
        for (int i = 0; i < znserver::LockoutFailures; ++i)
            EXPECT_EQ(server->Login(code, "wrong").error, "用户名或密码错误");
        // Locked: even the right password is refused, and is not checked.
        EXPECT_EQ(server->Login(code, "zhangmin-demo-2").error, "登录失败次数过多，请30秒后再试");
        clock += seconds{29};
        EXPECT_EQ(server->Login(code, "zhangmin-demo-2").error, "登录失败次数过多，请1秒后再试");
        clock += seconds{1};
        // One more failure locks for twice as long.
        EXPECT_EQ(server->Login(code, "wrong").error, "用户名或密码错误");
        EXPECT_EQ(server->Login(code, "zhangmin-demo-2").error, "登录失败次数过多，请60秒后再试");
        clock += seconds{60};
    }
    // Another code is not locked by these, and a success ends the run of failures.
    EXPECT_FALSE(server->Login("3", "liqiang-demo-3").Failed());
    EXPECT_FALSE(server->Login("2", "zhangmin-demo-2").Failed());
    EXPECT_EQ(server->Login("2", "wrong").error, "用户名或密码错误");
    EXPECT_FALSE(server->Login("2", "zhangmin-demo-2").Failed());
    EXPECT_EQ(znserver::LockoutDelay(30), minutes{15});
}

// Guessing the old password of a password change is counted with the user's logins.
TEST_P(Login, OldPasswordGuessesShareTheLoginsLockout) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server->Login("2", "wrong").error, "用户名或密码错误");
    for (int i = 3; i < znserver::LockoutFailures; ++i)
        EXPECT_EQ(server->ChangePassword(2, "wrong", "new-password-2"), "原密码错误");
    EXPECT_EQ(server->ChangePassword(2, "zhangmin-demo-2", "new-password-2"),
              "登录失败次数过多，请30秒后再试");
    EXPECT_EQ(server->Login("2", "zhangmin-demo-2").error, "登录失败次数过多，请30秒后再试");
    clock += seconds{30};
    // One more wrong guess doubles the delay; a right one ends the run of failures.
    EXPECT_EQ(server->ChangePassword(2, "wrong", "new-password-2"), "原密码错误");
    EXPECT_EQ(server->Login("2", "zhangmin-demo-2").error, "登录失败次数过多，请60秒后再试");
    clock += seconds{60};
    EXPECT_EQ(server->ChangePassword(2, "zhangmin-demo-2", "short"), "密码至少需要8个字符");
    for (int i = 1; i < znserver::LockoutFailures; ++i)
        EXPECT_EQ(server->ChangePassword(2, "wrong", "new-password-2"), "原密码错误");
    EXPECT_EQ(server->ChangePassword(2, "zhangmin-demo-2", "new-password-2"), "");
    EXPECT_FALSE(server->Login("2", "new-password-2").Failed());
}

// Wrong logins in flight at once on several servers pass no more than the limit between them.
TEST_P(Login, FailuresInFlightAtOnceAreCountedExactly) {
    constexpr int Servers = 8;
    std::vector<std::unique_ptr<TBusinessServer>> servers;
    znserver::TLoginSettings settings = Settings();
    // Slow enough a check that all are in flight before the first one is counted.
    settings.cost = {1, size_t{8} << 20};
    for (int i = 0; i < Servers; ++i) {
        servers.push_back(std::make_unique<TBusinessServer>(store.Location()));
        servers.back()->SetLoginSettings(settings);
    }
    std::latch start(Servers);
    std::vector<std::string> errors(Servers);
    std::vector<std::thread> threads;
    for (int i = 0; i < Servers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            errors[i] = servers[i]->Login("2", "wrong").error;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "用户名或密码错误"), znserver::LockoutFailures);
    for (const std::string& e : errors)
        EXPECT_TRUE(e == "用户名或密码错误" || e.rfind("登录失败次数过多", 0) == 0) << e;
}

TEST_P(Login, SessionsEndByLogoutIdlenessAndANewPassword) {
    const std::string a = server->Login("2", "zhangmin-demo-2").token;
    const std::string b = server->Login("2", "zhangmin-demo-2").token;
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);

    // Used within the idle time, a session goes on; unused for longer, it has ended.
    clock += hours{7};
    EXPECT_EQ(server->CheckSession(a).userId, 2);
    clock += hours{7};
    EXPECT_EQ(server->CheckSession(a).userId, 2);
    EXPECT_EQ(server->CheckSession(b).error, "会话已过期，请重新登录");
    EXPECT_EQ(server->CheckSession(b).error, "会话无效，请重新登录");

    // A second server on the store knows the session.
    TBusinessServer other(store.Location());
    other.SetLoginSettings(Settings());
    EXPECT_EQ(other.CheckSession(a).userId, 2);
    other.Logout(a);
    EXPECT_EQ(server->CheckSession(a).error, "会话无效，请重新登录");

    struct {
        std::string token;
    } forged[] = {{std::string(64, 'a')}, {"not a token"}, {""}, {std::string(64, 'G')}, {a + "0"}};
    for (const auto& f : forged)
        EXPECT_TRUE(server->CheckSession(f.token).Failed()) << f.token;

    // A new password ends the user's sessions; the old one no longer logs in.
    const std::string c = server->Login("2", "zhangmin-demo-2").token;
    EXPECT_EQ(server->ChangePassword(2, "wrong", "new-password-2"), "原密码错误");
    EXPECT_EQ(server->ChangePassword(2, "zhangmin-demo-2", "short"), "密码至少需要8个字符");
    EXPECT_EQ(server->CheckSession(c).userId, 2);
    EXPECT_EQ(server->ChangePassword(2, "zhangmin-demo-2", "new-password-2"), "");
    EXPECT_TRUE(server->CheckSession(c).Failed());
    EXPECT_EQ(server->Login("2", "zhangmin-demo-2").error, "用户名或密码错误");
    EXPECT_FALSE(server->Login("2", "new-password-2").Failed());
}

// A store that fails under a login says so in the user's terms, naming what did not happen;
// nothing of the store wrapper's own words reaches the user.
TEST_P(Login, AFailingStoreIsToldAsALoginThatFailed) {
    znserver::OpenStore(store.Location())->Exec("DROP TABLE user_session");
    const znserver::TLoginResult r = server->Login("2", "zhangmin-demo-2");
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.error.rfind("登录失败：", 0), 0u) << r.error;
    EXPECT_EQ(r.error.find("服务器内部错误："), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("step"), std::string::npos) << r.error;
}

TEST_P(Login, OverHttpsEveryCallIsTheSessionsUsersAndNoOneElses) {
    znservice::TServiceOptions options = testservice::TestOptions(store.Location());
    options.login = Settings();
    testservice::TRunningService service(options);
    TRemoteServer desktop({service.Url(), testservice::Certificates().caFile});
    const char* list = "MOVRTANIK_MOVRTANIK_LIST";
    const std::string all = "<param FundID=\"1,2,3\"/>";

    // No token: refused, nothing done.
    znserver::TCallResult r = desktop.Call(list, all);
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(desktop.SessionEnded());

    EXPECT_EQ(desktop.Login("4", "wrong"), "用户名或密码错误");
    EXPECT_EQ(desktop.Login("44", "wangfang-demo-4"), "用户名或密码错误");
    ASSERT_EQ(desktop.Login("4", "wangfang-demo-4"), "");
    EXPECT_EQ(desktop.UserId(), 4);
    // 王芳 sees set 3 only, whatever the call names.
    r = desktop.Call(list, all);
    EXPECT_EQ(r.error, "账套不存在或无权查看：1");
    r = desktop.Call(list, "<param FundID=\"3\"/>");
    EXPECT_FALSE(r.Failed()) << r.error;
    r = desktop.Call("ZnUserInfo", "<param L_USERID=\"1\"/>");
    ASSERT_FALSE(r.Failed()) << r.error;
    EXPECT_NE(r.xml.find("王芳"), std::string::npos);

    // Idle too long: refused, and asked to log in again; a relogin sends the call once more.
    clock += hours{9};
    int asked = 0;
    desktop.SetRelogin([&](TRemoteServer& s, const std::string& reason) {
        ++asked;
        EXPECT_EQ(reason, "会话已过期，请重新登录");
        return s.Login("4", "wangfang-demo-4").empty();
    });
    r = desktop.Call(list, "<param FundID=\"3\"/>");
    EXPECT_FALSE(r.Failed()) << r.error;
    EXPECT_EQ(asked, 1);

    // A user changes their own password; the old one no longer logs in, the new one does.
    EXPECT_EQ(desktop.ChangePassword("wrong", "wangfang-new-4"), "原密码错误");
    EXPECT_EQ(desktop.ChangePassword("wangfang-demo-4", "wangfang-new-4"), "");
    EXPECT_EQ(desktop.Login("4", "wangfang-demo-4"), "用户名或密码错误");
    ASSERT_EQ(desktop.Login("4", "wangfang-new-4"), "");

    // Logged out: the token is refused.
    desktop.SetRelogin(nullptr);
    desktop.Logout();
    r = desktop.Call(list, "<param FundID=\"3\"/>");
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(desktop.SessionEnded());
}

TEST(LoginTransport, ADesktopRefusesAServerItCannotVerify) {
    teststores::TStore store(teststores::TKind::Sqlite);
    {
        TBusinessServer seed(store.Location());
        znserver::SeedDemoData(seed, sys_days{year{2011} / December / 14}, true);
        seed.SetLoginSettings({znserver::TPasswordCost::Minimum(), hours{8}, {}});
        znserver::SeedDemoPasswords(seed);
    }
    testservice::TRunningService service(testservice::TestOptions(store.Location()));
    const std::string port = std::to_string(service.Port());
    struct {
        std::string url;
        std::string ca;
        std::string refusal; // the start of it; empty: logs in
    } cases[] = {
        {service.Url(), testservice::Certificates().caFile, ""},
        {service.Url(), testservice::Certificates().otherCaFile, "服务器127.0.0.1的证书无法验证，拒绝连接："},
        // Not in the system's CA store.
        {service.Url(), "", "服务器127.0.0.1的证书无法验证，拒绝连接："},
        // Signed, but for another name than the one connected to.
        {"https://localhost:" + port, testservice::Certificates().caFile, "服务器localhost的证书无法验证"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.ca);
        TRemoteServer desktop({c.url, c.ca});
        const std::string result = desktop.Login("1", "admin-demo-1");
        if (c.refusal.empty())
            EXPECT_EQ(result, "");
        else
            EXPECT_EQ(result.rfind(c.refusal, 0), 0u) << result;
    }
    EXPECT_EQ(TRemoteServer::UrlFault("http://192.168.1.5:8080"),
              "只有本机地址可以用http://连接，其他服务器须用https://：http://192.168.1.5:8080");
    EXPECT_EQ(TRemoteServer::UrlFault("http://127.0.0.1:8080"), "");
    EXPECT_EQ(TRemoteServer::UrlFault("ftp://x"), "服务器地址须以https://开头：ftp://x");
    EXPECT_NE(TRemoteServer::UrlFault("https://host/path"), "");
}

INSTANTIATE_TEST_SUITE_P(Stores, Login,
                         ::testing::Values(teststores::TKind::Sqlite, teststores::TKind::PostgreSql),
                         teststores::KindName);

TEST(LoginFormTest, ARefusalStaysInTheFormWithThePasswordClearedAndEscGivesUp) {
    vcltest::TTestApplication app;
    std::vector<std::pair<std::string, std::string>> tried;
    auto login = [&](const std::string& code, const std::string& password) {
        tried.emplace_back(code, password);
        return password == "right-password" ? std::string() : std::string("用户名或密码错误");
    };
    vcltest::QueueModalHandler([&](TCustomForm& f) {
        auto& form = dynamic_cast<TznLoginForm&>(f);
        EXPECT_EQ(form.edtPassword->PasswordChar(), '*');
        EXPECT_EQ(form.btnLogin->Caption(), "登录");
        EXPECT_EQ(form.btnCancel->Caption(), "取消");
        form.edtUser->SetText("2");
        form.edtPassword->SetText("wrong");
        vcltest::Click(form.btnLogin);
        EXPECT_EQ(form.ModalResult(), mrNone);
        EXPECT_EQ(form.lblMessage->Caption(), "用户名或密码错误");
        EXPECT_EQ(form.edtPassword->Text(), "");
        std::string error;
        const char* out = std::getenv("ZN_TEST_OUT");
        const std::filesystem::path dir =
            std::filesystem::path(out ? out : std::filesystem::temp_directory_path().string()) / "hostapp";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(SnapshotToPng(form, (dir / "login-form.png").string(), &error)) << error;
        form.edtPassword->SetText("right-password");
        vcltest::PressKey(VK_RETURN);
        EXPECT_EQ(form.ModalResult(), mrOk);
    });
    auto noChange = [](const std::string&, const std::string&, const std::string&) {
        return std::string("-");
    };
    EXPECT_TRUE(ShowLoginForm("https://127.0.0.1:8443", "", false, "", login, noChange));
    EXPECT_EQ(tried,
              (std::vector<std::pair<std::string, std::string>>{{"2", "wrong"}, {"2", "right-password"}}));

    // Asked again for an ended session: the user is fixed; Esc gives up without trying.
    vcltest::QueueModalHandler([&](TCustomForm& f) {
        auto& form = dynamic_cast<TznLoginForm&>(f);
        EXPECT_TRUE(form.edtUser->ReadOnly());
        EXPECT_EQ(form.lblMessage->Caption(), "会话已过期，请重新登录");
        vcltest::PressKey(VK_ESCAPE);
    });
    EXPECT_FALSE(ShowLoginForm("https://127.0.0.1:8443", "2", true, "会话已过期，请重新登录", login));
    EXPECT_EQ(tried.size(), 2u);
}

TEST(LoginFormTest, AUserChangesTheirPasswordFromTheForm) {
    vcltest::TTestApplication app;
    std::vector<std::string> changes;
    auto login = [](const std::string&, const std::string&) { return std::string("用户名或密码错误"); };
    auto change = [&](const std::string& code, const std::string& oldPassword,
                      const std::string& newPassword) {
        changes.push_back(code + " " + oldPassword + " " + newPassword);
        return oldPassword == "old-password" ? std::string() : std::string("原密码错误");
    };
    vcltest::QueueModalHandler([&](TCustomForm& f) {
        auto& form = dynamic_cast<TznLoginForm&>(f);
        ASSERT_NE(form.btnChange, nullptr);
        EXPECT_EQ(form.btnChange->Caption(), "修改密码");
        // Without the old password there is nothing to change.
        vcltest::Click(form.btnChange);
        EXPECT_EQ(form.lblMessage->Caption(), "请先输入原密码");
        // Two new passwords that differ are asked again; a wrong old one is the server's refusal.
        form.edtPassword->SetText("not-it");
        vcltest::QueueModalHandler([&](TCustomForm& n) {
            auto& ask = dynamic_cast<TznNewPasswordForm&>(n);
            EXPECT_EQ(ask.edtNew->PasswordChar(), '*');
            ask.edtNew->SetText("new-password-1");
            ask.edtAgain->SetText("new-password-2");
            vcltest::Click(ask.btnOK);
            EXPECT_EQ(ask.lblMessage->Caption(), "两次输入的新密码不一致");
            EXPECT_EQ(ask.ModalResult(), mrNone);
            ask.edtNew->SetText("new-password-1");
            ask.edtAgain->SetText("new-password-1");
            vcltest::Click(ask.btnOK);
        });
        vcltest::Click(form.btnChange);
        EXPECT_EQ(form.lblMessage->Caption(), "原密码错误");
        EXPECT_EQ(form.edtPassword->Text(), "");
        EXPECT_EQ(form.ModalResult(), mrNone);
        form.edtPassword->SetText("old-password");
        vcltest::QueueModalHandler([&](TCustomForm& n) {
            auto& ask = dynamic_cast<TznNewPasswordForm&>(n);
            ask.edtNew->SetText("new-password-1");
            ask.edtAgain->SetText("new-password-1");
            vcltest::Click(ask.btnOK);
        });
        vcltest::Click(form.btnChange);
        EXPECT_EQ(form.ModalResult(), mrOk);
    });
    EXPECT_TRUE(ShowLoginForm("https://127.0.0.1:8443", "3", false, "", login, change));
    EXPECT_EQ(changes,
              (std::vector<std::string>{"3 not-it new-password-1", "3 old-password new-password-1"}));
}
