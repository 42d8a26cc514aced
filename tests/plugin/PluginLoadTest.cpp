// The built plug-in, loaded with dlopen and called by name as a host does.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/ParamCallback.h"
#include "rtl/DynLib.h"
#include "rtl/SharedMemory.h"
#include "rtl/StringList.h"
#include "vcl/Forms.h"
#include "zn/FakeHost.h"
#include "zn/ModuleWindow.h"

namespace {

using TShowWindow = TForm* (*)(const char* text, int32_t number, int32_t* resultCode);
using TShowList = TFrame* (*)(TWinControl* parent, int32_t number, TParamXmlFunc callback, intptr_t userData);

// The names a shared object exports: defined symbols of its dynamic symbol table with global, weak
// or unique binding and default or protected visibility.
std::set<std::string> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        ADD_FAILURE() << "not an ELF file: " << path;
        return names;
    }
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) {
        ADD_FAILURE() << "not a 64-bit ELF file: " << path;
        return names;
    }
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr symtab = section(i);
        if (symtab.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strtab = section(symtab.sh_link);
        for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= symtab.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes.data() + symtab.sh_offset + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            const int vis = ELF64_ST_VISIBILITY(sym.st_other);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
            if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
            names.insert(bytes.data() + strtab.sh_offset + sym.st_name);
        }
    }
    return names;
}

// How many mappings of this process show the shared block named `name`.
int MappingsOf(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    const std::string path = "/dev/shm" + TSharedBlock::PosixName(name);
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            ++count;
        else if (line.find(path + " (deleted)") != std::string::npos)
            ++count;
    }
    return count;
}

std::string BlockName(HWND handle) {
    return "GlobalMemoryVariantOf" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(handle)));
}

bool DeclineParams(intptr_t, std::string&) {
    return false;
}

} // namespace

TEST(PluginLoad, ExportsExactlyItsTwoEntryPoints) {
    const std::set<std::string> expected{"SHOW_MOVRTANIK_PLUS", "SHOW_MOVRTANIK_PLUS_LIST"};
    std::set<std::string> exported = ExportedSymbols(ZN_PLUGIN_FILE);
    std::ostringstream list;
    for (const std::string& name : exported)
        list << name << "\n";
    EXPECT_EQ(exported, expected) << exported.size() << " names exported:\n" << list.str();
}

TEST(PluginLoad, LoadCallBothExportsAndUnload) {
    TFakeHostServices host;
    TApplication app;
    const std::string block = BlockName(app.Handle());
    const int before = MappingsOf(block);

    void* plugin = dlopen(ZN_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(plugin) << dlerror();
    EXPECT_EQ(TakeLibraryStartError(), "");
    EXPECT_EQ(MappingsOf(block), before + 1); // the start opened the host's block

    auto show = reinterpret_cast<TShowWindow>(dlsym(plugin, "SHOW_MOVRTANIK_PLUS"));
    auto showList = reinterpret_cast<TShowList>(dlsym(plugin, "SHOW_MOVRTANIK_PLUS_LIST"));
    ASSERT_TRUE(show && showList);

    TForm* window = show(nullptr, 0, nullptr);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Owner(), &app);
    EXPECT_EQ(window->ClassName(), "TFrmMOVRTANIK_PLUS");
    EXPECT_EQ(window->Caption(), "FrmMOVRTANIK_PLUS");
    EXPECT_FALSE(window->Visible());
    // The module's classes share the platform's class identity and published properties.
    EXPECT_TRUE(window->InheritsFrom(TCustomForm::StaticClass()));
    EXPECT_TRUE(window->InheritsFrom(TComponent::StaticClass()));
    EXPECT_TRUE(IsPublishedProp(window, "Visible"));
    EXPECT_TRUE(IsPublishedProp(window, "Name"));

    auto* module = dynamic_cast<IModuleWindow*>(window);
    ASSERT_TRUE(module);
    void* queried = nullptr;
    EXPECT_EQ(module->QueryInterface(IID_IModuleWindow, &queried), S_OK);
    EXPECT_EQ(queried, static_cast<void*>(module));
    EXPECT_EQ(module->GetModuleState(), 0);

    int32_t resultCode = 77;
    TForm* second = show("文本", 5, &resultCode);
    EXPECT_EQ(resultCode, 0);
    ASSERT_TRUE(second);
    EXPECT_NE(second, window);
    EXPECT_NE(second->Name(), window->Name());

    TForm* parent = new TForm(&app);
    TFrame* first = showList(parent, 1, DeclineParams, 42);
    TFrame* other = showList(parent, 1, DeclineParams, 43);
    ASSERT_TRUE(first && other);
    EXPECT_NE(first, other);
    for (TFrame* frame : {first, other}) {
        EXPECT_EQ(frame->ClassName(), "TFramMOVRTANIK_PLUS_List");
        EXPECT_EQ(frame->Owner(), parent);
        EXPECT_EQ(frame->Parent(), parent);
        EXPECT_EQ(frame->Align(), alClient);
        EXPECT_EQ(frame->Name(), "");
    }
    EXPECT_EQ(parent->ControlCount(), 2);

    // The objects' code lives in the plug-in: free them before it goes.
    delete parent;
    delete second;
    delete window;
    EXPECT_EQ(dlclose(plugin), 0);
    EXPECT_EQ(MappingsOf(block), before); // the end closed the block
}

TEST(PluginLoad, AStartFailureIsReportedToTheLoaderInsteadOfCrashing) {
    ASSERT_EQ(Application, nullptr);
    void* plugin = dlopen(ZN_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(plugin) << dlerror();
    const std::string error = TakeLibraryStartError();
    EXPECT_NE(error.find("应用程序对象"), std::string::npos) << error;
    EXPECT_EQ(TakeLibraryStartError(), ""); // taken once
    EXPECT_EQ(dlclose(plugin), 0);
}

TEST(PluginLoad, ABlockThatCannotBeMappedFailsTheLoadWithTheSystemError) {
    TFakeHostServices host;
    TApplication app;
    const std::string block = BlockName(app.Handle());
    // The host made its block too small to hold the colours.
    TSharedBlock tooSmall;
    tooSmall.OpenOrCreate(block, 16);
    tooSmall.SetRemovesNameOnClose(true);

    void* plugin = dlopen(ZN_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(plugin) << dlerror();
    const std::string error = TakeLibraryStartError();
    EXPECT_NE(error.find("System Error.  Code: " + std::to_string(EINVAL)), std::string::npos) << error;
    EXPECT_NE(error.find(block), std::string::npos) << error;
    EXPECT_EQ(MappingsOf(block), 1); // only the host's own
    EXPECT_EQ(dlclose(plugin), 0);
}

namespace {
// The address range the loaded library `handle` occupies, from its program headers.
std::pair<uintptr_t, size_t> MappedRange(void* handle) {
    struct TQuery {
        uintptr_t base = 0;
        uintptr_t low = UINTPTR_MAX, high = 0;
    } query;
    Dl_info info{};
    dladdr(dlsym(handle, "SHOW_MOVRTANIK_PLUS"), &info);
    query.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    dl_iterate_phdr(
        [](dl_phdr_info* lib, size_t, void* data) {
            auto* q = static_cast<TQuery*>(data);
            if (lib->dlpi_addr != q->base) return 0;
            for (int i = 0; i < lib->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = lib->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                q->low = std::min<uintptr_t>(q->low, lib->dlpi_addr + ph.p_vaddr);
                q->high = std::max<uintptr_t>(q->high, lib->dlpi_addr + ph.p_vaddr + ph.p_memsz);
            }
            return 1;
        },
        &query);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t low = query.low & ~(page - 1);
    return {low, ((query.high + page - 1) & ~(page - 1)) - low};
}

// Loads, uses a list frame, unloads, lets the process's memory take the freed range, loads again
// elsewhere and uses a list frame again; the exit code says how far it came.
[[noreturn]] void ReloadElsewhereAndExit() {
    TFakeHostServices host;
    TApplication app;
    // The generic list frame's class is the plug-in's own: its published properties come and go with it.
    const TClassMeta& listFrameClass = TClassMeta::Register("TBaseListFrame", &TFrame::StaticClass());
    auto useListFrame = [&](void* plugin) {
        auto showList = reinterpret_cast<TShowList>(dlsym(plugin, "SHOW_MOVRTANIK_PLUS_LIST"));
        TForm* parent = new TForm(&app);
        TFrame* frame = showList(parent, 1, DeclineParams, 1);
        // The plug-in's Publish step runs on the first look-up through its own class.
        bool ok =
            frame && IsPublishedProp(frame, "MultiSelect") && listFrameClass.FindProperty("MultiSelect");
        if (ok) {
            SetPropValue(frame, "MultiSelect", true);
            ok = GetPropValue(frame, "MultiSelect").ToBool();
        }
        delete parent;
        return ok;
    };
    void* plugin = dlopen(ZN_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!plugin || !useListFrame(plugin)) std::_Exit(2);
    const std::pair<uintptr_t, size_t> range = MappedRange(plugin);
    if (dlclose(plugin) != 0 || dlopen(ZN_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD)) std::_Exit(3);
    if (listFrameClass.FindProperty("MultiSelect")) std::_Exit(7);
    void* taken = mmap(reinterpret_cast<void*>(range.first), range.second, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (taken != reinterpret_cast<void*>(range.first)) std::_Exit(4);
    plugin = dlopen(ZN_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!plugin || MappedRange(plugin).first == range.first) std::_Exit(5);
    const bool ok = useListFrame(plugin);
    dlclose(plugin);
    std::_Exit(ok ? 0 : 6);
}
} // namespace

// What the plug-in registers (its classes' published accessors) must leave with it: a second load
// at another address would otherwise meet accessors that point into the range the first one held.
TEST(PluginLoad, LoadingAgainAfterUnloadingWorksWhereverTheLibraryLands) {
    EXPECT_EXIT(ReloadElsewhereAndExit(), ::testing::ExitedWithCode(0), "");
}
