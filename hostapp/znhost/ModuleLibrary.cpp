// TModuleLibrary: the plug-in opened, its start failure taken as the load's error, and functions
// looked up in it.
#include "ModuleLibrary.h"

#include <dlfcn.h>

#include "rtl/DynLib.h"

TModuleLibrary::TModuleLibrary(const std::string& path) : m_path(path) {
    TakeLibraryStartError(); // a stale report of another load is not this library's
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = ::dlerror();
        throw Exception("无法加载模块 " + path + "：" + (reason ? reason : "未知错误"));
    }
    std::string startError = TakeLibraryStartError();
    // dlopen has run the library's initializers by now, and a constructor that throws gets no
    // destructor call, so it closes the handle itself.
    if (!startError.empty()) {
        ::dlclose(m_handle);
        m_handle = nullptr;
        throw Exception("模块 " + path + " 启动失败：" + startError);
    }
}

TModuleLibrary::~TModuleLibrary() {
    if (m_handle) ::dlclose(m_handle);
}

void* TModuleLibrary::Function(const std::string& name) const {
    ::dlerror();
    void* entry = ::dlsym(m_handle, name.c_str());
    if (!entry) throw Exception("模块 " + m_path + " 没有导出函数 " + name);
    return entry;
}
