#pragma once
// A canvas for tests: deterministic font metrics, and a record of every operation with its
// rectangle (in device coordinates, the origin offsets applied), colours, font and text.
#include <string>
#include <vector>

#include "vcl/Graphics.h"

enum class TCanvasOp : uint8_t {
    FillRect,
    FrameRect,
    Rectangle,
    Ellipse,
    Line,
    TextOut,
    DrawText, // the call itself: rect = the given rectangle, flags
    TextLine, // one line laid out by DrawText: rect = where it stands, underline
    CheckBox,
    Draw,
    StretchDraw,
    PushState,
    PopState,
};

struct TCanvasRecord {
    TCanvasOp op{};
    TRect rect; // device coordinates
    TRect clip; // the clip in force, device coordinates
    TColor brushColor{0};
    TBrushStyle brushStyle{TBrushStyle::bsSolid};
    TColor penColor{0};
    TFont font;
    std::string text;
    int underline{-1};                                // TextLine: byte offset of the underlined character
    uint32_t flags{0};                                // DrawText flags
    bool checked{false}, enabled{false}, flat{false}; // CheckBox
    TPoint from, to;                                  // Line, device coordinates
};

class TRecordingCanvas : public TCanvas {
public:
    // `size` is the initial clip (the visible area).
    explicit TRecordingCanvas(TSize size = {4096, 4096});

    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void Rectangle(const TRect& r) override;
    void Ellipse(const TRect& r) override;
    void LineTo(int x, int y) override;
    // An ASCII character is ceil(h / 2) wide and any other character h wide, h being the font's
    // pixel height; a line is h + 3 high.
    TSize TextExtent(const std::string& text) override;
    void TextOut(int x, int y, const std::string& text) override;
    int DrawText(const std::string& text, TRect& r, uint32_t flags) override;
    void DrawCheckBox(const TRect& r, bool checked, bool enabled, bool flat) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override;
    void PushState(const TRect& clip, TPoint originOffset) override;
    void PopState() override;
    TRect ClipRect() const override;

    std::vector<TCanvasRecord> Records;
    // The records of one kind, in order.
    std::vector<TCanvasRecord> Of(TCanvasOp op) const;
    // The text of every TextOut and TextLine record, in order.
    std::vector<std::string> Texts() const;
    // The first TextOut or TextLine record with exactly this text, or null.
    const TCanvasRecord* FindText(const std::string& text) const;
    void Clear() { Records.clear(); }
    TPoint Origin() const { return m_states.back().origin; }

protected:
    void DrawTextLine(int x, int y, const std::string& text, int underline) override;

private:
    struct State {
        TRect clip;    // device
        TPoint origin; // device
    };
    TCanvasRecord Make(TCanvasOp op, const TRect& local) const;
    std::vector<State> m_states;
};
