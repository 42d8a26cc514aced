#pragma once
// A canvas on a 1 x 1 image: text measured on it has the metrics of the canvases that paint.
#include <cairo.h>

#include "render/CairoCanvas.h"

class TScratchCanvas {
public:
    explicit TScratchCanvas(TCairoTarget target = TCairoTarget::Screen)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_cr(cairo_create(m_surface)),
          m_canvas(m_cr, {1, 1}, target) {}
    ~TScratchCanvas() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    TScratchCanvas(const TScratchCanvas&) = delete;
    TScratchCanvas& operator=(const TScratchCanvas&) = delete;

    TCairoCanvas& Canvas() { return m_canvas; }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    TCairoCanvas m_canvas; // holds its own reference to the context
};
