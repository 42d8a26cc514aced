// libznSkin.so: gives the module's dialogs the host's look. The module looks up SkinDialogForm by
// name at run time and calls it at the end of every dialog's creation.
#include "vcl/Forms.h"

namespace {

// The host's dialog face: a light blue-grey ground under the standard Song typeface.
constexpr TColor HostDialogColor = 0x00F3EBE4; // 0x00BBGGRR
constexpr int HostDialogFontHeight = -12;

} // namespace

// `option` selects a variant of the look; every caller passes 0 and every value gives the same look.
extern "C" __attribute__((visibility("default"))) void SkinDialogForm(TCustomForm* form, int option) {
    if (!form) return;
    TFont font = form->Font();
    font.Name = "宋体";
    font.Height = HostDialogFontHeight;
    font.Charset = GB2312_CHARSET;
    font.Color = clWindowText;
    form->SetFont(font);
    form->SetColor(HostDialogColor);
}
