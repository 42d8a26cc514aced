// The host library functions looked up by name at each call with their quiet fallbacks: dictionaries,
// the database and working dates, dialog skinning, and the shared block of grid colours.
#include "host/znPubUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "rtl/CodePage.h"
#include "rtl/SharedMemory.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "zn/IniFile.h"
#include "zn/Utils.h"

namespace {

// Host function signatures (C linkage in the host libraries).
using TFillDictionaryToItems = int (*)(const char* name, TStrings* values, TStrings* texts);
using TGetDatabaseDate = double (*)();
using TSkinDialogForm = void (*)(TCustomForm* form, int option);

// The only state the module keeps between calls: the host's block while it is open.
TSharedBlock& Block() {
    static TSharedBlock block;
    return block;
}

bool ShowsCodesByDefault(const std::string& name) {
    return name == "用户账套" || name == "基金账套" || name == "管理账套";
}

int FillDictionaryImpl(const std::string& name, TStrings& values, TStrings& texts,
                       std::optional<bool> showCodes) {
    auto fill = reinterpret_cast<TFillDictionaryToItems>(
        GetLibProcAddress(kHostCommonLibrary, "FillDictionaryToItems"));
    if (!fill) return 0;
    const std::string narrowName = Utf8ToAnsi(name);

    // Both updates end in the order begun, also when an error passes; the first error is the one
    // the caller learns.
    TUpdateScope update(texts, values);
    const int rows = fill(narrowName.c_str(), &values, &texts);
    if (rows > 0 && showCodes.value_or(ShowsCodesByDefault(name))) {
        // A host that reports more rows than it put in the lists gets only those it put.
        const int n = std::min({rows, texts.Count(), values.Count()});
        for (int i = 0; i < n; ++i)
            texts.Put(i, values.Get(i) + "_" + texts.Get(i));
    }
    return rows;
}

std::string HostExecutableFileName() {
    if (Application && !Application->ExeName().empty()) return Application->ExeName();
    return ExecutableFileName();
}

} // namespace

int FillDictionary(const std::string& name, TStrings& values, TStrings& texts) {
    return FillDictionaryImpl(name, values, texts, std::nullopt);
}

int FillDictionary(const std::string& name, TStrings& values, TStrings& texts, bool showCodes) {
    return FillDictionaryImpl(name, values, texts, showCodes);
}

TDateTime DatabaseDate() {
    if (auto get =
            reinterpret_cast<TGetDatabaseDate>(GetLibProcAddress(kHostCommonLibrary, "GetDatabaseDate"))) {
        const double value = get();
        // A value no date can hold is the host's fault; the local clock stands in for it.
        if (std::isfinite(value) && std::fabs(value) < 2958466.0) return value;
    }
    return Now();
}

std::string HostSettingsFileName() {
    // An installed host keeps its settings in the user's folder, not beside its executable.
    if (std::string named = IniFilename(); !named.empty()) return named;
    return ChangeFileExt(HostExecutableFileName(), ".ini");
}

TDateTime WorkingDate() {
    int step = 0;
    ReadIniValue(HostSettingsFileName(), "SysInfo", "AccountDateStep", step);
    const double database = DatabaseDate();
    const double moved = std::trunc(database + step);
    static const double first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    if (moved >= first && moved <= last) return static_cast<TDateTime>(moved);
    // A step that leaves the calendar is a broken setting: the database date stands instead, and
    // the host's log hears of it once rather than at every default date.
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "znMOVRTANIK_PLUS: AccountDateStep %d moves the working date outside "
                     "0001-01-01 to 9999-12-31; the database date is used instead\n",
                     step);
    }
    return static_cast<TDateTime>(std::clamp(std::trunc(database), first, last));
}

std::string SharedBlockName(HWND handle) {
    return SharedBlockNameFor(static_cast<uint32_t>(handle));
}

void OpenSharedBlock(HWND handle) {
    TSharedBlock& block = Block();
    if (block.IsOpen()) return;
    block.OpenOrCreate(SharedBlockName(handle), kSharedBlockSize);
}

void CloseSharedBlock() {
    Block().Close();
}

bool SharedBlockMapped() {
    return Block().IsMapped();
}

std::optional<int32_t> SharedBlockInt32(size_t offset) {
    const TSharedBlock& block = Block();
    if (!block.IsMapped() || offset > block.Size() || block.Size() - offset < 4) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(block.Data()) + offset;
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

void SkinDialog(TCustomForm* form, int option) {
    auto skin = reinterpret_cast<TSkinDialogForm>(GetLibProcAddress(kHostSkinLibrary, "SkinDialogForm"));
    if (skin && SharedBlockMapped()) skin(form, option);
}
