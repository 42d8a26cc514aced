#pragma once
// Where the zn tests write their files: below ZN_TEST_OUT when ctest sets it, else in the
// temporary folder, never in the working tree.
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path ZnTestRoot() {
    const char* out = std::getenv("ZN_TEST_OUT");
    return std::filesystem::path(out ? out : std::filesystem::temp_directory_path().string()) / "zn";
}

// An empty folder `name` below the root, cleared of what an earlier run left.
inline std::filesystem::path FreshTestDir(const std::string& name) {
    const std::filesystem::path dir = ZnTestRoot() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
