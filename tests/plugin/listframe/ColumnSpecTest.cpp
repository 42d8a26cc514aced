// Column specs, key fields and the columns the frame generates itself.
#include "ListFrameFixture.h"

#include "rtl/DynLib.h"

using namespace lftest;

namespace {

struct SpecCase {
    const char* spec;
    int width;
    const char* title;
    TAlignment alignment;
    bool wordWrap, checkboxes, autoFit;
    int index; // of the column under test, among the columns A, B, X
};

// The column under test starts as "X" at index 2: width 64, no title, left, no wrap, no check
// boxes, auto-fit on.
const SpecCase kSpecCases[] = {
    {"width=80;title=开始日期;align=center", 80, "开始日期", taCenter, false, false, true, 2},
    {"Width=30;Title=序号;Index=0", 30, "序号", taLeftJustify, false, false, true, 0},
    // No ";" anywhere: items are split at ",".
    {"width=44,title=账套", 44, "账套", taLeftJustify, false, false, true, 2},
    // With ";" a "," stays inside the title.
    {"title=a,b;width=5", 5, "A,B", taLeftJustify, false, false, true, 2},
    // Values arrive upper-cased; Chinese text is untouched.
    {"TITLE=Abc期间", 64, "ABC期间", taLeftJustify, false, false, true, 2},
    // A blank ends an item: "world" is an item without "=".
    {"title=hello world;width=7", 7, "HELLO", taLeftJustify, false, false, true, 2},
    // An item that begins with a double quote runs to its closing quote, blanks and all; two quotes
    // inside stand for one.
    {"\"title=a b\";width=5", 5, "A B", taLeftJustify, false, false, true, 2},
    {"\"title=say \"\"hi\"\"\";width=6", 6, "SAY \"HI\"", taLeftJustify, false, false, true, 2},
    {" width = 40", 64, "", taLeftJustify, false, false, true, 2},
    {"width=abc", 64, "", taLeftJustify, false, false, true, 2},
    {"width=10;width=20", 20, "", taLeftJustify, false, false, true, 2},
    {"width=;title=", 64, "", taLeftJustify, false, false, true, 2},
    {"noequals;foo=bar;width=9;", 9, "", taLeftJustify, false, false, true, 2},
    // Alignment: "LEFT" first, then "RIGHT", then "CENTER", as substrings.
    {"align=xxrightxx", 64, "", taRightJustify, false, false, true, 2},
    {"alignment=centerright", 64, "", taRightJustify, false, false, true, 2},
    {"align=rightleft", 64, "", taLeftJustify, false, false, true, 2},
    {"align=middle", 64, "", taLeftJustify, false, false, true, 2},
    // Booleans: true/false in any case or a number.
    {"wordwrap=True;checkbox=1;autowidth=false", 64, "", taLeftJustify, true, true, false, 2},
    {"checkboxs=2.5;autowidth=0", 64, "", taLeftJustify, false, true, false, 2},
    {"wordwrap=yes;checkbox=on", 64, "", taLeftJustify, false, false, true, 2},
    // An index within 0 .. count - 1 moves the column; any other is ignored.
    {"index=1", 64, "", taLeftJustify, false, false, true, 1},
    {"index=3", 64, "", taLeftJustify, false, false, true, 2},
    {"index=-1", 64, "", taLeftJustify, false, false, true, 2},
    {"index=x", 64, "", taLeftJustify, false, false, true, 2},
};

TEST_F(ListFrameTest, ColumnSpecGrammar) {
    for (const SpecCase& c : kSpecCases) {
        SCOPED_TRACE(c.spec);
        grid->Columns().Clear();
        frame->FindColumn("A", true);
        frame->FindColumn("B", true);
        TColumnEh* x = frame->FindColumn("X", true);
        TBaseListFrame::ApplyColumnSpec(x, c.spec);
        EXPECT_EQ(x->Width(), c.width);
        EXPECT_EQ(x->Title().IsCaptionAssigned() ? x->Title().Caption() : std::string(), c.title);
        EXPECT_EQ(x->Alignment(), c.alignment);
        EXPECT_EQ(x->WordWrap(), c.wordWrap);
        EXPECT_EQ(x->Checkboxes(), c.checkboxes);
        EXPECT_EQ(x->AutoFitColWidth(), c.autoFit);
        EXPECT_EQ(x->Index(), c.index);
    }
    // Nothing to apply to, nothing to apply.
    TBaseListFrame::ApplyColumnSpec(nullptr, "width=10");
    TColumnEh* x = frame->FindColumn("X", false);
    TBaseListFrame::ApplyColumnSpec(x, "");
    EXPECT_EQ(x->Index(), 2);
}

TEST_F(ListFrameTest, FindColumnIgnoresCaseAndCreatesWithACentredTitle) {
    TColumnEh* made = frame->FindColumn("L_ZTBH", true);
    EXPECT_EQ(made->FieldName(), "L_ZTBH");
    EXPECT_EQ(made->Title().Alignment(), taCenter);
    EXPECT_EQ(frame->FindColumn("l_ztbh", true), made);
    EXPECT_EQ(frame->FindColumn("D_KSRQ", false), nullptr);
    EXPECT_EQ(grid->Columns().Count(), 1);
}

TEST_F(ListFrameTest, LookFieldForms) {
    struct Case {
        const char* text;
        const char* lookField;
        std::vector<std::string> keys;
    } cases[] = {
        {"l_ztbh;d_ksrq", "l_ztbh;d_ksrq", {"l_ztbh", "d_ksrq"}},
        {"l_ztbh,d_ksrq", "l_ztbh;d_ksrq", {"l_ztbh", "d_ksrq"}},
        {"l_ztbh|d_ksrq", "l_ztbh;d_ksrq", {"l_ztbh", "d_ksrq"}},
        {"|l_ztbh,d_ksrq;", "l_ztbh;d_ksrq", {"l_ztbh", "d_ksrq"}},
        {"  L_ZTBH  ", "L_ZTBH", {"L_ZTBH"}},
        {";;a;;", ";a;", {"", "a", ""}},
        {"a, b", "a; b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame->SetLookField(c.text);
        EXPECT_EQ(frame->LookField(), c.lookField);
        EXPECT_EQ(frame->KeyFieldList()->ToVector(), c.keys);
        frame->SetLookField("reset");
    }
    // Cleared: the key field list keeps its names until the next refresh names the first field.
    frame->SetLookField("l_ztbh;d_ksrq");
    frame->SetLookField("   ");
    EXPECT_EQ(frame->LookField(), "");
    EXPECT_EQ(frame->KeyFieldList()->ToVector(), (std::vector<std::string>{"l_ztbh", "d_ksrq"}));
    frame->RefreshData();
    EXPECT_EQ(frame->LookField(), "L_ZTBH");
    EXPECT_EQ(frame->KeyFieldList()->ToVector(), (std::vector<std::string>{"L_ZTBH"}));
}

TEST_F(ListFrameTest, GeneratedColumnsTakeTheirPlacesAndTheFrozenCount) {
    SetUpPeriodColumns();
    auto fields = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < grid->Columns().Count(); ++i)
            names.push_back(grid->Columns()[i]->FieldName());
        return names;
    };
    frame->SetbShowSerialNO(true);
    TColumnEh* serial = frame->FindColumn("_SerialNO", false);
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->Width(), 30);
    EXPECT_EQ(serial->MinWidth(), 30);
    EXPECT_EQ(serial->MaxWidth(), 30);
    EXPECT_EQ(serial->Title().Caption(), "序号");
    EXPECT_EQ(serial->Alignment(), taCenter);
    EXPECT_EQ(grid->FrozenCols(), 1);

    frame->SetMultiSelect(true);
    TColumnEh* select = frame->FindColumn("_Select", false);
    ASSERT_TRUE(select);
    EXPECT_TRUE(select->Checkboxes());
    EXPECT_EQ(select->Title().Caption(), "选择");
    EXPECT_EQ(grid->FrozenCols(), 2);

    frame->SetVerifyEnabled(true);
    EXPECT_EQ(fields(), (std::vector<std::string>{"_SerialNO", "_Select", "state", "L_ZTBH", "D_KSRQ",
                                                  "D_JSRQ", "VC_NAME", "VC_LLR", "VC_FHR"}));
    TColumnEh* state = frame->FindColumn("state", false);
    EXPECT_EQ(state->Title().Caption(), "状态");
    EXPECT_EQ(state->Alignment(), taCenter);
    EXPECT_EQ(state->KeyList().CommaText(), "0,1,2,3,4,5");
    EXPECT_EQ(state->PickList().CommaText(), "未复核,复核,新增,修改,删除,作废");
    EXPECT_EQ(frame->FindColumn("VC_LLR", false)->Title().Caption(), "修改人");
    EXPECT_EQ(frame->FindColumn("VC_FHR", false)->Width(), 60);
    EXPECT_EQ(grid->FrozenCols(), 3);

    // Switched off, each goes with its frozen column; a count at 0 stays there.
    frame->SetbShowSerialNO(false);
    EXPECT_EQ(fields(), (std::vector<std::string>{"_Select", "state", "L_ZTBH", "D_KSRQ", "D_JSRQ", "VC_NAME",
                                                  "VC_LLR", "VC_FHR"}));
    EXPECT_EQ(grid->FrozenCols(), 2);
    frame->SetVerifyEnabled(false);
    frame->SetMultiSelect(false);
    EXPECT_EQ(fields(), (std::vector<std::string>{"L_ZTBH", "D_KSRQ", "D_JSRQ", "VC_NAME"}));
    EXPECT_EQ(grid->FrozenCols(), 0);
    frame->SetMultiSelect(true);
    grid->SetFrozenCols(0);
    frame->SetMultiSelect(false);
    EXPECT_EQ(grid->FrozenCols(), 0);
    // A negative count is left alone.
    grid->SetFrozenCols(-1);
    frame->SetMultiSelect(true);
    EXPECT_EQ(grid->FrozenCols(), -1);

    // Switching off undoes the raise of switching on, even when an owner has freed the column
    // meanwhile; only the review display lowers the count just when its "state" column goes.
    frame->SetMultiSelect(false);
    grid->SetFrozenCols(0);
    frame->SetMultiSelect(true);
    frame->SetbShowSerialNO(true);
    frame->SetVerifyEnabled(true);
    EXPECT_EQ(grid->FrozenCols(), 3);
    for (const char* field : {"_Select", "_SerialNO", "state"})
        delete frame->FindColumn(field, false);
    frame->SetMultiSelect(false);
    frame->SetbShowSerialNO(false);
    frame->SetVerifyEnabled(false);
    EXPECT_EQ(grid->FrozenCols(), 1);
}

TEST_F(ListFrameTest, ReviewStateColumnFollowsSerialNumbersWithoutMultiSelection) {
    SetUpPeriodColumns();
    frame->SetbShowSerialNO(true);
    frame->SetVerifyEnabled(true);
    EXPECT_EQ(frame->FindColumn("state", false)->Index(), 1);
    frame->SetVerifyEnabled(false);
    frame->SetbShowSerialNO(false);
    frame->SetVerifyEnabled(true);
    EXPECT_EQ(frame->FindColumn("state", false)->Index(), 0);
    // The selection column goes after the serial number.
    frame->SetVerifyEnabled(false);
    frame->SetbShowSerialNO(true);
    frame->SetMultiSelect(true);
    EXPECT_EQ(frame->FindColumn("_Select", false)->Index(), 1);
}

TEST_F(ListFrameTest, ReviewUserColumnsShowTheHostsUserNames) {
    const std::string savedFolder = HostLibraryFolder();
    SetHostLibraryFolder(ZN_HOSTAPP_DIR);
    RecordsetField value, text;
    value.name = "VC_VALUE";
    text.name = "VC_TEXT";
    RecordsetPtr users = Recordset::Create({value, text});
    users->AppendRow({Variant("7"), Variant("张三")});
    users->AppendRow({Variant("8"), Variant("李四")});
    host.ScriptSuccess("GetDictionary", WriteRowsetXml(*users));
    frame->SetVerifyEnabled(true);
    SetHostLibraryFolder(savedFolder);
    for (const char* field : {"VC_LLR", "VC_FHR"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(frame->FindColumn(field, false)->KeyList().CommaText(), "7,8");
        EXPECT_EQ(frame->FindColumn(field, false)->PickList().CommaText(), "张三,李四");
    }
    const auto calls = host.CallsOf("GetDictionary");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].ParamXml.find("用户列表"), std::string::npos);
}

TEST_F(ListFrameTest, ReviewDisplayNeedsAModeAndModesChangeOnlyWhileOn) {
    EXPECT_EQ(frame->VerifyModes(), (TVerifyModes{vmUnVerify}));
    // Ignored while off, and not kept for later.
    frame->SetVerifyModes({vmUndo});
    EXPECT_EQ(frame->VerifyModes(), (TVerifyModes{vmUnVerify}));

    frame->SetVerifyEnabled(true);
    EXPECT_TRUE(frame->VerifyEnabled());
    EXPECT_TRUE(frame->acVerify->Visible());
    EXPECT_FALSE(frame->acUndo->Visible());
    EXPECT_TRUE(frame->acUnVerify->Visible());
    frame->SetVerifyModes({vmUndo, vmUnVerify});
    EXPECT_TRUE(frame->acUndo->Visible());
    EXPECT_TRUE(frame->acUnVerify->Visible());
    frame->SetVerifyModes({vmUndo});
    EXPECT_FALSE(frame->acUnVerify->Visible());

    // An empty set switches review display off, and with no mode left it cannot come back on.
    frame->SetVerifyModes({});
    EXPECT_FALSE(frame->VerifyEnabled());
    EXPECT_FALSE(frame->acVerify->Visible());
    EXPECT_FALSE(frame->acUndo->Visible());
    EXPECT_EQ(frame->FindColumn("state", false), nullptr);
    frame->SetVerifyEnabled(true);
    EXPECT_FALSE(frame->VerifyEnabled());
    EXPECT_EQ(frame->FindColumn("state", false), nullptr);
    EXPECT_EQ(grid->Columns().Count(), 0);
    // The frame never enables the review actions itself.
    vcltest::RunIdle();
    EXPECT_FALSE(frame->acVerify->Enabled());
}

TEST_F(ListFrameTest, PublishedPropertiesByName) {
    for (const char* name : {"ID", "SortEnabled", "FindEnabled", "ColVisibility", "MultiSelect",
                             "MultiSelectEx", "LookField", "VerifyEnabled", "VerifyModes", "bShowSerialNO"})
        EXPECT_TRUE(IsPublishedProp(frame, name)) << name;
    SetPropValue(frame, "LookField", Variant("a,b"));
    EXPECT_EQ(frame->LookField(), "a;b");
    SetPropValue(frame, "MultiSelect", Variant(true));
    EXPECT_TRUE(frame->MultiSelect());
    EXPECT_TRUE(GetPropValue(frame, "FindEnabled").ToBool());
    EXPECT_EQ(GetPropValue(frame, "VerifyModes").ToInt(), 2);
}

} // namespace
