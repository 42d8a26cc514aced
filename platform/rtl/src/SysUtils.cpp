// Integer and float reading and writing by the framework's rules, FormatFloat's sections, ASCII-only
// case and text helpers, and file-name helpers.
#include "rtl/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "rtl/Exceptions.h"

namespace {

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative, count as
// blank, and be trimmed off the ends of UTF-8 text.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
std::string_view TrimLeftView(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    return s.substr(b);
}
std::string_view TrimRightView(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return s.substr(0, e);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns a byte offset, or npos for an empty needle. The case-blind search compares in place,
// folding both sides, so it needs no upper-case copies.
size_t FindText(std::string_view haystack, std::string_view needle, size_t from, bool ignoreCase) {
    if (needle.empty() || needle.size() > haystack.size()) return std::string_view::npos;
    if (!ignoreCase) return haystack.find(needle, from);
    // The sum on the left avoids subtracting sizes, and a start beyond the end simply ends the
    // loop.
    for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && UpperAscii(haystack[i + k]) == UpperAscii(needle[k]))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

} // namespace

// ---- integers ----

bool TryStrToInt64(std::string_view text, int64_t& value) {
    // Leading spaces are skipped, as the framework's integer reading does; trailing ones are not.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // The prefix follows the sign, so "-$10" reads as -16.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Reached with nothing left for an empty text, a lone sign, or a bare "$" or "0x"; none of
    // these is a number.
    if (i >= text.size()) return false;
    // Accumulate the magnitude as unsigned so that INT64_MIN is readable.
    uint64_t magnitude = 0;
    // The negative range is one larger than the positive. Hex obeys the same limit, so
    // "$8000000000000000" is refused unless a minus sign precedes it.
    const uint64_t limit =
        negative ? uint64_t(1) << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; i < text.size(); ++i) {
        int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        // Tested before multiplying, so the unsigned product cannot wrap. With magnitude
        // 922337203685477580 and no sign, a next digit 7 passes, but 8 gives a quotient of
        // 922337203685477579 and is refused.
        if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Negating in unsigned arithmetic keeps the magnitude 2^63 well defined; negating it as a
    // signed number would overflow.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Reads at 64 bits and then narrows, so "3000000000" is reported as a failure and not as a wrapped
// int.
bool TryStrToInt(std::string_view text, int& value) {
    int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

// The fallback covers text that is out of range as well as text that is malformed.
int StrToIntDef(std::string_view text, int fallback) {
    int v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

int64_t StrToInt64Def(std::string_view text, int64_t fallback) {
    int64_t v = 0;
    return TryStrToInt64(text, v) ? v : fallback;
}

int StrToInt(std::string_view text) {
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

// ---- floating point ----

bool TryStrToFloat(std::string_view text, double& value) {
    // Blanks are allowed at both ends here, unlike in the integer readers, which refuse trailing
    // ones.
    std::string_view t = TrimRightView(TrimLeftView(text));
    // Validate the shape ourselves: from_chars would also take "inf", "nan" and hex floats.
    size_t i = 0;
    bool negative = false;
    // The sign is taken off first because from_chars does not accept a leading "+". It is put back
    // on the result, so "-0" yields negative zero.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Counts digits on both sides of the point together: "5." and ".5" pass this test, a lone "."
    // does not.
    size_t digits = 0;
    const size_t numStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++expDigits;
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are refused and not read
        // as 1.
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    std::string plain(t.substr(numStart));
    // from_chars refuses a leading "." only in some versions; give it a digit to be sure.
    if (!plain.empty() && plain[0] == '.') plain.insert(plain.begin(), '0');
    double v = 0;
    auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // from_chars reports too large and too small with the same code and leaves v unset, so strtod
    // is asked which it was: 1e-400 comes back as 0, 1e400 as infinity.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero (or a denormal); overflow is not a value.
        v = std::strtod(plain.c_str(), nullptr);
        if (std::isinf(v)) return false;
    } else if (res.ec != std::errc() || res.ptr != plain.data() + plain.size()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

double StrToFloatDef(std::string_view text, double fallback) {
    double v = 0;
    return TryStrToFloat(text, v) ? v : fallback;
}

double StrToFloat(std::string_view text) {
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

// Lets snprintf round to the wanted number of significant digits in scientific form, then lays
// those digits out again. For 1234.5 at precision 15 the digits reduce to "12345" with exponent 3,
// so four go before the point: "1234.5".
std::string FloatToStrPrec(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Negative zero compares equal to 0 as well, so it is written without a sign.
    if (value == 0) return "0";
    if (precision < 1) precision = 1;
    // Seventeen significant digits are enough to tell any two doubles apart; more would only add
    // noise.
    if (precision > 17) precision = 17;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
    // buf: [-]d.ddddde[+-]xx
    std::string s(buf);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t ePos = s.find('e');
    // Read after rounding, so a carry is already included: 9.99 at precision 2 prints as 1.0e+01,
    // giving digit "1", exponent 1 and the result "10".
    int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (s[i] != '.') digits += s[i];
    // At least one digit must stay, since the layouts below take the first one.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out;
    // Plain notation is kept while the integer part fits the precision and the value is not tiny.
    // At precision 15, 1e14 is written out in full while 1e15 becomes "1E15"; 0.00001 stays plain
    // and 0.000001 becomes "1E-6".
    if (exponent + 1 <= precision && std::fabs(value) >= 0.00001) {
        if (exponent < 0) {
            // An exponent of -2 needs one zero after the point: 0.05 has the digit "5" and becomes
            // "0.05".
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else {
            size_t intLen = static_cast<size_t>(exponent) + 1;
            // Stripped zeros may belong to the integer part and must return: 1200 has digits "12"
            // but four integer places.
            if (digits.size() <= intLen) {
                out = digits + std::string(intLen - digits.size(), '0');
            } else {
                out = digits.substr(0, intLen) + "." + digits.substr(intLen);
            }
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return negative ? "-" + out : out;
}

// Fifteen digits hide binary noise, so 0.1 + 0.2 shows as 0.3. The cost is that some doubles do
// not read back to exactly the same value.
std::string FloatToStr(double value) {
    return FloatToStrPrec(value, 15);
}

namespace {

// One section of a format pattern after parsing. The prefix and suffix are copied to the output
// verbatim.
struct FloatSection {
    std::string prefix, suffix;
    int intZeros{0};    // digits always shown before the point
    int minDecimals{0}; // digits always shown after the point
    int maxDecimals{0}; // digits shown when significant
    bool thousands{false};
    // When false, the section is plain text held wholly in prefix, and the number itself is not
    // shown.
    bool hasDigits{false};
};

// Reads the run from the first to the last placeholder as the number's layout. "$#,##0.0#" gives
// prefix "$", thousands on, one mandatory integer digit, at least one decimal and at most two.
FloatSection ParseSection(std::string_view f) {
    FloatSection s;
    size_t first = f.find_first_of("0#.,");
    size_t last = f.find_last_of("0#.,");
    if (first == std::string_view::npos) {
        s.prefix = std::string(f);
        return s;
    }
    s.hasDigits = true;
    s.prefix = std::string(f.substr(0, first));
    s.suffix = std::string(f.substr(last + 1));
    std::string_view body = f.substr(first, last - first + 1);
    size_t point = body.find('.');
    std::string_view intPart = body.substr(0, point);
    std::string_view fracPart = point == std::string_view::npos ? std::string_view{} : body.substr(point + 1);
    s.thousands = intPart.find(',') != std::string_view::npos;
    // Every placeholder from the first zero rightwards is mandatory, so "0##" asks for three
    // digits just as "000" does.
    size_t firstZero = intPart.find('0');
    if (firstZero != std::string_view::npos)
        for (size_t i = firstZero; i < intPart.size(); ++i)
            if (intPart[i] == '0' || intPart[i] == '#') ++s.intZeros;
    // Counts fraction places from the left. The last "0" sets the minimum, so in ".#0" both places
    // are always shown.
    int pos = 0;
    for (char c : fracPart) {
        if (c == '0' || c == '#') {
            ++pos;
            s.maxDecimals = pos;
            if (c == '0') s.minDecimals = pos;
        }
    }
    return s;
}

// The value rounded to `decimals` places, as integer digits and fraction digits. The value is read
// to 15 significant digits first, as the framework's text forms do, so 999.995 shows as 1000.00 and
// not as the 999.99 its binary neighbour would give.
void RoundedDigits(double absValue, int decimals, std::string& intDigits, std::string& frac) {
    // These defaults are the answer for zero and for values too small to reach the last place.
    intDigits = "0";
    frac.assign(static_cast<size_t>(decimals), '0');
    if (absValue == 0) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", absValue);
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = std::atoi(p + 1);
    // digits d1..d15 stand for 0.d1d2... x 10^(exponent + 1)
    int pointAt = exponent + 1;
    // For 999.995 at two decimals the digits are 999995000000000, pointAt is 3 and keep is 5. The
    // digit at index 5 is "5", the carry runs through all five nines, and "1000" and "00" result.
    int keep = pointAt + decimals; // digits kept before rounding
    // A negative count means the value is below a tenth of the last place, so it cannot round up
    // to it.
    if (keep < 0) return;
    // Values below 0.1 get their leading zeros written out so that indexes line up with decimal
    // places. Both positions shift by the same amount.
    if (pointAt < 0) {
        digits.insert(0, static_cast<size_t>(-pointAt), '0');
        keep -= pointAt;
        pointAt = 0;
    }
    // Pads when more places are wanted than the 15 digits supply, as for 1e20 or for many
    // decimals.
    if (static_cast<int>(digits.size()) < keep) digits.append(static_cast<size_t>(keep) - digits.size(), '0');
    // A half rounds up in magnitude. The sign was removed by the caller, so halves move away from
    // zero.
    bool roundUp = static_cast<int>(digits.size()) > keep && digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
            } else {
                ++digits[static_cast<size_t>(i)];
                break;
            }
        }
        // The carry ran off the front, or no digit was kept at all: 0.5 at zero decimals arrives
        // with keep 0 and becomes "1".
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++pointAt;
        }
    }
    intDigits = digits.substr(0, static_cast<size_t>(pointAt));
    frac = digits.substr(static_cast<size_t>(pointAt));
    // Below one the integer part is empty here; it becomes "0", the form that FormatWithSection
    // and RoundsToZero test for.
    size_t nz = intDigits.find_first_not_of('0');
    intDigits = nz == std::string::npos ? "0" : intDigits.substr(nz);
}

// Expects a magnitude; the sign is the caller's business. Rounding comes first, because a carry
// can add an integer digit that padding and grouping must see.
std::string FormatWithSection(const FloatSection& s, double absValue) {
    if (!s.hasDigits) return s.prefix;
    std::string intDigits, frac;
    RoundedDigits(absValue, s.maxDecimals, intDigits, frac);
    // Optional places lose their trailing zeros down to the mandatory count: under "0.0#", 1.5
    // stays "1.5" and 1 becomes "1.0".
    while (static_cast<int>(frac.size()) > s.minDecimals && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    // A lone zero is not shown unless the pattern asks for it, so "#.00" writes 0.5 as ".50". The
    // padding below restores it for "0.00".
    if (intDigits == "0") intDigits.clear();
    if (static_cast<int>(intDigits.size()) < s.intZeros)
        intDigits.insert(0, static_cast<size_t>(s.intZeros) - intDigits.size(), '0');
    // Grouping follows padding, so mandatory zeros are grouped too: "0,000" shows 5 as "0,005".
    if (s.thousands && intDigits.size() > 3) {
        std::string grouped;
        // The first group takes what does not fill a block of three: seven digits start with one,
        // six start with a full three.
        size_t lead = intDigits.size() % 3;
        if (lead == 0) lead = 3;
        grouped = intDigits.substr(0, lead);
        for (size_t i = lead; i < intDigits.size(); i += 3)
            grouped += "," + intDigits.substr(i, 3);
        intDigits = grouped;
    }
    std::string out = s.prefix + intDigits;
    if (!frac.empty()) out += "." + frac;
    return out + s.suffix;
}

// Answers whether the digits shown would all be zero, so that FormatFloat can avoid printing
// results such as "-0.00".
bool RoundsToZero(const FloatSection& s, double absValue) {
    std::string intDigits, frac;
    RoundedDigits(absValue, s.maxDecimals, intDigits, frac);
    return intDigits == "0" && frac.find_first_not_of('0') == std::string::npos;
}

} // namespace

// Takes up to three sections split by ";", for positive, negative and zero values. NaN and
// infinities have no digits to lay out and bypass the pattern.
std::string FormatFloat(std::string_view format, double value) {
    if (std::isnan(value) || std::isinf(value)) return FloatToStr(value);
    std::vector<std::string_view> sections;
    size_t start = 0;
    // Running one step past the end closes the last section without separate code, and an empty
    // pattern still yields one empty section.
    for (size_t i = 0; i <= format.size(); ++i) {
        if (i == format.size() || format[i] == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    if (sections.empty() || sections[0].empty()) return FloatToStr(value);
    FloatSection positive = ParseSection(sections[0]);
    const double absValue = std::fabs(value);
    // Tests for an exact zero. An absent or empty zero section falls through to the first one.
    if (value == 0 && sections.size() > 2 && !sections[2].empty())
        return FormatWithSection(ParseSection(sections[2]), 0);
    // The negative section supplies its own marking, so no minus is added: "0.00;(0.00)" turns
    // -1.5 into "(1.50)".
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
        FloatSection negative = ParseSection(sections[1]);
        if (!RoundsToZero(negative, absValue)) return FormatWithSection(negative, absValue);
        return FormatWithSection(positive, 0);
    }
    std::string out = FormatWithSection(positive, absValue);
    // The minus goes before the prefix, so "$0.00" shows -5 as "-$5.00".
    if (value < 0 && !RoundsToZero(positive, absValue)) out.insert(0, "-");
    return out;
}

// ---- text ----

std::string Trim(std::string_view s) {
    return std::string(TrimRightView(TrimLeftView(s)));
}

std::string TrimLeft(std::string_view s) {
    return std::string(TrimLeftView(s));
}

std::string TrimRight(std::string_view s) {
    return std::string(TrimRightView(s));
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// Sizes can be compared first because ASCII folding does not change a text's length.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// Orders by unsigned byte, so non-ASCII text sorts after ASCII, and a text sorts after its own
// prefix. Folding to capitals places letters before "_", which lower case would reverse.
int CompareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
        auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Positions are byte counts starting at 1, which leaves 0 free to mean not found. Searching "abcb"
// for "b" from offset 3 gives 4.
size_t Pos(std::string_view needle, std::string_view haystack, size_t offset) {
    if (needle.empty() || offset < 1 || offset > haystack.size()) return 0;
    size_t at = haystack.find(needle, offset - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

// An empty needle is not found here, whereas StartsText and EndsText accept an empty prefix or
// suffix.
bool ContainsText(std::string_view haystack, std::string_view needle) {
    return FindText(haystack, needle, 0, true) != std::string_view::npos;
}

bool StartsText(std::string_view prefix, std::string_view text) {
    return prefix.size() <= text.size() && SameText(prefix, text.substr(0, prefix.size()));
}

bool EndsText(std::string_view suffix, std::string_view text) {
    return suffix.size() <= text.size() && SameText(suffix, text.substr(text.size() - suffix.size()));
}

// Works on bytes and, without rfReplaceAll, stops after the first match.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, unsigned flags) {
    if (from.empty()) return std::string(s);
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    std::string out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t at = FindText(s, from, pos, ignoreCase);
        if (at == std::string_view::npos) break;
        out.append(s.substr(pos, at - pos));
        out.append(to);
        // Continuing after the match in the source means inserted text is not searched again, so a
        // replacement containing the searched text cannot loop.
        pos = at + from.size();
        if (!(flags & rfReplaceAll)) break;
    }
    if (pos < s.size()) out.append(s.substr(pos));
    return out;
}

// Quotes inside the text are doubled: with a single quote as the mark, it's becomes 'it''s'.
std::string QuotedStr(std::string_view s, char quote) {
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        if (c == quote) out += c;
    }
    out += quote;
    return out;
}

// ---- file names ----

bool FileExists(const std::string& fileName) {
    // stat follows symbolic links, and anything that is not a directory counts as a file, devices
    // included. A failed lookup reads as absence.
    struct stat st {};
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& dir) {
    struct stat st {};
    return !dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// Both slash styles are recognised, so names written with backslashes split the same way.
size_t LastDelimiter(const std::string& fileName) {
    return fileName.find_last_of("/\\");
}
} // namespace

// The delimiter stays with the path, so this result followed by ExtractFileName's gives back the
// full name.
std::string ExtractFilePath(const std::string& fileName) {
    size_t p = LastDelimiter(fileName);
    return p == std::string::npos ? std::string{} : fileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& fileName) {
    size_t p = LastDelimiter(fileName);
    return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    size_t dot = fileName.find_last_of('.');
    size_t sep = LastDelimiter(fileName);
    // A dot before the last delimiter belongs to a directory: "dir.d/file" has no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    return fileName.substr(dot);
}

// Removes the current extension by length and appends ext as given, so ext must bring its own dot:
// "a/b.txt" with ".bak" gives "a/b.bak".
std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    std::string current = ExtractFileExt(fileName);
    return fileName.substr(0, fileName.size() - current.size()) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& dir) {
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) return dir;
    return dir + "/";
}

std::string ExecutableFileName() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink does not terminate its result, so the string is built from the returned length. An
    // empty result signals failure.
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}
