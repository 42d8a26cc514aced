// The export and print actions: finding the grid, binding, the workbook in the chosen folder, names
// that cannot leave it, declined and failed writes, PDF pages in the print folder, numbered names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <csignal>
#include <sys/resource.h>

#include "data/ADODB.h"
#include "grid/DBGridEh.h"
#include "render/PrintTable.h"
#include "rtl/DateTime.h"
#include "TestOutput.h"
#include "vcl/TestDriver.h"
#include "XlsxRead.h"
#include "zn/FakeHost.h"
#include "zn/RepExport.h"

namespace fs = std::filesystem;
using namespace vcltest;

namespace {

RecordsetField Field(const char* name, int type) {
    RecordsetField f;
    f.name = name;
    f.type = type;
    return f;
}

// A frame-like holder with a grid over operating periods, as a list frame owns one.
struct PeriodList {
    // The application owns the form, the form owns the frame, and the frame owns the rest. The
    // struct itself frees nothing, so its pointers are valid until the form is deleted or the
    // application ends.
    TForm* form;
    TFrame* frame;
    TDBGridEh* grid;
    TDataSource* source;
    TADODataSet* data;

    explicit PeriodList(int rows) {
        form = NewForm<TForm>(Application);
        form->SetBounds(0, 0, 600, 400);
        frame = new TFrame(form);
        frame->SetParent(form);
        frame->SetAlign(alClient);
        data = new TADODataSet(frame);
        source = new TDataSource(frame);
        source->SetDataSet(data);
        grid = new TDBGridEh(frame);
        grid->SetName("DBGridEh1");
        grid->SetParent(frame);
        grid->SetAlign(alClient);
        grid->SetDataSource(source);

        RecordsetPtr rs = Recordset::Create({Field("L_ZTBH", adInteger), Field("D_KSRQ", adDBTimeStamp),
                                             Field("VC_NAME", adVarWChar), Field("N_JE", adDouble)});
        // Row i has book 1 or 2 in turn, a date i days after 2011-12-01 and the amount 1000.25 +
        // i. Row 1 has a null name; the other names carry quotes, an ampersand and angle brackets,
        // which a workbook's XML must escape.
        for (int i = 0; i < rows; ++i)
            rs->AppendRow({Variant(1 + i % 2), Variant::FromDate(EncodeDate(2011, 12, 1) + i),
                           i == 1 ? Variant::Null() : Variant("名称 \"" + std::to_string(i) + "\" & <x>"),
                           Variant(1000.25 + i)});
        data->SetRecordset(rs);

        // Makes the grid keep the columns added below instead of deriving them from the fields of
        // the dataset.
        grid->Columns().SetState(csCustomized);
        grid->Columns().Clear();
        TColumnEh* sel = grid->Columns().Add();
        // The recordset has no such field; the column is there to be left out of exports.
        sel->SetFieldName("_Select");
        sel->SetCheckboxes(true);
        sel->Title().SetCaption("选择");
        TColumnEh* book = grid->Columns().Add();
        book->SetFieldName("L_ZTBH");
        book->Title().SetCaption("账套");
        book->SetWidth(200);
        // Keys and captions pair up by position: a stored 1 shows as 001_货币A and a 2 as 002_货币B.
        book->KeyList().SetCommaText("1,2");
        book->PickList().SetCommaText("001_货币A,002_货币B");
        TColumnEh* start = grid->Columns().Add();
        start->SetFieldName("D_KSRQ");
        start->Title().SetCaption("开始日期");
        start->SetAlignment(taCenter);
        TColumnEh* name = grid->Columns().Add();
        name->SetFieldName("VC_NAME");
        name->Title().SetCaption("名称");
        // Reads the same field and has the same caption as the visible amount column, so an export
        // must go by visibility to get the columns right.
        TColumnEh* hidden = grid->Columns().Add();
        hidden->SetFieldName("N_JE");
        hidden->Title().SetCaption("金额");
        TColumnEh* amount = grid->Columns().Add();
        amount->SetFieldName("N_JE");
        amount->Title().SetCaption("金额");
        hidden->SetVisible(false);
    }
};
} // namespace

// A source may be the grid itself or a frame that holds one. Update enables the action by whether
// a grid is found.
TEST(ZnRepExport, FindsTheGridOfAFrameAndFollowsItsFreeing) {
    TTestApplication app;
    PeriodList list(1);
    TRepExportExcel action(nullptr);
    EXPECT_EQ(action.SourceGrid(), nullptr);
    action.Update();
    EXPECT_FALSE(action.Enabled());
    action.SetExportSource(list.frame);
    EXPECT_EQ(action.SourceGrid(), list.grid);
    action.Update();
    EXPECT_TRUE(action.Enabled());
    action.SetExportSource(list.grid);
    EXPECT_EQ(action.SourceGrid(), list.grid);
    // Frees the frame and the grid with the form. The action must drop its source at that moment,
    // or the calls below would reach freed memory.
    delete list.form;
    EXPECT_EQ(action.ExportSource(), nullptr);
    EXPECT_FALSE(action.Execute()); // nothing to export: disabled
}

// The caption is given to the action alone; the button shows it because Bind links the two.
TEST(ZnRepExport, BindNamesTheActionAndLinksTheButton) {
    TTestApplication app;
    TForm* form = NewForm<TForm>(Application);
    auto* button = new TButton(form);
    button->SetParent(form);
    auto* action = new TRepPrintAction(form);
    action->Bind(button, "actReportPrint", "打印", "打印|打印预览", 19);
    EXPECT_EQ(action->Name(), "actReportPrint");
    EXPECT_EQ(action->Caption(), "打印");
    EXPECT_EQ(action->Hint(), "打印|打印预览");
    EXPECT_EQ(action->ImageIndex(), 19);
    EXPECT_EQ(button->Action(), action);
    EXPECT_EQ(button->Caption(), "打印");
}

TEST(ZnRepExport, ExcelExportWritesTheGridAsAWorkbookInTheChosenFolder) {
    TTestApplication app;
    TFakeHostServices host;
    const fs::path dir = FreshTestDir("export");
    host.ExportFolder = dir.string();
    PeriodList list(3);
    // Moves to record 2. The export reads all the rows and must come back here, which the RecNo
    // check below confirms.
    list.data->Next(); // the cursor must not move
    // Owned by the frame and freed with it, so there is no delete here.
    auto* action = new TRepExportExcel(list.frame);
    action->SetExportSource(list.frame);
    action->SetReportTitle("短期理财运作期");
    action->SetExportName("短期理财运作期[2011-12-01_2011-12-31]");
    // The title takes row 1 and the column titles row 2, so data row i lands in sheet row 3 + i.
    action->SetOptions(roTitle | roColumnTitles);
    ASSERT_TRUE(action->Execute());

    const fs::path file = dir / "短期理财运作期[2011-12-01_2011-12-31].xlsx";
    EXPECT_EQ(action->LastFile(), file.string());
    // The host is asked once for a folder, and is given the bare file name with its extension.
    ASSERT_EQ(host.ExportQuestions.size(), 1u);
    EXPECT_EQ(host.ExportQuestions[0].FileName, file.filename().string());
    // The user is told where the file went.
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "文件已保存到：" + file.string());
    EXPECT_EQ(host.Boxes[0].Caption, "导出");
    EXPECT_EQ(host.Boxes[0].Flags, 64);
    EXPECT_FALSE(host.WaitVisible);
    EXPECT_EQ(list.data->RecNo(), 2);

    std::string error;
    const auto wb = ReadXlsx(file.string(), error);
    ASSERT_TRUE(wb) << error;
    EXPECT_EQ(wb->Text("A1"), "短期理财运作期");
    // The title spans the four exported columns, A to D.
    EXPECT_EQ(wb->MergedRanges, "A1:D1");
    EXPECT_EQ(wb->Text("A2"), "账套"); // the check-box and hidden columns are left out
    EXPECT_EQ(wb->Text("B2"), "开始日期");
    EXPECT_EQ(wb->Text("C2"), "名称");
    EXPECT_EQ(wb->Text("D2"), "金额");
    // The hidden amount column would look just like the visible one in D, so a wrongly exported
    // fifth column shows up here and not in the checks on D.
    EXPECT_FALSE(wb->Has("E2"));
    EXPECT_EQ(wb->Text("A3"), "001_货币A"); // the pick-list caption
    EXPECT_EQ(wb->Text("A4"), "002_货币B");
    // The cell stores the day number that EncodeDate returns; the number format is what makes it
    // appear as a date.
    EXPECT_EQ(std::stod(wb->Text("B3")), EncodeDate(2011, 12, 1));
    EXPECT_EQ(wb->Cells.at("B5").NumFormat, "yyyy-mm-dd");
    EXPECT_EQ(wb->Text("C3"), "名称 \"0\" & <x>");
    EXPECT_EQ(wb->Text("C4"), ""); // null
    // A cell without a type is a number in a workbook, so the amount can be summed and is not
    // text.
    EXPECT_EQ(wb->Cells.at("D5").Type, "");
    // Sheet row 5 holds row i = 2, so the amount is 1000.25 + 2 = 1002.25.
    EXPECT_EQ(std::stod(wb->Text("D5")), 1002.25);
    EXPECT_FALSE(wb->Has("A6"));
}

TEST(ZnRepExport, ANameFromTheServerNeverLeavesTheChosenFolder) {
    TTestApplication app;
    TFakeHostServices host;
    // The chosen folder lies one level below the test's own, so that a file written beside it
    // would still be found by the count at the end.
    const fs::path dir = FreshTestDir("export-names") / "chosen";
    fs::create_directories(dir);
    host.ExportFolder = dir.string();
    PeriodList list(1);
    TRepExportExcel action(nullptr);
    action.SetExportSource(list.frame);
    // The slashes and dots must become part of one plain file name and not act as folders.
    action.SetExportName("短期理财运作期_1_../../evil/名称_[2011-12-01_2011-12-31]");
    action.SetOptions(roTitle | roColumnTitles);
    ASSERT_TRUE(action.Execute());
    const fs::path written = action.LastFile();
    EXPECT_EQ(written.parent_path(), dir);
    EXPECT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "evil"));
    int files = 0;
    // Counts from the parent down, so a second file beside the chosen folder or in a new folder
    // under it would make the count wrong.
    for (const auto& e : fs::recursive_directory_iterator(dir.parent_path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// Execute returns true for a declined and for a failed export too, as the action did run. LastFile
// tells whether a file was written, and the boxes tell what the user heard.
TEST(ZnRepExport, DecliningTheChooserWritesNothingAndAFailedWriteIsShown) {
    TTestApplication app;
    TFakeHostServices host;
    PeriodList list(1);
    TRepExportExcel action(nullptr);
    action.SetExportSource(list.grid);
    action.SetReportTitle("T");
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(action.LastFile(), "");
    EXPECT_TRUE(host.Boxes.empty());
    // This folder does not exist, so the write fails after the question was answered.
    host.ExportFolder = "/nonexistent-zn-folder/sub";
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(action.LastFile(), "");
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Flags, 16);
    EXPECT_EQ(host.Boxes[0].Caption, "导出");
    EXPECT_FALSE(host.WaitVisible);
}

namespace {
// Counts the page objects in the raw bytes, or gives -1 when the file is no PDF. It relies on
// those objects standing uncompressed in the file.
int PdfPageCount(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    if (bytes.rfind("%PDF-", 0) != 0) return -1;
    // The last class keeps out the page tree's node: /Type /Pages has an s where a page has some
    // other character. A file of one page thus counts 1 and not 2.
    const std::regex page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(
        std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}
} // namespace

TEST(ZnRepExport, PrintWritesPdfPagesIntoThePrintFolder) {
    TTestApplication app;
    TFakeHostServices host;
    const fs::path dir = FreshTestDir("print");
    host.PrintDir = dir.string();
    PeriodList few(3);
    TRepPrintAction print(nullptr);
    print.SetExportSource(few.frame);
    print.SetReportTitle("短期理财运作期");
    print.SetOptions(roTitle);
    ASSERT_TRUE(print.Execute());
    // No export name was set, so the report title names the file.
    EXPECT_EQ(print.LastFile(), (dir / "短期理财运作期.pdf").string());
    EXPECT_EQ(PdfPageCount(print.LastFile()), 1);
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "文件已保存到：" + print.LastFile());
    EXPECT_EQ(host.Boxes[0].Caption, "打印");

    PeriodList many(200); // more rows than one page holds
    print.SetExportSource(many.frame);
    ASSERT_TRUE(print.Execute());
    // The first print is kept; the second takes the next free name.
    EXPECT_EQ(print.LastFile(), (dir / "短期理财运作期 (2).pdf").string());
    EXPECT_EQ(PdfPageCount(dir / "短期理财运作期.pdf"), 1);
    const int pages = PdfPageCount(print.LastFile());
    EXPECT_GT(pages, 1);
    // The same count the table printer lays out for these rows.
    TPrintTable table;
    table.Title = "短期理财运作期";
    // Four columns match the visible ones that are printed. The rows stay empty, since this check
    // needs their number and not their text.
    table.Columns.resize(4);
    table.Rows.resize(200);
    EXPECT_EQ(pages, LayoutPrintTable(table).PageCount);
}

// An export never replaces a file silently: a second one of the same name is numbered, the first
// stays as it was, and no temporary file is left behind.
TEST(ZnRepExport, AnExportOfANameTakenAlreadyGetsTheNextFreeNumber) {
    TTestApplication app;
    TFakeHostServices host;
    const fs::path dir = FreshTestDir("export-again");
    host.ExportFolder = dir.string();
    { std::ofstream(dir / "期.xlsx") << "the user's own file"; }
    { std::ofstream(dir / "期 (2).xlsx") << "another"; }
    PeriodList list(2);
    TRepExportExcel action(nullptr);
    action.SetExportSource(list.frame);
    action.SetExportName("期");
    // The plain name and (2) are taken, so the first run gets (3). That file then exists, and the
    // second run gets (4).
    for (const char* expected : {"期 (3).xlsx", "期 (4).xlsx"}) {
        ASSERT_TRUE(action.Execute());
        EXPECT_EQ(action.LastFile(), (dir / expected).string());
        std::string error;
        EXPECT_TRUE(ReadXlsx(action.LastFile(), error)) << error;
    }
    std::ifstream first(dir / "期.xlsx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "the user's own file");
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        files += e.is_regular_file();
    // The two files made beforehand and the two exports; a temporary file left behind would make
    // five.
    EXPECT_EQ(files, 4);
}

// When the print folder cannot be made the user hears the system's reason.
TEST(ZnRepExport, APrintFolderThatCannotBeMadeIsExplained) {
    TTestApplication app;
    TFakeHostServices host;
    const fs::path dir = FreshTestDir("print-blocked");
    { std::ofstream(dir / "file") << "x"; }
    // The path leads through a regular file, so the folder cannot be created, whatever rights the
    // user has.
    host.PrintDir = (dir / "file" / "print").string();
    PeriodList list(1);
    TRepPrintAction print(nullptr);
    print.SetExportSource(list.frame);
    EXPECT_TRUE(print.Execute());
    EXPECT_EQ(print.LastFile(), "");
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Flags, 16);
    // The expected reason is taken from the same system message table, so the check does not
    // depend on its wording.
    EXPECT_EQ(host.Boxes[0].Text, "无法创建打印目录" + host.PrintDir + "：" +
                                      std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_FALSE(host.WaitVisible);
}

TEST(ZnRepExport, PrintWithoutAPrintFolderSaysSo) {
    TTestApplication app;
    TFakeHostServices host;
    PeriodList list(1);
    TRepPrintAction print(nullptr);
    print.SetExportSource(list.frame);
    EXPECT_TRUE(print.Execute());
    EXPECT_EQ(print.LastFile(), "");
    ASSERT_EQ(host.Boxes.size(), 1u);
    // A print folder that was not given is reported with flags 48, unlike a write or a folder that
    // fails, which uses 16.
    EXPECT_EQ(host.Boxes[0].Flags, 48);
}

namespace {

// Files of this process cannot grow past `bytes` while this lives: a write then fails as on a
// full disk, with the system's own reason ("File too large"), without needing a small file system.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error that the code can report, so this must come before the limit is set.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowers the soft limit and keeps the hard one, since a process without privileges may
        // raise its soft limit again but not its hard one.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        // The limit goes back first and the signal after it, so there is no moment with the low
        // limit and the default action together.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_saved{};
    void (*m_signal)(int){};
};

} // namespace

// A write that fails part-way says why in the system's words and names the file the user would
// look for, leaving no file, named or hidden, behind.
TEST(ZnRepExport, AWriteThatFailsPartWayIsExplainedAndLeavesNothing) {
    TTestApplication app;
    TFakeHostServices host;
    const fs::path dir = FreshTestDir("export-full");
    host.ExportFolder = dir.string();
    host.PrintDir = dir.string();
    // Enough rows to carry both the workbook and the PDF past the limit of 4096 bytes.
    PeriodList list(3000);
    TRepExportExcel excel(nullptr);
    excel.SetExportSource(list.frame);
    excel.SetExportName("期");
    TRepPrintAction print(nullptr);
    print.SetExportSource(list.frame);
    print.SetReportTitle("表");
    const std::string reason = std::make_error_code(std::errc::file_too_large).message();
    {
        // Ends with the inner block, so the limit is lifted before the checks run and before other
        // output of this process is written.
        TFileSizeLimit limit(4 * 1024);
        EXPECT_TRUE(excel.Execute());
        EXPECT_TRUE(print.Execute());
    }
    EXPECT_EQ(excel.LastFile(), "");
    EXPECT_EQ(print.LastFile(), "");
    ASSERT_EQ(host.Boxes.size(), 2u);
    // The path shown is that of the finished file, not of any temporary one used while writing.
    EXPECT_EQ(host.Boxes[0].Text, "导出Excel文件失败：" + (dir / "期.xlsx").string() + ": " + reason);
    EXPECT_EQ(host.Boxes[1].Text, "打印失败：" + (dir / "表.pdf").string() + ": " + reason);
    // is_empty counts hidden entries too, so a leftover under a dotted name would fail here.
    EXPECT_TRUE(fs::is_empty(dir));
}
