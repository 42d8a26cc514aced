// The Excel export: title, column titles and typed cells, options, texts XML refuses, non-finite
// numbers, sheet name and properties, read back by our reader and by openpyxl; and safe file names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>

#include "rtl/DateTime.h"
#include "rtl/Utf8.h"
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
    t.Rows.push_back({TExportCell::OfText("001_货币基金A & \"B\" <C>"),
                      TExportCell::OfDate(EncodeDate(2011, 12, 1)), TExportCell::OfNumber(1234.5)});
    t.Rows.push_back({TExportCell::OfText("002"), TExportCell::Blank()}); // a short row
    // The test needs a folder of its own, because the loop at the end expects to find nothing but
    // out.xlsx in it.
    const std::string path = (FreshTestDir("xlsx") / "out.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteXlsxFile(t, path, error)) << error;

    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    // Row 1 holds the title, merged over the three columns, row 2 the column titles, and the data
    // starts in row 3.
    EXPECT_EQ(wb->Text("A1"), "短期理财运作期");
    EXPECT_EQ(wb->MergedRanges, "A1:C1");
    EXPECT_EQ(wb->Text("A2"), "账套");
    EXPECT_EQ(wb->Text("B2"), "开始日期");
    EXPECT_EQ(wb->Text("C2"), "金额");
    EXPECT_EQ(wb->Text("A3"), "001_货币基金A & \"B\" <C>");
    // A date is stored as a number with a date format; the empty type marks a number. For dates
    // like this one the sheet's day count equals TDateTime's: 1 December 2011 is 40878 in both.
    const XlsxCell& date = wb->Cells.at("B3");
    EXPECT_EQ(date.Type, "");
    EXPECT_EQ(std::stod(date.Value), EncodeDate(2011, 12, 1));
    EXPECT_EQ(date.NumFormat, "yyyy-mm-dd");
    const XlsxCell& num = wb->Cells.at("C3");
    EXPECT_EQ(num.Type, "");
    EXPECT_EQ(std::stod(num.Value), 1234.5);
    EXPECT_EQ(wb->Text("A4"), "002");
    EXPECT_EQ(wb->Text("B4"), "");
    // The writer must leave no temporary file beside the target, neither under this name nor under
    // another, which the loop checks.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(e.path().filename(), "out.xlsx"); // no temporary left behind
}

TEST(ZnXlsxExport, OptionsLeaveOutTheTitleRowsAndEarlyDatesBecomeText) {
    TExportTable t;
    t.Title = "T";
    t.Columns = {{"D", 80}};
    // Excel counts a 29 February 1900 that never was, so before March 1900 its day numbers differ
    // from TDateTime's by one. 15 January 1900 is 16 as a TDateTime, which Excel would show as 16
    // January. The text given with the date is written instead.
    t.Rows.push_back({TExportCell::OfDate(EncodeDate(1900, 1, 15), "1900-01-15")});
    const std::string path = (FreshTestDir("xlsx-opts") / "o.xlsx").string();
    std::string error;
    // The two options turn off the title row and the column titles, so the first data row lands in
    // row 1 and row 2 does not exist.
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
    // The writer does not create the folder. It returns false and gives a text, and does not
    // throw.
    EXPECT_FALSE(WriteXlsxFile(t, "/nonexistent-folder-zn/x.xlsx", error));
    EXPECT_FALSE(error.empty());
}

TEST(ZnSafeFileName, NamesFromTheServerCannotSteerThePath) {
    // A run of dots becomes one underscore, and each separator, control character or invalid byte
    // becomes one of its own, so "../../etc/passwd" starts with four. A single dot inside a name
    // stays, as in "v1.2", while dots and spaces at the ends go. The literal with bad bytes is
    // split in two because the "b" of "byte" would otherwise count as a digit of the hex escape.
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
    // The limit is 200, counted in bytes, as the Chinese name below shows.
    EXPECT_EQ(SafeFileName(longName).size(), 200u);
    std::string chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "期";                           // 3 bytes each
    // 66 characters make 198 bytes, and a 67th would need 201.
    EXPECT_EQ(SafeFileName(chinese).size(), 198u); // never half a character
}

TEST(ZnSafeFileName, ExportFilePathStaysInTheFolder) {
    const fs::path folder = "/tmp/chosen";
    for (const std::string name : {"../up", "a/../../b", "/abs/path", "..\\..\\win"}) {
        SCOPED_TRACE(name);
        // "/abs/path" is here because std::filesystem drops the left side when an absolute path is
        // appended to it, so the name must lose its leading slash before it is joined to the
        // folder.
        const fs::path p = ExportFilePath(folder.string(), name, ".xlsx");
        EXPECT_EQ(p.parent_path(), folder);
        EXPECT_EQ(p.extension(), ".xlsx");
        // The first check compares the path as written. This one resolves any ".." first, so a
        // name that climbs out of the folder fails here.
        EXPECT_EQ(p.lexically_normal().parent_path(), folder);
    }
}

namespace {
// Takes a file's path and lists the entries of its folder, each followed by a semicolon. An empty
// string means that neither the file nor a temporary is there.
std::string WrittenFolder(const std::string& path) {
    std::string names;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        names += e.path().filename().string() + ";";
    return names;
}
} // namespace

// Every text reads back as it was, but for the characters XML 1.0 cannot carry, which become
// U+FFFD in every part (cells, title, column titles, sheet name, document properties).
TEST(ZnXlsxExport, TextsReadBackAsTheyWereAndNoPartHoldsWhatXmlRefuses) {
    // The format reads _xHHHH_ as one character, so "_x0041_" would come back as "A" unless the
    // writer escapes its first underscore. "_x41_" and "_x00411_" do not have four digits and are
    // plain text. The carriage return is a case too, since an XML parser turns a bare CR LF into
    // LF. "\xC3" begins a character that never ends and becomes one U+FFFD.
    const std::pair<std::string, std::string> cases[] = {
        {"_x0041_", "_x0041_"}, // the format's own escape, written literally
        {"a_x005F_b_x00e9_", "a_x005F_b_x00e9_"},
        {"_x41_ and _x00411_", "_x41_ and _x00411_"},
        {"x\x0By\x1F", "x\uFFFDy\uFFFD"},
        {"\xEF\xBF\xBF|\xEF\xBF\xBE", "\uFFFD|\uFFFD"}, // U+FFFF, U+FFFE
        {"bad\xC3", "bad\uFFFD"},
        {"a&b<c>\"d\"'", "a&b<c>\"d\"'"},
        {" 两端 ", " 两端 "},
        {"tab\tline\r\nend", "tab\tline\r\nend"},
    };
    TExportTable t;
    t.Title = "标题\x01\xEF\xBF\xBF";
    t.Columns = {{"列\xEF\xBF\xBE", 80}};
    for (const auto& c : cases)
        t.Rows.push_back({TExportCell::OfText(c.first)});
    const std::string path = (FreshTestDir("xlsx-texts") / "t.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteXlsxFile(t, path, error)) << error;
    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    EXPECT_EQ(wb->Text("A1"), "标题\uFFFD\uFFFD");
    EXPECT_EQ(wb->Text("A2"), "列\uFFFD");
    // Case i stands in row i + 3, below the title and the column title.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(wb->Text("A" + std::to_string(i + 3)), cases[i].second);
    }
    EXPECT_EQ(wb->SheetName, "标题\uFFFD\uFFFD");
    EXPECT_EQ(wb->Title, "标题\uFFFD\uFFFD");
    // The raw XML of each part is searched as well, so a refused character cannot hide in a place
    // that the checks above do not read.
    for (const auto& [name, xml] : wb->Parts) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Utf8FindNonXmlChar(xml), std::string::npos);
    }
}

// Enough texts to grow the shared strings' table several times, repeated and distinct: each cell
// reads back as its own text, and equal texts share one entry.
TEST(ZnXlsxExport, ManyTextsRepeatedAndDistinctReadBackCellByCell) {
    TExportTable t;
    t.Columns = {{"A", 80}, {"B", 80}};
    for (int i = 0; i < 5000; ++i)
        t.Rows.push_back({TExportCell::OfText("第" + std::to_string(i) + "期"),
                          TExportCell::OfText(std::to_string(i % 37) + "_稳盈")});
    const std::string path = (FreshTestDir("xlsx-many") / "m.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteXlsxFile(t, path, error, {false, false})) << error;
    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    for (int i = 0; i < 5000; ++i) {
        // ASSERT stops at the first wrong cell, where EXPECT could report thousands.
        ASSERT_EQ(wb->Text("A" + std::to_string(i + 1)), "第" + std::to_string(i) + "期");
        ASSERT_EQ(wb->Text("B" + std::to_string(i + 1)), std::to_string(i % 37) + "_稳盈");
    }
    // 5000 rows of two texts make 10000 uses. The first column has 5000 different texts and the
    // second 37, one for each remainder, which makes 5037 entries.
    EXPECT_NE(wb->Parts.at("xl/sharedStrings.xml").find("count=\"10000\" uniqueCount=\"5037\""),
              std::string::npos);
}

TEST(ZnXlsxExport, ATableThatCannotBeWrittenWholeIsRefusedBeforeAnythingIsWritten) {
    TExportTable t;
    t.Columns = {{"A", 80}, {"B", 80}};
    t.Rows.push_back({TExportCell::OfText("ok"), TExportCell::OfText("ok")});
    // The length is given because a string built from the literal alone would end at the NUL, as
    // "cut". Other control characters are replaced with U+FFFD, but a text with a NUL is refused.
    t.Rows.push_back({TExportCell::OfText("ok"), TExportCell::OfText(std::string("cut\0here", 8))});
    const std::string path = (FreshTestDir("xlsx-nul") / "n.xlsx").string();
    std::string error;
    EXPECT_FALSE(WriteXlsxFile(t, path, error));
    // The error counts data rows and columns from 1: row 2, column 2, although the cell would
    // stand in row 4 of the sheet.
    EXPECT_NE(error.find("第2行第2列"), std::string::npos) << error;
    EXPECT_EQ(WrittenFolder(path), "");
    // So is a table with more rows than a sheet holds (with its title row and column titles).
    TExportTable big;
    big.Columns = {{"A", 80}};
    // The rows are empty, as just their number matters. 1048575 rows with the title row and the
    // column titles make 1048577, one more than a sheet holds. Without the column titles they fill
    // it exactly, and the last call succeeds.
    big.Rows.resize(1048575);
    EXPECT_FALSE(WriteXlsxFile(big, path, error));
    EXPECT_NE(error.find("1048576"), std::string::npos) << error;
    EXPECT_EQ(WrittenFolder(path), "");
    EXPECT_TRUE(WriteXlsxFile(big, path, error, {true, false})) << error;
}

// A cell holds 32,767 characters, counted as the format counts them: a longer text is refused, as
// cutting it would lose what the table holds; a Chinese text at the limit (three times as many
// bytes) and one of characters beyond U+FFFF (two units each) are written whole or refused alike.
TEST(ZnXlsxExport, ATextLongerThanACellHoldsIsRefusedNotCut) {
    auto repeated = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string path = (FreshTestDir("xlsx-long") / "l.xlsx").string();
    // The number of bytes does not decide: 32,767 times the Chinese character is 98,301 bytes and
    // fits, while 32,768 times "a" is far fewer bytes and does not.
    const struct {
        std::string text;
        bool written;
    } cases[] = {
        {repeated("期", 32767), true},
        {repeated("期", 32768), false},
        {repeated("a", 32768), false},
        {repeated("\xF0\x9F\x98\x80", 16383) + "a", true}, // 32,767 units
        {repeated("\xF0\x9F\x98\x80", 16384), false},      // 32,768 units
    };
    for (const auto& c : cases) {
        // The trace shows the size, as the text itself would flood the output.
        SCOPED_TRACE(c.text.size());
        TExportTable t;
        t.Columns = {{"A", 80}};
        t.Rows.push_back({TExportCell::OfText(c.text)});
        std::string error;
        // The cases share one path. A file left by an earlier case would make the check for an
        // empty folder fail after a refusal.
        fs::remove(path);
        EXPECT_EQ(WriteXlsxFile(t, path, error, {false, false}), c.written) << error;
        if (!c.written) {
            EXPECT_NE(error.find("第1行第1列"), std::string::npos) << error;
            EXPECT_EQ(WrittenFolder(path), "");
            continue;
        }
        const auto wb = ReadXlsx(path, error);
        ASSERT_TRUE(wb) << error;
        EXPECT_EQ(wb->Text("A1"), c.text);
    }
}

TEST(ZnXlsxExport, NumbersThatAreNotFiniteAreEmptyCells) {
    TExportTable t;
    t.Columns = {{"N", 80}, {"D", 80}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The texts given beside these numbers are not written either, unlike the text of an early
    // date: the cells stay empty.
    t.Rows.push_back({TExportCell::OfNumber(nan, "NAN"), TExportCell::OfDate(nan, "")});
    t.Rows.push_back({TExportCell::OfNumber(inf, "INF"), TExportCell::OfNumber(-inf, "-INF")});
    t.Rows.push_back({TExportCell::OfNumber(-2.5), TExportCell::OfNumber(1e300)});
    const std::string path = (FreshTestDir("xlsx-nan") / "n.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteXlsxFile(t, path, error, {false, false})) << error;
    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    for (const char* ref : {"A1", "B1", "A2", "B2"}) {
        SCOPED_TRACE(ref);
        ASSERT_TRUE(wb->Has(ref)); // the cell keeps its border
        EXPECT_EQ(wb->Cells.at(ref).Type, "");
        EXPECT_EQ(wb->Text(ref), "");
    }
    // Large and negative numbers are written as usual, so what empties a cell is not being finite,
    // not its size or sign.
    EXPECT_EQ(std::stod(wb->Text("A3")), -2.5);
    EXPECT_EQ(std::stod(wb->Text("B3")), 1e300);
}

TEST(ZnXlsxExport, TheSheetIsNamedAfterTheTitleAndThePropertiesCarryTitleAndTime) {
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "期";
    std::string thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne += "期";
    // Characters that a sheet name may not hold are dropped, as are quotes at its ends, and the
    // rest is cut to 31 characters, not bytes. If nothing remains, the name is "Sheet1".
    const std::pair<std::string, std::string> cases[] = {
        {"短期理财运作期", "短期理财运作期"},
        {"a[b]c:d*e?f/g\\h", "abcdefgh"},
        {forty, thirtyOne},
        {"'引号'", "引号"},
        {"[]", "Sheet1"},
        {"", "Sheet1"},
    };
    for (const auto& [title, sheet] : cases) {
        SCOPED_TRACE(title);
        TExportTable t;
        t.Title = title;
        t.Columns = {{"A", 80}};
        const std::string path = (FreshTestDir("xlsx-sheet") / "s.xlsx").string();
        std::string error;
        TXlsxOptions options;
        options.Created = 1322728200; // 2011-12-01 08:30:00 UTC
        ASSERT_TRUE(WriteXlsxFile(t, path, error, options)) << error;
        const auto wb = ReadXlsx(path, error);
        ASSERT_TRUE(wb) << error;
        EXPECT_EQ(wb->SheetName, sheet);
        // The document's title property keeps the title whole, even where the sheet's name had to
        // be changed or cut.
        EXPECT_EQ(wb->Title, title);
        EXPECT_EQ(wb->Created, "2011-12-01T08:30:00Z");
    }
    // Without a time given, the time it was made.
    TExportTable t;
    t.Title = "T";
    const std::string path = (FreshTestDir("xlsx-now") / "s.xlsx").string();
    std::string error;
    // The exact second cannot be known, so the time written is held between clock readings taken
    // before and after the writing.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(WriteXlsxFile(t, path, error)) << error;
    const auto wb = ReadXlsx(path, error);
    ASSERT_TRUE(wb) << error;
    std::tm tm{};
    ASSERT_NE(strptime(wb->Created.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr) << wb->Created;
    // The text is in UTC, and timegm reads it so; mktime would take it for local time and shift it
    // by the zone's offset.
    const std::time_t made = timegm(&tm);
    EXPECT_GE(made, before);
    EXPECT_LE(made, std::time(nullptr));
}

// An independent reader of the format reads every cell as written: texts (the format's escape
// among them), numbers, dates with their format, the merged title, the sheet's name.
TEST(ZnXlsxExport, OpenpyxlReadsWhatWasWritten) {
    // The script needs Python with openpyxl. Where the import fails, the test is skipped and not
    // counted as a failure.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TExportTable t;
    t.Title = "短期理财运作期";
    t.Columns = {{"账套", 200}, {"开始日期", 80, TExportAlignment::Center, false}, {"金额", 80}};
    t.Rows.push_back({TExportCell::OfText("1_稳盈 & <货币>"), TExportCell::OfDate(EncodeDate(2011, 12, 1)),
                      TExportCell::OfNumber(1234.5)});
    t.Rows.push_back({TExportCell::OfText("_x0041_\xEF\xBF\xBF"), TExportCell::Blank(),
                      TExportCell::OfNumber(std::nan(""))});
    const std::string path = (FreshTestDir("xlsx-openpyxl") / "o.xlsx").string();
    std::string error;
    ASSERT_TRUE(WriteXlsxFile(t, path, error)) << error;
    // ZN_READ_XLSX_SCRIPT has to be defined as a string literal, because it is joined to its
    // neighbours at compile time. The single quotes keep each path one argument for the shell.
    const std::string command = "/usr/bin/python3 '" ZN_READ_XLSX_SCRIPT "' '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    // The output is read to its end before pclose, which waits for the script; a script still
    // writing to a full pipe could not finish.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    // One line for each cell that has a value: reference, type, value and number format. B4 and C4
    // do not appear, as the blank and the NaN are both empty cells. A4 keeps the literal escape,
    // with U+FFFF replaced.
    EXPECT_EQ(out, "A1\tstr\t短期理财运作期\tGeneral\n"
                   "A2\tstr\t账套\tGeneral\n"
                   "B2\tstr\t开始日期\tGeneral\n"
                   "C2\tstr\t金额\tGeneral\n"
                   "A3\tstr\t1_稳盈 & <货币>\tGeneral\n"
                   "B3\tdatetime\t2011-12-01 00:00:00\tyyyy-mm-dd\n"
                   "C3\tfloat\t1234.5\tGeneral\n"
                   "A4\tstr\t_x0041_\uFFFD\tGeneral\n"
                   "sheet\t短期理财运作期\n"
                   "merged\tA1:C1\n"
                   "title\t短期理财运作期\n");
}
