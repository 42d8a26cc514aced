// Painting of the grid: titles, indicator, data cells with their events, footers, scroll bars.
#include <algorithm>

#include "DBGridEhLayout.h"
#include "grid/DBGridEh.h"
#include "GridData.h"
#include "vcl/ImgList.h"

namespace {

// Lines around data and footer cells take this colour, while the title and indicator cells use
// kFixedLineColor.
constexpr TColor kDataLineColor = clSilver;
constexpr TColor kFixedLineColor = clBtnShadow;

// Leaves the brush solid and in the given colour, so a caller that needs another brush sets it
// afterwards. An empty rectangle draws nothing, which lets callers pass a line whose width is
// L.colLine or L.rowLine without testing for zero first.
void Fill(TCanvas& canvas, const TRect& r, TColor color) {
    if (r.IsEmpty()) return;
    canvas.Brush.Color = color;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.FillRect(r);
}

// Raised (or sunken) one-pixel edges inside r.
void Edges(TCanvas& canvas, const TRect& r, bool sunken) {
    if (r.Width() < 2 || r.Height() < 2) return;
    const TColor light = sunken ? clBtnShadow : clBtnHighlight;
    const TColor dark = sunken ? clBtnHighlight : clBtnShadow;
    // The light edges stop one pixel short and the dark ones run full length, so the top right and
    // bottom left corners come out dark. In a 10 by 10 rectangle at the origin, the light top edge
    // covers x 0 to 8 and the dark bottom edge x 0 to 9.
    Fill(canvas, {r.Left, r.Top, r.Right - 1, r.Top + 1}, light);
    Fill(canvas, {r.Left, r.Top, r.Left + 1, r.Bottom - 1}, light);
    Fill(canvas, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark);
    Fill(canvas, {r.Right - 1, r.Top, r.Right, r.Bottom}, dark);
}

enum class Dir { Up, Down, Left, Right };

// A filled triangle of `size` pixels across, centred in r.
void Triangle(TCanvas& canvas, const TRect& r, Dir dir, int size, TColor color) {
    // An odd size lets the triangle narrow by two pixels a step down to a one-pixel tip: size 7
    // gives depth 4 and strips of 7, 5, 3 and 1 pixels. Size 8 draws the same, and size 0 becomes
    // -1 and draws nothing.
    if (size % 2 == 0) --size;
    if (size < 1) return;
    const int depth = (size + 1) / 2;
    const bool vertical = dir == Dir::Up || dir == Dir::Down;
    // The bounding box is size by depth for Up and Down and depth by size for Left and Right, and
    // that box is what gets centred.
    const int cx = r.Left + (r.Width() - (vertical ? size : depth)) / 2;
    const int cy = r.Top + (r.Height() - (vertical ? depth : size)) / 2;
    // Step 0 is always the widest strip. Down and Right start it at the top or left, while Up and
    // Left count from the far side so that the tip points the other way.
    for (int i = 0; i < depth; ++i) {
        switch (dir) {
        case Dir::Down:
            Fill(canvas, {cx + i, cy + i, cx + size - i, cy + i + 1}, color);
            break;
        case Dir::Up:
            Fill(canvas, {cx + i, cy + depth - 1 - i, cx + size - i, cy + depth - i}, color);
            break;
        case Dir::Right:
            Fill(canvas, {cx + i, cy + i, cx + i + 1, cy + size - i}, color);
            break;
        case Dir::Left:
            Fill(canvas, {cx + depth - 1 - i, cy + i, cx + depth - i, cy + size - i}, color);
            break;
        }
    }
}

// Mixes each channel as weightB parts of b in total parts, rounding down: channels 0 and 255 with
// weights 1 of 4 give 63. System colours are resolved by ColorToRGB first, because the channel
// getters need real RGB values. Total must not be zero, and weightB must lie between 0 and total
// for the result to fit a byte.
TColor Blend(TColor a, TColor b, int weightB, int total) {
    const TColor ra = ColorToRGB(a), rb = ColorToRGB(b);
    auto mix = [&](int ca, int cb) {
        return static_cast<uint8_t>((ca * (total - weightB) + cb * weightB) / total);
    };
    return RGB(mix(GetRValue(ra), GetRValue(rb)), mix(GetGValue(ra), GetGValue(rb)),
               mix(GetBValue(ra), GetBValue(rb)));
}

// A scroll bar: arrow buttons at both ends, the track, the thumb.
void PaintScrollBar(TCanvas& canvas, const TRect& bar, bool vertical, const ScrollBarParts& parts) {
    // The track lighter than the buttons, as the classic dithered track looks.
    Fill(canvas, bar, Blend(clBtnFace, clWindow, 1, 2));
    // Each button is the piece of the bar outside the track. ComputeScrollBar limits an arrow to
    // half of the bar's length, so on a very short bar the buttons shrink instead of overlapping.
    TRect first = bar, second = bar;
    if (vertical) {
        first.Bottom = parts.trackStart;
        second.Top = parts.trackEnd;
    } else {
        first.Right = parts.trackStart;
        second.Left = parts.trackEnd;
    }
    for (const TRect& button : {first, second}) {
        Fill(canvas, button, clBtnFace);
        Edges(canvas, button, false);
    }
    Triangle(canvas, first, vertical ? Dir::Up : Dir::Left, 7, clBtnText);
    Triangle(canvas, second, vertical ? Dir::Down : Dir::Right, 7, clBtnText);
    // The parts are already canvas coordinates along the bar, not offsets into it. With a track of
    // 100 pixels, a page of 10 and a largest position of 30, the thumb is 100 * 10 / 40 = 25 long;
    // at position 30 it starts 75 into the track and so ends exactly at trackEnd.
    const int start = parts.thumbStart, thumb = parts.thumbLen;
    const TRect thumbRect = vertical ? TRect{bar.Left, start, bar.Right, start + thumb}
                                     : TRect{start, bar.Top, start + thumb, bar.Bottom};
    Fill(canvas, thumbRect, clBtnFace);
    Edges(canvas, thumbRect, false);
}

// Restores the paint canvas and painted row of the grid however painting ends.
class PaintScope {
public:
    // Saves what both slots held before, not fixed defaults, so a paint started within another one
    // gives the outer paint its values back. The position is only saved here; PaintDataRows sets
    // it row by row.
    PaintScope(TCanvas*& canvasSlot, int& positionSlot, TCanvas& canvas)
        : m_canvasSlot(canvasSlot), m_positionSlot(positionSlot), m_savedCanvas(canvasSlot),
          m_savedPosition(positionSlot) {
        m_canvasSlot = &canvas;
    }
    // Runs on an exception too, for example one thrown by a cell event, when PaintDataRows does
    // not reach its own reset of the row position.
    ~PaintScope() {
        m_canvasSlot = m_savedCanvas;
        m_positionSlot = m_savedPosition;
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    TCanvas*& m_canvasSlot;
    int& m_positionSlot;
    TCanvas* m_savedCanvas;
    int m_savedPosition;
};

} // namespace

// Decides whether the selection gets the full highlight colours: while the grid has the focus, or
// regardless of focus with dgAlwaysShowSelection.
bool TDBGridEh::HighlightOn() const {
    return Focused() || (m_options & dgAlwaysShowSelection);
}

// One layout is computed up front and handed to every step, so titles, rows, footers and scroll
// bars agree on positions. The order matters because later steps paint over earlier ones:
// background, cells, scroll bars, empty-grid focus frame, then border.
void TDBGridEh::Paint(TCanvas& canvas) {
    const Layout L = ComputeLayout();
    PaintScope scope(m_paintCanvas, m_paintPosition, canvas);
    const TFont savedFont = canvas.Font;
    const TBrush savedBrush = canvas.Brush;
    const TPen savedPen = canvas.Pen;

    // Space that no cell covers, such as that to the right of the last column or below the last
    // record, keeps this colour.
    Fill(canvas, L.inner, Color());
    {
        // The guard lives only for this block, so the scroll bars and the border are painted after
        // it has ended. Its rectangle reaches down to the footers, or to dataTop if that is lower.
        TCanvasStateGuard state(
            canvas, {L.inner.Left, L.inner.Top, L.dataRight, std::max(L.footerBottom, L.dataTop)}, {0, 0});
        if (L.titles) PaintTitles(canvas, L);
        PaintIndicator(canvas, L);
        PaintDataRows(canvas, L);
        PaintFooters(canvas, L);
    }
    PaintScrollBars(canvas, L);
    const TDataSet* ds = ActiveDataSet();
    if (Focused() && (!ds || ds->IsEmpty()) && L.dataBottom > L.dataTop + 2) {
        // No cell to frame: the data area shows that the grid has the focus.
        canvas.Pen.Color = clWindowText;
        canvas.Pen.Style = TPenStyle::psDot;
        // With a clear brush Rectangle draws just the dotted outline and leaves the background as
        // it is.
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle({L.inner.Left + 1, L.dataTop + 1, L.dataRight - 1, L.dataBottom - 1});
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    // FrameRect draws with the brush rather than the pen. The frame takes the outermost pixels of
    // the whole control, outside L.inner.
    if (m_borderStyle == bsSingle) {
        canvas.Brush.Color = clWindowFrame;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FrameRect({0, 0, Width(), Height()});
    }
    canvas.Font = savedFont;
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
}

// A pressed cell looks sunken even in a flat grid or without the 3D option, so that a click on a
// title stays visible. An unpressed cell gets raised edges only with threeD and when the grid is
// not flat.
void TDBGridEh::PaintFixedFrame(TCanvas& canvas, const TRect& r, bool pressed, bool threeD) {
    if (threeD && !m_flat)
        Edges(canvas, r, pressed);
    else if (pressed)
        Edges(canvas, r, true);
}

void TDBGridEh::PaintSortMarker(TCanvas& canvas, const TRect& r, TSortMarkerEh marker) {
    if (marker == smeNone) return;
    Triangle(canvas, r, marker == smeUp ? Dir::Up : Dir::Down, 7, clBtnText);
}

void TDBGridEh::PaintTitles(TCanvas& canvas, const Layout& L) {
    const bool threeD = (m_optionsEh & dghFixed3D) != 0;
    // Column lines beside the lowest title cells run down through the row line as well; without
    // row lines this equals L.titleBottom.
    const int bottomLine = L.titleBottom + L.rowLine;
    if (L.indicator) {
        const TRect r{L.indicatorLeft, L.titleTop, L.indicatorRight, L.titleBottom};
        Fill(canvas, r, m_fixedColor);
        PaintFixedFrame(canvas, r, false, threeD);
        Fill(canvas, {r.Right, L.titleTop, r.Right + L.colLine, bottomLine}, kFixedLineColor);
    }
    // Holds the title parts of each slot under the same index as L.slots, since the search for
    // bands compares neighbouring columns.
    std::vector<std::vector<std::string>> parts;
    parts.reserve(L.slots.size());
    for (const ColumnSlot& s : L.slots)
        parts.push_back(TitleParts(s.column));

    canvas.Font = m_titleFont;
    // Expects the background to be filled already and draws the text over it with a clear brush. A
    // pressed caption moves one pixel right and down along with the sunken frame.
    auto caption = [&](const std::string& text, TRect r, TAlignment alignment, bool pressed) {
        r = r.Inflated(-2, 0);
        if (pressed) r = r.Offset(1, 1);
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.DrawText(text, r, AlignmentDrawFlag(alignment) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        canvas.Brush.Style = TBrushStyle::bsSolid;
    };

    // Upper levels of multi-level titles: neighbours of the same region with equal leading parts
    // share one band.
    for (int level = 0; level + 1 < L.levels; ++level) {
        const int top = L.titleTop + level * L.levelHeight, bottom = top + L.levelHeight;
        size_t i = 0;
        while (i < L.slots.size()) {
            // A column whose parts end at this level has no band here; its own cell starts at this
            // level and is painted by the second loop.
            if (static_cast<int>(parts[i].size()) <= level + 1) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            // All parts down to this level must match, not just the current one: A, X, 1 and B, X,
            // 2 share no band at the second level, because their first parts differ. The size test
            // comes before std::equal so that it cannot read past the end of parts[j]. Frozen and
            // scrolling columns never share a band.
            while (j < L.slots.size() && L.slots[j].frozen == L.slots[i].frozen &&
                   static_cast<int>(parts[j].size()) > level + 1 &&
                   std::equal(parts[i].begin(), parts[i].begin() + level + 1, parts[j].begin()))
                ++j;
            const TRect band{L.slots[i].left, top, L.slots[j - 1].right, bottom};
            Fill(canvas, band, m_fixedColor);
            PaintFixedFrame(canvas, band, false, threeD);
            canvas.Font = m_titleFont;
            caption(parts[i][static_cast<size_t>(level)], band, taCenter, false);
            // Raised edges already mark the bottom of a 3D band, so the height becomes 0 and Fill
            // draws nothing; otherwise the line takes the band's last pixel row.
            Fill(canvas, {band.Left, bottom - (threeD && !m_flat ? 0 : 1), band.Right, bottom},
                 kFixedLineColor);
            Fill(canvas, {band.Right, top, band.Right + L.colLine, bottom}, kFixedLineColor);
            i = j;
        }
    }

    // Each column's own (lowest) title cell.
    for (size_t i = 0; i < L.slots.size(); ++i) {
        const ColumnSlot& s = L.slots[i];
        // A column with fewer parts than there are levels gets a taller cell. With three levels of
        // 18 pixels, a title of two parts starts 18 below titleTop and runs to titleBottom, and a
        // title of one part fills the full height.
        const int level = static_cast<int>(parts[i].size()) - 1;
        const TRect r{s.left, L.titleTop + std::min(level, L.levels - 1) * L.levelHeight, s.right,
                      L.titleBottom};
        const TColumnTitleEh& title = s.column->Title();
        // Dragging the mouse off a pressed title clears the inside flag, and the title is then
        // painted as released although the drag goes on.
        const bool pressed = m_drag && m_drag->kind == Drag::TitlePress && m_drag->column == s.column &&
                             m_drag->inside && title.TitleButton();
        Fill(canvas, r, title.Color() == clDefault ? m_fixedColor : title.Color());
        PaintFixedFrame(canvas, r, pressed, threeD || title.TitleButton());
        TRect textRect = r;
        if (title.SortMarker() != smeNone) {
            // Twelve pixels at the right are kept for the marker so that the caption does not run
            // under it. In a narrower cell the text rectangle shrinks to zero width instead of
            // turning inside out.
            textRect.Right = std::max(textRect.Left, textRect.Right - 12);
            PaintSortMarker(canvas, {textRect.Right, r.Top, r.Right - 2, r.Bottom}, title.SortMarker());
        }
        canvas.Font = m_titleFont;
        caption(parts[i].back(), textRect, title.Alignment(), pressed);
        Fill(canvas, {s.right, r.Top, s.right + L.colLine, bottomLine}, kFixedLineColor);
    }
    if (L.rowLine) {
        // The line under the titles ends with the last column on screen, or after the indicator
        // when no column is shown.
        const int right = L.slots.empty() ? L.indicatorRight + L.colLine : L.slots.back().right + L.colLine;
        Fill(canvas, {L.inner.Left, L.titleBottom, right, bottomLine}, kFixedLineColor);
    }
}

void TDBGridEh::PaintIndicator(TCanvas& canvas, const Layout& L) {
    if (!L.indicator) return;
    const bool threeD = (m_optionsEh & dghFixed3D) != 0;
    const int current = CurrentPosition();
    for (int r = 0; r < L.rowsShown; ++r) {
        const int top = L.dataTop + r * L.rowPitch;
        const TRect cell{L.indicatorLeft, top, L.indicatorRight, top + L.rowHeight};
        Fill(canvas, cell, m_fixedColor);
        PaintFixedFrame(canvas, cell, false, threeD);
        // Both sides are record positions, not screen rows, so the arrow disappears when the
        // current record is scrolled out of view.
        if (L.top + r == current) Triangle(canvas, cell, Dir::Right, 7, clWindowText);
        // This line covers the full row pitch and so stays unbroken from row to row, while the row
        // line below stops at the cell's right edge.
        Fill(canvas, {cell.Right, top, cell.Right + L.colLine, top + L.rowPitch}, kFixedLineColor);
        Fill(canvas, {cell.Left, cell.Bottom, cell.Right, cell.Bottom + L.rowLine}, kFixedLineColor);
    }
}

void TDBGridEh::PaintDataRows(TCanvas& canvas, const Layout& L) {
    TDataSet* ds = ActiveDataSet();
    if (!ds || L.rowsShown == 0) return;
    const int current = CurrentPosition();
    const int right = L.slots.empty() ? L.dataLeft : L.slots.back().right;
    for (int r = 0; r < L.rowsShown; ++r) {
        const int position = L.top + r;
        const int top = L.dataTop + r * L.rowPitch;
        // Field reads and record numbers see this row while it is painted; the cursor stays.
        TActiveRecordScope activeRecord(ds, position);
        // Tells the rest of the grid which record is being painted while the cell events run; -1
        // means that no row is being painted.
        m_paintPosition = position;
        for (const ColumnSlot& s : L.slots)
            PaintDataCell(canvas, L, s, {s.left, top, s.right, top + L.rowHeight}, r, position == current);
        m_paintPosition = -1;
        // Starts to the right of the indicator, which has drawn its own row lines in the fixed
        // colour.
        if (L.rowLine)
            Fill(canvas,
                 {L.indicator ? L.indicatorRight + L.colLine : L.dataLeft, top + L.rowHeight,
                  right + L.colLine, top + L.rowPitch},
                 kDataLineColor);
    }
    if (L.colLine) {
        // Column lines are drawn once over the full height of the rows shown, so they stop where
        // the records end.
        const int bottom = L.dataTop + L.rowsShown * L.rowPitch;
        for (const ColumnSlot& s : L.slots)
            Fill(canvas, {s.right, L.dataTop, s.right + 1, bottom}, kDataLineColor);
    }
}

// Works out the state and default colours, lets the column's and then the grid's event change
// them, and paints background, content, owner drawing and focus frame in that order. It relies on
// PaintDataRows having made the row's record active, as the field values are read from there.
void TDBGridEh::PaintDataCell(TCanvas& canvas, const Layout& L, const ColumnSlot& slot, const TRect& cell,
                              int screenRow, bool currentRow) {
    TColumnEh* column = slot.column;
    const bool rowSelect = (m_options & dgRowSelect) != 0;
    // Until a column has been selected, the first visible one counts as selected.
    const bool selectedColumn = column == m_selectedColumn || (!m_selectedColumn && slot.visibleIndex == 0);
    const bool focusCell = currentRow && selectedColumn && !rowSelect;
    TGridDrawState state = 0;
    if (currentRow) state |= gdCurrent;
    // Row selection sets gdSelected without regard to focus; the loss of focus shows in the
    // colours chosen below.
    if (currentRow && (rowSelect || (m_optionsEh & dghRowHighlight))) state |= gdSelected;
    if (focusCell && (m_optionsEh & dghHighlightFocus) && HighlightOn()) state |= gdSelected;
    if (focusCell && Focused()) state |= gdFocused;

    TFont font = column->Font();
    TColor background = column->Color();
    if (state & gdSelected) {
        // Full highlight colours go to the focused cell, or to the whole row with dgRowSelect.
        // Other selected cells keep their font colour and take a background of three parts their
        // own colour to one part highlight, as does a selected row while HighlightOn is false.
        if ((focusCell || rowSelect) && HighlightOn()) {
            background = clHighlight;
            font.Color = clHighlightText;
        } else {
            background = Blend(background, clHighlight, 1, 4);
        }
    }
    TColCellParamsEh params;
    column->FillDefaultParams(params, font, background);
    params.SetState(state);
    // Cell coordinates count the indicator as column 0 and the titles as row 0: the column at
    // index 2 becomes 3 when the indicator is shown. The index is the one in Columns, so hidden
    // columns count too.
    params.SetCell(slot.index + (L.indicator ? 1 : 0), screenRow + (L.titles ? 1 : 0));
    if (column->OnGetCellParams) column->OnGetCellParams(column, false, &params);
    // The column's handler has already run, so the grid's handler starts from the font and
    // background it left.
    TColor cellBackground = params.Background();
    if (OnGetCellParams) OnGetCellParams(this, column, params.Font(), cellBackground, state);

    canvas.Font = params.Font();
    canvas.Brush.Color = cellBackground;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    // The background is filled even when default drawing is off, so OnDrawColumnCell starts on a
    // cell in its final colour.
    canvas.FillRect(cell);
    if (m_defaultDrawing) {
        TRect area = cell;
        int margin = 2;
        if ((m_optionsEh & dghData3D) || (slot.frozen && (m_optionsEh & dghFrozen3D))) {
            Edges(canvas, cell, false);
            area = cell.Inflated(-1, -1);
            // The edges have taken one pixel, so the smaller margin keeps text two pixels from the
            // cell's side, as in a cell without edges.
            margin = 1;
        }
        switch (column->GetColumnType()) {
        case ctCheckboxes: {
            TRect box;
            // The box is 13 pixels wide and centred: in an area from 0 to 40 it spans 14 to 27. An
            // area narrower than 13 is filled from side to side, and the height follows the same
            // rule.
            box.Left = area.Width() < 13 ? area.Left : area.Left + area.Width() / 2 - 6;
            box.Right = area.Width() < 13 ? area.Right : box.Left + 13;
            box.Top = area.Height() < 13 ? area.Top : area.Top + area.Height() / 2 - 6;
            box.Bottom = area.Height() < 13 ? area.Bottom : box.Top + 13;
            PaintButtonControlEh(canvas, box, cellBackground, bcsCheckboxEh, 0, m_flat, true,
                                 !column->ReadOnly(), params.CheckboxState());
            break;
        }
        case ctKeyImageList: {
            TCustomImageList* images = column->ImageList();
            if (images && params.ImageIndex() >= 0)
                images->Draw(canvas, area.Left + (area.Width() - images->Width()) / 2,
                             area.Top + (area.Height() - images->Height()) / 2, params.ImageIndex());
            break;
        }
        case ctGraphicData: {
            TBitmap picture;
            // A null or absent field leaves the picture empty, and the cell is then drawn as text.
            if (TField* field = column->Field(); field && !field->IsNull()) {
                const std::string bytes = field->AsString();
                picture.LoadFromBmp(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            }
            if (!picture.Empty() && area.Width() > 0 && area.Height() > 0) {
                // Fitted into the cell, keeping its proportions.
                const double scale = std::min(1.0, std::min(double(area.Width()) / picture.Width(),
                                                            double(area.Height()) / picture.Height()));
                const int w = std::max(1, int(picture.Width() * scale)),
                          h = std::max(1, int(picture.Height() * scale));
                const int x = area.Left + (area.Width() - w) / 2, y = area.Top + (area.Height() - h) / 2;
                canvas.StretchDraw({x, y, x + w, y + h}, picture);
                break;
            }
            [[fallthrough]];
        }
        default: {
            const int vertical = m_flat ? margin - 1 : margin;
            TRect textRect{area.Left + margin, area.Top + vertical, area.Right - margin,
                           area.Bottom - vertical};
            // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text starts at the top
            // of the cell.
            const uint32_t flags = AlignmentDrawFlag(params.Alignment()) | DT_NOPREFIX |
                                   (column->WordWrap() ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
            canvas.Brush.Style = TBrushStyle::bsClear;
            canvas.DrawText(params.Text(), textRect, flags);
            break;
        }
        }
        // Drawing the content may have changed the font and brush, so the cell's own are put back
        // for the event below.
        canvas.Font = params.Font();
        canvas.Brush.Color = cellBackground;
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    if (OnDrawColumnCell) {
        OnDrawColumnCell(this, cell, slot.index, column, state);
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    if (state & gdFocused) {
        // After the cell-drawing event, so that cells the owner paints show the focus too; dark
        // dots on light backgrounds, light ones on dark (the brush the owner left, else the cell's).
        const TColor rgb = ColorToRGB(canvas.Brush.Color);
        // The weights add up to 1000, so the result runs from 0 to 255000 and 128000 is about the
        // middle. Pure blue gives 114 * 255 = 29070 and gets white dots.
        const int luma = 299 * GetRValue(rgb) + 587 * GetGValue(rgb) + 114 * GetBValue(rgb);
        const TPen savedPen = canvas.Pen;
        canvas.Pen.Color = luma < 128000 ? clWhite : clBlack;
        canvas.Pen.Style = TPenStyle::psDot;
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.Rectangle(cell.Inflated(-1, -1));
        canvas.Pen = savedPen;
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
}

void TDBGridEh::PaintFooters(TCanvas& canvas, const Layout& L) {
    if (m_footerRowCount <= 0) return;
    const bool threeD = (m_optionsEh & dghFooter3D) != 0;
    for (int f = 0; f < m_footerRowCount; ++f) {
        // Footer rows repeat at their height plus the row line: at 18 and 1 pixels the second row
        // starts 19 below the first.
        const int top = L.footerTop + f * (L.footerRowHeight + L.rowLine);
        const int bottom = top + L.footerRowHeight;
        if (L.indicator) {
            const TRect r{L.indicatorLeft, top, L.indicatorRight, bottom};
            Fill(canvas, r, m_fixedColor);
            PaintFixedFrame(canvas, r, false, threeD);
        }
        for (const ColumnSlot& s : L.slots) {
            const TRect r{s.left, top, s.right, bottom};
            Fill(canvas, r, m_footerColor);
            if (threeD && !m_flat) Edges(canvas, r, false);
            // Only the first footer row shows the column's footer value; further rows are painted
            // as empty cells.
            if (f == 0 && !s.column->Footer().Value().empty()) {
                canvas.Font = m_footerFont;
                canvas.Brush.Style = TBrushStyle::bsClear;
                TRect textRect = r.Inflated(-2, 0);
                canvas.DrawText(s.column->Footer().Value(), textRect,
                                AlignmentDrawFlag(s.column->Footer().Alignment()) | DT_SINGLELINE |
                                    DT_VCENTER | DT_NOPREFIX);
                canvas.Brush.Style = TBrushStyle::bsSolid;
            }
            Fill(canvas, {s.right, top, s.right + L.colLine, bottom + L.rowLine}, kDataLineColor);
        }
        const int right = L.slots.empty() ? L.dataLeft : L.slots.back().right + L.colLine;
        // The row line lies just above each footer row, so the first one separates the footers
        // from the data.
        Fill(canvas, {L.dataLeft, top - L.rowLine, right, top}, kDataLineColor);
    }
}

void TDBGridEh::PaintScrollBars(TCanvas& canvas, const Layout& L) {
    if (L.vbar) PaintScrollBar(canvas, L.vbarRect, true, L.VBarParts());
    if (L.hbar) PaintScrollBar(canvas, L.hbarRect, false, L.HBarParts());
    // With both bars shown, neither covers the corner where they meet, so it is filled separately.
    if (L.vbar && L.hbar)
        Fill(canvas, {L.vbarRect.Left, L.hbarRect.Top, L.vbarRect.Right, L.hbarRect.Bottom}, clBtnFace);
}
