#include "rtl/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace {

std::mutex g_codePageMutex;
std::string g_hostCodePage = "GB18030";

// An iconv descriptor that closes itself.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; answers errno of the stop (0 when all input was taken), leaving
    // `in` at the first byte not converted.
    int Run(std::string_view& in, std::string& out) {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        int err = 0;
        while (true) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(m_cd, srcLeft ? &src : nullptr, srcLeft ? &srcLeft : nullptr, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) continue;
            err = errno;
            break;
        }
        in = std::string_view(src, srcLeft);
        return err;
    }
    void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

bool KnownCodePage(const std::string& name) {
    if (name.empty()) return false;
    Converter c("UTF-8", name);
    return c.Ok();
}

} // namespace

std::string HostCodePage() {
    std::lock_guard lock(g_codePageMutex);
    return g_hostCodePage;
}

bool SetHostCodePage(const std::string& name) {
    if (!KnownCodePage(name)) return false;
    std::lock_guard lock(g_codePageMutex);
    g_hostCodePage = name;
    return true;
}

std::string ConvertToUtf8(std::string_view bytes, const std::string& codePage) {
    Converter c("UTF-8", codePage);
    if (!c.Ok()) throw EConvertError("Unknown code page " + codePage);
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    while (!bytes.empty()) {
        int err = c.Run(bytes, out);
        if (err == 0) break;
        if (err == EINVAL) {
            // A sequence cut off by the end of the input.
            Utf8Append(out, 0xFFFD);
            break;
        }
        // EILSEQ (or anything else): one undecodable byte; carry on right after it.
        Utf8Append(out, 0xFFFD);
        bytes.remove_prefix(1);
        c.Reset();
    }
    return out;
}

std::string ConvertFromUtf8(std::string_view text, const std::string& codePage) {
    Converter c(codePage, "UTF-8");
    if (!c.Ok()) throw EConvertError("Unknown code page " + codePage);
    std::string out;
    out.reserve(text.size());
    Converter question(codePage, "UTF-8");
    while (!text.empty()) {
        int err = c.Run(text, out);
        if (err == 0) break;
        // A character the code page lacks, or a malformed byte: write "?" for the whole character.
        std::string_view q = "?";
        question.Run(q, out);
        size_t skip = Utf8CharLen(text, 0);
        text.remove_prefix(skip ? skip : text.size());
        c.Reset();
    }
    // Flush a stateful encoding's shift sequence.
    std::string_view none;
    c.Run(none, out);
    return out;
}
