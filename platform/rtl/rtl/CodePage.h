#pragma once
// The host's ANSI code page, where text crosses a byte boundary as narrow text (settings files).
// Conversions go through iconv. Decoding never truncates: a byte sequence that does not decode
// becomes U+FFFD and decoding carries on after it. Encoding writes "?" for a character that the
// code page cannot hold (GB18030 holds every character).
#include <optional>
#include <string>
#include <string_view>

// The process-wide host code page as an iconv name; "GB18030" until set.
std::string HostCodePage();
// Why `name` cannot be the host code page, nullopt when it can: iconv must know it, it must keep
// ASCII as the same single bytes (settings files are split at "[", "=" and line ends byte by
// byte), and the host's own Chinese texts must come back unchanged through it.
std::optional<std::string> HostCodePageProblem(const std::string& name);
// Sets it; false, leaving it unchanged, when HostCodePageProblem finds one. Only the host sets it,
// at start-up and through RegisterHostServices (see docs/DECISIONS.md, process-wide state).
bool SetHostCodePage(const std::string& name);

// Bytes in `codePage` to UTF-8, and back; EConvertError for a code page iconv does not know.
std::string ConvertToUtf8(std::string_view bytes, const std::string& codePage);
std::string ConvertFromUtf8(std::string_view text, const std::string& codePage);
// The same with the host code page.
inline std::string AnsiToUtf8(std::string_view bytes) {
    return ConvertToUtf8(bytes, HostCodePage());
}
inline std::string Utf8ToAnsi(std::string_view text) {
    return ConvertFromUtf8(text, HostCodePage());
}
