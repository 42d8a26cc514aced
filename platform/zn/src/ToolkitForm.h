#pragma once
// The toolkit's own windows (message box, wait window, folder chooser) are described by form files
// built into this library.
#include <string>

#include "vcl/FormFile.h"
#include "vcl/Forms.h"

namespace znint {

// Reads the toolkit window's form file, a resource of this library.
void ReadToolkitForm(TComponent& form, const std::string& name);

} // namespace znint
