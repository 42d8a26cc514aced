#pragma once
// Where everything of the grid stands on screen for its present state: computed afresh for each
// paint and each mouse event, from the columns, the options, the size and the scroll position.
#include <algorithm>
#include <vector>

#include "grid/DBGridEh.h"

// The parts of a scroll bar along its length, for painting it and for hitting it with the mouse.
struct ScrollBarParts {
    int trackStart{0}, trackEnd{0}; // between the arrow buttons
    int thumbStart{0}, thumbLen{0};
};

inline ScrollBarParts ComputeScrollBar(int start, int end, int position, int maxPosition, int page) {
    ScrollBarParts b;
    const int arrow = std::min(TDBGridEh::ScrollBarSize, (end - start) / 2);
    b.trackStart = start + arrow;
    b.trackEnd = end - arrow;
    const int track = std::max(0, b.trackEnd - b.trackStart);
    const long long total = static_cast<long long>(maxPosition) + page;
    b.thumbLen = total > 0 ? static_cast<int>(track * static_cast<long long>(page) / total) : track;
    b.thumbLen = std::clamp(b.thumbLen, std::min(8, track), track);
    b.thumbStart =
        b.trackStart + (maxPosition > 0 ? static_cast<int>(static_cast<long long>(track - b.thumbLen) *
                                                           position / maxPosition)
                                        : 0);
    return b;
}

struct TDBGridEh::ColumnSlot {
    TColumnEh* column{nullptr};
    int index{-1};         // in Columns
    int visibleIndex{-1};  // in VisibleColumns
    int left{0}, right{0}; // the cell, right exclusive; the column line (if any) follows
    bool frozen{false};
};

struct TDBGridEh::Layout {
    TRect inner; // inside the border
    bool indicator{false};
    int indicatorLeft{0}, indicatorRight{0};
    bool titles{false};
    int levels{1}; // title levels
    int levelHeight{0};
    int titleTop{0}, titleBottom{0}; // title cells; a row line follows
    int dataTop{0}, dataBottom{0};   // the area of the data rows
    int dataLeft{0}, dataRight{0};   // columns (indicator included) stand between these
    int footerTop{0}, footerBottom{0};
    int footerRowHeight{0};
    int rowHeight{0}; // cell height
    int rowPitch{0};  // cell height and row line
    int colLine{0}, rowLine{0};
    int rowsFit{1};   // whole rows that fit (at least 1)
    int rowsShown{0}; // rows painted (the last may be cut off)
    int recordCount{0};
    int top{0};         // position of the first row's record
    int frozenRight{0}; // where the scrolling columns begin
    int frozenCount{0};
    int visibleCount{0};
    int leftCol{0};
    int maxLeftCol{0};
    int scrollPageCols{1};         // scrolling columns that fit at once
    std::vector<ColumnSlot> slots; // frozen columns, then the scrolling ones on screen
    bool vbar{false}, hbar{false};
    TRect vbarRect, hbarRect;

    // The largest top position: the last record in the last whole row.
    int MaxTop() const { return std::max(0, recordCount - rowsFit); }
    ScrollBarParts VBarParts() const {
        return ComputeScrollBar(vbarRect.Top, vbarRect.Bottom, top, MaxTop(), rowsFit);
    }
    ScrollBarParts HBarParts() const {
        return ComputeScrollBar(hbarRect.Left, hbarRect.Right, leftCol, maxLeftCol, scrollPageCols);
    }

    const ColumnSlot* SlotOf(const TColumnEh* column) const {
        for (const ColumnSlot& s : slots)
            if (s.column == column) return &s;
        return nullptr;
    }
};

// A drag in progress: a column being resized, a title being pressed, a scroll-bar thumb.
struct TDBGridEh::Drag {
    enum Kind { Resize, TitlePress, VThumb, HThumb } kind{Resize};
    TColumnEh* column{nullptr};
    int startX{0}, startY{0};
    int startWidth{0};
    int startTop{0};
    bool inside{true}; // a pressed title is still under the mouse
};
