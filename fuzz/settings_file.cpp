// A settings file as the host or a user may leave it: read whole without fault, every value
// written to a fresh file and read back the same, or refused with EIniFileException.
#include <unistd.h>

#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

namespace {
std::string Scratch(const char* what) {
    return "/tmp/zn-fuzz-" + std::to_string(::getpid()) + "-" + what + ".ini";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = Scratch("in"), output = Scratch("out");
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::remove(output.c_str());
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
    return 0;
}
