#pragma once
// Number conversions and small text helpers with the framework's rules ("." is the decimal separator).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Decimal integer, optional sign, optional "$"/"0x" hex prefix; blanks around are not allowed.
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
int StrToIntDef(std::string_view text, int fallback);
// Throws EConvertError "'X' is not a valid integer value".
int StrToInt(std::string_view text);
// Decimal number with optional sign, fraction and exponent; leading and trailing blanks allowed.
bool TryStrToFloat(std::string_view text, double& value);
// Throws EConvertError "'X' is not a valid floating point value".
double StrToFloat(std::string_view text);

std::string IntToStr(int64_t value);
// The shortest text with up to 15 significant digits, as the framework's FloatToStr.
std::string FloatToStr(double value);
