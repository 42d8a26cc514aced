// ChooseDisplayScale: the host's setting first, then a whole GDK_SCALE, then the Xft DPI, each used
// only within 0.5..4; 1 otherwise.
#include "render/DisplayScale.h"

#include <cmath>
#include <cstdlib>

namespace {

std::optional<double> Usable(double v) {
    if (!(v >= 0.5 && v <= 4.0)) return std::nullopt;
    return v;
}

std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == text.c_str() || (end && *end)) return std::nullopt;
    return Usable(v);
}

} // namespace

double ChooseDisplayScale(const std::string& setting, const char* gdkScale, std::optional<double> xftDpi) {
    if (auto v = Number(setting)) return *v;
    if (gdkScale) {
        const std::string text = gdkScale;
        // GDK takes whole factors only.
        if (auto v = Number(text); v && *v == std::floor(*v)) return *v;
    }
    if (xftDpi)
        if (auto v = Usable(*xftDpi / 96.0)) return *v;
    return 1.0;
}
