// The utilities that ask the host (user, form rights), date texts, splitting text into arrays, the
// numeric-text test and the value of a variant record.
#include "zn/Utils.h"

#include <cmath>

#include "rtl/Exceptions.h"

// Without a host the answer is 0, so a caller cannot tell a missing host from a host that reports
// 0.
int CurrentUserID() {
    IHostServices* host = HostServices();
    return host ? host->CurrentUserID() : 0;
}

int GetFormGrantFunc(THostWindow window) {
    IHostServices* host = HostServices();
    return host ? host->FormGrant(window) : 0;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. The range is tested before the
// cast because C++ leaves the conversion of a NaN, an infinity or a value that does not fit
// undefined.
int64_t Trunc(double value) {
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The bounds differ on purpose: -2^63 itself fits an int64_t and passes, while +2^63 is one
    // more than the largest value and is refused.
    if (!std::isfinite(value) || value >= limit || value < -limit)
        throw EConvertError("Invalid floating point operation");
    return static_cast<int64_t>(value);
}

std::string znDateToStr(TDateTime date) {
    return DateToStr(date);
}

namespace {
// For text made up of blanks alone, b runs up to e, the second loop stops at once and the result
// is empty.
std::string TrimBlanks(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
        --e;
    return text.substr(b, e - b);
}
} // namespace

// Blanks around the text are ignored. Text that TryStrToDateTime does not accept gives the
// fallback instead of an error.
TDateTime znStrToDateTime(const std::string& text, TDateTime fallback) {
    const std::optional<TDateTime> d = TryStrToDateTime(TrimBlanks(text));
    return d ? *d : fallback;
}

// Empty text gives no pieces at all, but empty pieces between or after delimiters are kept: "a,,b"
// split at "," gives "a", "" and "b", and "a," gives "a" and "".
std::vector<std::string> StrToArray(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    // An empty delimiter is found at every position without moving start forward, so the loop
    // below would never end.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(delimiter, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
}

// Accepts an optional sign, digits with at most one point, and an optional exponent; i moves
// through the trimmed text as each part is taken. "-1.5e3", ".5" and "5." pass, while ".", "1e"
// and "1,5" fail.
bool isNumeric(const std::string& text) {
    const std::string t = TrimBlanks(text);
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Digits on both sides of the point are counted together, so one side may be empty but not
    // both.
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// The type held by the record picks the overload, so a bool stays a bool and does not become an
// int; a record holding nothing gives Null.
Variant GetVarValue(const TVarRec& element) {
    struct Visitor {
        Variant operator()(std::monostate) const { return Variant::Null(); }
        Variant operator()(bool v) const { return Variant(v); }
        Variant operator()(int v) const { return Variant(v); }
        Variant operator()(int64_t v) const { return Variant(v); }
        Variant operator()(double v) const { return Variant(v); }
        Variant operator()(Currency v) const { return Variant(v); }
        Variant operator()(const std::string& v) const { return Variant(v); }
        Variant operator()(const Variant& v) const { return v; }
    };
    return std::visit(Visitor{}, element);
}
