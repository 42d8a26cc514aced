#pragma once
// Putting a picture painted by cairo on an SDL window.
#include <cairo.h>
#include <SDL.h>

#include "render/DisplayScale.h"
#include "vcl/Graphics.h"

// A window's picture of `size` design pixels drawn at `scale`: the surface has the screen's pixels
// and cairo's device scale, so that everything draws in design pixels, crisp.
inline cairo_surface_t* CreateWindowPicture(TSize size, double scale) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, DevicePixels(size.cx, scale),
                                                    DevicePixels(size.cy, scale));
    cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

// Copies the whole picture (an RGB24 image surface of the window's size) to the window's surface
// and shows it; false when the window has no surface to show it on.
inline bool PresentToWindow(cairo_surface_t* picture, SDL_Window* window) {
    cairo_surface_flush(picture);
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return false;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(picture), cairo_image_surface_get_width(picture),
        cairo_image_surface_get_height(picture), 32, cairo_image_surface_get_stride(picture),
        SDL_PIXELFORMAT_RGB888);
    if (!source) return false;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
    return true;
}
