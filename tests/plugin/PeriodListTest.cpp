// The operating-period list embedded in a host control: its components, the list call, deleting
// one or several periods, and the Excel export with its file name.
#include <filesystem>

#include "../zn/TestOutput.h"
#include "../zn/XlsxRead.h"
#include "data/ADODB.h"
#include "entry/Exports.h"
#include "module/ZnMOVRTANIK_PLUS_Edit.h"
#include "module/ZnMOVRTANIK_PLUS_list.h"
#include "ModuleFixture.h"
#include "zn/ComboBook.h"
#include "zn/MsgBox.h"
#include "zn/RepExport.h"

using namespace modtest;
namespace fs = std::filesystem;

namespace {

struct PeriodListTest : ModuleTest {
    TCallbackScript params{true, ParamsFor("1", EncodeDate(2011, 12, 1), EncodeDate(2011, 12, 31)), {}};
    TForm* form = NewForm<TForm>(Application);
    TFramMOVRTANIK_PLUS_List* frame = nullptr;
    // What the owner's batch rule answers: the node IDs that may be deleted.
    std::vector<Variant> deletable;
    int ruleCalls = 0;

    void SetUp() override {
        form->SetBounds(0, 0, 700, 400);
        frame = static_cast<TFramMOVRTANIK_PLUS_List*>(
            SHOW_MOVRTANIK_PLUS_LIST(form, 1, &ScriptedParams, reinterpret_cast<intptr_t>(&params)));
        form->Show();
    }

    // Installs a batch rule that lets `deletable` go, in the array form the frame reads.
    void AllowDeleting(std::vector<Variant> ids) {
        deletable = std::move(ids);
        frame->SetMultiSelectAction(TMultiSelectAction::FromCallable(
            [this](TObject* sender, Variant& selects, const std::string& act) {
                ++ruleCalls;
                EXPECT_EQ(sender, frame);
                EXPECT_EQ(act, "delete");
                if (deletable.empty()) return;
                selects = Variant::Array(0, static_cast<int>(deletable.size()) + 1);
                selects.At(0) = Variant(static_cast<int>(deletable.size()));
                for (size_t i = 0; i < deletable.size(); ++i)
                    selects.At(static_cast<int>(i) + 1) = deletable[i];
            }));
    }

    // The Delete key on the grid, after a click on its first data row.
    void PressDelete() {
        const TRect cell = frame->DBGridEh1->CellRect(3, 1);
        vcltest::Click(frame->DBGridEh1, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
        vcltest::RunIdle();
        vcltest::PressKey(VK_DELETE);
    }

    std::vector<std::string> DeleteParams() const {
        std::vector<std::string> out;
        for (const auto& c : host.CallsOf("MOVRTANIK_MOVRTANIK_DEL"))
            out.push_back(c.ParamXml);
        return out;
    }
    int RowCount() const { return frame->ADODataSet1->RecordCount(); }
};

std::string DeleteXml(int ztbh, TDateTime start) {
    return "<Params ztbh=\"" + std::to_string(ztbh) + "\" BeginDate=\"" + DateToStr(start) + "\"/>";
}

TEST_F(PeriodListTest, IsBuiltAsTheListsResourceSaysAndPublishesItsExportAction) {
    EXPECT_EQ(frame->Name(), "");
    EXPECT_EQ(frame->Parent(), form);
    EXPECT_EQ(frame->Align(), alClient);
    EXPECT_FALSE(frame->ADODataSet1->EnableBCD());
    EXPECT_EQ(frame->dsData->DataSet(), frame->ADODataSet1);
    EXPECT_FALSE(frame->NacEdit->Visible());
    // The idle update that enables the edit action leaves its menu item hidden.
    vcltest::RunIdle();
    EXPECT_TRUE(frame->acEdit->Visible());
    EXPECT_FALSE(frame->NacEdit->Visible());
    EXPECT_EQ(frame->acUndo->Caption(), "撤回");
    EXPECT_FALSE(frame->acFind->Visible());
    EXPECT_FALSE(frame->acFind->Enabled());
    EXPECT_EQ(frame->acFind->ShortCut(), 0);
    EXPECT_EQ(frame->LookField(), "l_ztbh;d_ksrq");
    EXPECT_TRUE(frame->SortEnabled());
    EXPECT_TRUE(frame->MultiSelect());
    EXPECT_TRUE(frame->OnOpenNode().IsAssigned());
    EXPECT_FALSE(frame->OnEditNode().IsAssigned());

    EXPECT_EQ(GetObjectProp(frame, "acExcel"), frame->actExcel);
    EXPECT_FALSE(IsPublishedProp(frame, "acPrint"));
    EXPECT_EQ(frame->actExcel->Caption(), "导出");
    EXPECT_EQ(frame->actExcel->ActionList(), frame->ActionList1);
    const std::pair<TAction*, const char*> unbound[] = {{frame->actCopy, "复制"},
                                                        {frame->actCopyTo, "复制到"},
                                                        {frame->actImport, "导入"},
                                                        {frame->actPrint, "打印"},
                                                        {frame->actFZCF, "分组拆分"}};
    for (const auto& [action, caption] : unbound) {
        EXPECT_EQ(action->Caption(), caption);
        EXPECT_FALSE(action->OnExecute.IsAssigned()) << caption;
    }

    // The columns; the account set shows code and name from the host's dictionary.
    const struct {
        const char* field;
        int width;
        const char* title;
        TAlignment align;
    } columns[] = {{"L_ZTBH", 200, "账套", taLeftJustify},
                   {"D_KSRQ", 80, "开始日期", taCenter},
                   {"D_JSRQ", 80, "结束日期", taCenter}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.field);
        TColumnEh* column = frame->FindColumn(c.field, false);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->Width(), c.width);
        EXPECT_EQ(column->Title().Caption(), c.title);
        EXPECT_EQ(column->Alignment(), c.align);
    }
    TColumnEh* book = frame->FindColumn("L_ZTBH", false);
    EXPECT_EQ(book->KeyList().ToVector(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(book->PickList().ToVector(),
              (std::vector<std::string>{"1_稳盈货币", "2_添利货币", "3_增利货币"}));
    // Nothing is listed before the creator refreshes.
    EXPECT_TRUE(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").empty());
}

TEST_F(PeriodListTest, RefreshSendsTheCallbacksXmlAndKeepsTheRowsWhenTheCallFails) {
    frame->RefreshData();
    ASSERT_EQ(params.Given, (std::vector<std::string>{""}));
    ASSERT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(), 1u);
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST")[0].ParamXml, params.Xml);
    EXPECT_EQ(RowCount(), 5);
    EXPECT_EQ(frame->FindColumn("L_ZTBH", false)->DisplayText(), "1_稳盈货币");
    // Find stays off once rows exist.
    vcltest::RunIdle();
    EXPECT_FALSE(frame->FindEnabled());
    EXPECT_FALSE(frame->acFind->Enabled());

    // A failed call shows a stop box even without a text; the rows stay.
    listReply = TBusinessReply{-1, {}, {}};
    frame->RefreshData();
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "");
    EXPECT_EQ(host.Boxes[0].Caption, "获取短期理财运作期数据错误");
    EXPECT_EQ(host.Boxes[0].Flags, 16);
    EXPECT_EQ(RowCount(), 5);

    // An answer the reader refuses raises its error and leaves the rows as they were.
    listReply = TBusinessReply{0, "<xml><rs:data>", {}};
    EXPECT_THROW(frame->RefreshData(), ERowsetError);
    EXPECT_EQ(RowCount(), 5);
    listReply.reset();

    // A callback that declines drops the refresh without a call or a box.
    params.Accept = false;
    frame->RefreshData();
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(), 3u);
    EXPECT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(RowCount(), 5);
}

TEST_F(PeriodListTest, DeletingAsksByCountAndMakesOneCallPerPeriod) {
    frame->RefreshData();
    struct Case {
        const char* name;
        std::vector<int> deletable; // rows (1-based) the rule lets go
        bool multiSelect;
        std::string question, caption;
        std::string waitText; // shown while a batch runs
    };
    const Case cases[] = {
        {"one", {2}, true, "请确认是否删除当前所选的记录？", "确认删除", ""},
        {"several",
         {1, 3, 4},
         true,
         "当前选择的记录有3条可删除，请确认是否批量删除？",
         "批量删除",
         "正在删除3条记录，请稍候..."},
        {"without multi-selection", {1}, false, "请确认是否删除当前所选的记录？", "确认删除", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearLog();
        frame->SetMultiSelect(c.multiSelect);
        std::vector<Variant> ids;
        std::vector<std::string> expected;
        for (int r : c.deletable) {
            const Period& p = rows[static_cast<size_t>(r - 1)];
            ids.push_back(Key(p.ztbh, p.start));
            expected.push_back(DeleteXml(p.ztbh, p.start));
        }
        AllowDeleting(ids);
        host.AnswerBoxes({znmb::IdOK});
        PressDelete();
        ASSERT_EQ(host.Boxes.size(), 1u);
        EXPECT_EQ(host.Boxes[0].Text, c.question);
        EXPECT_EQ(host.Boxes[0].Caption, c.caption);
        EXPECT_EQ(host.Boxes[0].Flags, 289);
        EXPECT_EQ(DeleteParams(), expected);
        if (c.waitText.empty()) {
            EXPECT_TRUE(host.WaitLog.empty());
        } else {
            ASSERT_EQ(host.WaitLog.size(), 2u);
            EXPECT_TRUE(host.WaitLog[0].Show);
            EXPECT_EQ(host.WaitLog[0].Text, c.waitText);
            EXPECT_FALSE(host.WaitLog[1].Show);
        }
        // A deletion refreshes the list.
        EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(), 1u);
    }

    // Cancelling the question deletes nothing; a rule that lets nothing go asks nothing.
    host.ClearLog();
    host.AnswerBoxes({znmb::IdCancel});
    PressDelete();
    EXPECT_EQ(host.Boxes.size(), 1u);
    EXPECT_TRUE(DeleteParams().empty());
    AllowDeleting({});
    PressDelete();
    EXPECT_EQ(host.Boxes.size(), 1u);
    EXPECT_TRUE(DeleteParams().empty());
    EXPECT_TRUE(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").empty());
}

TEST_F(PeriodListTest, ABatchStopsAtTheFirstFailedDeletion) {
    frame->RefreshData();
    AllowDeleting({Key(rows[0].ztbh, rows[0].start), Key(rows[1].ztbh, rows[1].start),
                   Key(rows[2].ztbh, rows[2].start)});
    deleteReplies = {{0, {}, {}}, {-1, {}, "运作期已被引用"}};
    host.AnswerBoxes({znmb::IdOK});
    host.ClearLog();
    PressDelete();
    // The first went, the second failed with one warning box, the third was not tried.
    EXPECT_EQ(DeleteParams(), (std::vector<std::string>{DeleteXml(rows[0].ztbh, rows[0].start),
                                                        DeleteXml(rows[1].ztbh, rows[1].start)}));
    ASSERT_EQ(host.Boxes.size(), 2u);
    EXPECT_EQ(host.Boxes[1].Text, "运作期已被引用");
    EXPECT_EQ(host.Boxes[1].Caption, "删除数据");
    EXPECT_EQ(host.Boxes[1].Flags, 48);
    EXPECT_FALSE(host.WaitVisible);
    EXPECT_EQ(host.WaitLog.size(), 2u); // shown, then closed before the warning
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(), 1u);

    // A first failure without a text: no box, nothing deleted, no refresh.
    deleteReplies = {{-1, {}, {}}};
    host.AnswerBoxes({znmb::IdOK});
    host.ClearLog();
    PressDelete();
    EXPECT_EQ(DeleteParams().size(), 1u);
    EXPECT_EQ(host.Boxes.size(), 1u);
    EXPECT_TRUE(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").empty());

    // Without a batch rule, deleting does nothing at all.
    frame->SetMultiSelectAction({});
    host.ClearLog();
    PressDelete();
    EXPECT_TRUE(host.Boxes.empty());
    EXPECT_TRUE(DeleteParams().empty());
}

TEST_F(PeriodListTest, ALongBatchTellsHowFarItIsInTheWaitWindow) {
    frame->RefreshData();
    std::vector<Variant> ids;
    for (int day = 0; day < 250; ++day)
        ids.push_back(Key(1, EncodeDate(2011, 1, 1) + day));
    AllowDeleting(ids);
    host.AnswerBoxes({znmb::IdOK});
    host.ClearLog();
    PressDelete();
    EXPECT_EQ(DeleteParams().size(), 250u);
    std::vector<std::string> shown;
    for (const auto& e : host.WaitLog)
        shown.push_back(e.Show ? e.Text : "closed");
    EXPECT_EQ(shown, (std::vector<std::string>{"正在删除250条记录，请稍候...",
                                               "正在删除250条记录，已删除100条，请稍候...",
                                               "正在删除250条记录，已删除200条，请稍候...", "closed"}));
}

TEST_F(PeriodListTest, AddingOpensTheDialogOnTheFirstAccountSetOfSeveral) {
    params.Xml = ParamsFor("2,1", EncodeDate(2011, 12, 1), EncodeDate(2011, 12, 31));
    frame->RefreshData();
    std::string offered;
    vcltest::QueueModalHandler([&](TCustomForm& dialog) {
        offered = static_cast<TFrmMOVRTANIK_PLUS_Edit&>(dialog).cbbZtbh->SelectedCode();
        dialog.SetModalResult(mrCancel);
    });
    vcltest::PressKey(VK_INSERT);
    EXPECT_EQ(offered, "2");
    EXPECT_EQ(app.App()->PendingModalHandlers(), 0u);
    // Cancelled: nothing refreshed.
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(), 1u);

    // A callback that declines opens no dialog.
    params.Accept = false;
    vcltest::PressKey(VK_INSERT);
    EXPECT_EQ(host.CallsOf("MOVRTANIK_MOVRTANIK_LIST").size(), 1u);
}

static std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F(PeriodListTest, ExportNamesTheWorkbookAfterTheAccountSetAndTheRange) {
    const fs::path dir = FreshTestDir("period-export");
    host.ExportFolder = dir.string();
    frame->RefreshData();
    struct Case {
        const char* name;
        TBusinessReply lookup;
        std::string fileName;
        bool failureBox;
    };
    const Case cases[] = {
        {"with a name",
         {0, BookNameXml({Variant("稳盈货币"), Variant("其他")}), {}},
         "短期理财运作期_1_稳盈货币_[2011-12-01_2011-12-31]",
         false},
        {"null name",
         {0, BookNameXml({Variant::Null()}), {}},
         "短期理财运作期[2011-12-01_2011-12-31]",
         false},
        {"no record", {0, BookNameXml({}), {}}, "短期理财运作期[2011-12-01_2011-12-31]", false},
        // Too long for a file name: the set's name is cut, on a character, and the range kept.
        {"a long name",
         {0, BookNameXml({Variant(Repeated("长", 90))}), {}},
         "短期理财运作期_1_" + Repeated("长", 50) + "_[2011-12-01_2011-12-31]",
         false},
        {"lookup failed", {-1, {}, "账套不存在"}, "短期理财运作期[2011-12-01_2011-12-31]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearLog();
        host.ExportQuestions.clear();
        bookNameReply = c.lookup;
        frame->actExcel->Execute();
        ASSERT_EQ(host.CallsOf("GetZTMC_List_Trade").size(), 1u);
        EXPECT_EQ(host.CallsOf("GetZTMC_List_Trade")[0].ParamXml, "<param ZTBH=\"1\"/>");
        ASSERT_EQ(host.ExportQuestions.size(), 1u);
        EXPECT_EQ(host.ExportQuestions[0].FileName, c.fileName + ".xlsx");
        // The export's own box says where the file went; a failed lookup adds one before it.
        ASSERT_EQ(host.Boxes.size(), c.failureBox ? 2u : 1u);
        if (c.failureBox) {
            EXPECT_EQ(host.Boxes[0].Text, "账套不存在");
            EXPECT_EQ(host.Boxes[0].Caption, "获取指定账套的账套名称");
            EXPECT_EQ(host.Boxes[0].Flags, 16);
        }
        // The workbook holds the title and the grid as it shows it.
        std::string error;
        const auto book = ReadXlsx((dir / (c.fileName + ".xlsx")).string(), error);
        ASSERT_TRUE(book) << error;
        EXPECT_EQ(book->Text("A1"), "短期理财运作期");
        bool shown = false;
        for (const auto& [ref, cell] : book->Cells)
            shown = shown || cell.Value == "2_添利货币";
        EXPECT_TRUE(shown);
    }
    // The exporter lives for one run only.
    int exporters = 0;
    for (int i = 0; i < frame->ComponentCount(); ++i)
        exporters += dynamic_cast<TRepExportExcel*>(frame->Components(i)) != nullptr;
    EXPECT_EQ(exporters, 0);

    // A callback that declines exports nothing.
    params.Accept = false;
    host.ClearLog();
    host.ExportQuestions.clear();
    frame->actExcel->Execute();
    EXPECT_TRUE(host.Calls.empty());
    EXPECT_TRUE(host.ExportQuestions.empty());
}

} // namespace
