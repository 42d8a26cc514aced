// The plug-in's load and unload hooks. A load hook cannot make dlopen fail, so a start failure is
// reported to the runtime (ReportLibraryStartError); the host's loader takes the message, unloads
// the plug-in and shows the failure. This file is built into the plug-in only, never into the
// module's library, so that a test process decides itself when the start and end code run.
#include <exception>

#include "entry/ModuleEntry.h"
#include "rtl/DynLib.h"

namespace {

__attribute__((constructor)) void PluginLoad() {
    try {
        ModuleStart();
    } catch (const std::exception& e) {
        ReportLibraryStartError(e.what());
    } catch (...) {
        ReportLibraryStartError("模块启动失败：未知错误");
    }
}

__attribute__((destructor)) void PluginUnload() {
    ModuleEnd();
}

} // namespace
