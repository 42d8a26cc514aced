#pragma once
// The demo host's services as its plug-ins reach them: the embedded business server as the
// business-call transport, message boxes, the wait window and the folder chooser drawn by the
// toolkit, the login user and the rights and account sets the server grants that user, and the
// host's folders and settings.
#include <string>

#include <memory>

#include "BusinessCallLog.h"
#include "BusinessServer.h"
#include "BusinessTransport.h"
#include "zn/HostServices.h"

struct THostPaths {
    std::string folder;       // the host executable's folder, with a trailing "/"
    std::string settingsFile; // znhost.ini beside the executable
    std::string exportFolder; // where the export folder chooser starts
    std::string printFolder;  // where printed documents go (created on first use)
};

class TZnHostServices : public IHostServices {
public:
    // Over the embedded server, in user `userId`'s name.
    TZnHostServices(znserver::TBusinessServer& server, int userId, THostPaths paths, std::string codePage);
    // Over any transport (znserver's session), whose user is `userId`.
    TZnHostServices(IBusinessTransport& transport, int userId, THostPaths paths, std::string codePage);

    TBusinessReply CallBusiness(const std::string& method, const std::string& paramXml) override;
    int ShowMessageBox(const std::string& text, const std::string& caption, int flags) override;
    int CurrentUserID() override { return m_userId; }
    int FormGrant(THostWindow window) override;
    std::vector<TAccountSet> AccountSets() override;
    std::string IniFilename() override { return m_paths.settingsFile; }
    std::string AnsiCodePage() override { return m_codePage; }
    // The toolkit's folder chooser, starting at the configured export folder; nullopt when the
    // user declines.
    std::optional<std::string> ChooseExportFolder(const std::string& caption,
                                                  const std::string& fileName) override;
    std::string PrintFolder() override;
    void ShowWait(const std::string& text) override;
    void CloseWait() override;

    // Every business call made through these services, latest last.
    const TBusinessCallLog& Calls() const { return m_calls; }

private:
    std::unique_ptr<IBusinessTransport> m_embedded;
    IBusinessTransport& m_transport;
    int m_userId;
    THostPaths m_paths;
    std::string m_codePage;
    TBusinessCallLog m_calls;
};
