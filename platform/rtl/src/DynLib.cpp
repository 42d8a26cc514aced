// The cache of libraries loaded by file name from the host's library folder, lookups of their
// functions, and the message a library leaves when its start fails.
#include "rtl/DynLib.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "rtl/SysUtils.h"

namespace {

struct LibraryCache {
    std::mutex mutex;
    bool folderSet{false};
    std::string folder;
    std::map<std::string, void*> handles; // by the name or path given to dlopen
};

LibraryCache& Cache() {
    static LibraryCache* cache = new LibraryCache; // never destroyed: handles outlive static destructors
    return *cache;
}

// The caller must hold the mutex. The folder is worked out on first use, unless
// SetHostLibraryFolder has already set it.
std::string FolderLocked(LibraryCache& c) {
    if (!c.folderSet) {
        c.folder = ExtractFilePath(ExecutableFileName());
        c.folderSet = true;
    }
    return c.folder;
}

void* OpenLocked(LibraryCache& c, const std::string& name) {
    auto it = c.handles.find(name);
    if (it != c.handles.end()) return it->second;
    // A failure is not cached, so a library that appears later can still be loaded under the same
    // name.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ::dlerror(); // clear it for the next caller
        return nullptr;
    }
    c.handles.emplace(name, handle);
    return handle;
}

} // namespace

std::string HostLibraryFolder() {
    LibraryCache& c = Cache();
    std::lock_guard lock(c.mutex);
    return FolderLocked(c);
}

void SetHostLibraryFolder(const std::string& folder) {
    LibraryCache& c = Cache();
    std::lock_guard lock(c.mutex);
    // Handles already in the cache stay valid; the new folder affects later lookups of bare names.
    c.folder = folder;
    c.folderSet = true;
}

void* LoadLibraryCached(const std::string& fileName) noexcept {
    if (fileName.empty()) return nullptr;
    try {
        LibraryCache& c = Cache();
        std::lock_guard lock(c.mutex);
        // With folder /opt/app, the bare name libx.so is first tried as /opt/app/libx.so. A name
        // with a slash goes to dlopen unchanged.
        if (fileName.find('/') == std::string::npos) {
            std::string folder = FolderLocked(c);
            if (!folder.empty()) {
                std::string candidate = IncludeTrailingPathDelimiter(folder) + fileName;
                if (FileExists(candidate))
                    if (void* h = OpenLocked(c, candidate)) return h;
            }
        }
        return OpenLocked(c, fileName);
    } catch (...) {
        return nullptr;
    }
}

void* GetProcAddressFromLibrary(const std::string& fileName, const std::string& function) noexcept {
    if (function.empty()) return nullptr;
    void* handle = LoadLibraryCached(fileName);
    if (!handle) return nullptr;
    void* entry = ::dlsym(handle, function.c_str());
    if (!entry) ::dlerror();
    return entry;
}

namespace {
thread_local std::string t_libraryStartError;
}

void ReportLibraryStartError(const std::string& message) noexcept {
    try {
        t_libraryStartError = message.empty() ? std::string("library start failed") : message;
    } catch (...) {
        // Out of memory while reporting: the loader then sees no failure to report.
    }
}

std::string TakeLibraryStartError() noexcept {
    std::string message;
    // The swap empties the slot, so a second call returns no message.
    message.swap(t_libraryStartError);
    return message;
}
