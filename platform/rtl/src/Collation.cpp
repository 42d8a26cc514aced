// The process's ICU collator (opened on first use, replaced when the host sets a locale), the
// comparisons and sort keys made with it, and case folding with a fast path for ASCII text.
#include "rtl/Collation.h"

#include <memory>
#include <vector>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace {

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorClose>;

// Secondary strength: letters and accents count, letter case and width (tertiary) do not, as the
// case-insensitive order of text has always been.
CollatorPtr OpenCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr c(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status) || !c) return nullptr;
    // A locale ICU does not know at all has only the root as its valid locale: not what was asked.
    UErrorCode validStatus = U_ZERO_ERROR;
    // ucol_open falls back to the root rules and still reports success for an unknown locale, so
    // the status alone can't tell.
    const char* valid = ucol_getLocaleByType(c.get(), ULOC_VALID_LOCALE, &validStatus);
    if (locale != "root" && (U_FAILURE(validStatus) || !valid || std::string_view(valid) == "root"))
        return nullptr;
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    return c;
}

struct State {
    std::string locale{"zh"};
    CollatorPtr collator;
};

// Process-wide: the host writes it once at start-up on its user-interface thread; the data layer
// reads it. Opened on first use.
State& Current() {
    static State state;
    if (!state.collator) state.collator = OpenCollator(state.locale);
    if (!state.collator) state.collator = OpenCollator("root");
    return state;
}

// UTF-8 to UTF-16, malformed bytes as U+FFFD.
void ToUtf16(std::string_view text, std::vector<UChar>& out) {
    // UTF-16 never needs more units than UTF-8 has bytes; the extra one leaves room for a
    // terminator.
    out.resize(text.size() + 1);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length) + 1);
            continue;
        }
        out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
        return;
    }
}

} // namespace

std::string CollationLocale() {
    return Current().locale;
}

// Opens the new collator first, so an unknown locale returns false and leaves the current one in
// use. Success frees the old collator, so no comparison may be running, and sort keys made earlier
// no longer match new ones.
bool SetCollationLocale(const std::string& locale) {
    CollatorPtr c = OpenCollator(locale);
    if (!c) return false;
    State& state = Current();
    state.locale = locale;
    state.collator = std::move(c);
    return true;
}

// Returns -1, 0 or 1. Zero does not mean equal bytes: "ABC" and "abc" compare as equal.
int CollateText(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(Current().collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

// Adds a key whose plain byte order follows the collator's order. Whatever out already holds stays
// in front, so keys can be built up from several parts.
void AppendCollationKey(std::string_view text, std::string& out) {
    thread_local std::vector<UChar> utf16;
    ToUtf16(text, utf16);
    const UCollator* collator = Current().collator.get();
    const size_t start = out.size();
    // A first guess: 10 units give 56 bytes. If it is too small, ICU answers the length needed and
    // the second round uses that.
    size_t room = utf16.size() * 4 + 16;
    for (;;) {
        out.resize(start + room);
        const int32_t length =
            ucol_getSortKey(collator, utf16.data(), static_cast<int32_t>(utf16.size()),
                            reinterpret_cast<uint8_t*>(out.data() + start), static_cast<int32_t>(room));
        if (length <= 0) {
            out.resize(start);
            return;
        }
        if (static_cast<size_t>(length) <= room) {
            out.resize(start + static_cast<size_t>(length) - 1); // without the terminating zero
            return;
        }
        room = static_cast<size_t>(length);
    }
}

bool IsAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// True when lowering A to Z alone gives the same result as FoldCase: the other characters let
// through have no letter case. "é" starts with C3 and gives false, as does a sequence cut off at
// the end.
bool FoldsLikeAscii(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // U+3000..U+9FFF are the three-byte sequences led by E3..E9.
        if (*p < 0xE3 || *p > 0xE9 || end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return false;
        p += 3;
    }
    return true;
}

std::string FoldCase(std::string_view text) {
    if (IsAsciiText(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::vector<UChar> utf16;
    ToUtf16(text, utf16);
    // Full folding can turn one unit into as many as three, and "ß" becomes "ss".
    std::vector<UChar> folded(utf16.size() * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), utf16.data(),
                                    static_cast<int32_t>(utf16.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return std::string(text);
    // One UTF-16 unit takes at most three bytes in UTF-8.
    std::string out(static_cast<size_t>(n) * 3 + 1, '\0');
    int32_t length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, folded.data(), n, &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(length));
    return out;
}
