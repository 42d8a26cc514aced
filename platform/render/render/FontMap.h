#pragma once
// Maps the toolkit's font names (as the forms name them: "宋体", "SimSun", "Tahoma" ...) to font
// families installed on this machine, chosen through fontconfig.
#include <string>

// The family list (comma separated, best first) that pango is given for `name`. "宋体" and its
// aliases resolve to an installed Song typeface with Chinese glyphs; other names pass through with
// a CJK family behind them so that Chinese text never falls back to empty boxes.
std::string ResolveFontFamily(const std::string& name);

// True when fontconfig knows a family of exactly this name (letter case ignored).
bool IsFontFamilyInstalled(const std::string& family);
