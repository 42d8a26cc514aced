#pragma once
// Bitmap buttons and speed buttons.
#include <string>

#include "vcl/BasicCtrls.h"
#include "vcl/Graphics.h"

enum TBitBtnKind : uint8_t {
    bkCustom,
    bkHelp,
    bkOK,
    bkCancel,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkYes,
    bkNo,
    bkClose,
    bkAll
};
enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Paints a glyph (of NumGlyphs side-by-side images: normal, disabled, ...) and a caption into r.
void PaintButtonGlyphAndCaption(TCanvas& canvas, const TRect& r, const TBitmap& glyph, int numGlyphs,
                                const std::string& caption, TButtonLayout layout, int margin, int spacing,
                                bool enabled, bool pressed);

class TBitBtn : public TButton {
    ZN_CLASS(TBitBtn, TButton)
public:
    explicit TBitBtn(TComponent* AOwner);
    TBitmap& Glyph() { return m_glyph; }
    const TBitmap& Glyph() const { return m_glyph; }
    void SetGlyph(const TBitmap& b) {
        m_glyph = b;
        Invalidate();
    }
    // How many images the glyph holds side by side (1 to 4: normal, disabled, pressed, down).
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int n);
    // A standard kind sets the caption, modal result, Default/Cancel and a stock glyph.
    TBitBtnKind Kind() const { return m_kind; }
    void SetKind(TBitBtnKind k);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout l) {
        m_layout = l;
        Invalidate();
    }
    int Margin() const { return m_margin; }
    void SetMargin(int m) {
        m_margin = m;
        Invalidate();
    }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int s) {
        m_spacing = s;
        Invalidate();
    }
    void Paint(TCanvas& canvas) override;
    // A bkClose button closes its form after OnClick.
    void Click() override;

private:
    TBitmap m_glyph;
    int m_numGlyphs{1};
    TBitBtnKind m_kind{bkCustom};
    TButtonLayout m_layout{blGlyphLeft};
    int m_margin{-1}, m_spacing{4};
};

class TSpeedButton : public TGraphicControl {
    ZN_CLASS(TSpeedButton, TGraphicControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TSpeedButton(TComponent* AOwner);
    bool Flat() const { return m_flat; }
    void SetFlat(bool v) {
        m_flat = v;
        Invalidate();
    }
    TBitmap& Glyph() { return m_glyph; }
    const TBitmap& Glyph() const { return m_glyph; }
    void SetGlyph(const TBitmap& b) {
        m_glyph = b;
        Invalidate();
    }
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int n);
    // Buttons of one non-zero GroupIndex under one parent act as radio buttons: one is Down.
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int g) { m_groupIndex = g; }
    bool Down() const { return m_down; }
    void SetDown(bool d);
    // A group whose down button may be released with a second click.
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool v) { m_allowAllUp = v; }
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout l) {
        m_layout = l;
        Invalidate();
    }

    // Toggles Down in a group, then runs OnClick or the action.
    void Click() override;
    void Paint(TCanvas& canvas) override;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void ActionChange(TBasicAction* sender) override;

private:
    TBitmap m_glyph;
    int m_numGlyphs{1};
    int m_groupIndex{0};
    bool m_flat{false}, m_down{false}, m_allowAllUp{false}, m_pressed{false};
    TButtonLayout m_layout{blGlyphLeft};
};
