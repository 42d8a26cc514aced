// Font names resolved to a list of installed families: the Song, Hei, sans, serif and mono aliases to
// the best installed faces, each with a Chinese face behind it, cached per name.
#include "render/FontMap.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <vector>

#include "rtl/SysUtils.h"

namespace {

// Song (serif) typefaces with simplified Chinese glyphs, best first.
const std::vector<std::string> kSongFamilies = {
    "AR PL SungtiL GB",    "Noto Serif CJK SC",   "Source Han Serif SC", "AR PL UMing CN",
    "Noto Serif CJK",      "Noto Sans CJK SC",    "Source Han Sans SC",  "WenQuanYi Zen Hei",
    "WenQuanYi Micro Hei", "Droid Sans Fallback", "AR PL UKai CN"};
// Gothic (sans) typefaces with simplified Chinese glyphs, best first.
const std::vector<std::string> kHeiFamilies = {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei",
                                               "WenQuanYi Micro Hei", "Droid Sans Fallback"};
// For these three lists the order is the preference: ResolveFontFamily takes the first installed
// name.
const std::vector<std::string> kLatinSans = {"DejaVu Sans", "Liberation Sans", "Noto Sans"};
const std::vector<std::string> kLatinSerif = {"DejaVu Serif", "Liberation Serif", "Noto Serif"};
const std::vector<std::string> kLatinMono = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"};

// The lower-case family names fontconfig knows, read once.
const std::vector<std::string>& InstalledFamilies() {
    // Filled on first use and kept for the life of the process, so fonts installed later are not
    // seen.
    static std::vector<std::string> families = [] {
        std::vector<std::string> out;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, os);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* family = nullptr;
                // A font can list several family names, for example one per language; all are
                // kept, so it is found under each. The strings belong to the font set and are
                // copied before it is destroyed.
                for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
                     ++n)
                    out.push_back(LowerCase(reinterpret_cast<const char*>(family)));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(pattern);
        return out;
    }();
    return families;
}

// Any installed family that covers simplified Chinese, for machines with none of the known ones.
std::string AnyChineseFamily() {
    static std::string family = [] {
        std::string out;
        FcPattern* pattern = FcPatternCreate();
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, os);
        if (set) {
            FcChar8* name = nullptr;
            // Takes the first match as fontconfig lists it, with no preference among several. The
            // result stays empty when no font covers the language.
            if (set->nfont > 0 && FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch)
                out = reinterpret_cast<const char*>(name);
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcLangSetDestroy(langs);
        FcPatternDestroy(pattern);
        return out;
    }();
    return family;
}

// Adds up to `limit` installed families in order of preference. Names passed over as missing or
// already present do not count against the limit.
void AppendInstalled(std::string& list, const std::vector<std::string>& candidates, size_t limit) {
    size_t added = 0;
    for (const std::string& family : candidates) {
        if (added >= limit) break;
        if (!IsFontFamilyInstalled(family)) continue;
        // A substring test, so a name contained in a longer one also counts as present: after
        // "Noto Serif CJK SC", "Noto Serif CJK" is skipped.
        if (list.find(family) != std::string::npos) continue;
        if (!list.empty()) list += ',';
        list += family;
        ++added;
    }
}

enum class Kind { Song, Hei, Sans, Serif, Mono, Other };

// The alias keys must be in lower case, since the name is lowered before the lookup. FangSong and
// KaiTi names share the Song list; a name without an alias is Other.
Kind Classify(const std::string& name) {
    static const std::map<std::string, Kind> aliases = {
        {"宋体", Kind::Song},
        {"simsun", Kind::Song},
        {"新宋体", Kind::Song},
        {"nsimsun", Kind::Song},
        {"宋体-方正超大字符集", Kind::Song},
        {"song", Kind::Song},
        {"stsong", Kind::Song},
        {"华文宋体", Kind::Song},
        {"仿宋", Kind::Song},
        {"仿宋_gb2312", Kind::Song},
        {"fangsong", Kind::Song},
        {"楷体", Kind::Song},
        {"楷体_gb2312", Kind::Song},
        {"kaiti", Kind::Song},
        {"黑体", Kind::Hei},
        {"simhei", Kind::Hei},
        {"微软雅黑", Kind::Hei},
        {"microsoft yahei", Kind::Hei},
        {"ms sans serif", Kind::Sans},
        {"ms shell dlg", Kind::Sans},
        {"ms shell dlg 2", Kind::Sans},
        {"tahoma", Kind::Sans},
        {"arial", Kind::Sans},
        {"verdana", Kind::Sans},
        {"segoe ui", Kind::Sans},
        {"sans", Kind::Sans},
        {"sans-serif", Kind::Sans},
        {"times new roman", Kind::Serif},
        {"serif", Kind::Serif},
        {"courier new", Kind::Mono},
        {"courier", Kind::Mono},
        {"fixedsys", Kind::Mono},
        {"monospace", Kind::Mono},
    };
    auto it = aliases.find(LowerCase(name));
    return it == aliases.end() ? Kind::Other : it->second;
}

} // namespace

bool IsFontFamilyInstalled(const std::string& family) {
    const std::string key = LowerCase(family);
    for (const std::string& f : InstalledFamilies())
        if (f == key) return true;
    return false;
}

// Builds a comma-separated list which pango tries in order for each character, so Latin letters
// can come from the first face and Chinese ones from the next.
std::string ResolveFontFamily(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    // Held for the whole resolution, so the cache is not read while another thread inserts.
    // Nothing called below takes this lock again.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;

    std::string list;
    switch (Classify(name)) {
    // Two faces, so that the second can supply characters the first lacks.
    case Kind::Song:
        AppendInstalled(list, kSongFamilies, 2);
        break;
    case Kind::Hei:
        AppendInstalled(list, kHeiFamilies, 1);
        // Skips the face just chosen. With only "Noto Sans CJK SC" and "WenQuanYi Zen Hei"
        // installed, the first comes from the Hei list and the second from here.
        AppendInstalled(list, kSongFamilies, 1);
        break;
    case Kind::Sans:
        AppendInstalled(list, kLatinSans, 1);
        AppendInstalled(list, kSongFamilies, 1);
        break;
    case Kind::Serif:
        AppendInstalled(list, kLatinSerif, 1);
        AppendInstalled(list, kSongFamilies, 1);
        break;
    case Kind::Mono:
        AppendInstalled(list, kLatinMono, 1);
        AppendInstalled(list, kSongFamilies, 1);
        break;
    case Kind::Other:
        // An unaliased name goes first without a check that it is installed. One with a comma is
        // left out, as it would read as several families.
        if (!name.empty() && name.find(',') == std::string::npos) list = name;
        AppendInstalled(list, kSongFamilies, 1);
        break;
    }
    // No comma means at most one family was found, so any Chinese face is added behind it unless
    // it is already there.
    if (list.empty() || list.find(',') == std::string::npos) {
        const std::string any = AnyChineseFamily();
        if (!any.empty() && list.find(any) == std::string::npos) list += list.empty() ? any : "," + any;
    }
    // Keeps the result from being empty: "serif" is a generic name that fontconfig maps to some
    // font.
    if (list.empty()) list = "serif";
    // Stored under the name exactly as given, so "SimSun" and "simsun" have separate entries with
    // equal lists.
    cache.emplace(name, list);
    return list;
}
