// Settings files. A file as the host or a user may leave it is read whole without fault, and every
// value written to a fresh file reads back the same, or is refused with EIniFileException. An input
// that starts with byte 1 instead holds (section, key, value) triples, separated by byte 0xFF
// (which UTF-8 never holds): each is written to a fresh file or refused, and the file read afresh
// holds exactly the triples written, the last write of a name winning, as a small map says.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process's own under the temporary folder, removed when the run ends; every
// input's files are removed after it, so a run leaves nothing behind.
class TScratch {
public:
    TScratch() {
        std::string pattern = (fs::temp_directory_path() / "zn-fuzz-settings-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_folder = pattern;
    }
    ~TScratch() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    std::string File(const char* name) const { return (m_folder / name).string(); }
    // Removes every file an input left, the settings files' temporaries included.
    void Clear() const {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(m_folder, ignored))
            fs::remove_all(entry.path(), ignored);
    }

private:
    fs::path m_folder;
};

const TScratch& Scratch() {
    static const TScratch scratch;
    return scratch;
}

struct TClearAfter {
    ~TClearAfter() { Scratch().Clear(); }
};

// Names as a settings file compares them: blanks (and control characters) around them aside,
// ASCII letters without case.
std::string NameKey(std::string_view name) {
    size_t b = 0, e = name.size();
    while (b < e && static_cast<unsigned char>(name[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(name[e - 1]) <= ' ')
        --e;
    std::string key(name.substr(b, e - b));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

void CheckTriples(std::string_view text) {
    const std::vector<std::string> parts = Split(text, '\xFF');
    const std::string file = Scratch().File("triples.ini");
    TIniFile out(file);
    // section key -> (section as written first, key key -> (key as written first, value)).
    struct TSection {
        std::string name;
        std::map<std::string, std::pair<std::string, std::string>> keys;
    };
    std::map<std::string, TSection> expected;
    for (size_t i = 0; i + 2 < parts.size(); i += 3) {
        const std::string &section = parts[i], &key = parts[i + 1], &value = parts[i + 2];
        try {
            out.WriteString(section, key, value);
        } catch (const EIniFileException&) {
            continue; // a name or value a settings file cannot hold
        } catch (const std::exception& e) {
            FUZZ_CHECK(false, std::string("writing threw ") + e.what());
        }
        TSection& s = expected[NameKey(section)];
        if (s.name.empty()) s.name = section;
        auto [it, added] = s.keys.try_emplace(NameKey(key), key, value);
        if (!added) it->second.second = value;
    }
    const TIniFile in(file);
    TStringList sections;
    NoOtherException("reading the sections", [&] { in.ReadSections(sections); });
    FUZZ_CHECK(sections.Count() == static_cast<int>(expected.size()), "the file holds other sections");
    for (const auto& sectionEntry : expected) {
        const TSection& section = sectionEntry.second;
        TStringList keys;
        NoOtherException("reading a section", [&] { in.ReadSection(section.name, keys); });
        FUZZ_CHECK(keys.Count() == static_cast<int>(section.keys.size()),
                   "[" + section.name + "] holds other keys");
        for (const auto& keyEntry : section.keys) {
            const auto& entry = keyEntry.second;
            std::string read;
            NoOtherException("reading a value",
                             [&] { read = in.ReadString(section.name, entry.first, "\n"); });
            FUZZ_CHECK(read == entry.second, "[" + section.name + "] " + entry.first + "=" + entry.second +
                                                 " reads back as " + read);
        }
    }
}

void CheckFile(std::string_view bytes) {
    const std::string input = Scratch().File("in.ini"), output = Scratch().File("out.ini");
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TIniFile in(input), out(output);
    TStringList sections;
    NoOtherException("reading the sections", [&] { in.ReadSections(sections); });
    for (int s = 0; s < sections.Count(); ++s) {
        const std::string section = sections[s];
        TStringList keys;
        NoOtherException("reading a section", [&] { in.ReadSection(section, keys); });
        for (int k = 0; k < keys.Count(); ++k) {
            const std::string key = keys[k];
            std::string value;
            NoOtherException("reading a value", [&] {
                FUZZ_CHECK(in.ValueExists(section, key),
                           "a listed key cannot be read: [" + section + "] " + key);
                value = in.ReadString(section, key, "");
            });
            if (out.ValueExists(section, key)) continue; // the first of duplicates wins
            try {
                out.WriteString(section, key, value);
            } catch (const EIniFileException&) {
                continue; // a name or value a settings file cannot hold
            }
            FUZZ_CHECK(out.ValueExists(section, key) && out.ReadString(section, key, "") == value,
                       "[" + section + "] " + key + "=" + value + " reads back differently");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TClearAfter clear;
    if (size > 0 && data[0] == 1)
        CheckTriples(FuzzText(data + 1, size - 1));
    else
        CheckFile(FuzzText(data, size));
    return 0;
}
