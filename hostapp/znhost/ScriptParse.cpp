// Script text split into lines of words (quoted words, open quotes refused), and a failure
// formatted with its file and line.
#include "Script.h"

#include "rtl/Utf8.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of one line; false (with `error`) for a quote left open or text glued to one.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    // Reads `click "a ""b""" # x` as the two words `click` and `a "b"`. A pair of quotes with
    // nothing between gives an empty word, which lets a script name an empty value.
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        // Tested only where a word would start, so `a#b` remains one word.
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "a quote is opened and never closed";
                    return false;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        word += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += line[i++];
            }
            // Refuses `"a"b`, which could be meant as one word or as two.
            if (i < line.size() && !IsBlank(line[i])) {
                error = "a closing quote must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && !IsBlank(line[i]))
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

} // namespace

std::optional<TScriptFailure> ParseScript(std::string_view text, TScript& script) {
    // After a failure the commands of the lines before it are still in `script`.
    script.lines.clear();
    int number = 0;
    size_t start = 0;
    // With "<=" the empty rest after a final newline is visited as well; it has no words and adds
    // no command.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3); // a BOM
        // Also removes the "\r" of Windows line ends, so it does not show up in a failure's text.
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
        if (!Utf8IsValid(line))
            return TScriptFailure{number, Utf8Sanitize(line), "the line is not UTF-8 text"};
        TScriptLine parsed;
        parsed.number = number;
        const size_t first = line.find_first_not_of(" \t");
        parsed.text = first == std::string_view::npos ? std::string() : std::string(line.substr(first));
        std::string error;
        if (!SplitWords(line, parsed.words, error)) return TScriptFailure{number, parsed.text, error};
        if (!parsed.words.empty()) script.lines.push_back(std::move(parsed));
        if (end == text.size()) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::string FormatScriptFailure(const std::string& source, const TScriptFailure& failure) {
    std::string out = source;
    if (failure.line > 0) out += ":" + std::to_string(failure.line) + ": " + failure.text;
    out += "\n  " + failure.reason;
    return out;
}
