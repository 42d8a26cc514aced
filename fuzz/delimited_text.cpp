// Delimited and comma texts (quote-aware) and plain split/join: what is read is written and read
// back to the same items; and items chosen by the input (its text split at line feeds) are joined
// and read back as exactly those items, whatever blanks, quotes and delimiters they hold.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "rtl/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char delimiter = static_cast<char>(data[0]);
    const bool strict = data[1] & 1;
    const std::string_view text = FuzzText(data + 2, size - 2);
    if (delimiter == '"' || delimiter == '\0') return 0; // a delimiter that is the quote has no inverse

    const std::vector<std::string> items = SplitDelimitedText(text, delimiter, '"', strict);
    const std::string joined = JoinDelimitedText(items, delimiter, '"', strict);
    FUZZ_CHECK(SplitDelimitedText(joined, delimiter, '"', strict) == items,
               "delimited text does not read back");

    TStringList list;
    list.SetCommaText(text);
    TStringList again;
    again.SetCommaText(list.CommaText());
    FUZZ_CHECK(again.Count() == list.Count(), "comma text does not read back");
    for (int i = 0; i < list.Count(); ++i)
        FUZZ_CHECK(again[i] == list[i], "comma text item " + std::to_string(i) + " differs");

    // Items the input chooses; a NUL ends a delimited text, so no item holds one.
    if (delimiter != '\n' && text.find('\0') == std::string_view::npos) {
        const std::vector<std::string> chosen = SplitText(text, "\n");
        FUZZ_CHECK(SplitDelimitedText(JoinDelimitedText(chosen, delimiter, '"', strict), delimiter, '"',
                                      strict) == chosen,
                   "chosen items do not read back");
        TStringList written;
        for (const std::string& item : chosen)
            written.Add(item);
        TStringList read;
        read.SetCommaText(written.CommaText());
        FUZZ_CHECK(read.Count() == written.Count(), "chosen comma items do not read back");
        for (int i = 0; i < read.Count(); ++i)
            FUZZ_CHECK(read[i] == written[i], "chosen comma item " + std::to_string(i) + " differs");
    }

    const std::string delimiters(1, delimiter);
    FUZZ_CHECK(JoinText(SplitText(text, delimiters), delimiters) == text, "plain split and join differ");
    return 0;
}
