// PDF pages: a table printed over pages with its title, column titles on every page and page
// numbers, checked through poppler's tools as a reader would see the file.
#include <gtest/gtest.h>

#include "PdfTools.h"
#include "PixelTools.h"
#include "render/PrintTable.h"
#include "render/Snapshot.h"

namespace {

using rt::PageCount;
using rt::PageText;
using rt::Quote;
using rt::Shell;

// Builds sample tables, lays them out or prints them to PDF, and reads the files back through
// poppler's command-line tools. Tests of page capacity and column widths mostly need only
// LayoutPrintTable, which returns its numbers without a file. The others print first and then
// compare the extracted text, page count or rasterised pixels with what the table held. The last
// test leaves tables aside and draws on the pages of a PDF document directly.
TPrintColumn Col(const std::string& caption, int width, TPrintAlignment a = TPrintAlignment::Left) {
    TPrintColumn c;
    c.Caption = caption;
    c.Width = width;
    c.Alignment = a;
    return c;
}

// Row i carries the number 1000 + i and the amount i * 100, so a row can be recognised in
// extracted text: row 150 reads YZQ1150 and 15000.00. With 0 rows the table still has its title
// and columns.
TPrintTable PeriodTable(int rows) {
    TPrintTable t;
    t.Title = "短期理财运作期";
    t.Columns = {Col("账套", 60), Col("运作期编号", 110), Col("开始日期", 80, TPrintAlignment::Center),
                 Col("结束日期", 80, TPrintAlignment::Center), Col("金额", 90, TPrintAlignment::Right)};
    for (int i = 1; i <= rows; ++i) {
        TPrintRow r;
        r.Cells = {"001", "YZQ" + std::to_string(1000 + i), "2024-01-01", "2024-01-31",
                   std::to_string(i * 100) + ".00"};
        // Gives rows 10, 20, 30 and so on a background, so that the printed table mixes coloured
        // and plain rows.
        if (i % 10 == 0) r.Color = RGB(0xFF, 0xF0, 0xC0);
        t.Rows.push_back(std::move(r));
    }
    return t;
}

} // namespace

TEST(PrintTable, A150RowGridFillsThreeA4Pages) {
    const std::string path = (rt::OutputDir() / "grid-150.pdf").string();
    const TPrintTable table = PeriodTable(150);
    const TPrintLayout layout = LayoutPrintTable(table);
    EXPECT_GE(layout.RowHeight, 12);
    const TPrintResult result = PrintTableToPdf(table, path);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Pages, 3);
    // The count the printer reports and the count read from the file are checked separately, since
    // either could be wrong alone.
    EXPECT_EQ(PageCount(path), 3);

    const std::string first = PageText(path, 1), last = PageText(path, 3);
    EXPECT_NE(first.find("短期理财运作期"), std::string::npos) << first.substr(0, 400);
    EXPECT_NE(first.find("运作期编号"), std::string::npos);
    EXPECT_NE(first.find("YZQ1001"), std::string::npos);
    EXPECT_NE(first.find("第 1 页 / 共 3 页"), std::string::npos);
    // Every page repeats the title and the column titles; the last holds the last rows.
    EXPECT_NE(last.find("短期理财运作期"), std::string::npos);
    EXPECT_NE(last.find("结束日期"), std::string::npos);
    EXPECT_NE(last.find("YZQ1150"), std::string::npos);
    // Titles repeat on each page but data rows must not: the first row may not turn up again on
    // the last page.
    EXPECT_EQ(last.find("YZQ1001"), std::string::npos);
    EXPECT_NE(last.find("第 3 页 / 共 3 页"), std::string::npos);
    EXPECT_NE(last.find("15000.00"), std::string::npos);
}

TEST(PrintTable, CellsInDifferentFontsShareTheRowsBaseline) {
    TPrintTable table;
    table.Columns = {Col("", 80), Col("", 120)};
    table.Columns[1].Font = TFont{"宋体", -18, 0, clBlack, GB2312_CHARSET};
    TPrintRow row;
    // These capitals have no descenders, so the lowest ink of each cell marks its baseline.
    row.Cells = {"EHI", "EHI"};
    table.Rows.push_back(row);
    TPrintOptions options;
    // textBottom scans the full height of the page, and a page number below the table would be
    // taken for the lowest text.
    options.PageNumberFormat.clear();
    options.PageSize = {300, 140};
    const std::string pdf = (rt::OutputDir() / "baseline.pdf").string();
    ASSERT_TRUE(PrintTableToPdf(table, pdf, options).Ok);
    // Four pixels to the point.
    const std::string png = (rt::OutputDir() / "baseline").string();
    // PDF units are 1/72 inch, so 288 dpi gives 288 / 72 = 4 pixels to the point. With -singlefile
    // the tool adds only ".png" to the given name, without a page number.
    Shell("pdftoppm -png -r 288 -singlefile " + Quote(pdf) + " " + Quote(png) + " 2>/dev/null");
    const TBitmap page = LoadBitmapFromPng(png + ".png");
    ASSERT_FALSE(page.Empty());
    // The lowest row of text ink inside a column, passing over the grid lines that cross it.
    auto textBottom = [&](int left, int width) {
        // Converts points to pixels and stays 12 pixels, or 3 points, inside the column to avoid
        // its vertical lines. The first column, at 36 and 80 wide, is scanned from 156 to 452.
        const int l = 4 * left + 12, r = 4 * (left + width) - 12;
        int bottom = -1;
        for (int y = 0; y < page.Height(); ++y) {
            const int ink = rt::InkCount(page, Rect(l, y, r, y + 1));
            // A row inked across the whole span is a horizontal grid line and is skipped. As y
            // grows downwards, the last match is the lowest text row; -1 means none was found.
            if (ink > 0 && ink < r - l) bottom = y;
        }
        return bottom;
    };
    // The second column starts where the first ends, so these numbers must follow the widths set
    // in table.Columns.
    const int small = textBottom(36, 80), large = textBottom(36 + 80, 120);
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    // Within a point (the Song face's Latin letters sit 1/20 em above the line); tops aligned
    // instead would differ by some 8 points.
    EXPECT_LE(std::abs(small - large), 4);
}

TEST(PrintTable, RowsSplitAtThePageCapacity) {
    TPrintTable table = PeriodTable(0);
    // The capacity is taken from the layout, so the cases below hold whatever the row height or
    // margins are.
    const int perPage = LayoutPrintTable(table).RowsPerPage;
    ASSERT_GT(perPage, 40);
    struct Case {
        int rows, pages;
    };
    // Covers both sides of the page break: exactly perPage rows stay on one page, and one more
    // opens a second. An empty table still takes one page.
    for (Case k : {Case{0, 1}, Case{1, 1}, Case{perPage, 1}, Case{perPage + 1, 2}, Case{3 * perPage, 3}}) {
        SCOPED_TRACE(k.rows);
        EXPECT_EQ(LayoutPrintTable(PeriodTable(k.rows)).PageCount, k.pages);
    }
    const std::string path = (rt::OutputDir() / "grid-empty.pdf").string();
    const TPrintResult empty = PrintTableToPdf(table, path);
    ASSERT_TRUE(empty.Ok) << empty.Error;
    EXPECT_EQ(PageCount(path), 1);
    EXPECT_NE(PageText(path, 1).find("账套"), std::string::npos);
}

TEST(PrintTable, ColumnsWiderThanThePageShrinkToFit) {
    TPrintTable table = PeriodTable(3);
    // Five columns of 400 ask for 2000 points, far more than the page offers.
    for (TPrintColumn& c : table.Columns)
        c.Width = 400;
    const TPrintOptions options;
    const TPrintLayout layout = LayoutPrintTable(table, options);
    int total = 0;
    for (int w : layout.ColumnWidths)
        total += w;
    EXPECT_LE(total, options.PageSize.cx - options.MarginLeft - options.MarginRight);
    // The lower bound shows that the columns still fill the page instead of shrinking too far; the
    // 10 points leave room for rounding to whole widths.
    EXPECT_GT(total, options.PageSize.cx - options.MarginLeft - options.MarginRight - 10);
}

TEST(PrintTable, PageNumberFormatOnlySubstitutesNumbers) {
    TPrintTable table = PeriodTable(2);
    TPrintOptions options;
    // Only the first two %d are replaced, by page number and page count. The %s, the third %d and
    // the %% must come out as typed, so the format cannot simply be handed to a printf-style
    // function.
    options.PageNumberFormat = "%s Seite %d von %d %d%%";
    const std::string path = (rt::OutputDir() / "grid-format.pdf").string();
    ASSERT_TRUE(PrintTableToPdf(table, path, options).Ok);
    EXPECT_NE(PageText(path, 1).find("%s Seite 1 von 1 %d%%"), std::string::npos);
}

TEST(PrintTable, AnUnwritablePathIsReported) {
    const TPrintResult result = PrintTableToPdf(PeriodTable(2), "/nonexistent-dir/x/grid.pdf");
    EXPECT_FALSE(result.Ok);
    // The error text must name the path, so that a caller can show which file failed.
    EXPECT_NE(result.Error.find("/nonexistent-dir/x/grid.pdf"), std::string::npos);
}

TEST(PdfDocument, PagesTakeTheirOwnSizes) {
    const std::string path = (rt::OutputDir() / "sizes.pdf").string();
    {
        TPdfDocument doc(path, "sizes");
        ASSERT_TRUE(doc.Ok()) << doc.Error();
        TCairoCanvas& p1 = doc.BeginPage(kPaperA4Portrait);
        // A negative height sets the character size itself, here 20 units, which the width check
        // at the end relies on.
        p1.Font.Height = -20;
        p1.TextOut(50, 50, "第一页");
        TCairoCanvas& p2 = doc.BeginPage(kPaperA4Landscape);
        EXPECT_EQ(p2.ClipRect(), Rect(0, 0, 842, 595));
        p2.Font.Height = -20;
        p2.TextOut(50, 50, "第二页");
        EXPECT_EQ(doc.PageCount(), 2);
        // The file has to be finished before the poppler tools below open it, and the result tells
        // whether writing succeeded.
        EXPECT_TRUE(doc.Close());
    }
    EXPECT_EQ(PageCount(path), 2);
    // With a page range pdfinfo prints a size for each page, so both orientations can be found in
    // one output.
    const std::string info = Shell("pdfinfo -f 1 -l 2 " + Quote(path));
    EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
    EXPECT_NE(PageText(path, 2).find("第二页"), std::string::npos);
    // One unit is one point: three 20-unit characters span 60 points of the page (pango's 96 dpi
    // would make them 80).
    const std::string words = Shell("pdftotext -bbox -f 1 -l 1 " + Quote(path) + " - 2>/dev/null");
    const size_t at = words.find("<word xMin=");
    ASSERT_NE(at, std::string::npos) << words;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // All four numbers must be read, or the checks below would compare the zeros set above.
    ASSERT_EQ(std::sscanf(words.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                          &xMin, &yMin, &xMax, &yMax),
              4);
    EXPECT_NEAR(xMin, 50, 0.5);
    // Three characters of 20 units give 60; scaling by 96 / 72 would give 80, well outside the
    // tolerance.
    EXPECT_NEAR(xMax - xMin, 60, 0.5);
    EXPECT_NEAR(yMax - yMin, 20, 1.5);
}
