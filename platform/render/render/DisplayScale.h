#pragma once
// The scale at which windows are drawn: design pixels (what forms are laid out in) to the
// screen's pixels, so that a high-density screen shows forms at their intended size.
#include <cmath>
#include <optional>
#include <string>

// The scale from the first source that gives a usable one: the host's setting (a number text),
// then GDK_SCALE (a whole number, as the desktop sets it), then the X resources' Xft.dpi / 96;
// else 1. Usable: from 0.5 to 4.
double ChooseDisplayScale(const std::string& setting, const char* gdkScale, std::optional<double> xftDpi);

// A length in design pixels on the screen at `scale`, and back (a screen point's design pixel).
inline int DevicePixels(int v, double scale) {
    return static_cast<int>(std::lround(v * scale));
}
inline int DesignPixels(int v, double scale) {
    return static_cast<int>(std::floor(v / scale));
}
