// Host scripts from outside. A text is split into commands or refused with its line and a reason;
// each command's words, written back with the quoting rule and read again, are the same words.
// An input that starts with byte 1 instead builds lines of words from its bytes, writes them as a
// script author would (quotes where needed, blanks between, comments after) and checks that the
// parser gives exactly those words back. One that starts with byte 2 holds a pattern and a text:
// the wildcard match agrees with a reference that tries every split of the text.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "rtl/Utf8.h"
#include "Script.h"

namespace {

// A word as a script writes it: in quotes, with quotes doubled, when it needs them.
std::string Written(const std::string& word) {
    const bool plain = !word.empty() && word[0] != '#' && word[0] != '"' &&
                       word.find_first_of(" \t\r\"") == std::string::npos;
    if (plain) return word;
    std::string out = "\"";
    for (char c : word)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void CheckText(std::string_view text) {
    TScript script;
    std::optional<TScriptFailure> failure;
    NoOtherException("parsing", [&] { failure = ParseScript(text, script); });
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (failure) {
        FUZZ_CHECK(failure->line >= 1 && failure->line <= lines, "a failure names a line the text lacks");
        FUZZ_CHECK(!failure->reason.empty() && Utf8IsValid(failure->text), "a failure without a reason");
        return;
    }
    int previous = 0;
    for (const TScriptLine& line : script.lines) {
        FUZZ_CHECK(line.number > previous && line.number <= lines, "commands out of line order");
        previous = line.number;
        FUZZ_CHECK(!line.words.empty(), "a command without words");
        std::string again;
        for (const std::string& word : line.words) {
            FUZZ_CHECK(Utf8IsValid(word) && word.find('\n') == std::string::npos, "a word is no line's text");
            again += (again.empty() ? "" : " ") + Written(word);
        }
        // On a second line, where a byte order mark is no longer the file's.
        TScript reread;
        FUZZ_CHECK(!ParseScript("\n" + again, reread) && reread.lines.size() == 1 &&
                       reread.lines[0].words == line.words,
                   "the words of line " + std::to_string(line.number) +
                       " written back read differently: " + again);
    }
}

void CheckBuilt(std::string_view data) {
    TFuzzBytes in{data};
    const char* const kPieces[] = {"a", "click", "账套", " ", "\"", "#", "\t", "x#y", "\"\"", "*.xlsx"};
    const char* const kGaps[] = {" ", "  ", "\t", " \t "};
    std::vector<std::vector<std::string>> lines;
    std::string text;
    while (!in.AtEnd() && lines.size() < 16) {
        std::vector<std::string> words;
        for (int w = 0, count = in.Next() % 5; w < count; ++w) {
            std::string word;
            for (int p = 0, pieces = in.Next() % 4; p < pieces; ++p)
                word += kPieces[in.Next() % std::size(kPieces)];
            words.push_back(word);
        }
        const uint8_t style = in.Next();
        if (style & 1) text += kGaps[style / 2 % std::size(kGaps)];
        for (size_t w = 0; w < words.size(); ++w)
            text += (w ? kGaps[style / 8 % std::size(kGaps)] : "") + Written(words[w]);
        if (style & 0x40) text += " # a comment \"open";
        if (style & 0x80) text += "\r";
        text += "\n";
        if (!words.empty()) lines.push_back(words);
    }
    TScript script;
    const std::optional<TScriptFailure> failure = ParseScript(text, script);
    FUZZ_CHECK(!failure, "a script as an author writes it is refused: " + (failure ? failure->reason : ""));
    FUZZ_CHECK(script.lines.size() == lines.size(), "the script has another number of commands");
    for (size_t i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(script.lines[i].words == lines[i],
                   "command " + std::to_string(i + 1) + " has other words");
}

// Tries every split: "*" takes any run of whole characters, "?" one character.
bool MatchesRef(std::string_view p, std::string_view t, std::vector<signed char>& memo, size_t pLen) {
    const size_t key =
        (pLen - p.size()) * (memo.size() / (pLen + 1)) + (memo.size() / (pLen + 1) - 1 - t.size());
    if (memo[key] >= 0) return memo[key];
    bool result;
    if (p.empty()) {
        result = t.empty();
    } else if (p[0] == '*') {
        result = MatchesRef(p.substr(1), t, memo, pLen);
        for (size_t i = 0; !result && i < t.size(); i = Utf8NextCharPos(t, i))
            result = MatchesRef(p.substr(1), t.substr(Utf8NextCharPos(t, i)), memo, pLen);
    } else if (t.empty()) {
        result = false;
    } else if (p[0] == '?') {
        result = MatchesRef(p.substr(1), t.substr(Utf8NextCharPos(t, 0)), memo, pLen);
    } else {
        result = p[0] == t[0] && MatchesRef(p.substr(1), t.substr(1), memo, pLen);
    }
    memo[key] = result;
    return result;
}

void CheckPattern(std::string_view data) {
    std::string_view text = data;
    const std::string_view pattern = TakeLine(text);
    if (pattern.size() > 64 || text.size() > 256) return; // the reference is quadratic
    std::vector<signed char> memo((pattern.size() + 1) * (text.size() + 1), -1);
    const bool expected = MatchesRef(pattern, text, memo, pattern.size());
    FUZZ_CHECK(ScriptPatternMatches(pattern, text) == expected,
               std::string(pattern) + (expected ? " matches " : " does not match ") + std::string(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 1)
        CheckBuilt(FuzzText(data + 1, size - 1));
    else if (size > 0 && data[0] == 2)
        CheckPattern(FuzzText(data + 1, size - 1));
    else
        CheckText(FuzzText(data, size));
    return 0;
}
