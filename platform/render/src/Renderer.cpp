#include "render/Renderer.h"

#include <cairo.h>

#include <memory>

#include "render/CairoCanvas.h"

namespace {

// A screen canvas on a 1 x 1 surface: its metrics are those of every screen canvas.
class MeasuringHolder {
public:
    MeasuringHolder()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_cr(cairo_create(m_surface)),
          m_canvas(std::make_unique<TCairoCanvas>(m_cr, TSize{1, 1}, TCairoTarget::Screen)) {}
    ~MeasuringHolder() {
        if (&MeasuringCanvas() == m_canvas.get()) SetMeasuringCanvas(nullptr);
        m_canvas.reset();
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    TCairoCanvas* Canvas() { return m_canvas.get(); }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    std::unique_ptr<TCairoCanvas> m_canvas;
};

std::unique_ptr<MeasuringHolder>& Holder() {
    static std::unique_ptr<MeasuringHolder> holder;
    return holder;
}

} // namespace

void ActivateRenderer() {
    auto& holder = Holder();
    if (!holder) holder = std::make_unique<MeasuringHolder>();
    SetMeasuringCanvas(holder->Canvas());
}

void DeactivateRenderer() {
    auto& holder = Holder();
    if (holder && &MeasuringCanvas() == holder->Canvas()) SetMeasuringCanvas(nullptr);
    holder.reset();
}

bool RendererActive() {
    auto& holder = Holder();
    return holder && &MeasuringCanvas() == holder->Canvas();
}
