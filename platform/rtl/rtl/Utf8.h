#pragma once
// UTF-8 character boundaries. Byte offsets throughout; a byte that is not part of a well-formed
// sequence counts as a character of its own, so every offset the helpers return is safe to cut at
// and no valid character is ever split.
#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed sequence starting at `pos` (1..4), or 1 for a malformed byte; 0 at the end.
size_t Utf8CharLen(std::string_view s, size_t pos);
// The offset just after the character starting at or containing `pos` (s.size() at most).
size_t Utf8NextCharPos(std::string_view s, size_t pos);
// The offset of the character that ends at or contains `pos - 1` (0 at least).
size_t Utf8PrevCharPos(std::string_view s, size_t pos);
// True when `pos` is 0, the end, or the start of a character.
bool Utf8IsBoundary(std::string_view s, size_t pos);
// The boundary at or before `pos`.
size_t Utf8BoundaryAtOrBefore(std::string_view s, size_t pos);
// Number of characters.
size_t Utf8Length(std::string_view s);
// The byte offset where character number `chars` (from 0) starts; s.size() past the end.
size_t Utf8CharOffset(std::string_view s, size_t chars);

// Backspace: removes the whole character before `pos`; answers the new caret offset.
size_t Utf8DeleteCharBefore(std::string& s, size_t pos);
// Delete: removes the whole character at `pos`.
void Utf8DeleteCharAt(std::string& s, size_t pos);
// At most `maxBytes` bytes, cut at a character boundary.
std::string Utf8TruncateBytes(std::string_view s, size_t maxBytes);

bool Utf8IsValid(std::string_view s);
// Each malformed byte replaced by U+FFFD.
std::string Utf8Sanitize(std::string_view s);
// The code point at `pos` (U+FFFD for a malformed byte).
char32_t Utf8CodePointAt(std::string_view s, size_t pos);
void Utf8Append(std::string& out, char32_t cp);
// Continuation bytes that a lead byte announces (0 for ASCII and for bytes that lead nothing), so
// that a control receiving a character byte by byte knows how many more to collect.
int Utf8ContinuationCount(unsigned char lead);
// A byte that goes on a character rather than starting one.
inline bool Utf8IsContinuationByte(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Whether XML 1.0 allows the character `cp` in a document, as itself or as a character reference.
bool IsXmlChar(char32_t cp);
// The offset of the first byte of `s` that no XML 1.0 document can carry: malformed UTF-8, or a
// character XML does not allow (control characters other than tab, line feed and carriage return,
// U+FFFE, U+FFFF); npos when there is none.
size_t Utf8FindNonXmlChar(std::string_view s);
// What stands at `pos` (as found by Utf8FindNonXmlChar), for a message: "the control character
// U+0000", "the malformed UTF-8 byte 0xC3".
std::string Utf8DescribeNonXmlChar(std::string_view s, size_t pos);
