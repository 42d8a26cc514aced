// Conversions between UTF-8 and the host's ANSI code page through iconv, with the check that a code
// page can carry the texts the host and the module show.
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

// Every byte a settings file's syntax or a plain ASCII value may hold.
std::string AsciiProbe() {
    std::string text = "\t\r\n";
    for (char c = ' '; c <= '~'; ++c)
        text += c;
    return text;
}

// Texts the host and the module show, with the characters of their account-set names.
constexpr const char* kHostTextsProbe =
    "1_稳盈货币市场基金 2_添利货币 3_增利货币 短期理财运作期 账套 开始日期 "
    "结束日期 新建 查看 删除 导出 打印 撤回 服务器内部错误";

} // namespace

std::optional<std::string> HostCodePageProblem(const std::string& name) {
    if (!KnownCodePage(name)) return "the code page is unknown";
    const std::string ascii = AsciiProbe();
    if (ConvertFromUtf8(ascii, name) != ascii || ConvertToUtf8(ascii, name) != ascii)
        return "the code page does not keep ASCII as single bytes";
    if (ConvertToUtf8(ConvertFromUtf8(kHostTextsProbe, name), name) != kHostTextsProbe)
        return "the code page cannot hold the host's Chinese texts";
    return std::nullopt;
}

std::string HostCodePage() {
    std::lock_guard lock(g_codePageMutex);
    return g_hostCodePage;
}

bool SetHostCodePage(const std::string& name) {
    if (HostCodePageProblem(name)) return false;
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
    // glibc's UTF-8 decoder passes on forms past U+10FFFF ("\xF5\xB4\xB4\xB4"); what leaves here
    // is UTF-8 whatever the code page.
    return Utf8IsValid(out) ? out : Utf8Sanitize(out);
}

namespace {

// Language tags, U+E0000..U+E007F: four bytes F3 A0 80..81 80..BF.
bool IsTagCharacterAt(std::string_view text, size_t i) {
    return i + 4 <= text.size() && text[i] == '\xF3' && text[i + 1] == '\xA0' &&
           (text[i + 2] == '\x80' || text[i + 2] == '\x81') &&
           (static_cast<unsigned char>(text[i + 3]) & 0xC0) == 0x80;
}

size_t FindTagCharacter(std::string_view text) {
    for (size_t i = text.find('\xF3'); i != std::string_view::npos; i = text.find('\xF3', i + 1))
        if (IsTagCharacterAt(text, i)) return i;
    return std::string_view::npos;
}

} // namespace

std::string ConvertFromUtf8(std::string_view text, const std::string& codePage) {
    Converter c(codePage, "UTF-8");
    if (!c.Ok()) throw EConvertError("Unknown code page " + codePage);
    std::string out;
    out.reserve(text.size());
    Converter question(codePage, "UTF-8");
    auto writeQuestion = [&] {
        std::string_view q = "?";
        question.Run(q, out);
    };
    while (!text.empty()) {
        // glibc drops a language tag that the code page lacks without an error; each goes alone so
        // that a missing one becomes "?" as any other missing character does.
        if (IsTagCharacterAt(text, 0)) {
            std::string_view tag = text.substr(0, 4);
            const size_t before = out.size();
            if (c.Run(tag, out) != 0 || out.size() == before) {
                c.Reset();
                writeQuestion();
            }
            text.remove_prefix(4);
            continue;
        }
        std::string_view piece = text.substr(0, FindTagCharacter(text));
        const size_t pieceSize = piece.size();
        const int err = c.Run(piece, out);
        text.remove_prefix(pieceSize - piece.size());
        if (err == 0) continue;
        // A character the code page lacks, or a malformed byte: write "?" for the whole character.
        writeQuestion();
        size_t skip = Utf8CharLen(text, 0);
        text.remove_prefix(skip ? skip : text.size());
        c.Reset();
    }
    // Flush a stateful encoding's shift sequence.
    std::string_view none;
    c.Run(none, out);
    return out;
}
