// The print table's page layout (rows per page, column widths shrunk to the page, one baseline for
// every row), and its titles, cells, grid lines and page numbers painted on the PDF pages.
#include "render/PrintTable.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "ScratchCanvas.h"

namespace {

// Blank units kept at the left and right of a cell's text. CellText draws nothing in a cell that
// has no room beyond the two paddings, that is 6 units wide or less.
constexpr int kCellPadding = 3;
constexpr double kGridLineWidth = 0.5;

struct FontMetrics {
    int ascent{0}, descent{0};
    int Height() const { return ascent + descent; }
};

// Leaves `font` selected on the canvas, so callers set the font again before they draw. The
// descent is what remains of the empty string's height below the ascent, never less than 0.
FontMetrics Measure(TCairoCanvas& canvas, const TFont& font) {
    canvas.Font = font;
    FontMetrics m;
    m.ascent = canvas.FontAscent();
    m.descent = std::max(0, canvas.TextExtent("").cy - m.ascent);
    return m;
}

// With "%d / %d", page 2 of 5 gives "2 / 5". A third "%d" is copied as text, and so is a "%" at
// the very end.
std::string FormatPageNumber(const std::string& format, int page, int pages) {
    // Only "%d" is substituted (page, then count); any other "%" stays as it is, so a format from
    // outside can never read arguments that are not there.
    std::string out;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && used < 2) {
            out += std::to_string(used == 0 ? page : pages);
            ++used;
            // Skips the "d" as well, which the loop would otherwise copy after the number.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Vertical measures shared by Layout and PrintTable, so that rows are counted and painted with the
// same numbers. A height of 0 means that the part is absent and takes no room.
struct PageGeometry {
    int titleHeight{0}, headerHeight{0}, footerHeight{0};
    FontMetrics body, caption, title, footer;
    // One entry per table column, in the same order; PrintTable indexes it by column number.
    std::vector<FontMetrics> columns;
};

PageGeometry Geometry(TCairoCanvas& canvas, const TPrintTable& table, const TPrintOptions& options) {
    PageGeometry g;
    g.body = Measure(canvas, table.Font);
    g.caption = Measure(canvas, table.CaptionFont);
    g.title = Measure(canvas, table.TitleFont);
    g.footer = g.body;
    for (const TPrintColumn& c : table.Columns)
        g.columns.push_back(c.Font ? Measure(canvas, *c.Font) : g.body);
    // The extra 10 units fall below the title, since its baseline is set from the top of the
    // block. The header's 6 are split evenly above and below the caption, and the footer's 8
    // separate it from the rows.
    g.titleHeight = table.Title.empty() ? 0 : g.title.Height() + 10;
    g.headerHeight = table.Columns.empty() ? 0 : g.caption.Height() + 6;
    g.footerHeight = options.PageNumberFormat.empty() ? 0 : g.footer.Height() + 8;
    return g;
}

// Needs the finished geometry, because the rows get only what the title, header and footer leave
// of the page.
TPrintLayout Layout(const PageGeometry& g, const TPrintTable& table, const TPrintOptions& options) {
    TPrintLayout layout;
    int ascent = g.body.ascent, descent = g.body.descent;
    for (const FontMetrics& m : g.columns) {
        ascent = std::max(ascent, m.ascent);
        descent = std::max(descent, m.descent);
    }
    // A row height given by the table wins, even when it is smaller than the fonts need. Otherwise
    // the tallest ascent and deepest descent, which may come from different fonts, are added with
    // 4 units to spare.
    layout.RowHeight = table.RowHeight > 0 ? table.RowHeight : ascent + descent + 4;
    const int area = options.PageSize.cy - options.MarginTop - options.MarginBottom - g.titleHeight -
                     g.headerHeight - g.footerHeight;
    // At least one row per page, even if the area is too small or negative; this also keeps the
    // division below from dividing by zero.
    layout.RowsPerPage = std::max(1, area / layout.RowHeight);
    const int rows = static_cast<int>(table.Rows.size());
    // Rounds up: 100 rows at 43 per page give (100 + 42) / 43 = 3 pages. A table without rows
    // still gets one page, with its title and header.
    layout.PageCount = std::max(1, (rows + layout.RowsPerPage - 1) / layout.RowsPerPage);

    const int available = std::max(1, options.PageSize.cx - options.MarginLeft - options.MarginRight);
    long long total = 0;
    for (const TPrintColumn& c : table.Columns)
        total += std::max(0, c.Width);
    for (const TPrintColumn& c : table.Columns) {
        const int w = std::max(0, c.Width);
        // Columns shrink in proportion but never grow: widths 300 and 500 on 600 available units
        // become 225 and 375. Rounding down keeps their sum within the page, and the product is
        // taken in 64 bits so that it can't overflow an int.
        layout.ColumnWidths.push_back(
            total > available ? static_cast<int>(w * static_cast<long long>(available) / total) : w);
    }
    return layout;
}

// Only adds to the current path; nothing shows until the caller strokes it.
void StrokeLine(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}

// One line of text in a cell, aligned and clipped to the cell, its baseline at `baseline`.
void CellText(TCairoCanvas& canvas, const TRect& cell, int baseline, const std::string& text,
              TPrintAlignment alignment) {
    if (text.empty() || cell.Width() <= 2 * kCellPadding) return;
    const int w = canvas.TextWidth(text);
    // Text too wide for its cell starts at the left padding whatever its alignment, so its end is
    // cut and not its beginning. In a cell from 100 to 160, right-aligned text 20 wide starts at
    // 137, text 80 wide at 103.
    int x = cell.Left + kCellPadding;
    if (alignment == TPrintAlignment::Right)
        x = std::max(x, cell.Right - kCellPadding - w);
    else if (alignment == TPrintAlignment::Center)
        x = std::max(x, cell.Left + (cell.Width() - w) / 2);
    // The clip is one unit narrower on each side, which keeps text off the vertical grid lines.
    canvas.PushState(cell.Inflated(-1, 0), {0, 0});
    canvas.TextOutBaseline(x, baseline, text);
    canvas.PopState();
}

} // namespace

// Uses the same two steps as PrintTable, so the page count and widths are known without creating a
// document.
TPrintLayout LayoutPrintTable(const TPrintTable& table, const TPrintOptions& options) {
    // Measured on a print-target canvas: the same metrics as on the PDF pages.
    TScratchCanvas measure(TCairoTarget::Print);
    return Layout(Geometry(measure.Canvas(), table, options), table, options);
}

TPrintResult PrintTable(TPdfDocument& doc, const TPrintTable& table, const TPrintOptions& options) {
    TPrintResult result;
    PageGeometry g;
    TPrintLayout layout;
    {
        TScratchCanvas measure(TCairoTarget::Print);
        g = Geometry(measure.Canvas(), table, options);
        layout = Layout(g, table, options);
    }
    // Summed from the shrunk widths, so row fills and grid lines end exactly at the last column.
    int tableWidth = 0;
    for (int w : layout.ColumnWidths)
        tableWidth += w;
    const int left = options.MarginLeft;
    const int rows = static_cast<int>(table.Rows.size());
    // One baseline for every row, whatever font each column uses.
    int rowAscent = 0, rowDescent = 0;
    for (size_t c = 0; c < table.Columns.size(); ++c) {
        rowAscent = std::max(rowAscent, g.columns[c].ascent);
        rowDescent = std::max(rowDescent, g.columns[c].descent);
    }

    for (int page = 0; page < layout.PageCount; ++page) {
        // Beginning a page ends the one before it and destroys its canvas, so this reference holds
        // for one pass only. The last page stays open for the caller's Close.
        TCairoCanvas& canvas = doc.BeginPage(options.PageSize);
        cairo_t* cr = canvas.Context();
        // The brush is solid only around each fill and is cleared again before text is drawn.
        canvas.Brush.Style = TBrushStyle::bsClear;
        int y = options.MarginTop;

        if (!table.Title.empty()) {
            canvas.Font = table.TitleFont;
            const int w = canvas.TextWidth(table.Title);
            const int contentWidth = options.PageSize.cx - options.MarginLeft - options.MarginRight;
            canvas.TextOutBaseline(left + std::max(0, (contentWidth - w) / 2), y + g.title.ascent,
                                   table.Title);
            y += g.titleHeight;
        }

        const int tableTop = y;
        if (!table.Columns.empty()) {
            canvas.Brush.Style = TBrushStyle::bsSolid;
            canvas.Brush.Color = RGB(0xE4, 0xE4, 0xE4);
            canvas.FillRect(Bounds(left, y, tableWidth, g.headerHeight));
            canvas.Brush.Style = TBrushStyle::bsClear;
            canvas.Font = table.CaptionFont;
            const int baseline = y + (g.headerHeight - g.caption.Height()) / 2 + g.caption.ascent;
            int x = left;
            for (size_t c = 0; c < table.Columns.size(); ++c) {
                const int w = layout.ColumnWidths[c];
                CellText(canvas, Bounds(x, y, w, g.headerHeight), baseline, table.Columns[c].Caption,
                         TPrintAlignment::Center);
                x += w;
            }
            y += g.headerHeight;
        }

        const int first = page * layout.RowsPerPage;
        // With 100 rows at 43 per page, the third page runs from row 86 up to, but not including,
        // row 100.
        const int last = std::min(rows, first + layout.RowsPerPage);
        for (int r = first; r < last; ++r) {
            const TPrintRow& row = table.Rows[static_cast<size_t>(r)];
            // Painting order matters: the row's colour, then cell colours over it, then text, and
            // the grid last so that no fill covers a line.
            if (row.Color != clNone) {
                canvas.Brush.Style = TBrushStyle::bsSolid;
                canvas.Brush.Color = row.Color;
                canvas.FillRect(Bounds(left, y, tableWidth, layout.RowHeight));
                canvas.Brush.Style = TBrushStyle::bsClear;
            }
            // Centres the common text height in the row. With a row height of 18, ascent 10 and
            // descent 3, the baseline lies 2 + 10 = 12 below the row's top. A row lower than its
            // text starts the text at the top.
            const int baseline = y + std::max(0, (layout.RowHeight - rowAscent - rowDescent) / 2) + rowAscent;
            int x = left;
            for (size_t c = 0; c < table.Columns.size(); ++c) {
                const int w = layout.ColumnWidths[c];
                if (c < row.CellColors.size() && row.CellColors[c] != clNone) {
                    canvas.Brush.Style = TBrushStyle::bsSolid;
                    canvas.Brush.Color = row.CellColors[c];
                    canvas.FillRect(Bounds(x, y, w, layout.RowHeight));
                    canvas.Brush.Style = TBrushStyle::bsClear;
                }
                // Assigned anew for each cell, which also drops a font colour set by an earlier
                // row.
                canvas.Font = table.Columns[c].Font ? *table.Columns[c].Font : table.Font;
                if (row.FontColor != clNone) canvas.Font.Color = row.FontColor;
                // A row may have fewer cells or cell colours than there are columns; the rest stay
                // blank, and surplus entries are ignored.
                if (c < row.Cells.size())
                    CellText(canvas, Bounds(x, y, w, layout.RowHeight), baseline, row.Cells[c],
                             table.Columns[c].Alignment);
                x += w;
            }
            y += layout.RowHeight;
        }

        // Grid lines: thin, drawn straight on cairo since canvas lines are whole units.
        if (!table.Columns.empty()) {
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, kGridLineWidth);
            const double bottom = y;
            StrokeLine(cr, left, tableTop, left + tableWidth, tableTop);
            // One line more than there are rows: the first lies under the header, the others under
            // each row.
            for (int ly = tableTop + g.headerHeight, n = 0; n <= last - first; ly += layout.RowHeight, ++n)
                StrokeLine(cr, left, ly, left + tableWidth, ly);
            double x = left;
            StrokeLine(cr, x, tableTop, x, bottom);
            for (int w : layout.ColumnWidths) {
                x += w;
                StrokeLine(cr, x, tableTop, x, bottom);
            }
            cairo_stroke(cr);
            cairo_restore(cr);
        }

        if (!options.PageNumberFormat.empty()) {
            canvas.Font = table.Font;
            const std::string text = FormatPageNumber(options.PageNumberFormat, page + 1, layout.PageCount);
            const int w = canvas.TextWidth(text);
            // Measured up from the bottom margin, so the number keeps its place on a short last
            // page.
            const int footerTop = options.PageSize.cy - options.MarginBottom - g.footer.Height();
            canvas.TextOutBaseline(
                left + std::max(0, (options.PageSize.cx - options.MarginLeft - options.MarginRight - w) / 2),
                footerTop + g.footer.ascent, text);
        }
    }
    result.Pages = layout.PageCount;
    // Covers failures up to this point only; the open last page and the end of the file are
    // written by Close.
    result.Ok = doc.Ok();
    result.Error = doc.Error();
    return result;
}

TPrintResult PrintTableToPdf(const TPrintTable& table, const std::string& path,
                             const TPrintOptions& options) {
    TPdfDocument doc(path, table.Title);
    if (!doc.Ok()) return {false, 0, doc.Error()};
    TPrintResult result = PrintTable(doc, table, options);
    // Closing explicitly catches errors from the final writes, which the destructor would have no
    // way to return.
    if (!doc.Close()) return {false, result.Pages, doc.Error()};
    return result;
}
