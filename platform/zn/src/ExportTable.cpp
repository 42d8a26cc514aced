// Safe export file names (no separators, no runs of dots, valid UTF-8 of bounded length), the path
// an export goes to, and publishing its new file under that name.
#include "zn/ExportTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "rtl/Utf8.h"

namespace {

// Valid UTF-8 of at most `maxBytes`, invalid bytes replaced by U+FFFD, cut at a character boundary.
std::string CleanUtf8(const std::string& text, size_t maxBytes) {
    // Cutting comes last because the replacement can lengthen the text: one invalid byte becomes
    // the three bytes of U+FFFD.
    return Utf8TruncateBytes(Utf8Sanitize(text), maxBytes);
}

// The bytes of a file name at most: what a file system takes (255) less room for " (9999)" and an
// extension.
constexpr size_t kMaxFileNameBytes = 200;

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
    collapsed = CleanUtf8(collapsed, kMaxFileNameBytes);
    size_t b = 0, e = collapsed.size();
    while (b < e && (collapsed[b] == ' ' || collapsed[b] == '.'))
        ++b;
    while (e > b && (collapsed[e - 1] == ' ' || collapsed[e - 1] == '.'))
        --e;
    return b == e ? fallback : collapsed.substr(b, e - b);
}

std::string SafeFileNameCutting(const std::string& head, const std::string& cut, const std::string& tail,
                                const std::string& fallback) {
    // Making a name safe never lengthens it, so a whole within the bound is never cut there.
    const size_t whole = head.size() + cut.size() + tail.size();
    if (whole <= kMaxFileNameBytes || head.size() + tail.size() >= kMaxFileNameBytes)
        return SafeFileName(head + cut + tail, fallback);
    return SafeFileName(head + Utf8TruncateBytes(cut, cut.size() - (whole - kMaxFileNameBytes)) + tail,
                        fallback);
}

std::string ExportFilePath(const std::string& folder, const std::string& name, const std::string& extension) {
    std::filesystem::path p(folder);
    // The extension is appended unchanged, so it must bring its own dot.
    p /= SafeFileName(name) + extension;
    return p.string();
}

std::string PublishNewFile(TNewFile& file, const std::string& name, const std::string& extension,
                           std::string& error) {
    return file.Publish(SafeFileName(name), extension, error);
}
