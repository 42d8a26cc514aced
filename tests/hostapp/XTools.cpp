// Apart from the tests: Xlib's names (Screen, None, Bool ...) clash with the toolkit's and GoogleTest's.
#include "XTools.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

unsigned long X11WindowOf(uint32_t sdlWindowId) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

// A header of 32-bit fields (in the writer's byte order, told by the header size), the window's
// name, the colour map, then the image rows.
TBitmap ReadXwd(const std::string& bytes) {
    auto field = [&](size_t index, bool swap) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<uint8_t>(bytes[index * 4 + static_cast<size_t>(swap ? 3 - i : i)]);
        return v;
    };
    if (bytes.size() < 100) return {};
    const bool swap = field(0, false) > 0xFFFF; // header fields written least significant first
    auto f = [&](size_t i) { return field(i, swap); };
    const uint32_t headerSize = f(0), width = f(4), height = f(5), imageLsbFirst = f(7) == 0, bpp = f(11),
                   bytesPerLine = f(12), redMask = f(14), greenMask = f(15), blueMask = f(16),
                   colours = f(19);
    const size_t data = headerSize + static_cast<size_t>(colours) * 12;
    // A root dump of a 24-bit screen packs three bytes a pixel, in rows as long as the header says.
    const uint32_t pixelBytes = bpp / 8;
    if ((bpp != 32 && bpp != 24) || bytesPerLine < width * pixelBytes || redMask != 0xFF0000 ||
        greenMask != 0xFF00 || blueMask != 0xFF ||
        bytes.size() < data + static_cast<size_t>(height) * bytesPerLine)
        return {};
    TBitmap bitmap(static_cast<int>(width), static_cast<int>(height));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const uint8_t*>(bytes.data() + data + y * bytesPerLine + x * pixelBytes);
            uint32_t v = 0;
            for (uint32_t i = 0; i < pixelBytes; ++i)
                v |= static_cast<uint32_t>(p[imageLsbFirst ? i : pixelBytes - 1 - i]) << (8 * i);
            bitmap.SetPixel(static_cast<int>(x), static_cast<int>(y), 0xFF000000 | (v & 0xFFFFFF));
        }
    return bitmap;
}
