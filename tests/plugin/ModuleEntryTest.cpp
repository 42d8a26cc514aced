// The module's start and end code and its two exports, linked into the test process, which decides
// when the start and end run.
#include <gtest/gtest.h>

#include "entry/Exports.h"
#include "entry/ModuleEntry.h"
#include "host/znPubUtils.h"
#include "module/ZnMOVRTANIK_PLUS_list.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"
#include "zn/FakeHost.h"

namespace {

// Writes the callback data into the XML, so the text shows which number was passed along: 16 gives
// FundID="16". Returning true tells the caller that the parameters were supplied.
bool FillParams(intptr_t userData, std::string& xml) {
    xml = "<param FundID=\"" + std::to_string(userData) + "\"/>";
    return true;
}

} // namespace

// The start needs a living application and throws EInvalidOperation without one, leaving no block
// mapped. The inner scope then runs start and end while an application exists.
TEST(PluginModuleEntry, StartOpensTheApplicationsBlockAndEndClosesIt) {
    EXPECT_THROW(ModuleStart(), EInvalidOperation); // no application yet
    EXPECT_FALSE(SharedBlockMapped());
    {
        TFakeHostServices host;
        TApplication app;
        ModuleStart();
        EXPECT_TRUE(SharedBlockMapped());
        ModuleEnd();
        EXPECT_FALSE(SharedBlockMapped());
        // A second end finds the block already closed and must return without throwing, since an
        // exception here would fail the test.
        ModuleEnd();
    }
}

TEST(PluginModuleEntry, MainWindowExport) {
    TFakeHostServices host;
    TApplication app;
    TForm* window = SHOW_MOVRTANIK_PLUS(nullptr, 0, nullptr);
    auto* frm = dynamic_cast<TFrmMOVRTANIK_PLUS*>(window);
    ASSERT_TRUE(frm);
    EXPECT_EQ(frm->Owner(), &app);
    EXPECT_EQ(frm->Caption(), "FrmMOVRTANIK_PLUS");
    EXPECT_EQ(frm->ClientWidth(), 1044);
    EXPECT_EQ(frm->ClientHeight(), 529);
    EXPECT_EQ(frm->Font().Name, "宋体");
    EXPECT_EQ(frm->Font().Height, -13);

    // The conversion may shift the address to the interface part of the window, so the query
    // results below are compared with this pointer and not with frm.
    IModuleWindow* module = frm;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(module->QueryInterface(IID_IModuleWindow, &object), S_OK);
    EXPECT_EQ(object, static_cast<void*>(module));
    EXPECT_EQ(module->QueryInterface(IID_IInterface, &object), S_OK);
    const TGUID other{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    // The pointer still holds the module from the query before, so the null checked next proves
    // that a refused query clears it.
    EXPECT_EQ(module->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module->GetModuleState(), 0);
    EXPECT_EQ(module->AddRef(), -1);
    EXPECT_EQ(module->Release(), -1); // the count governs nothing: the window lives on
    module->ReloadNavigation();
    EXPECT_EQ(frm->Caption(), "FrmMOVRTANIK_PLUS");

    // Every call makes a new window; the application frees them all.
    int32_t code = -5;
    // The code starts at -5, so reading 0 proves that the export wrote it. The first call passed
    // null there, so the result pointer is optional.
    TForm* second = SHOW_MOVRTANIK_PLUS("", 9, &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(second, window);
    // Finding each window under its own name also shows that the names differ, because one name
    // could not lead to two windows.
    EXPECT_EQ(app.FindComponent(window->Name()), window);
    EXPECT_EQ(app.FindComponent(second->Name()), second);
}

TEST(PluginModuleEntry, ListExportKeepsTheCallbackAndSharesOneOwner) {
    TFakeHostServices host;
    TApplication app;
    TForm* parent = new TForm(&app);
    // The size is set before the frames are made; with alClient both must fill the whole 400 by
    // 300 area.
    parent->SetClientWidth(400);
    parent->SetClientHeight(300);
    auto* a = dynamic_cast<TFramMOVRTANIK_PLUS_List*>(SHOW_MOVRTANIK_PLUS_LIST(parent, 1, FillParams, 15));
    // Only the callback data differs from the first call, 16 against 15, so a value shared between
    // frames would fail the checks below.
    auto* b = dynamic_cast<TFramMOVRTANIK_PLUS_List*>(SHOW_MOVRTANIK_PLUS_LIST(parent, 1, FillParams, 16));
    ASSERT_TRUE(a && b);
    for (auto* frame : {a, b}) {
        EXPECT_EQ(frame->Owner(), parent);
        EXPECT_EQ(frame->Parent(), parent);
        EXPECT_EQ(frame->Align(), alClient);
        EXPECT_EQ(frame->Width(), 400);
        EXPECT_EQ(frame->Height(), 300);
        EXPECT_EQ(frame->ParamCallback(), &FillParams);
    }
    EXPECT_EQ(a->CallbackData(), 15);
    EXPECT_EQ(b->CallbackData(), 16);
    std::string xml;
    ASSERT_TRUE(b->ParamCallback()(b->CallbackData(), xml));
    EXPECT_EQ(xml, "<param FundID=\"16\"/>");
    delete parent; // frees both frames
}

TEST(PluginModuleEntry, TheHostReachesTheInterfaceBySlotNumber) {
    TFakeHostServices host;
    TApplication app;
    // The pointer must be of the interface type, because the slot table is read from the first
    // word at its address.
    IModuleWindow* module = dynamic_cast<TFrmMOVRTANIK_PLUS*>(SHOW_MOVRTANIK_PLUS(nullptr, 0, nullptr));
    ASSERT_TRUE(module);
    // The host knows no class, only the slot order: query, add reference, release, state, reload.
    void* const* slots = *reinterpret_cast<void* const* const*>(module);
    using TQuery = int32_t (*)(IModuleWindow*, const TGUID&, void**);
    using TCount = int32_t (*)(IModuleWindow*);
    using TReload = void (*)(IModuleWindow*);
    void* object = nullptr;
    // A slot is called as a plain function, so the object that a member call passes implicitly is
    // given as the first argument.
    EXPECT_EQ(reinterpret_cast<TQuery>(slots[0])(module, IID_IModuleWindow, &object), S_OK);
    EXPECT_EQ(object, static_cast<void*>(module));
    EXPECT_EQ(reinterpret_cast<TCount>(slots[1])(module), -1);
    EXPECT_EQ(reinterpret_cast<TCount>(slots[2])(module), -1);
    EXPECT_EQ(reinterpret_cast<TCount>(slots[3])(module), 0);
    // Slot 4 returns nothing, so this only checks that the call comes back.
    reinterpret_cast<TReload>(slots[4])(module);
}
