#include "ZnHostServices.h"

#include <filesystem>
#include <system_error>

#include "zn/FolderForm.h"
#include "zn/MsgBoxForm.h"
#include "zn/WaitForm.h"

namespace {

// The folder, made when missing; empty when it cannot be made.
std::string EnsureFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

} // namespace

TZnHostServices::TZnHostServices(znserver::TBusinessServer& server, int userId, THostPaths paths,
                                 std::string codePage)
    : m_server(server), m_userId(userId), m_paths(std::move(paths)), m_codePage(std::move(codePage)) {}

TBusinessReply TZnHostServices::CallBusiness(const std::string& method, const std::string& paramXml) {
    znserver::TCallResult r = m_server.Call(m_userId, method, paramXml);
    m_calls.Add(method, paramXml, r.code);
    return TBusinessReply{r.code, std::move(r.xml), std::move(r.error)};
}

int TZnHostServices::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
    return ShowToolkitMessageBox(text, caption, flags);
}

int TZnHostServices::FormGrant(THostWindow) {
    return m_server.FormGrant(m_userId);
}

std::vector<TAccountSet> TZnHostServices::AccountSets() {
    m_server.TakeQueryFailure();
    std::vector<TAccountSet> sets;
    for (const znserver::TAccountSet& s : m_server.AccountSets(m_userId, ""))
        sets.push_back(TAccountSet{s.number, s.name, s.type, m_server.BookGrant(m_userId, s.number)});
    // An empty chooser alone would not say why: the store's failure is told as a list tells it,
    // and the next use connects again.
    if (const std::optional<std::string> failure = m_server.TakeQueryFailure()) {
        ShowMessageBox(*failure, "获取账套列表", 0x10);
        return {};
    }
    return sets;
}

std::optional<std::string> TZnHostServices::ChooseExportFolder(const std::string& caption,
                                                               const std::string& fileName) {
    return ChooseToolkitFolder(caption, fileName, m_paths.exportFolder);
}

std::string TZnHostServices::PrintFolder() {
    return EnsureFolder(m_paths.printFolder);
}

void TZnHostServices::ShowWait(const std::string& text) {
    ShowToolkitWaitForm(text);
}

void TZnHostServices::CloseWait() {
    CloseToolkitWaitForm();
}
