// GetLibProcAddress: a function of a library by file name, nothing for an empty name.
#include "rtl/DynLib.h"
#include "zn/Utils.h"

void* GetLibProcAddress(const std::string& libraryFile, const std::string& function) {
    if (libraryFile.empty() || function.empty()) return nullptr;
    return GetProcAddressFromLibrary(libraryFile, function);
}
