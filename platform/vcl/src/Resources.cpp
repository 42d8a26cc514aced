// The process-wide registry of resources by module and case-insensitive name, and the registration
// object a library's blobs use while it is loaded.
#include "vcl/Resources.h"

#include <dlfcn.h>

#include <map>
#include <utility>

#include "rtl/SysUtils.h"

namespace {
// Key: module and upper-case name, as resource names are matched without letter case.
std::map<std::pair<HINSTANCE, std::string>, std::vector<uint8_t>>& Registry() {
    // Built on first use, so registration objects constructed during static initialisation find
    // the map ready.
    static std::map<std::pair<HINSTANCE, std::string>, std::vector<uint8_t>> registry;
    return registry;
}
std::string Key(const std::string& name) {
    return UpperCase(name);
}
} // namespace

HINSTANCE ModuleHandleOf(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0) return 0;
    return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

void RegisterResource(HINSTANCE module, const std::string& name, const uint8_t* data, size_t size) {
    Registry()[{module, Key(name)}] = std::vector<uint8_t>(data, data + size);
}

const std::vector<uint8_t>* FindResource(HINSTANCE module, const std::string& name) {
    auto& r = Registry();
    const std::string key = Key(name);
    if (module != 0) {
        auto it = r.find({module, key});
        return it == r.end() ? nullptr : &it->second;
    }
    // Module 0 searches every module; the first match in key order wins.
    for (auto& [k, v] : r)
        if (k.second == key) return &v;
    return nullptr;
}

TResourceRegistration::TResourceRegistration(const void* addressInModule, const char* name,
                                             const uint8_t* data, size_t size)
    : m_module(ModuleHandleOf(addressInModule)), m_name(name) {
    RegisterResource(m_module, m_name, data, size);
}

TResourceRegistration::~TResourceRegistration() {
    auto& r = Registry();
    r.erase({m_module, Key(m_name)});
}
