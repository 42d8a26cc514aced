// ModuleStart and ModuleEnd: the host's shared block opened under the application's handle and
// closed again.
#include "entry/ModuleEntry.h"

#include "host/znPubUtils.h"
#include "vcl/Forms.h"

void ModuleStart() {
    if (!Application) throw EInvalidOperation("模块启动失败：主程序没有创建应用程序对象");
    OpenSharedBlock(Application->Handle());
}

void ModuleEnd() noexcept {
    CloseSharedBlock();
}
