// UTF-8 decoding by hand, strict about overlong, surrogate and truncated sequences, and the
// boundary, length, repair and XML-character helpers built on it.
#include "rtl/Utf8.h"

#include <cstdio>

namespace {

// Takes the place of malformed input in Utf8Sanitize and Utf8CodePointAt, and of values that
// Utf8Append cannot encode. It is three bytes long in UTF-8.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes the well-formed sequence at pos; 0 when malformed (overlong, surrogate, beyond U+10FFFF,
// truncated or a stray continuation byte).
size_t Decode(std::string_view s, size_t pos, char32_t& cp) {
    if (pos >= s.size()) return 0;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    // C0 and C1 are left out because they could only begin overlong two-byte forms; F5 and above
    // would exceed U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which then reads s[pos + k] without a test of its own.
    if (pos + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if (!Utf8IsContinuationByte(b)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 AF decodes to 0x2F, below the
    // minimum of 0x800, and ED A0 80 gives the surrogate D800. By now cp has been written, so
    // callers must ignore it when the result is 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

// A malformed byte counts as one character of length 1, so loops that step by this length keep
// moving. The result is 0 only at or past the end.
size_t Utf8CharLen(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    char32_t cp;
    size_t len = Decode(s, pos, cp);
    return len ? len : 1;
}

// Looks back for a well-formed character that covers pos. In C3 A9 with pos 1, the sequence at 0
// has length 2, more than the one byte stepped back, so 0 is returned. A stray continuation byte
// is covered by nothing and is a boundary itself.
size_t Utf8BoundaryAtOrBefore(std::string_view s, size_t pos) {
    if (pos >= s.size()) return s.size();
    // A character containing pos starts at most three bytes earlier.
    for (size_t back = 1; back <= 3 && back <= pos; ++back) {
        size_t start = pos - back;
        char32_t cp;
        size_t len = Decode(s, start, cp);
        if (len > back) return start;
        // A byte that is no continuation byte ends the search, since no character starting earlier
        // can run across it.
        if (!Utf8IsContinuationByte(static_cast<unsigned char>(s[start]))) break;
    }
    return pos;
}

bool Utf8IsBoundary(std::string_view s, size_t pos) {
    return Utf8BoundaryAtOrBefore(s, pos) == pos;
}

// From the middle of a character this moves to that character's end, not one character further.
size_t Utf8NextCharPos(std::string_view s, size_t pos) {
    if (pos >= s.size()) return s.size();
    size_t start = Utf8BoundaryAtOrBefore(s, pos);
    return start + Utf8CharLen(s, start);
}

size_t Utf8PrevCharPos(std::string_view s, size_t pos) {
    if (pos == 0) return 0;
    if (pos > s.size()) pos = s.size();
    // The byte before pos belongs to the previous character, so its boundary is that character's
    // start.
    return Utf8BoundaryAtOrBefore(s, pos - 1);
}

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (size_t p = 0; p < s.size(); p += Utf8CharLen(s, p))
        ++n;
    return n;
}

size_t Utf8CharOffset(std::string_view s, size_t chars) {
    size_t p = 0;
    for (; chars > 0 && p < s.size(); --chars)
        p += Utf8CharLen(s, p);
    return p;
}

size_t Utf8DeleteCharBefore(std::string& s, size_t pos) {
    if (pos > s.size()) pos = s.size();
    // A pos inside a character moves to its start first, so the character before it is deleted.
    // For "a" followed by C3 A9 and pos 2, pos becomes 1, "a" goes and 0 is returned.
    pos = Utf8BoundaryAtOrBefore(s, pos);
    if (pos == 0) return 0;
    size_t start = Utf8PrevCharPos(s, pos);
    s.erase(start, pos - start);
    return start;
}

void Utf8DeleteCharAt(std::string& s, size_t pos) {
    if (pos >= s.size()) return;
    size_t start = Utf8BoundaryAtOrBefore(s, pos);
    s.erase(start, Utf8CharLen(s, start));
}

std::string Utf8TruncateBytes(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    // The cut falls before a character that would not fit whole, so the result may be shorter than
    // maxBytes.
    return std::string(s.substr(0, Utf8BoundaryAtOrBefore(s, maxBytes)));
}

bool Utf8IsValid(std::string_view s) {
    for (size_t p = 0; p < s.size();) {
        char32_t cp;
        size_t len = Decode(s, p, cp);
        if (!len) return false;
        p += len;
    }
    return true;
}

std::string Utf8Sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t p = 0; p < s.size();) {
        char32_t cp;
        size_t len = Decode(s, p, cp);
        if (len) {
            out.append(s.substr(p, len));
            p += len;
        } else {
            Utf8Append(out, kReplacement);
            // Skips one byte only, so that good text after a broken lead survives: C3 41 becomes
            // U+FFFD and "A". Each bad byte grows to three, so the output can exceed the reserved
            // size.
            ++p;
        }
    }
    return out;
}

char32_t Utf8CodePointAt(std::string_view s, size_t pos) {
    char32_t cp;
    return Decode(s, pos, cp) ? cp : kReplacement;
}

void Utf8Append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Uses the same lead ranges as Decode. ASCII, continuation bytes and impossible leads all give 0.
int Utf8ContinuationCount(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

bool IsXmlChar(char32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    // The gaps leave out the surrogates and U+FFFE and U+FFFF.
    return cp <= 0xD7FF || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

size_t Utf8FindNonXmlChar(std::string_view s) {
    for (size_t pos = 0; pos < s.size();) {
        const auto b = static_cast<unsigned char>(s[pos]);
        // These ASCII bytes are all allowed in XML, so the common case skips decoding.
        if (b >= 0x20 && b < 0x80) {
            ++pos;
            continue;
        }
        char32_t cp = 0;
        const size_t len = Decode(s, pos, cp);
        if (len == 0 || !IsXmlChar(cp)) return pos;
        pos += len;
    }
    return std::string_view::npos;
}

std::string Utf8DescribeNonXmlChar(std::string_view s, size_t pos) {
    char buf[48];
    char32_t cp = 0;
    // A pos past the end takes the malformed branch and reports the byte as 0x00.
    if (pos < s.size() && Decode(s, pos, cp) > 0)
        std::snprintf(buf, sizeof buf, "the character U+%04X", static_cast<unsigned>(cp));
    else
        std::snprintf(buf, sizeof buf, "the malformed UTF-8 byte 0x%02X",
                      pos < s.size() ? static_cast<unsigned>(static_cast<unsigned char>(s[pos])) : 0u);
    return buf;
}
