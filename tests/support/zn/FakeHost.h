#pragma once
// A host for tests: records every call made through the host services and answers from a script.
// Constructing one registers it (unless asked not to); destroying it restores the previous services.
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zn/HostServices.h"

class TFakeHostServices : public IHostServices {
public:
    struct Call {
        std::string Method;
        std::string ParamXml;
    };
    struct Box {
        std::string Text;
        std::string Caption;
        int Flags{0};
        int Answer{0};
    };
    struct ExportQuestion {
        std::string Caption;
        std::string FileName;
    };
    // One wait-window event: shown (with its text) or closed.
    struct WaitEvent {
        bool Show{false};
        std::string Text;
    };

    explicit TFakeHostServices(bool registerNow = true);
    ~TFakeHostServices() override;
    TFakeHostServices(const TFakeHostServices&) = delete;
    TFakeHostServices& operator=(const TFakeHostServices&) = delete;

    // ---- script ----
    // Queues a reply for `method`; replies are used in order and the last one repeats.
    void ScriptReply(const std::string& method, TBusinessReply reply);
    void ScriptSuccess(const std::string& method, const std::string& resultXml) {
        ScriptReply(method, {0, resultXml, {}});
    }
    void ScriptFailure(const std::string& method, const std::string& errorText, int status = -1) {
        ScriptReply(method, {status, {}, errorText});
    }
    // Queues a call of `method` whose transport throws std::runtime_error(message).
    void ScriptThrow(const std::string& method, const std::string& message);
    // Answers every call itself when set (ahead of the queued replies).
    std::function<TBusinessReply(const std::string& method, const std::string& paramXml)> OnBusiness;
    // Answers for the next message boxes, in order; when they run out a box answers its default button.
    void AnswerBoxes(std::initializer_list<int> answers) { m_boxAnswers.insert(m_boxAnswers.end(), answers); }

    int UserID{1};
    int FormRights{7}; // for windows not in FormRightsByWindow
    std::map<THostWindow, int> FormRightsByWindow;
    std::vector<TAccountSet> Books;
    std::string IniFile;
    std::string CodePage{kDefaultAnsiCodePage};
    std::optional<std::string> ExportFolder; // nullopt: the user declines the chooser
    std::string PrintDir;

    // ---- record ----
    std::vector<Call> Calls;
    std::vector<Box> Boxes;
    std::vector<ExportQuestion> ExportQuestions;
    std::vector<WaitEvent> WaitLog;
    bool WaitVisible{false};
    std::string WaitText;
    int FormGrantQueries{0};
    int AccountSetQueries{0};

    // The calls of one method, in order.
    std::vector<Call> CallsOf(const std::string& method) const;
    void ClearLog();

    // ---- IHostServices ----
    TBusinessReply CallBusiness(const std::string& method, const std::string& paramXml) override;
    int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;
    int CurrentUserID() override { return UserID; }
    int FormGrant(THostWindow window) override;
    std::vector<TAccountSet> AccountSets() override;
    std::string IniFilename() override { return IniFile; }
    std::string AnsiCodePage() override { return CodePage; }
    std::optional<std::string> ChooseExportFolder(const std::string& caption,
                                                  const std::string& fileName) override;
    std::string PrintFolder() override { return PrintDir; }
    void ShowWait(const std::string& text) override;
    void CloseWait() override;

private:
    struct Scripted {
        TBusinessReply Reply;
        std::optional<std::string> Throw;
    };
    std::map<std::string, std::deque<Scripted>> m_replies;
    std::deque<int> m_boxAnswers;
    bool m_registered{false};
    IHostServices* m_previous{nullptr};
};
