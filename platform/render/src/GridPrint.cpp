// A grid's visible columns and all its records turned into a print table, fonts scaled and screen
// colours mapped to paper, then printed to PDF.
#include "render/GridPrint.h"

#include <cmath>

#include "data/DB.h"

namespace {

TFont Scaled(TFont font, double scale) {
    // A pixel height of 13 at scale 0.75 gives 9.75, rounds to 10 and is stored as -10. The floor
    // of 1 keeps a very small scale from producing a zero height.
    font.Height = -std::max(1, static_cast<int>(std::lround(font.PixelHeight() * scale)));
    // System colours mean nothing on paper against white: text stays black unless coloured.
    if (font.Color < 0) font.Color = clBlack;
    return font;
}

TPrintAlignment ToPrint(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return TPrintAlignment::Right;
    case taCenter:
        return TPrintAlignment::Center;
    default:
        return TPrintAlignment::Left;
    }
}

// Multi-level titles print their lowest level.
std::string TitleText(const TColumnEh* column) {
    const std::string caption = column->Title().Caption();
    // "Address|City" prints as "City"; a caption without a bar prints whole.
    const size_t bar = caption.rfind('|');
    return bar == std::string::npos ? caption : caption.substr(bar + 1);
}

} // namespace

TPrintTable GridToPrintTable(TDBGridEh& grid, const std::string& title, const TGridPrintOptions& options) {
    TPrintTable table;
    table.Title = title;
    table.Font = Scaled(grid.Font(), options.Scale);
    table.CaptionFont = Scaled(grid.TitleFont(), options.Scale);
    table.CaptionFont.Style |= fsBold;
    table.TitleFont = table.Font;
    // The title is 16/9 of the scaled body height in integer arithmetic: a body of 9 gives 16. The
    // floor of 12 takes over for bodies below 7.
    table.TitleFont.Height = -std::max(12, table.Font.PixelHeight() * 16 / 9);
    table.TitleFont.Style = fsBold;

    const std::vector<TColumnEh*> columns = grid.VisibleColumns();
    for (TColumnEh* column : columns) {
        TPrintColumn pc;
        pc.Caption = TitleText(column);
        pc.Width = std::max(1, static_cast<int>(std::lround(column->Width() * options.Scale)));
        pc.Alignment =
            column->GetColumnType() == ctCheckboxes ? TPrintAlignment::Center : ToPrint(column->Alignment());
        // pc.Font stays unset when the column uses the grid's font, and the printer then falls
        // back to table.Font.
        if (!(column->Font() == grid.Font())) pc.Font = Scaled(column->Font(), options.Scale);
        table.Columns.push_back(std::move(pc));
    }

    TDataSet* ds = grid.ActiveDataSet();
    if (!ds) return table;
    const int count = ds->RecordCount();
    table.Rows.reserve(static_cast<size_t>(std::max(0, count)));
    for (int position = 0; position < count; ++position) {
        // Field reads see this record; the cursor stays.
        TActiveRecordScope activeRecord(ds, position);
        TPrintRow row;
        bool anyColor = false;
        for (TColumnEh* column : columns) {
            TColCellParamsEh params;
            column->FillColCellParams(params);
            TColor background = params.Background();
            if (grid.OnGetCellParams) grid.OnGetCellParams(&grid, column, params.Font(), background, 0);
            if (column->GetColumnType() == ctCheckboxes)
                row.Cells.push_back(params.CheckboxState() == cbChecked ? options.CheckedText
                                                                        : options.UncheckedText);
            else
                row.Cells.push_back(params.Text());
            // The window colour is the paper; anything else is a colour the grid chose for the cell.
            const bool plain = background == clDefault || background == clNone ||
                               ColorToRGB(background) == ColorToRGB(clWindow) ||
                               ColorToRGB(background) == ColorToRGB(grid.Color());
            // A clNone entry is stored for uncoloured cells too, because the printer looks colours
            // up by column index.
            row.CellColors.push_back(options.Colors && !plain ? background : clNone);
            anyColor = anyColor || row.CellColors.back() != clNone;
        }
        // A row without colours drops the whole list; the printer checks the list's size before it
        // reads a colour.
        if (!anyColor) row.CellColors.clear();
        table.Rows.push_back(std::move(row));
    }
    return table;
}

TPrintResult PrintGridToPdf(TDBGridEh& grid, const std::string& title, const std::string& path,
                            const TPrintOptions& print, const TGridPrintOptions& options) {
    return PrintTableToPdf(GridToPrintTable(grid, title, options), path, print);
}
