// Apart from the test: Xlib's names (Screen, None, Bool ...) clash with the toolkit's and GoogleTest's.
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
