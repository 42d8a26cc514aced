// TZnHostServices: business calls through the transport, the toolkit's message box, wait window
// and folder chooser, and the user's rights and account sets asked of the server as named calls.
#include "ZnHostServices.h"

#include <filesystem>
#include <system_error>

#include "data/RowsetXml.h"
#include "zn/FolderForm.h"
#include "zn/MsgBoxForm.h"
#include "zn/WaitForm.h"

namespace {

// The folder, made when missing; empty when it cannot be made.
std::string EnsureFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This test alone decides the result: an existing folder passes, while a plain file of that
    // name gives an empty string. The error_code overloads report file system errors without
    // throwing.
    return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

} // namespace

TZnHostServices::TZnHostServices(znserver::TBusinessServer& server, int userId, THostPaths paths,
                                 std::string codePage)
    : m_embedded(std::make_unique<TEmbeddedTransport>(server, userId)), m_transport(*m_embedded),
      m_userId(userId), m_paths(std::move(paths)), m_codePage(std::move(codePage)) {}

TZnHostServices::TZnHostServices(IBusinessTransport& transport, int userId, THostPaths paths,
                                 std::string codePage)
    : m_transport(transport), m_userId(userId), m_paths(std::move(paths)), m_codePage(std::move(codePage)) {}

TBusinessReply TZnHostServices::CallBusiness(const std::string& method, const std::string& paramXml) {
    znserver::TCallResult r = m_transport.Call(method, paramXml);
    m_calls.Add(method, paramXml, r.code);
    return TBusinessReply{r.code, std::move(r.xml), std::move(r.error)};
}

int TZnHostServices::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
    return ShowToolkitMessageBox(text, caption, flags);
}

// The host's own questions go as named calls, so that a remote server answers them as the embedded
// one does; a failing call answers the safe value (no rights, no sets).
int TZnHostServices::FormGrant(THostWindow) {
    znserver::TCallResult r = m_transport.Call(znhost::MethodUserInfo, "<param/>");
    if (r.Failed()) return 0;
    try {
        RecordsetPtr rs = ReadRowsetXml(r.xml);
        if (!rs || rs->RecordCount() != 1) return 0;
        return rs->ValueAt(0, rs->FieldIndexOrThrow("L_FORMGRANT")).ToInt();
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<TAccountSet> TZnHostServices::AccountSets() {
    std::vector<TAccountSet> sets;
    znserver::TCallResult r = m_transport.Call(znhost::MethodUserSets, "<param/>");
    // An empty chooser alone would not say why: a failed call is told as a list tells it (a lost
    // connection, say), and the next use connects again.
    if (r.Failed()) {
        ShowMessageBox(r.error, "获取账套列表", 0x10);
        return sets;
    }
    try {
        RecordsetPtr rs = ReadRowsetXml(r.xml);
        if (!rs) return sets;
        const int number = rs->FieldIndexOrThrow("L_ZTBH"), name = rs->FieldIndexOrThrow("VC_NAME"),
                  type = rs->FieldIndexOrThrow("VC_TYPE"), grant = rs->FieldIndexOrThrow("L_GRANT");
        for (int i = 0; i < rs->RecordCount(); ++i)
            sets.push_back(TAccountSet{rs->ValueAt(i, number).ToInt(), rs->ValueAt(i, name).ToString(),
                                       rs->ValueAt(i, type).ToString(), rs->ValueAt(i, grant).ToInt()});
    } catch (const std::exception&) {
        sets.clear();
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
