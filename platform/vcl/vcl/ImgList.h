#pragma once
// Image lists: equal-sized images drawn by index, enabled or greyed.
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Graphics.h"

class TCustomImageList : public TComponent {
    ZN_CLASS(TCustomImageList, TComponent)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCustomImageList(TComponent* AOwner);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Changing the size clears the list.
    void SetWidth(int w);
    void SetHeight(int h);
    int Count() const { return static_cast<int>(m_images.size()); }

    // Adds the image (a bitmap wider than Width adds one image per Width-wide strip); pixels whose
    // mask pixel is white (0x00FFFFFF) are transparent. Returns the index of the first one.
    int Add(const TBitmap& image, const TBitmap* mask = nullptr);
    // As Add, with the pixels of `maskColor` transparent.
    int AddMasked(const TBitmap& image, TColor maskColor);
    void Delete(int index);
    void Clear();
    // The image at `index` (raises EListError when out of range).
    const TBitmap& Image(int index) const;
    void GetBitmap(int index, TBitmap& out) const;
    // Draws the image with its top-left at (x, y); greyed when not enabled. An index out of range
    // draws nothing.
    void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true) const;

    TNotifyEvent OnChange;

private:
    void Changed();
    int m_width{16}, m_height{16};
    std::vector<TBitmap> m_images;
};

class TImageList : public TCustomImageList {
    ZN_CLASS(TImageList, TCustomImageList)
public:
    explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
};

// Simple built-in pictures for tool bars, trees and buttons, drawn in code at any size.
enum class TStockGlyph : uint8_t {
    Folder,
    Document,
    DocumentSelected,
    New,
    Open,
    Edit,
    Delete,
    Refresh,
    Find,
    Excel,
    Print,
    Close,
    Ok,
    Cancel,
    Verify,
    Undo,
    Tools,
};
// The picture on a transparent background (alpha 0).
TBitmap StockGlyph(TStockGlyph kind, int width, int height);
