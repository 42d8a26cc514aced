#pragma once
// A plug-in module loaded with dlopen. Loading fails with the plug-in's own message when its start
// code reports a failure; the library is then unloaded again.
#include <string>

#include "rtl/Exceptions.h"

class TModuleLibrary {
public:
    // Throws Exception with the loader's or the plug-in's reason.
    explicit TModuleLibrary(const std::string& path);
    ~TModuleLibrary();
    TModuleLibrary(const TModuleLibrary&) = delete;
    TModuleLibrary& operator=(const TModuleLibrary&) = delete;

    // The exported function `name`; throws Exception when the plug-in does not export it.
    void* Function(const std::string& name) const;
    template <class F> F Function(const std::string& name) const {
        return reinterpret_cast<F>(Function(name));
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    void* m_handle{nullptr};
};
