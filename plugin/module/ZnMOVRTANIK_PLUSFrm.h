#pragma once
// The module's main window: the window SHOW_MOVRTANIK_PLUS hands to the host, owned by the host
// application object, implementing the host interface IModuleWindow.
#include "host/ModuleWindow.h"
#include "vcl/Forms.h"

class TFrmMOVRTANIK_PLUS : public TForm, public IModuleWindow {
    ZN_CLASS(TFrmMOVRTANIK_PLUS, TForm)
public:
    explicit TFrmMOVRTANIK_PLUS(TComponent* AOwner);
    ~TFrmMOVRTANIK_PLUS() override;

    // ---- IModuleWindow ----
    // Answers this window for IID_IModuleWindow and IID_IInterface, E_NOINTERFACE otherwise.
    int32_t QueryInterface(const TGUID& iid, void** object) override;
    // No reference counting: the host frees the window, never the interface.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    int32_t GetModuleState() override { return 0; }
    void ReloadNavigation() override { BuildNavigationTree(); }

    // Clears and rebuilds the navigation tree of business categories.
    void BuildNavigationTree();
};
