#pragma once
// Named resources of a library: a plug-in registers its blobs (bitmaps generated into it at
// build time) when it loads; TBitmap and TImage load them by module handle and name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"

// A library's module handle: the base address at which it is loaded.
using HINSTANCE = uintptr_t;

// The module handle of the library that contains `address` (pass the address of any of its
// functions or objects); 0 when unknown.
HINSTANCE ModuleHandleOf(const void* address);

// Registers `name` (letter case ignored) for `module`; a second registration replaces the first.
void RegisterResource(HINSTANCE module, const std::string& name, const uint8_t* data, size_t size);
// The bytes of the resource, or null. Module 0 searches every module.
const std::vector<uint8_t>* FindResource(HINSTANCE module, const std::string& name);

// Registers a resource for the lifetime of a static object of the registering library.
class TResourceRegistration {
public:
    TResourceRegistration(const void* addressInModule, const char* name, const uint8_t* data, size_t size);
    ~TResourceRegistration();
    TResourceRegistration(const TResourceRegistration&) = delete;
    TResourceRegistration& operator=(const TResourceRegistration&) = delete;

private:
    HINSTANCE m_module;
    std::string m_name;
};

// "Resource X not found".
class EResNotFound : public Exception {
    using Exception::Exception;
};
