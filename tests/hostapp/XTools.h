#pragma once
// Helpers of the real-X tests: X window ids of SDL windows and window dumps as xwd writes them.
#include <cstdint>
#include <string>

#include "vcl/Graphics.h"

// The X window of an SDL window, 0 when it has none.
unsigned long X11WindowOf(uint32_t sdlWindowId);

// A window dump as xwd writes it (24- or 32-bit true colour); empty when it is not one.
TBitmap ReadXwd(const std::string& bytes);
