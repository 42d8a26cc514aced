#pragma once
// Looking up functions of libraries by file name at run time (dlopen/dlsym). Libraries stay loaded
// once found, so that entry points stay valid; nothing here throws.
#include <string>

// The folder searched first for a library given by a bare file name; the running executable's
// folder until set. An empty folder means the normal search path only.
std::string HostLibraryFolder();
void SetHostLibraryFolder(const std::string& folder);

// The loaded library, or null when it cannot be loaded. A bare file name (no "/") is tried in the
// host library folder first, then on the normal search path; a path is loaded as it stands.
void* LoadLibraryCached(const std::string& fileName) noexcept;
// The entry point of `function` in library `fileName`; null when the library or the function is missing.
void* GetProcAddressFromLibrary(const std::string& fileName, const std::string& function) noexcept;

template <class F> F GetLibraryFunction(const std::string& fileName, const std::string& function) noexcept {
    return reinterpret_cast<F>(GetProcAddressFromLibrary(fileName, function));
}

// ---- start failures of libraries loaded with dlopen ----
// A library's load hook cannot make dlopen fail; it reports its failure here instead, and the
// loader that opened the library takes the message and unloads the library again. Kept per thread:
// load hooks run on the thread that calls dlopen.
void ReportLibraryStartError(const std::string& message) noexcept;
// The failure reported on this thread since the last call, which clears it; empty when none.
std::string TakeLibraryStartError() noexcept;
