// The process's one host-services registration, which also sets the code page of settings files.
#include "zn/HostServices.h"

#include "rtl/CodePage.h"

namespace {
// The one registration of the process; the host sets it on its user-interface thread at start-up.
IHostServices* g_hostServices = nullptr;
} // namespace

IHostServices* RegisterHostServices(IHostServices* services) {
    IHostServices* previous = g_hostServices;
    g_hostServices = services;
    // Settings files are read and written in the host's code page; one that cannot be the host's
    // (see HostCodePageProblem) keeps the code page that was in force.
    SetHostCodePage(services ? services->AnsiCodePage() : std::string(kDefaultAnsiCodePage));
    return previous;
}

IHostServices* HostServices() {
    return g_hostServices;
}
