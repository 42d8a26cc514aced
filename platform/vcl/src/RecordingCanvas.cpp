// TRecordingCanvas: each drawing call recorded with its device rectangle, fixed text metrics, and
// lookups of what was drawn.
#include "vcl/RecordingCanvas.h"

TRecordingCanvas::TRecordingCanvas(TSize size) {
    m_states.push_back(State{Rect(0, 0, size.cx, size.cy), {0, 0}});
}

// Shifts the local rectangle by the current origin but does not cut it to the clip, so a record
// can lie wholly outside its clip.
TCanvasRecord TRecordingCanvas::Make(TCanvasOp op, const TRect& local) const {
    const State& s = m_states.back();
    TCanvasRecord r;
    r.op = op;
    r.rect = local.Offset(s.origin.x, s.origin.y);
    r.clip = s.clip;
    r.brushColor = Brush.Color;
    r.brushStyle = Brush.Style;
    r.penColor = Pen.Color;
    r.font = Font;
    return r;
}

void TRecordingCanvas::FillRect(const TRect& r) {
    Records.push_back(Make(TCanvasOp::FillRect, r));
}
void TRecordingCanvas::FrameRect(const TRect& r) {
    Records.push_back(Make(TCanvasOp::FrameRect, r));
}
void TRecordingCanvas::Rectangle(const TRect& r) {
    Records.push_back(Make(TCanvasOp::Rectangle, r));
}

void TRecordingCanvas::Ellipse(const TRect& r) {
    Records.push_back(Make(TCanvasOp::Ellipse, r));
}

void TRecordingCanvas::LineTo(int x, int y) {
    TCanvasRecord rec = Make(TCanvasOp::Line, Rect(m_penPos.x, m_penPos.y, x, y));
    const TPoint o = m_states.back().origin;
    // The two ends keep the direction of the line. The pen position itself stays in local
    // coordinates, so the origin is added only here.
    rec.from = {m_penPos.x + o.x, m_penPos.y + o.y};
    rec.to = {x + o.x, y + o.y};
    Records.push_back(rec);
    m_penPos = {x, y};
}

// ASCII characters count as half the font height, rounded up, and others as the full height. With
// height 13, one of each gives 7 + 13 = 20 wide and 16 high. A stray byte counts as one wide
// character, so the loop always advances.
TSize TRecordingCanvas::TextExtent(const std::string& text) {
    const int h = Font.PixelHeight();
    int w = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        if (c >= 0x80) {
            n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            w += h;
        } else {
            w += (h + 1) / 2;
        }
        i += n;
    }
    return {w, h + 3};
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
    const TSize s = TextExtent(text);
    TCanvasRecord rec = Make(TCanvasOp::TextOut, Bounds(x, y, s.cx, s.cy));
    rec.text = text;
    Records.push_back(rec);
}

int TRecordingCanvas::DrawText(const std::string& text, TRect& r, uint32_t flags) {
    // A call that only measures draws nothing and leaves no record. The record is made before the
    // base call, which may change r.
    if (!(flags & DT_CALCRECT)) {
        TCanvasRecord rec = Make(TCanvasOp::DrawText, r);
        rec.text = text;
        rec.flags = flags;
        Records.push_back(rec);
    }
    return TCanvas::DrawText(text, r, flags);
}

void TRecordingCanvas::DrawTextLine(int x, int y, const std::string& text, int underline) {
    const TSize s = TextExtent(text);
    TCanvasRecord rec = Make(TCanvasOp::TextLine, Bounds(x, y, s.cx, s.cy));
    rec.text = text;
    rec.underline = underline;
    Records.push_back(rec);
}

void TRecordingCanvas::DrawCheckBox(const TRect& r, bool checked, bool enabled, bool flat) {
    TCanvasRecord rec = Make(TCanvasOp::CheckBox, r);
    rec.checked = checked;
    rec.enabled = enabled;
    rec.flat = flat;
    Records.push_back(rec);
}

void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    Records.push_back(Make(TCanvasOp::Draw, Bounds(x, y, bitmap.Width(), bitmap.Height())));
}

void TRecordingCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    Records.push_back(Make(TCanvasOp::StretchDraw, r));
}

void TRecordingCanvas::PushState(const TRect& clip, TPoint originOffset) {
    const State& top = m_states.back();
    State next;
    // The new clip is given in the current local coordinates and can only shrink the old one. With
    // origin {10, 10}, a clip of 0 to 50 becomes 10 to 60 before the cut.
    next.clip = clip.Offset(top.origin.x, top.origin.y).Intersect(top.clip);
    next.origin = {top.origin.x + originOffset.x, top.origin.y + originOffset.y};
    // Made before the new state is pushed, so the rectangle is shifted by the old origin; the clip
    // is then replaced by the new one.
    TCanvasRecord rec = Make(TCanvasOp::PushState, clip);
    rec.clip = next.clip;
    Records.push_back(rec);
    m_states.push_back(next);
}

void TRecordingCanvas::PopState() {
    if (m_states.size() <= 1) return;
    m_states.pop_back();
    // Recorded after the pop, so it carries the restored clip.
    Records.push_back(Make(TCanvasOp::PopState, {}));
}

TRect TRecordingCanvas::ClipRect() const {
    const State& s = m_states.back();
    // Turns the stored clip back into local coordinates, the reverse of the shift in PushState.
    return s.clip.Offset(-s.origin.x, -s.origin.y);
}

std::vector<TCanvasRecord> TRecordingCanvas::Of(TCanvasOp op) const {
    std::vector<TCanvasRecord> out;
    for (const TCanvasRecord& r : Records)
        if (r.op == op) out.push_back(r);
    return out;
}

// Lists text in drawing order. DrawText records are left out, here and in FindText.
std::vector<std::string> TRecordingCanvas::Texts() const {
    std::vector<std::string> out;
    for (const TCanvasRecord& r : Records)
        if (r.op == TCanvasOp::TextOut || r.op == TCanvasOp::TextLine) out.push_back(r.text);
    return out;
}

// Returns the first match as a pointer into Records, so further drawing may make it invalid.
const TCanvasRecord* TRecordingCanvas::FindText(const std::string& text) const {
    for (const TCanvasRecord& r : Records)
        if ((r.op == TCanvasOp::TextOut || r.op == TCanvasOp::TextLine) && r.text == text) return &r;
    return nullptr;
}
