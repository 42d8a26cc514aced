#pragma once
// Panel, image, bevel and radio group.
#include <string>
#include <vector>

#include "vcl/BasicCtrls.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public TCustomControl {
    ZN_CLASS(TCustomPanel, TCustomControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomPanel(TComponent* AOwner);
    TPanelBevel BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TPanelBevel v);
    TPanelBevel BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TPanelBevel v);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int v);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle v);
    // Of the caption within the panel.
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);

    void Paint(TCanvas& canvas) override;

protected:
    // Aligned children stay inside the bevels and border.
    void AdjustClientRect(TRect& rect) const override;

private:
    TPanelBevel m_bevelOuter{bvRaised}, m_bevelInner{bvNone};
    int m_bevelWidth{1}, m_borderWidth{0};
    TBorderStyle m_borderStyle{bsNone};
    TAlignment m_alignment{taCenter};
};

class TPanel : public TCustomPanel {
    ZN_CLASS(TPanel, TCustomPanel)
public:
    explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

class TImage : public TGraphicControl {
    ZN_CLASS(TImage, TGraphicControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TImage(TComponent* AOwner);
    TPicture& Picture() { return m_picture; }
    const TPicture& Picture() const { return m_picture; }
    // Scales the picture to the control's size.
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool v);
    // Leaves the picture's transparent colour out (bottom-left pixel).
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool v);
    bool Center() const { return m_center; }
    void SetCenter(bool v);
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool v);
    // Sizes the control to the picture.
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool v);
    // Picture changed through Picture(): repaint (and resize with AutoSize).
    void PictureChanged();

    void Paint(TCanvas& canvas) override;
    // The rectangle the picture is drawn into, in the control's coordinates.
    TRect DestRect() const;

private:
    TPicture m_picture;
    bool m_stretch{false}, m_transparent{false}, m_center{false}, m_proportional{false}, m_autoSize{false};
};

enum TBevelShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle : uint8_t { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
    ZN_CLASS(TBevel, TGraphicControl)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle s);
    void Paint(TCanvas& canvas) override;

private:
    TBevelShape m_shape{bsBox};
    TBevelStyle m_style{bsLowered};
};

// A group box of radio items, one chosen (ItemIndex), laid out in Columns.
class TCustomRadioGroup : public TCustomGroupBox {
    ZN_CLASS(TCustomRadioGroup, TCustomGroupBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomRadioGroup(TComponent* AOwner);
    // The item texts; call ItemsChanged after changing them.
    std::vector<std::string>& Items() { return m_items; }
    const std::vector<std::string>& Items() const { return m_items; }
    void ItemsChanged();
    int ItemIndex() const { return m_itemIndex; }
    // -1 chooses none; a change runs OnClick.
    void SetItemIndex(int index);
    int Columns() const { return m_columns; }
    void SetColumns(int c);
    // The rectangle of an item's radio and text, in the control's coordinates.
    TRect ItemRect(int index) const;

    void Paint(TCanvas& canvas) override;

protected:
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    uint32_t DlgCode() const override { return DLGC_WANTARROWS; }

private:
    std::vector<std::string> m_items;
    int m_itemIndex{-1};
    int m_columns{1};
};

class TRadioGroup : public TCustomRadioGroup {
    ZN_CLASS(TRadioGroup, TCustomRadioGroup)
public:
    explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};
