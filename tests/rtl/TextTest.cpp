// Case folding against ASCII, and the code pages: GB18030 round trips, undecodable bytes, the host
// code page's check, and "?" for what a code page lacks.
#include <gtest/gtest.h>

#include "rtl/CodePage.h"
#include "rtl/Collation.h"
#include "rtl/Exceptions.h"
#include "rtl/Utf8.h"

namespace {

// "a账😀b": a at 0, 账 at 1..3, 😀 at 4..7, b at 8.
const std::string kMixed = "a\xE8\xB4\xA6\xF0\x9F\x98\x80"
                           "b";

TEST(Utf8, CharacterBoundaries) {
    const struct {
        size_t pos, next, prev;
        bool boundary;
    } cases[] = {
        {0, 1, 0, true}, {1, 4, 0, true},  {2, 4, 1, false}, {3, 4, 1, false},
        {4, 8, 1, true}, {6, 8, 4, false}, {8, 9, 4, true},  {9, 9, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(Utf8NextCharPos(kMixed, c.pos), c.next);
        EXPECT_EQ(Utf8PrevCharPos(kMixed, c.pos), c.prev);
        EXPECT_EQ(Utf8IsBoundary(kMixed, c.pos), c.boundary);
    }
    EXPECT_EQ(Utf8Length(kMixed), 4u);
    // Character numbers to byte offsets, past the end giving the end.
    const size_t offsets[] = {0, 1, 4, 8, 9, 9};
    for (size_t n = 0; n < std::size(offsets); ++n)
        EXPECT_EQ(Utf8CharOffset(kMixed, n), offsets[n]) << n;
}

TEST(Collation, TextOfAsciiAndCaselessCharactersFoldsLikeAscii) {
    const struct {
        const char* text;
        bool likeAscii;
    } cases[] = {
        {"", true},
        {"Fund A01", true},
        {"理财产品ABC", true},
        {"\xE3\x80\x80", true},  // U+3000, the first of the range
        {"\xE9\xBF\xBF", true},  // U+9FFF, the last
        {"\xEF\xBC\xA1", false}, // a full-width A, which folds
        {"\xC3\x9F", false},     // sharp s, which folds to "ss"
        {"\xE8\xB4", false},     // a character cut short
        {"\xE8\x41\x41", false}, // a lead byte without its continuation
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(FoldsLikeAscii(k.text), k.likeAscii);
    }
    // The claim the quick test rests on: no character of U+3000..U+9FFF changes when folded.
    for (char32_t cp = 0x3000; cp <= 0x9FFF; ++cp) {
        std::string s;
        Utf8Append(s, cp);
        ASSERT_TRUE(FoldsLikeAscii(s)) << std::hex << static_cast<uint32_t>(cp);
        ASSERT_EQ(FoldCase(s), s) << std::hex << static_cast<uint32_t>(cp);
    }
}

TEST(Utf8, MalformedBytesAreCharactersOfTheirOwn) {
    // A stray continuation byte, a cut-off sequence and an overlong "/" each count as one.
    const std::string bad = "\x80"
                            "x\xE8\xB4"
                            "\xC0\xAF";
    EXPECT_FALSE(Utf8IsValid(bad));
    EXPECT_EQ(Utf8Length(bad), 6u);
    EXPECT_EQ(Utf8NextCharPos(bad, 2), 3u);
    EXPECT_EQ(Utf8Sanitize(bad), "\xEF\xBF\xBD"
                                 "x"
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(Utf8IsValid("\xED\xA0\x80")); // a surrogate
    EXPECT_TRUE(Utf8IsValid(kMixed));
}

TEST(Utf8, WholeCharacterEditing) {
    std::string s = kMixed;
    size_t caret = Utf8DeleteCharBefore(s, 8); // backspace after the emoji
    EXPECT_EQ(caret, 4u);
    EXPECT_EQ(s, "a\xE8\xB4\xA6"
                 "b");
    caret = Utf8DeleteCharBefore(s, 3); // a caret inside 账 counts from its start: "a" goes
    EXPECT_EQ(caret, 0u);
    EXPECT_EQ(s, "\xE8\xB4\xA6"
                 "b");
    Utf8DeleteCharAt(s, 1); // inside 账: the whole of it goes
    EXPECT_EQ(s, "b");
    EXPECT_EQ(Utf8DeleteCharBefore(s, 0), 0u);
    EXPECT_EQ(Utf8TruncateBytes(kMixed, 6), "a\xE8\xB4\xA6");
    EXPECT_EQ(Utf8TruncateBytes(kMixed, 100), kMixed);
    EXPECT_EQ(Utf8ContinuationCount(0xE8), 2);
    EXPECT_EQ(Utf8ContinuationCount('a'), 0);
    std::string built;
    Utf8Append(built, U'账');
    Utf8Append(built, 0x1F600);
    EXPECT_EQ(built, "\xE8\xB4\xA6\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8CodePointAt(kMixed, 1), U'账');
}

TEST(CodePage, Gb18030RoundTripsEveryCharacter) {
    ASSERT_EQ(HostCodePage(), "GB18030");
    const std::string text = "短期理财运作期 账套 ＊ 😀 é";
    std::string ansi = Utf8ToAnsi(text);
    EXPECT_EQ(ansi.substr(0, 4), "\xB6\xCC\xC6\xDA"); // 短期 in GBK
    EXPECT_EQ(AnsiToUtf8(ansi), text);
}

TEST(CodePage, UndecodableBytesBecomeReplacementsNotTruncation) {
    // 0xFF never starts a GB18030 character; 0xB6 alone at the end is cut off.
    const std::string bytes = "a\xFF"
                              "b\xB6\xCC"
                              "c\xB6";
    EXPECT_EQ(AnsiToUtf8(bytes), "a\xEF\xBF\xBD"
                                 "b\xE7\x9F\xAD"
                                 "c\xEF\xBF\xBD");
}

TEST(CodePage, HostCodePageMustCarryAsciiAndTheHostsChineseTexts) {
    const struct {
        const char* name;
        const char* problem; // empty: accepted
    } cases[] = {
        {"GB18030", ""},        {"GBK", ""},
        {"UTF-8", ""},          {"NO-SUCH-CODE-PAGE", "unknown"},
        {"", "unknown"},        {"UTF-16", "ASCII"},
        {"UTF-32LE", "ASCII"},  {"EBCDIC-US", "ASCII"},
        {"UTF-7", "ASCII"},     {"ISO-8859-1", "Chinese"},
        {"ASCII", "Chinese"},   {"BIG5", "Chinese"},
        {"SHIFT_JIS", "ASCII"}, // its 0x5C is the yen sign
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> problem = HostCodePageProblem(c.name);
        const std::string found = problem.value_or("");
        EXPECT_EQ(problem.has_value(), *c.problem != '\0') << found;
        EXPECT_NE(found.find(c.problem), std::string::npos) << found;
        // A refused code page leaves the one in use.
        EXPECT_EQ(SetHostCodePage(c.name), !problem);
        EXPECT_EQ(HostCodePage(), problem ? "GB18030" : c.name);
        ASSERT_TRUE(SetHostCodePage("GB18030"));
    }
}

TEST(CodePage, DecodingAlwaysGivesUtf8) {
    // Forms past U+10FFFF that iconv's UTF-8 decoder lets through.
    for (const char* bytes : {"\xF5\xB4\xB4\xB4",
                              "a\xF4\x90\x80\x80"
                              "b",
                              "\xF8\x88\x80\x80\x80"}) {
        const std::string text = ConvertToUtf8(bytes, "UTF-8");
        EXPECT_TRUE(Utf8IsValid(text)) << bytes;
        EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << bytes;
    }
    EXPECT_EQ(ConvertToUtf8("a\xF4\x90\x80\x80"
                            "b",
                            "UTF-8")
                  .front(),
              'a');
}

TEST(CodePage, ConversionsWriteQuestionMarksForWhatACodePageLacks) {
    EXPECT_EQ(ConvertFromUtf8("é账x", "ISO-8859-1"), "\xE9?x");
    // Language tags, which iconv would drop without a word.
    EXPECT_EQ(ConvertFromUtf8("a\U000E0041b\U000E007F", "GBK"), "a?b?");
    EXPECT_EQ(ConvertToUtf8(ConvertFromUtf8("a\U000E0041b", "GB18030"), "GB18030"), "a\U000E0041b");
    EXPECT_EQ(ConvertToUtf8("\xE9", "ISO-8859-1"), "é");
    EXPECT_THROW(ConvertToUtf8("x", "NO-SUCH-CODE-PAGE"), EConvertError);
}

} // namespace
