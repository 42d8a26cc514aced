// The filter-condition dialog as the list frame opens it: its rows by data type, adding rows, and
// the last selection restored from and stored into a real settings file.
#include "FindFixture.h"

#include <cstdlib>

#include "host/znPubUtils.h"
#include "render/Renderer.h"
#include "render/Snapshot.h"
#include "zn/Utils.h"

using namespace lftest;

namespace {

// Each stored selection is this section's iCount plus a FieldName, FieldTJ and FieldValue key per
// entry, numbered from 1, so entry 2 uses FieldName2, FieldTJ2 and FieldValue2.
const char* const kSection = "LastSelect";

// One stored entry as raw text. The op is the operator's value, not its position in the drop-down
// list, and the value stays text whatever the field's type, so tests can store unreadable numbers
// and dates.
struct Stored {
    const char* name;
    const char* op;
    const char* value;
};

void WriteSelection(const std::string& file, int count,
                    std::initializer_list<std::pair<int, Stored>> entries) {
    TznIniFile ini(file);
    ini.WriteInteger(kSection, "iCount", count);
    for (const auto& [i, e] : entries) {
        const std::string n = std::to_string(i);
        ini.WriteString(kSection, "FieldName" + n, e.name);
        ini.WriteString(kSection, "FieldTJ" + n, e.op);
        ini.WriteString(kSection, "FieldValue" + n, e.value);
    }
}

// Counts by the field chooser alone, over all the rows the form can have; hidden rows exist too
// and add 0.
int VisibleRows(const TSelectForm& dlg) {
    int n = 0;
    for (int N = 1; N <= TSelectForm::kMaxRows; ++N)
        n += dlg.FieldChooser(N)->Visible();
    return n;
}

TEST_F(FindTest, TheDialogAsTheListOpensIt) {
    // Find returns false when no dialog came. Without the assertion the checks in the lambda would
    // then be skipped and the test would still pass. The lambda has to end by clicking a button,
    // because the dialog is modal.
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.Caption(), "筛选条件设置");
        EXPECT_EQ(dlg.ClientWidth(), 397);
        EXPECT_EQ(dlg.Height(), 150);
        EXPECT_EQ(dlg.RowCount, 1);
        EXPECT_FALSE(dlg.PanelHead->Visible());
        EXPECT_EQ(dlg.BBtnOK->Left(), 186);
        EXPECT_EQ(dlg.BBtnCancel->Left(), 290);
        EXPECT_EQ(dlg.ToolButton1->Caption(), "新增筛选项");
        EXPECT_EQ(VisibleRows(dlg), 1);
        // The fields in column order with their tags; the first one chosen in every row.
        EXPECT_EQ(dlg.FieldChooser(1)->Items().CommaText(), "账套,开始日期,结束日期,名称");
        // Row 10 is still hidden here, which shows that the choosers are filled for rows not yet
        // added.
        EXPECT_EQ(dlg.FieldChooser(10)->Values().CommaText(), "L_ZTBH,D_KSRQ,D_JSRQ,VC_NAME");
        EXPECT_EQ(dlg.FieldChooser(10)->ItemIndex(), 0);
        EXPECT_EQ(std::vector<std::string>(dlg.FieldTypes.begin(), dlg.FieldTypes.begin() + 4),
                  (std::vector<std::string>{"number", "date", "date", "string"}));
        // Row 1 prepared for its number field.
        EXPECT_EQ(dlg.OperatorChooser(1)->Items().CommaText(), ",等于,不等于,大于,小于");
        // Items and values pair up by position: the blank item carries 99, and 等于 at index 1
        // carries 0. Index 1 as the starting choice therefore means "equals".
        EXPECT_EQ(dlg.OperatorChooser(1)->Values().CommaText(), "99,0,1,6,7");
        EXPECT_EQ(dlg.OperatorChooser(1)->ItemIndex(), 1);
        EXPECT_TRUE(dlg.NumberEditor(1)->Visible());
        EXPECT_FALSE(dlg.TextEditor(1)->Visible());
        EXPECT_FALSE(dlg.DateEditor(1)->Visible());
        vcltest::Click(dlg.BBtnCancel);
    }));
}

TEST_F(FindTest, ChangingARowsFieldRebuildsItAndKeepsWhatWasTyped) {
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kName);
        EXPECT_EQ(dlg.OperatorChooser(1)->Values().CommaText(), "99,0,1,2,3,4,5");
        TypeInto(dlg.TextEditor(1), "abc");
        // Item 5 of the text operators has the value 4. The number operators end at item 4 and
        // have no such value, so the change of field below cannot carry the choice over.
        Pick(dlg.OperatorChooser(1), 5);
        Pick(dlg.FieldChooser(1), kZtbh);
        EXPECT_EQ(dlg.OperatorChooser(1)->Values().CommaText(), "99,0,1,6,7");
        EXPECT_EQ(dlg.OperatorChooser(1)->Value(), "0");
        EXPECT_TRUE(dlg.NumberEditor(1)->Visible());
        EXPECT_FALSE(dlg.TextEditor(1)->Visible());
        TypeInto(dlg.NumberEditor(1), "12");
        Pick(dlg.FieldChooser(1), kName);
        EXPECT_TRUE(dlg.TextEditor(1)->Visible());
        EXPECT_FALSE(dlg.NumberEditor(1)->Visible());
        EXPECT_EQ(dlg.TextEditor(1)->Text(), "abc");
        // The typed text came back but the operator did not: it returns to 0 on each change of
        // field, while each kind of editor keeps its own content.
        EXPECT_EQ(dlg.OperatorChooser(1)->Value(), "0");
        Pick(dlg.FieldChooser(1), kZtbh);
        EXPECT_EQ(dlg.NumberEditor(1)->Value(), 12);
        // A date row starts at the working date, ticked, every time it is prepared.
        Pick(dlg.FieldChooser(1), kStart);
        EXPECT_TRUE(dlg.DateEditor(1)->Visible());
        EXPECT_FALSE(dlg.NumberEditor(1)->Visible());
        EXPECT_TRUE(dlg.DateEditor(1)->ShowCheckbox());
        EXPECT_TRUE(dlg.DateEditor(1)->Checked());
        EXPECT_EQ(dlg.DateEditor(1)->GetDate(), WorkingDate());
        // Unticks the box first, so that the tick found after moving to the other date field can
        // only come from the row being prepared again.
        ClearDateBox(dlg.DateEditor(1));
        Pick(dlg.FieldChooser(1), kEnd);
        EXPECT_TRUE(dlg.DateEditor(1)->Checked());
        vcltest::Click(dlg.BBtnCancel);
    }));
}

TEST_F(FindTest, RowsAddedByTheButtonGrowTheFormUntilTen) {
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        // The starting position is read rather than assumed, since the checks below only concern
        // the shift from it.
        const int top = dlg.Top();
        for (int k = 2; k <= 10; ++k) {
            vcltest::Click(dlg.ToolButton1);
            EXPECT_EQ(dlg.RowCount, k);
            EXPECT_EQ(dlg.Height(), 150 + 30 * (k - 1));
            // The form moves up by half of what it grows, which keeps its vertical middle in
            // place: with k = 3 it is 60 higher and its top lies 30 further up.
            EXPECT_EQ(dlg.Top(), top - 15 * (k - 1));
            EXPECT_EQ(VisibleRows(dlg), k);
            EXPECT_EQ(dlg.FieldChooser(k)->ItemIndex(), 0);
            EXPECT_TRUE(dlg.NumberEditor(k)->Visible());
            EXPECT_EQ(dlg.ToolButton1->Enabled(), k < 10);
        }
        vcltest::Click(dlg.BBtnCancel);
    }));
}

TEST_F(FindTest, TheLastSelectionIsStoredOnOkAndOfferedAgain) {
    CreateIni();
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        Pick(dlg.FieldChooser(1), kName);
        Pick(dlg.OperatorChooser(1), 5); // 包含
        TypeInto(dlg.TextEditor(1), "甲Al");
        vcltest::Click(dlg.ToolButton1);
        Pick(dlg.OperatorChooser(2), 4); // 小于
        TypeInto(dlg.NumberEditor(2), "3");
        vcltest::Click(dlg.ToolButton1);
        Pick(dlg.FieldChooser(3), kStart);
        ClearDateBox(dlg.DateEditor(3));
        EXPECT_EQ(dlg.Height(), 210);
        vcltest::Click(dlg.BBtnOK);
    }));
    {
        TznIniFile ini(iniFile);
        EXPECT_EQ(ini.ReadInteger(kSection, "iCount", 0), 3);
        const std::vector<std::pair<std::string, std::string>> expected{
            {"FieldName1", "VC_NAME"}, {"FieldTJ1", "4"}, {"FieldValue1", "甲Al"},
            {"FieldName2", "L_ZTBH"},  {"FieldTJ2", "7"}, {"FieldValue2", "3"},
            {"FieldName3", "D_KSRQ"},  {"FieldTJ3", "0"}, {"FieldValue3", znDateToStr(WorkingDate())},
        };
        for (const auto& [key, value] : expected)
            EXPECT_EQ(ini.ReadString(kSection, key, "?"), value) << key;
        EXPECT_EQ(ini.ReadString("Other", "Kept", ""), "yes");
    }
    // In the host's code page: "甲" is the two bytes BC D7 there.
    EXPECT_NE(FileText().find("FieldValue1=\xBC\xD7"
                              "Al"),
              std::string::npos);
    // The cleared date box kept only empty dates: none.
    EXPECT_TRUE(ado->IsEmpty());

    frame->RefreshData();
    const std::string stored = FileText();
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.RowCount, 3);
        EXPECT_EQ(dlg.Height(), 150 + 30 * 3);
        EXPECT_EQ(dlg.FieldChooser(1)->Value(), "VC_NAME");
        EXPECT_EQ(dlg.OperatorChooser(1)->Value(), "4");
        EXPECT_EQ(dlg.TextEditor(1)->Text(), "甲Al");
        EXPECT_EQ(dlg.NumberEditor(2)->Value(), 3);
        EXPECT_EQ(dlg.OperatorChooser(2)->Value(), "7");
        EXPECT_TRUE(dlg.DateEditor(3)->Visible());
        EXPECT_TRUE(dlg.DateEditor(3)->Checked()); // ticked again
        EXPECT_TRUE(dlg.ToolButton1->Enabled());
        vcltest::Click(dlg.BBtnCancel);
    }));
    // Cancel stores nothing.
    EXPECT_EQ(FileText(), stored);
    EXPECT_EQ(Names().size(), 6u);
}

TEST_F(FindTest, RestoringPacksTheUsableEntriesIntoTenRows) {
    WriteSelection(iniFile, 14,
                   {{1, {"VC_NAME", "4", "Al"}},
                    {2, {"NOT_OFFERED", "0", "x"}},
                    {3, {"L_ZTBH", "6", "abc"}},     // an unreadable number
                    {4, {"D_KSRQ", "7", "garbage"}}, // an unreadable date
                    {5, {"L_ZTBH", "2", "5"}},       // a text operator on a number row
                    {6, {"D_JSRQ", "0", "2011-12-20"}},
                    {8, {"vc_name", "0", "case"}}, // names match exactly
                    {9, {"VC_NAME", "1", "n9"}},
                    {10, {"VC_NAME", "1", "n10"}},
                    {11, {"VC_NAME", "1", "n11"}},
                    {12, {"VC_NAME", "1", "n12"}},
                    {13, {"VC_NAME", "1", "n13"}},
                    {14, {"VC_NAME", "1", "n14"}},
                    {15, {"VC_NAME", "1", "beyond the count"}}});
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.RowCount, 10);
        EXPECT_EQ(VisibleRows(dlg), 10);
        EXPECT_EQ(dlg.Height(), 150 + 30 * 10);
        EXPECT_FALSE(dlg.ToolButton1->Enabled());
        EXPECT_EQ(dlg.TextEditor(1)->Text(), "Al");
        EXPECT_EQ(dlg.FieldChooser(2)->Value(), "L_ZTBH");
        EXPECT_EQ(dlg.OperatorChooser(2)->Value(), "6");
        EXPECT_EQ(dlg.NumberEditor(2)->Value(), 0);
        EXPECT_EQ(dlg.FieldChooser(3)->Value(), "D_KSRQ");
        EXPECT_EQ(dlg.DateEditor(3)->GetDate(), WorkingDate());
        EXPECT_TRUE(dlg.DateEditor(3)->Checked());
        EXPECT_EQ(dlg.OperatorChooser(4)->ItemIndex(), -1);
        EXPECT_EQ(dlg.OperatorChooser(4)->Value(), "");
        EXPECT_EQ(dlg.NumberEditor(4)->Value(), 5);
        EXPECT_EQ(dlg.DateEditor(5)->GetDate(), EncodeDate(2011, 12, 20));
        std::vector<std::string> texts;
        for (int N = 6; N <= 10; ++N)
            texts.push_back(dlg.TextEditor(N)->Text());
        EXPECT_EQ(texts, (std::vector<std::string>{"n9", "n10", "n11", "n12", "n13"}));
        vcltest::Click(dlg.BBtnOK);
    }));
    // Row 4 without an operator restricts nothing; the others leave no record.
    EXPECT_TRUE(ado->IsEmpty());
    TznIniFile ini(iniFile);
    EXPECT_EQ(ini.ReadInteger(kSection, "iCount", 0), 10);
    EXPECT_EQ(ini.ReadString(kSection, "FieldTJ4", "?"), "");
    EXPECT_EQ(ini.ReadString(kSection, "FieldValue2", "?"), "0");
}

TEST_F(FindTest, AFieldNameThatTheCommaFormQuotesIsRestored) {
    // A server field whose name holds a blank, and a stored name made of two offered ones.
    frame->SetOnRefresh(TRefreshEvent::FromCallable([this](TDataSet*& ds) {
        std::vector<RecordsetField> f(2);
        f[0].name = "L_ZTBH";
        f[0].type = adInteger;
        f[1].name = "VC NAME";
        RecordsetPtr rs = Recordset::Create(f);
        rs->AppendRow({Variant(1), Variant("x")});
        ado->SetRecordset(rs);
        ds = ado;
    }));
    for (const char* field : {"D_KSRQ", "D_JSRQ", "VC_NAME"})
        frame->FindColumn(field, false)->SetVisible(false);
    frame->FindColumn("VC NAME", true);
    frame->SetLookField("L_ZTBH");
    frame->RefreshData();
    WriteSelection(
        iniFile, 3,
        {{1, {"L_ZTBH,VC NAME", "0", "1"}}, {2, {"VC NAME", "4", "x"}}, {3, {"L_ZTBH", "0", "1"}}});
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.FieldChooser(1)->Values().CommaText(), "L_ZTBH,\"VC NAME\"");
        EXPECT_EQ(dlg.RowCount, 2);
        EXPECT_EQ(dlg.FieldChooser(1)->Value(), "VC NAME");
        EXPECT_EQ(dlg.TextEditor(1)->Text(), "x");
        EXPECT_EQ(dlg.FieldChooser(2)->Value(), "L_ZTBH");
        vcltest::Click(dlg.BBtnCancel);
    }));
}

TEST_F(FindTest, WithoutASettingsFileNothingIsRestoredOrStored) {
    // Guards the precondition: a file left in the folder would make the rest of the test
    // meaningless.
    ASSERT_FALSE(std::filesystem::exists(iniFile));
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.RowCount, 1);
        EXPECT_EQ(dlg.Height(), 150);
        Pick(dlg.FieldChooser(1), kName);
        TypeInto(dlg.TextEditor(1), "Alps");
        vcltest::Click(dlg.BBtnOK);
    }));
    // The filter still works without the file. The operator was left at "equals", which finds Alps
    // but not ALPS, so the comparison respects case.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alps"}));
    EXPECT_FALSE(std::filesystem::exists(iniFile));
}

TEST_F(FindTest, AHugeStoredCountCostsNoMoreThanTheFileHolds) {
    // The count is the largest 32-bit int, so looking up every number up to it would take over two
    // billion steps. Both entries lie within the count and must be found from what the file holds,
    // in the order of their numbers.
    WriteSelection(iniFile, 2147483647, {{3, {"VC_NAME", "0", "Alps"}}, {2000000000, {"L_ZTBH", "0", "2"}}});
    ASSERT_TRUE(Find([](TSelectForm& dlg) {
        EXPECT_EQ(dlg.RowCount, 2);
        EXPECT_EQ(dlg.TextEditor(1)->Text(), "Alps");
        EXPECT_EQ(dlg.FieldChooser(2)->Value(), "L_ZTBH");
        vcltest::Click(dlg.BBtnCancel);
    }));
}

// Switches the renderer off in TearDown rather than at the end of the test, because a failed
// ASSERT leaves the test body early but TearDown still runs.
struct FindPictureTest : FindTest {
    void TearDown() override {
        DeactivateRenderer();
        FindTest::TearDown();
    }
};

TEST_F(FindPictureTest, APictureOfTheDialogWithARowOfEachKind) {
    ActivateRenderer();
    WriteSelection(
        iniFile, 3,
        {{1, {"VC_NAME", "4", "Al"}}, {2, {"L_ZTBH", "6", "1234.5"}}, {3, {"D_KSRQ", "7", "2011-12-20"}}});
    const char* out = std::getenv("ZN_TEST_OUT");
    // Outside ctest the picture goes to the temporary folder, never into the working tree.
    const std::filesystem::path dir =
        (out ? std::filesystem::path(out) : std::filesystem::temp_directory_path()) / "listframe";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "filter_dialog.png").string();
    ASSERT_TRUE(Find([&](TSelectForm& dlg) {
        std::string error;
        ASSERT_TRUE(SnapshotToPng(dlg, path, &error)) << error;
        const TBitmap picture = LoadBitmapFromPng(path);
        EXPECT_EQ(picture.Width(), dlg.Width());
        EXPECT_EQ(picture.Height(), 150 + 30 * 3);
        // The rows' editors lie inside the picture, above the foot strip.
        EXPECT_LT(dlg.ScreenToClient(dlg.DateEditor(3)->ClientToScreen({0, dlg.DateEditor(3)->Height()})).y,
                  dlg.PanelFoot->Top());
        vcltest::Click(dlg.BBtnCancel);
    }));
}

} // namespace
