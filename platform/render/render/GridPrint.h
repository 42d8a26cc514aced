#pragma once
// Printing a data grid: its visible columns (titles, widths, alignment) and every record of its
// data set in the current order, as the grid shows them, into PDF pages.
#include <string>

#include "grid/DBGridEh.h"
#include "render/PrintTable.h"

struct TGridPrintOptions {
    // Points per screen pixel for column widths and font heights: the grid printed as it looks
    // at 96 dpi.
    double Scale{0.75};
    // Cell backgrounds that the grid's cell events give (row colours) are printed.
    bool Colors{true};
    // The text printed for a checked (unchecked) check-box cell.
    std::string CheckedText{"√"};
    std::string UncheckedText{};
};

// The grid's rows as a table; an inactive data set gives the titles alone. The data set's cursor
// does not move.
TPrintTable GridToPrintTable(TDBGridEh& grid, const std::string& title,
                             const TGridPrintOptions& options = {});
// Prints the grid into a PDF file at `path`.
TPrintResult PrintGridToPdf(TDBGridEh& grid, const std::string& title, const std::string& path,
                            const TPrintOptions& print = {}, const TGridPrintOptions& options = {});
