/*
 * Writes small tables with WriteXlsxFile, reads them back with ReadXlsx and compares cells by
 * their address, then checks how free text is turned into a file name and a path. The writer
 * reports failure by returning false and filling the error string, which the tests pass on to the
 * failure message. FreshTestDir gives a written workbook its own folder, so a leftover file can be
 * noticed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "rtl/DateTime.h"
#include "TestOutput.h"
#include "XlsxRead.h"
#include "zn/ExportTable.h"

namespace fs = std::filesystem;

TEST(ZnXlsxExport, WritesATitleRowColumnTitlesAndTypedCells) {
    TExportTable t;
    t.Title = "短期理财运作期";
    t.Columns = {{"账套", 200, TExportAlignment::Left, false},
                 {"开始日期", 80, TExportAlignment::Center, false},
                 {"金额", 80, TExportAlignment::Right, false}};
    // The text holds &, quotes and angle brackets, which have a meaning in the XML inside an .xlsx
    // and must come back unchanged.
    t.Rows.push_back({TExportCell::OfText("001_货币基金A & \"B\" <C>"),
                      TExportCell::OfDate(EncodeDate(2011, 12, 1)), TExportCell::OfNumber(1234.5)});
    // Two cells for three columns: the writer must accept a row that ends early, and the blank
    // cell reads back as empty text.
    t.Rows.push_back({TExportCell::OfText("002"), TExportCell::Blank()}); // a short row
    const std::string path = (FreshTestDir("xlsx") / "out.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteXlsxFile(t, path, error)) << error;

    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    EXPECT_EQ(wb->Text("A1"), "短期理财运作期");
    // The title is merged across the three columns, A to C.
    EXPECT_EQ(wb->MergedRanges, "A1:C1");
    EXPECT_EQ(wb->Text("A2"), "账套");
    EXPECT_EQ(wb->Text("B2"), "开始日期");
    EXPECT_EQ(wb->Text("C2"), "金额");
    EXPECT_EQ(wb->Text("A3"), "001_货币基金A & \"B\" <C>");
    const XlsxCell& date = wb->Cells.at("B3");
    // An empty type marks a plain number. The date is stored as its day count, 40878 for
    // 2011-12-01, and only the number format makes it show as a date.
    EXPECT_EQ(date.Type, "");
    EXPECT_EQ(std::stod(date.Value), EncodeDate(2011, 12, 1));
    EXPECT_EQ(date.NumFormat, "yyyy-mm-dd");
    const XlsxCell& num = wb->Cells.at("C3");
    EXPECT_EQ(num.Type, "");
    EXPECT_EQ(std::stod(num.Value), 1234.5);
    EXPECT_EQ(wb->Text("A4"), "002");
    EXPECT_EQ(wb->Text("B4"), "");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(e.path().filename(), "out.xlsx"); // no temporary left behind
}

TEST(ZnXlsxExport, OptionsLeaveOutTheTitleRowsAndEarlyDatesBecomeText) {
    TExportTable t;
    t.Title = "T";
    t.Columns = {{"D", 80}};
    // Excel counts a 29 February 1900 that did not exist, so day numbers before March 1900 differ
    // by one: 15 January is 16 as a TDateTime but 15 in Excel. The text given as second argument
    // is written instead.
    t.Rows.push_back({TExportCell::OfDate(EncodeDate(1900, 1, 15), "1900-01-15")});
    const std::string path = (FreshTestDir("xlsx-opts") / "o.xlsx").string();
    std::string error;
    // The two false options drop the title row and the column titles, so the first data row moves
    // up to row 1 and row 2 stays empty. "T" and "D" are set above so that their absence means
    // something.
    ASSERT_TRUE(WriteXlsxFile(t, path, error, {false, false})) << error;
    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    EXPECT_EQ(wb->Text("A1"), "1900-01-15");
    EXPECT_EQ(wb->Cells.at("A1").Type, "s");
    EXPECT_FALSE(wb->Has("A2"));
}

TEST(ZnXlsxExport, AFolderThatDoesNotExistIsAnError) {
    TExportTable t;
    t.Columns = {{"A", 80}};
    std::string error;
    EXPECT_FALSE(WriteXlsxFile(t, "/nonexistent-folder-zn/x.xlsx", error));
    EXPECT_FALSE(error.empty());
}

TEST(ZnSafeFileName, NamesFromTheServerCannotSteerThePath) {
    // Separators, control characters and bytes that are not valid UTF-8 become one "_" each, and
    // so does a run of two or more dots; a single dot inside a name stays. "../../etc/passwd" thus
    // gives four underscores, then etc, one more, then passwd. Blanks and dots at the ends are
    // trimmed, and an empty name becomes "export". The "bad" literal is split in two because \xfe
    // would otherwise take the "b" of "byte" as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"短期理财运作期[2011-12-01_2011-12-31]", "短期理财运作期[2011-12-01_2011-12-31]"},
        {"a/b", "a_b"},
        {"../../etc/passwd", "____etc_passwd"},
        {"..", "_"},
        {"...", "_"},
        {"a..b", "a_b"},
        {"C:\\x\\y", "C__x_y"},
        {"x\ny\tz\x01", "x_y_z_"},
        {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
        {" .name. ", "name"},
        {"", "export"},
        {std::string("bad\xff\xfe"
                     "byte"),
         "bad__byte"},
        {"v1.2", "v1.2"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(SafeFileName(in), out);
    }
    const std::string longName(300, 'x');
    // The limit counts bytes, not characters: 300 are cut to 200.
    EXPECT_EQ(SafeFileName(longName).size(), 200u);
    std::string chinese;
    // 300 bytes again, but 200 is no multiple of 3, so the cut falls back to 66 whole characters,
    // 198 bytes.
    for (int i = 0; i < 100; ++i)
        chinese += "期";                           // 3 bytes each
    EXPECT_EQ(SafeFileName(chinese).size(), 198u); // never half a character
}

TEST(ZnSafeFileName, ExportFilePathStaysInTheFolder) {
    const fs::path folder = "/tmp/chosen";
    // "/abs/path" is here because joining an absolute path to a folder with the filesystem
    // library's / operator replaces the folder.
    for (const std::string name : {"../up", "a/../../b", "/abs/path", "..\\..\\win"}) {
        SCOPED_TRACE(name);
        const fs::path p = ExportFilePath(folder.string(), name, ".xlsx");
        EXPECT_EQ(p.parent_path(), folder);
        EXPECT_EQ(p.extension(), ".xlsx");
        // Checked again after normalizing, since a ".." left in the name would pass the plain
        // parent check and still lead out of the folder.
        EXPECT_EQ(p.lexically_normal().parent_path(), folder);
    }
}
