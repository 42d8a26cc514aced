// The exported functions: the main window as a new form, the list as a frame filling its parent
// and asking the caller's callback for parameters.
#include "entry/Exports.h"

#include "module/ZnMOVRTANIK_PLUS_list.h"
#include "module/ZnMOVRTANIK_PLUSFrm.h"

TForm* SHOW_MOVRTANIK_PLUS(const char* text, int32_t number, int32_t* resultCode) {
    if (resultCode) *resultCode = 0;
    return NewForm<TFrmMOVRTANIK_PLUS>(Application);
}

TFrame* SHOW_MOVRTANIK_PLUS_LIST(TWinControl* parent, int32_t number, TParamXmlFunc callback,
                                 intptr_t userData) {
    auto* frame = new TFramMOVRTANIK_PLUS_List(parent);
    frame->SetName("");
    // Callback and data are set before the parent, so anything that parenting triggers already
    // finds them.
    frame->SetParamCallback(callback);
    frame->SetCallbackData(userData);
    frame->SetParent(parent);
    frame->SetAlign(alClient);
    return frame;
}
