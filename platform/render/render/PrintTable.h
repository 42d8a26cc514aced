#pragma once
// Printing of a table (a grid's visible columns and rows as display texts) into PDF pages with a
// title, column titles on every page and page numbers.
#include <optional>
#include <string>
#include <vector>

#include "render/PdfDocument.h"

enum class TPrintAlignment { Left, Right, Center };

struct TPrintColumn {
    std::string Caption;
    int Width{80}; // points; the columns are scaled down together when they exceed the page
    TPrintAlignment Alignment{TPrintAlignment::Left};
    std::optional<TFont> Font; // the table's Font when not set
};

struct TPrintRow {
    std::vector<std::string> Cells; // display texts in column order; missing cells print empty
    TColor Color{clNone};           // row background, clNone for none
    std::vector<TColor> CellColors; // per-cell backgrounds over Color (clNone: the row's)
    TColor FontColor{clNone};       // text colour, clNone for the column's font colour
};

// What is printed. Font heights are in points (Height -9: 9-point characters).
struct TPrintTable {
    std::string Title;
    std::vector<TPrintColumn> Columns;
    std::vector<TPrintRow> Rows;
    TFont Font{"宋体", -9, 0, clBlack, GB2312_CHARSET};
    TFont TitleFont{"宋体", -16, fsBold, clBlack, GB2312_CHARSET};
    TFont CaptionFont{"宋体", -9, fsBold, clBlack, GB2312_CHARSET};
    int RowHeight{0}; // points; 0 sizes rows from the fonts
};

struct TPrintOptions {
    TSize PageSize{kPaperA4Portrait};
    int MarginLeft{36}, MarginTop{36}, MarginRight{36}, MarginBottom{36};
    // "%d" placeholders: the page number, then the page count. Empty prints no page numbers.
    std::string PageNumberFormat{"第 %d 页 / 共 %d 页"};
};

// The layout of a table on its pages, computed without painting.
struct TPrintLayout {
    int RowHeight{0};
    int RowsPerPage{0};
    int PageCount{0};
    std::vector<int> ColumnWidths; // after fitting to the page
};

TPrintLayout LayoutPrintTable(const TPrintTable& table, const TPrintOptions& options = {});

struct TPrintResult {
    bool Ok{false};
    int Pages{0};
    std::string Error;
};

// Paints the table into `doc`, one page after another (the document stays open).
TPrintResult PrintTable(TPdfDocument& doc, const TPrintTable& table, const TPrintOptions& options = {});
// Writes the table as a PDF file at `path`.
TPrintResult PrintTableToPdf(const TPrintTable& table, const std::string& path,
                             const TPrintOptions& options = {});
