// TFakeHostServices: registering and restoring, scripted replies and throws, and every call recorded.
#include "zn/FakeHost.h"

#include <stdexcept>

#include "zn/MsgBox.h"

// Plays the host for tests: it answers calls from scripts or settable fields and records them for
// later checks. When registered at construction it keeps the previous services, which the
// destructor puts back. Business calls take their replies from one queue per method, unless
// OnBusiness is set.
TFakeHostServices::TFakeHostServices(bool registerNow) {
    if (registerNow) {
        m_previous = RegisterHostServices(this);
        m_registered = true;
    }
}

TFakeHostServices::~TFakeHostServices() {
    // Restores only while this object is still the registered one, so services registered later
    // are not displaced.
    if (m_registered && HostServices() == this) RegisterHostServices(m_previous);
}

void TFakeHostServices::ScriptReply(const std::string& method, TBusinessReply reply) {
    m_replies[method].push_back({std::move(reply), std::nullopt});
}

void TFakeHostServices::ScriptThrow(const std::string& method, const std::string& message) {
    // Throws share the queue with replies and come out in the order scripted.
    m_replies[method].push_back({{}, message});
}

std::vector<TFakeHostServices::Call> TFakeHostServices::CallsOf(const std::string& method) const {
    std::vector<Call> result;
    for (const Call& c : Calls)
        if (c.Method == method) result.push_back(c);
    return result;
}

// Clears records and counters only; scripts, queued box answers and the wait state stay.
void TFakeHostServices::ClearLog() {
    Calls.clear();
    Boxes.clear();
    ExportQuestions.clear();
    WaitLog.clear();
    FormGrantQueries = 0;
    AccountSetQueries = 0;
}

TBusinessReply TFakeHostServices::CallBusiness(const std::string& method, const std::string& paramXml) {
    // Recorded first, so calls that throw are logged too.
    Calls.push_back({method, paramXml});
    if (OnBusiness) return OnBusiness(method, paramXml);
    auto it = m_replies.find(method);
    if (it == m_replies.end() || it->second.empty())
        return {-1, {}, "fake host: no reply scripted for " + method};
    Scripted next = it->second.front();
    // The last entry is never removed: scripting A then B yields A, B, B and so on.
    if (it->second.size() > 1) it->second.pop_front();
    if (next.Throw) throw std::runtime_error(*next.Throw);
    return next.Reply;
}

int TFakeHostServices::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
    int answer;
    if (!m_boxAnswers.empty()) {
        answer = m_boxAnswers.front();
        m_boxAnswers.pop_front();
    } else {
        // With no queued answer, the box returns the default its flags define.
        answer = DecodeMsgBoxFlags(flags).DefaultResult();
    }
    Boxes.push_back({text, caption, flags, answer});
    return answer;
}

int TFakeHostServices::FormGrant(THostWindow window) {
    ++FormGrantQueries;
    const auto it = FormRightsByWindow.find(window);
    return it == FormRightsByWindow.end() ? FormRights : it->second;
}

std::vector<TAccountSet> TFakeHostServices::AccountSets() {
    ++AccountSetQueries;
    return Books;
}

std::optional<std::string> TFakeHostServices::ChooseExportFolder(const std::string& caption,
                                                                 const std::string& fileName) {
    ExportQuestions.push_back({caption, fileName});
    return ExportFolder;
}

void TFakeHostServices::ShowWait(const std::string& text) {
    WaitLog.push_back({true, text});
    WaitVisible = true;
    WaitText = text;
}

void TFakeHostServices::CloseWait() {
    WaitLog.push_back({false, {}});
    // WaitText keeps the last text shown.
    WaitVisible = false;
}
