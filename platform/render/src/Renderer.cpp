// The pango measuring canvas: a 1 x 1 screen canvas installed as the toolkit's measuring canvas and
// removed again.
#include "render/Renderer.h"

#include <memory>

#include "ScratchCanvas.h"

namespace {

// A screen canvas on a 1 x 1 surface: its metrics are those of every screen canvas.
class MeasuringHolder {
public:
    ~MeasuringHolder() {
        if (&MeasuringCanvas() == Canvas()) SetMeasuringCanvas(nullptr);
    }
    TCairoCanvas* Canvas() { return &m_scratch.Canvas(); }

private:
    TScratchCanvas m_scratch;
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
    // A measuring canvas that someone else installed meanwhile stays in place. Our own is
    // unregistered before the holder that owns it is destroyed.
    if (holder && &MeasuringCanvas() == holder->Canvas()) SetMeasuringCanvas(nullptr);
    holder.reset();
}

bool RendererActive() {
    auto& holder = Holder();
    return holder && &MeasuringCanvas() == holder->Canvas();
}
