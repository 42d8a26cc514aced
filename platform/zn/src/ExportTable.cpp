#include "zn/ExportTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "rtl/Utf8.h"

namespace {

// Valid UTF-8 of at most `maxBytes`, invalid bytes replaced by U+FFFD, cut at a character boundary.
std::string CleanUtf8(const std::string& text, size_t maxBytes) {
    return Utf8TruncateBytes(Utf8Sanitize(text), maxBytes);
}

} // namespace

std::string SafeFileName(const std::string& name, const std::string& fallback) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t n = Utf8CharLen(name, i);
        if (n == 1 && static_cast<unsigned char>(name[i]) >= 0x80) { // not UTF-8
            out += '_';
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(name, i, n);
            i += n;
            continue;
        }
        const char c = name[i];
        const bool bad = static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' ||
                         c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        out += bad ? '_' : c;
        ++i;
    }
    // ".." cannot climb once the separators are gone, but a name made only of dots is no file name
    // and some tools still read "..": every run of two or more dots becomes "_".
    std::string collapsed;
    for (size_t i = 0; i < out.size();) {
        if (out[i] == '.' && i + 1 < out.size() && out[i + 1] == '.') {
            while (i < out.size() && out[i] == '.')
                ++i;
            collapsed += '_';
        } else {
            collapsed += out[i++];
        }
    }
    collapsed = CleanUtf8(collapsed, 200);
    size_t b = 0, e = collapsed.size();
    while (b < e && (collapsed[b] == ' ' || collapsed[b] == '.'))
        ++b;
    while (e > b && (collapsed[e - 1] == ' ' || collapsed[e - 1] == '.'))
        --e;
    return b == e ? fallback : collapsed.substr(b, e - b);
}

std::string ExportFilePath(const std::string& folder, const std::string& name, const std::string& extension) {
    std::filesystem::path p(folder);
    p /= SafeFileName(name) + extension;
    return p.string();
}

std::string TemporaryFilePath(const std::string& folder, const std::string& extension) {
    std::random_device rd;
    char name[48];
    std::snprintf(name, sizeof name, ".writing-%08x%08x", rd(), rd());
    return (std::filesystem::path(folder) / (name + extension)).string();
}

namespace {
// Gives `from` the name `to` unless `to` exists: EEXIST then, never a replaced file.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}
} // namespace

std::string PublishNewFile(const std::string& written, const std::string& folder, const std::string& name,
                           const std::string& extension, std::string& error) {
    const std::string safe = SafeFileName(name);
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = (std::filesystem::path(folder) /
                                       (safe + (n == 1 ? "" : " (" + std::to_string(n) + ")") + extension))
                                          .string();
        const int err = RenameNoReplace(written, candidate);
        if (err == 0) return candidate;
        if (err != EEXIST) {
            error = "cannot write " + candidate + ": " + std::strerror(err);
            break;
        }
    }
    if (error.empty()) error = "no free file name for " + safe + extension + " in " + folder;
    std::error_code ec;
    std::filesystem::remove(written, ec);
    return {};
}
