// Export names come from server data: the file name made of one never leaves its folder, is
// valid UTF-8 of at most 200 bytes and is never empty.
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "rtl/Utf8.h"
#include "zn/ExportTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(FuzzText(data, size));
    const std::string safe = SafeFileName(name, "export");
    FUZZ_CHECK(!safe.empty() && safe.size() <= 200, "length " + std::to_string(safe.size()));
    FUZZ_CHECK(safe.find_first_of("/\\\0", 0, 3) == std::string::npos, "a separator or NUL: " + safe);
    FUZZ_CHECK(safe != "." && safe.find("..") == std::string::npos, "dots that climb: " + safe);
    FUZZ_CHECK(Utf8Sanitize(safe) == safe, "not UTF-8: " + safe);
    FUZZ_CHECK(SafeFileName(safe, "export") == safe, "not stable: " + safe);

    namespace fs = std::filesystem;
    const fs::path folder = "/srv/exports/chosen";
    const fs::path path = fs::path(ExportFilePath(folder.string(), name, ".xlsx")).lexically_normal();
    FUZZ_CHECK(path.parent_path() == folder, "left the folder: " + path.string());
    return 0;
}
