#include "module/ZnMOVRTANIK_PLUSFrm.h"

#include <string>

namespace {

// The form's name, or "FrmMOVRTANIK_PLUS_n" when its owner holds one of that name already, as the
// framework names a second instance of a form: every call of the export makes a new window.
std::string UniqueFormName(const TComponent* owner) {
    const std::string base = "FrmMOVRTANIK_PLUS";
    if (!owner || !owner->FindComponent(base)) return base;
    for (int i = 1;; ++i) {
        std::string name = base + "_" + std::to_string(i);
        if (!owner->FindComponent(name)) return name;
    }
}

} // namespace

TFrmMOVRTANIK_PLUS::TFrmMOVRTANIK_PLUS(TComponent* AOwner) : TForm(AOwner) {
    SetName(UniqueFormName(AOwner));
    SetCaption("FrmMOVRTANIK_PLUS");
    SetClientWidth(1044);
    SetClientHeight(529);
    TFont font = Font();
    font.Name = "宋体";
    font.Height = -13;
    font.Charset = GB2312_CHARSET;
    SetFont(font);
}

TFrmMOVRTANIK_PLUS::~TFrmMOVRTANIK_PLUS() = default;

int32_t TFrmMOVRTANIK_PLUS::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return E_NOINTERFACE;
    if (iid == IID_IModuleWindow || iid == IID_IInterface) {
        *object = static_cast<IModuleWindow*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void TFrmMOVRTANIK_PLUS::BuildNavigationTree() {}
