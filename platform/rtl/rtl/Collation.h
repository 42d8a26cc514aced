#pragma once
// Ordering and case-insensitive matching of text for people, through ICU. Sorts and the ordered
// comparisons of filters use the collator of the user's locale (Chinese, in pinyin order, unless the
// host sets another); matching without regard to case uses ICU's case folding, so that full-width
// and accented letters match their other case as ASCII letters do.
#include <string>
#include <string_view>

// The process-wide collation locale (an ICU locale name); "zh" until the host sets it.
std::string CollationLocale();
// Sets it at start-up from the host's settings; false, leaving it unchanged, when ICU has no
// collator for `locale`.
bool SetCollationLocale(const std::string& locale);

// Compares two UTF-8 texts in the collation order, letter case ignored: negative, 0 or positive.
// Malformed UTF-8 compares as U+FFFD.
int CollateText(std::string_view a, std::string_view b);
// Appends the collation key of `text` to `out`: keys compare bytewise (memcmp) as their texts
// collate. For sorting many texts: one key per text instead of a collation per comparison.
void AppendCollationKey(std::string_view text, std::string& out);

// ICU's full case folding of a UTF-8 text (ASCII text folds byte by byte without ICU); two texts
// are equal but for letter case when their foldings are equal.
std::string FoldCase(std::string_view text);
// True when `text` is all ASCII; its folding is then its ASCII lower case, byte for byte.
bool IsAsciiText(std::string_view text);
// A quick test that the folding of `text` is its ASCII lower case, byte for byte: true for ASCII
// and the characters of U+3000..U+9FFF (CJK punctuation, kana, ideographs), which have no case;
// false for any other text, even one that would fold so.
bool FoldsLikeAscii(std::string_view text);
