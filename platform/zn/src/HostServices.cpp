#include "zn/HostServices.h"

namespace {
// The one registration of the process; the host sets it on its user-interface thread at start-up.
IHostServices* g_hostServices = nullptr;
} // namespace

IHostServices* RegisterHostServices(IHostServices* services) {
    IHostServices* previous = g_hostServices;
    g_hostServices = services;
    return previous;
}

IHostServices* HostServices() { return g_hostServices; }
