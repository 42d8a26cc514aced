// Snapshots painted on an image surface over the window colour, and PNG files written and read
// through cairo.
#include "render/Snapshot.h"

#include <cairo.h>

#include <algorithm>

#include "render/CairoCanvas.h"
#include "render/DisplayScale.h"
#include "render/Renderer.h"

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

} // namespace

// The size never falls below 1 by 1, so a control with zero width or height still gives a valid
// surface. Painting happens in design pixels; the device scale set on the surface turns them into
// the larger or smaller pixel grid.
TBitmap SnapshotToBitmap(TControl& control, double scale) {
    ActivateRenderer();
    const int w = std::max(1, control.Width()), h = std::max(1, control.Height());
    // Written as a negated range test so that NaN, which fails both comparisons, also becomes 1.0,
    // as 0 or 5.0 does.
    if (!(scale >= 0.5 && scale <= 4.0)) scale = 1.0;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, DevicePixels(w, scale), DevicePixels(h, scale));
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    // What a control leaves unpainted shows as the window colour, not black.
    const TColor back = ColorToRGB(clBtnFace);
    cairo_set_source_rgb(cr, GetRValue(back) / 255.0, GetGValue(back) / 255.0, GetBValue(back) / 255.0);
    cairo_paint(cr);
    {
        // The inner block ends the canvas's life before the context it draws through is destroyed.
        TCairoCanvas canvas(cr, {w, h});
        control.PaintTo(canvas);
    }
    cairo_destroy(cr);
    TBitmap bitmap = SurfaceToBitmap(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

bool SaveBitmapToPng(const TBitmap& bitmap, const std::string& path, std::string* error) {
    if (bitmap.Empty()) {
        SetError(error, "empty image");
        return false;
    }
    cairo_surface_t* surface = BitmapToSurface(bitmap);
    // The status is kept so that the surface can be released before either return.
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        SetError(error, "cannot write " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

bool SnapshotToPng(TControl& control, const std::string& path, std::string* error, double scale) {
    return SaveBitmapToPng(SnapshotToBitmap(control, scale), path, error);
}

TBitmap LoadBitmapFromPng(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    TBitmap bitmap;
    // On failure cairo returns a surface in an error state, not null, so the status decides and
    // the destroy below suits both cases. An unreadable file gives an empty bitmap.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) bitmap = SurfaceToBitmap(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}
