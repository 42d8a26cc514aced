#pragma once
// Number conversions and small text helpers with the framework's rules ("." is the decimal separator).
// Text is UTF-8; case operations touch ASCII letters only, so multi-byte characters pass unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/Scope.h"

// Decimal integer, optional sign, optional "$"/"0x" hex prefix; leading spaces are skipped, any
// other blank (trailing, or a leading tab) makes the text no integer.
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
int StrToIntDef(std::string_view text, int fallback);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);
// Throws EConvertError "'X' is not a valid integer value".
int StrToInt(std::string_view text);
// Decimal number with optional sign, fraction and exponent; leading and trailing blanks allowed.
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloatDef(std::string_view text, double fallback);
// Throws EConvertError "'X' is not a valid floating point value".
double StrToFloat(std::string_view text);

std::string IntToStr(int64_t value);
// The shortest text with up to 15 significant digits, as the framework's FloatToStr.
std::string FloatToStr(double value);
// The same with `precision` significant digits (7 for single-precision values).
std::string FloatToStrPrec(double value, int precision);
// Formats with a picture such as "0.00", ",0.00", "#,##0.00" or ",0.00;-,0.00": "0" a digit always
// shown, "#" a digit when significant, "," anywhere before the point turns on thousands
// separators, "." the decimal point; an optional second section formats negative values (without a
// sign of its own) and a third zero. Literal text before and after the digits is copied; quoted
// literals and exponents are not supported. A value that rounds to zero is never shown negative.
std::string FormatFloat(std::string_view format, double value);

// Characters with codes 0..32 removed from both ends (only the left, only the right).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// ASCII letters only; other bytes, multi-byte characters included, stay as they are.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal ignoring the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 comparing bytes with ASCII letters folded to upper case.
int CompareText(std::string_view a, std::string_view b);
// 1-based byte position of the first `needle` in `haystack` at or after `offset` (1-based), 0 when
// absent; an empty needle is never found.
size_t Pos(std::string_view needle, std::string_view haystack, size_t offset = 1);
bool ContainsText(std::string_view haystack, std::string_view needle); // ASCII case ignored
bool StartsText(std::string_view prefix, std::string_view text);       // ASCII case ignored
bool EndsText(std::string_view suffix, std::string_view text);         // ASCII case ignored

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Replaces the first occurrence of `from`, or every one with rfReplaceAll; an empty `from` changes
// nothing. Replacements are not searched again.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          unsigned flags = rfReplaceAll);
// `s` between two `quote` characters, any `quote` inside doubled.
std::string QuotedStr(std::string_view s, char quote = '\'');

// File names (POSIX paths; "/" and "\" both end a folder name).
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& dir);
// The folder part including the trailing separator ("" when there is none).
std::string ExtractFilePath(const std::string& fileName);
std::string ExtractFileName(const std::string& fileName);
// The extension with its dot ("" when none).
std::string ExtractFileExt(const std::string& fileName);
// The name with its extension replaced by `ext` (which carries its dot, or is empty).
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& dir);
// Full path of the running executable ("" when it cannot be told).
std::string ExecutableFileName();
