#pragma once
// The module's two exported functions, by these exact names with C linkage. The platform has no
// callee-cleans calling convention, so they use the standard one.
#include <cstdint>

#include "host/ParamCallback.h"

class TForm;
class TFrame;
class TWinControl;

#define ZN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Creates a new main window owned by the host application object and returns it, not yet shown.
// `text` (UTF-8, may be null) and `number` are not used; 0 is written through `resultCode` when it
// is not null, before anything else.
ZN_MODULE_EXPORT TForm* SHOW_MOVRTANIK_PLUS(const char* text, int32_t number, int32_t* resultCode);

// Creates the operating-period list as a frame owned by `parent` and placed in it, filling its
// client area, with an empty name so that several frames can share one owner. The frame keeps
// `callback` and hands `userData` back to it unchanged; `number` is not used. The frame is not
// refreshed here; its creator does that.
ZN_MODULE_EXPORT TFrame* SHOW_MOVRTANIK_PLUS_LIST(TWinControl* parent, int32_t number, TParamXmlFunc callback,
                                                  intptr_t userData);

// The signature of SHOW_MOVRTANIK_PLUS_LIST, as navigation leaves hold it.
using TListFactory = TFrame* (*)(TWinControl* parent, int32_t number, TParamXmlFunc callback,
                                 intptr_t userData);
