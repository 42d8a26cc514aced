#pragma once
// Small utilities of the host maker's libraries: dates, rights, library lookup, text and lists.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Variant.h"
#include "zn/HostServices.h"

// ---- business context ----

// The logged-in user's number; 0 when no host is registered.
int CurrentUserID();
// The user's rights bits (1 edit, 2 delete, 4 review) on the form with this window; 0 without a host.
int GetFormGrantFunc(THostWindow window);

// The entry point `function` of the shared library `libraryFile` (a file name looked up the
// usual way, or a path), or null when either is missing. Never raises.
void* GetLibProcAddress(const std::string& libraryFile, const std::string& function);

// ---- dates ----

// The whole day number of a date: the value truncated toward zero. Throws EConvertError for a
// value that is not finite or out of the 64-bit range.
int64_t Trunc(double value);
// The host's date text, "yyyy-mm-dd".
std::string znDateToStr(TDateTime date);
// Reads the host's date text (and the forms SetElement writes: "yyyy-mm-dd[ hh:nn:ss[.zzz]]", "T"
// as separator too); `fallback` when the text is not a date.
TDateTime znStrToDateTime(const std::string& text, TDateTime fallback);

// ---- text ----

// The pieces of `text` between occurrences of `delimiter`, empty pieces kept; an empty text gives
// no pieces, an empty delimiter the whole text.
std::vector<std::string> StrToArray(const std::string& text, const std::string& delimiter);
// True when the text, without surrounding blanks, is a decimal number: optional sign, digits with an
// optional fraction (or a fraction alone), optional exponent. A digit is numeric; "", "-" and "." are not.
bool isNumeric(const std::string& text);

template <class T> T IIF(bool condition, T a, T b) {
    return condition ? std::move(a) : std::move(b);
}
inline Variant IIF(bool condition, const Variant& a, const Variant& b) {
    return condition ? a : b;
}

// One element of a mixed-type argument list, as the original's untyped open arrays hold them.
using TVarRec = std::variant<std::monostate, bool, int, int64_t, double, Currency, std::string, Variant>;
// The element as a variant; an unset element (nil) is Null.
Variant GetVarValue(const TVarRec& element);

// Sorts `list` in place by `compare` (negative: a before b, 0: equal, positive: after), keeping
// equal items in their order. A compare function that is not a consistent order yields some
// permutation of the list, never a crash.
template <class T, class Compare> void doListSort(std::vector<T>& list, Compare compare);

// ---- template definitions ----

template <class T, class Compare> void doListSort(std::vector<T>& list, Compare compare) {
    // Bottom-up merge sort over indices: every access is bounded by the ranges themselves, so an
    // inconsistent compare function cannot lead it out of the list.
    const size_t n = list.size();
    if (n < 2) return;
    std::vector<T> buffer(list.begin(), list.end());
    std::vector<T>* from = &list;
    std::vector<T>* to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                (*to)[k++] = compare((*from)[j], (*from)[i]) < 0 ? (*from)[j++] : (*from)[i++];
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &list) list = std::move(*from);
}
