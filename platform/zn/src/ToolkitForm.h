#pragma once
// The look the toolkit's own windows share (message box, wait window, folder chooser).
#include <string>

#include "vcl/FormFile.h"
#include "vcl/Forms.h"

namespace znint {

// Reads the toolkit window's form file, a resource of this library.
void ReadToolkitForm(TComponent& form, const std::string& name);

// The host's dialog font: 宋体, 12 pixels.
inline void UseToolkitFont(TForm& form) {
    TFont font = form.Font();
    font.Name = "宋体";
    font.Height = -12;
    form.SetFont(font);
}

// A fixed-size dialog with this caption, centred on the screen, in the host's font.
inline void StyleToolkitDialog(TForm& form, const std::string& caption) {
    form.SetCaption(caption);
    form.SetBorderStyle(bsDialog);
    form.SetPosition(poScreenCenter);
    UseToolkitFont(form);
}

} // namespace znint
