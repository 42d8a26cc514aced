#pragma once
// The services that belong to the host application. The host registers one implementation at
// start-up; the packages reach the business server, message boxes, the user's rights, settings,
// file choosers and the wait window only through it. Tests register TFakeHostServices.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Outcome of one business call as the transport reports it.
struct TBusinessReply {
    int Status{0};         // negative: the call failed
    std::string ResultXml; // the result XML (UTF-8) when Status >= 0
    std::string ErrorText; // the server's message when Status < 0 (may be empty)
};

// One account set the current user may see.
struct TAccountSet {
    int Number{0}; // its code is this number in decimal
    std::string Name;
    std::string Type; // e.g. "货币基金"
    int Rights{0};    // bits 1 edit, 2 delete, 4 review
};

// Window handles as the toolkit hands them out; 0 is no window.
using THostWindow = uintptr_t; // the toolkit's HWND

class IHostServices {
public:
    virtual ~IHostServices() = default;

    // Runs the named business method on the host's server. May throw; callers that must not fail
    // (BussinessMethod) turn an exception into a failed reply.
    virtual TBusinessReply CallBusiness(const std::string& method, const std::string& paramXml) = 0;

    // A modal message box with Windows flags (buttons, icon, default button); answers the Windows
    // result code of the button chosen (1 OK, 2 Cancel, 6 Yes, 7 No ...).
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, int flags) = 0;

    // The logged-in user's number.
    virtual int CurrentUserID() = 0;
    // The user's rights bits (1, 2, 4) on the form with this window handle.
    virtual int FormGrant(THostWindow window) = 0;
    // The account sets the user may see, with their rights, in the host's order.
    virtual std::vector<TAccountSet> AccountSets() = 0;

    // Full name of the host's settings (INI) file.
    virtual std::string IniFilename() = 0;
    // The iconv name of the host's ANSI code page (settings files are written in it).
    virtual std::string AnsiCodePage() = 0;

    // Asks the user for the folder an export named `fileName` goes to; nullopt when declined.
    virtual std::optional<std::string> ChooseExportFolder(const std::string& caption,
                                                          const std::string& fileName) = 0;
    // The folder printed documents are written to.
    virtual std::string PrintFolder() = 0;

    // Shows the wait window with `text`, or changes its text when it is open.
    virtual void ShowWait(const std::string& text) = 0;
    virtual void CloseWait() = 0;
};

// Installs the host's services (null removes them) and returns the previous ones; the process's
// code page for narrow text becomes the services' AnsiCodePage (the default without services). The
// caller keeps ownership and must outlive the registration.
IHostServices* RegisterHostServices(IHostServices* services);
// The registered services, or null when the host registered none.
IHostServices* HostServices();

// Registers services for the lifetime of a scope and restores the previous ones afterwards.
class THostServicesScope {
public:
    explicit THostServicesScope(IHostServices* services) : m_previous(RegisterHostServices(services)) {}
    ~THostServicesScope() { RegisterHostServices(m_previous); }
    THostServicesScope(const THostServicesScope&) = delete;
    THostServicesScope& operator=(const THostServicesScope&) = delete;

private:
    IHostServices* m_previous;
};

// The default code page when no host says otherwise: the superset of the Chinese code page in
// which every character round-trips.
inline constexpr const char* kDefaultAnsiCodePage = "GB18030";
