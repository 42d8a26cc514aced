// Scripts run in-process against a small form: each command working through the input path, and
// each way a script fails with its line and reason, the program unwound behind it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "BusinessCallLog.h"
#include "data/ADODB.h"
#include "grid/DBGridEh.h"
#include "render/Snapshot.h"
#include "Script.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"
#include "zn/MsgBoxForm.h"

namespace fs = std::filesystem;

namespace {

// Makes a control that scripts can address by `name`, and returns it as its own type C, so that a
// caller can go on with calls such as SetModalResult or keep the pointer.
template <class C>
C* Place(TComponent* owner, TWinControl* parent, const char* name, int l, int t, int w, int h) {
    C* c = new C(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

// A modal dialog with a name field and OK / Cancel.
class TDlgTest : public TForm {
public:
    // The buttons need no handlers: their modal results end ShowModal, and DialogClick takes over
    // the text only on mrOk.
    explicit TDlgTest(TComponent* owner) : TForm(owner) {
        SetName("DlgTest");
        SetCaption("新建");
        SetBounds(0, 0, 300, 120);
        edName = Place<TEdit>(this, this, "edName", 10, 10, 200, 21);
        Place<TButton>(this, this, "btnOK", 10, 60, 75, 25)->SetModalResult(mrOk);
        Place<TButton>(this, this, "btnCancel", 100, 60, 75, 25)->SetModalResult(mrCancel);
    }
    TEdit* edName;
};

// Buttons that open a box, a dialog, call the "server" and fail; an edit; a grid with a menu.
class TTestForm : public TForm {
public:
    // The call log is held by reference and must outlive the form; the folder's path is copied in.
    TTestForm(TComponent* owner, TBusinessCallLog& calls, std::string exportFolder)
        : TForm(owner), m_calls(calls), m_exportFolder(std::move(exportFolder)) {
        SetName("TestForm");
        SetCaption("测试");
        SetBounds(0, 0, 640, 400);
        edText = Place<TEdit>(this, this, "edText", 10, 10, 200, 21);
        lblAnswer = Place<TLabel>(this, this, "lblAnswer", 220, 10, 100, 16);
        // Ties a button to one of this form's handlers and returns it, so that btnOff below can be
        // disabled on the spot.
        auto button = [&](const char* name, int left, void (TTestForm::*handler)(TObject*)) {
            TButton* b = Place<TButton>(this, this, name, left, 40, 80, 25);
            b->OnClick = TNotifyEvent(this, handler);
            return b;
        };
        button("btnAsk", 10, &TTestForm::AskClick);
        button("btnDialog", 100, &TTestForm::DialogClick);
        button("btnCall", 190, &TTestForm::CallClick);
        button("btnBroken", 280, &TTestForm::BrokenClick);
        // Shares AskClick with btnAsk, but a script's click has to be refused before the handler
        // is reached.
        button("btnOff", 370, &TTestForm::AskClick)->SetEnabled(false);
        button("btnSlow", 460, &TTestForm::SlowClick);

        // Three rows, IDs 1 to 3 with the names 名1 to 名3. The scripts below count on exactly
        // these, both for the row count and for the cell texts.
        std::vector<RecordsetField> fields(2);
        fields[0].name = "ID";
        fields[0].type = adInteger;
        fields[1].name = "NAME";
        fields[1].type = adVarWChar;
        fields[1].definedSize = 20;
        RecordsetPtr rs = Recordset::Create(fields);
        for (int i = 1; i <= 3; ++i)
            rs->AppendRow({Variant(i), Variant("名" + std::to_string(i))});
        auto* ds = new TADODataSet(this);
        ds->SetRecordset(rs);
        auto* source = new TDataSource(this);
        source->SetDataSet(ds);
        grid = Place<TDBGridEh>(this, this, "grid", 10, 80, 400, 200);
        // Captions differ from field names, so scripts can show that a column answers to either:
        // the walk reads a cell under 名称 and clicks one under NAME.
        TColumnEh* id = grid->Columns().Add();
        id->SetFieldName("ID");
        id->Title().SetCaption("编号");
        TColumnEh* name = grid->Columns().Add();
        name->SetFieldName("NAME");
        name->Title().SetCaption("名称");
        grid->SetDataSource(source);
        grid->OnTitleClick = TDBGridClickEvent(this, &TTestForm::TitleClick);

        auto* menu = new TPopupMenu(this);
        auto* show = new TMenuItem(this);
        // Two levels, which a script names as "显示|编号". The item's caption also carries an
        // accelerator, which the script may leave out and which a failure lists as 编号(B).
        show->SetCaption("显示");
        menu->Items()->Add(show);
        auto* item = new TMenuItem(this);
        item->SetCaption("编号(&B)");
        item->OnClick = TNotifyEvent(this, &TTestForm::HideIdClick);
        show->Add(item);
        grid->SetPopupMenu(menu);
    }

    TEdit* edText;
    TLabel* lblAnswer;
    TDBGridEh* grid;

private:
    void AskClick(TObject*) {
        // 289 is 1 for OK and Cancel, 32 for the question icon and 256 for the second button as
        // default. The label then shows the button's result, so the walk expects 1 after ok and 2
        // after cancel.
        lblAnswer->SetCaption(std::to_string(ShowToolkitMessageBox("删除吗？", "确认", 289)));
    }
    void DialogClick(TObject*) {
        TDlgTest* dialog = NewForm<TDlgTest>(Application);
        // The text is read after the modal loop ends and before Free, while the edit still exists.
        if (dialog->ShowModal() == mrOk) edText->SetText(dialog->edName->Text());
        dialog->Free();
    }
    void CallClick(TObject*) {
        // Leaves both traces that scripts check: a logged call, whose BeginDate is whatever edText
        // holds, and a file in the export folder. After the walk's dialog BeginDate is therefore
        // "稳盈 2".
        m_calls.Add("SAVE", "<param ztbh=\"1\" BeginDate=\"" + edText->Text() + "\"/>", 1);
        std::ofstream(m_exportFolder + "/list.xlsx") << "x";
    }
    // Thrown out of a click handler; the failure test expects the run to end with this text as an
    // error shown by the host.
    void BrokenClick(TObject*) { throw Exception("坏了"); }
    // Far longer than the 300 ms step bound of the timeout test, so the step cannot finish in time
    // there.
    void SlowClick(TObject*) { std::this_thread::sleep_for(std::chrono::seconds(5)); }
    void TitleClick(TColumnEh* column) { lblAnswer->SetCaption(column->FieldName()); }
    // Hides the ID column, which is why the walk's later dump holds the 名称 column alone.
    void HideIdClick(TObject*) { grid->Columns()[0]->SetVisible(false); }

    TBusinessCallLog& m_calls;
    std::string m_exportFolder;
};

// Puts the form up as the main form of a test application and runs script text against it. Form,
// call log, dump and export folder last for the whole test, so several Run calls in one test see
// each other's effects.
class ScriptTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's files;
        // TearDown removes the folder between tests of one process.
        folder = fs::temp_directory_path() / ("zn-script-test-" + std::to_string(getpid()));
        fs::create_directories(folder / "export");
        form = NewForm<TTestForm>(app.App(), calls, (folder / "export").string());
        app.App()->SetMainForm(form);
        form->Show();
    }
    void TearDown() override { fs::remove_all(folder); }

    // A parse failure comes back in the same form as a failed step, so a test checks line and
    // reason without knowing which stage refused the script. No value means that the script
    // passed.
    std::optional<TScriptFailure> Run(const std::string& text,
                                      std::chrono::milliseconds stepBound = std::chrono::seconds(60)) {
        TScript script;
        if (auto failure = ParseScript(text, script)) return failure;
        TScriptOptions options;
        options.source = "test.zns";
        options.shotsFolder = (folder / "shots").string();
        options.outputFolders = {(folder / "export").string()};
        // The log that the form's CallClick writes to, so expect-call sees the calls that the
        // script's own clicks made.
        options.calls = &calls;
        options.dumpOut = &dump;
        options.stepBound = stepBound;
        TScriptRunner runner(options);
        return runner.Run(script);
    }

    vcltest::TTestApplication app;
    TBusinessCallLog calls;
    fs::path folder;
    TTestForm* form{nullptr};
    std::ostringstream dump;
};

} // namespace

// Comment and blank lines yield no entry but still count, so the first command has number 3. A
// doubled quote inside quotes stands for one quote, a bare pair of quotes is an empty word that is
// kept, and the carriage return before a line feed is dropped.
TEST(ScriptParse, SplitsWordsQuotesAndComments) {
    TScript script;
    ASSERT_FALSE(ParseScript(
        "# a walk\n\n  click btnAdd   # comment\r\ntype \"账 套\"\nexpect-box \"他说\"\"好\"\"\" \"\" 48\n",
        script));
    ASSERT_EQ(script.lines.size(), 3u);
    EXPECT_EQ(script.lines[0].number, 3);
    EXPECT_EQ(script.lines[0].words, (std::vector<std::string>{"click", "btnAdd"}));
    EXPECT_EQ(script.lines[1].words, (std::vector<std::string>{"type", "账 套"}));
    EXPECT_EQ(script.lines[2].words, (std::vector<std::string>{"expect-box", "他说\"好\"", "", "48"}));

    struct Case {
        const char* text;
        int line;
        const char* reason;
    } cases[] = {
        {"click a\ntype \"open", 2, "never closed"},
        {"type \"a\"b", 1, "followed by a blank"},
        {"click \xFF\xFE", 1, "not UTF-8"},
    };
    // The line is checked as well as the reason: the open quote stands on the second line of its
    // text and must be reported there.
    for (const Case& c : cases) {
        auto failure = ParseScript(c.text, script);
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->line, c.line);
        EXPECT_NE(failure->reason.find(c.reason), std::string::npos) << failure->reason;
    }
}

TEST(ScriptPattern, StarsAndQuestionMarksMatchWholeCharacters) {
    const std::string as(120, 'a');
    const struct {
        std::string pattern, text;
        bool matches;
    } cases[] = {
        {"*.xlsx", "list.xlsx", true},
        {"*.xlsx", "list.xlsx.pdf", false},
        {"短期*[2011-12-01_2011-12-31].xlsx", "短期理财_1[2011-12-01_2011-12-31].xlsx", true},
        {"?_稳盈", "1_稳盈", true},
        {"??", "稳", false},
        {"?", "稳", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*", "", true},
        {"", "a", false},
        {"**a", "ba", true},
        // Many stars over a long run that fails only at its end: exponential before.
        {"*a*a*a*a*a*a*a*a*b", as, false},
        {"*a*a*a*a*a*a*a*a*b", as + "b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptPatternMatches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

TEST_F(ScriptTest, AWalkThroughBoxesDialogsTheGridAndItsMenuPasses) {
    // The lines after a click that opens a box or dialog run while it is still open, and the click
    // ends once it is answered. In the dialog, shift+Left selects the 1 of "稳盈 1" and typing 2
    // replaces it, which gives the "稳盈 2" that the form and later the SAVE call must show.
    const auto failure = Run(R"(
expect-form TestForm
set edText.Text 2026-01-05
expect edText.Text 2026-01-05
click btnAsk
expect-box "删除吗？" "确认" 289
answer ok
expect lblAnswer.Caption 1
click btnAsk
expect-box "删?*" "确认" 289
shot box.png
answer cancel
expect lblAnswer.Caption 2
click btnDialog
expect-form DlgTest
click edName
type "稳盈 1"
key shift+Left
type "2"
click btnOK
expect-form TestForm
expect edText.Text "稳盈 2"
expect-rows grid 3
expect-cell grid 2 名称 "名2"
click grid 3 NAME
expect-selection grid 3
key Up
expect-selection grid 2
title grid 名称
expect lblAnswer.Caption NAME
menu grid "显示|编号"
dump grid
click btnCall
expect-call SAVE ztbh=1 "BeginDate=稳盈 2"
expect-file *.xlsx
expect-no-file *.pdf
shot main.png
)");
    // The message is built only when the assertion fails, so the empty optional is not
    // dereferenced after a good run.
    ASSERT_FALSE(failure) << FormatScriptFailure("test.zns", *failure);
    // Tests the menu click too: had the ID column stayed visible, it would appear in the dump.
    EXPECT_EQ(dump.str(), "名称\n名1\n名2\n名3\n");
    // 640 is the width given to the form in its constructor.
    EXPECT_EQ(LoadBitmapFromPng((folder / "shots/main.png").string()).Width(), 640);
    EXPECT_TRUE(fs::exists(folder / "shots/box.png"));
}

// Each way a script fails: the line to blame, and what the reason says.
TEST_F(ScriptTest, FailuresNameTheLineAndTheReason) {
    // The line is the one to blame, which need not be the last one run: a box that nobody expected
    // is charged to the click that opened it.
    struct Case {
        const char* script;
        int line;
        const char* reason;
    } cases[] = {
        // a missing component
        {"expect-form TestForm\nclick btnMissing", 2,
         "there is no component \"btnMissing\" in the active form TestForm"},
        {"set edText.Colour red", 1, "publishes no property \"Colour\""},
        // an unexpected box: blamed on the line that opened it
        {"click btnAsk\nexpect lblAnswer.Caption 1", 1,
         "an unexpected message box: \"删除吗？\" under \"确认\""},
        // expectations that do not hold
        {"expect edText.Text nope", 1, "edText.Text is \"\", not \"nope\""},
        {"click btnAsk\nexpect-box \"删除吗？\" \"确认\" 48\nanswer ok", 2,
         "(确定/取消, question icon, default 取消), not \"删除吗？\" under \"确认\" (确定, warning icon"},
        {"expect-rows grid 4", 1, "shows 3 rows, not 4"},
        {"expect-cell grid 1 ID 2", 1, "the cell shows \"1\", not \"2\""},
        {"expect-cell grid 9 ID 2", 1, "has no row 9 (it shows 3 rows)"},
        {"click grid 1 PRICE", 1, "has no column \"PRICE\" (its columns: 编号, 名称)"},
        {"expect-selection grid 2", 1, "the selected rows are 1"},
        {"expect-call SAVE", 1, "no call of SAVE since the last check (the calls since: none)"},
        {"click btnCall\nexpect-call SAVE ztbh=2", 2, "ztbh was \"1\", not \"2\""},
        {"expect-file *.pdf", 1, "no file matching \"*.pdf\" was written"},
        {"click btnCall\nexpect-no-file *.xlsx", 2, "the file \"list.xlsx\" was written"},
        {"expect-box \"a\" \"b\" 0", 1, "no message box is open (the active form is TestForm"},
        {"expect-form DlgTest", 1, "the active form is TestForm"},
        // a modal form or box left open
        {"click btnDialog\nexpect-form DlgTest", 1,
         "the modal form DlgTest \"新建\" that this line opened is never answered"},
        {"click btnAsk\nexpect-box \"删除吗？\" \"确认\" 289", 1,
         "the message box \"删除吗？\" under \"确认\""},
        // what a user cannot do, and lines that do not read
        {"click btnOff", 1, "\"btnOff\" is disabled"},
        {"click btnAsk\nexpect-box \"删除吗？\" \"确认\" 289\nanswer yes", 3, "has no 是 button"},
        {"click btnAsk\nexpect-box \"删除吗？\" \"确认\" 289\nclick btnCall", 3, "a message box is open"},
        {"menu grid \"显示|价格\"", 1, "the menu has no item \"显示|价格\" (there: 编号(B))"},
        {"key ctrl+Nothing", 1, "unknown key"},
        {"press btnAsk", 1, "unknown command \"press\""},
        {"expect edText.Text", 1, "it reads: expect NAME.PROP VALUE"},
        {"click btnBroken", 1, "the host showed an error: 坏了"},
        {"shot ../out.png", 1, "a .png file inside the shots folder"},
    };
    // The cases share one form and one export folder, so their order counts. The case that reads
    // edText as empty relies on no earlier case having filled it, and the plain expect-call SAVE
    // must come before the cases that click btnCall.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto failure = Run(c.script);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->line, c.line);
        EXPECT_NE(failure->reason.find(c.reason), std::string::npos) << failure->reason;
        // Whatever failed, no modal form is left running.
        EXPECT_EQ(Application->ModalForm(), nullptr);
    }
}

TEST_F(ScriptTest, AFailureInsideADialogCancelsItAndRunsNoFurtherLine) {
    const auto failure = Run("click btnDialog\ntype \"x\"\nclick btnNone\nclick btnOK\nset edText.Text late");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->line, 3);
    EXPECT_EQ(failure->text, "click btnNone");
    // Cancelled, not confirmed: the dialog's text never reached the form, and line 5 never ran.
    EXPECT_EQ(form->edText->Text(), "");
    EXPECT_EQ(
        FormatScriptFailure("walk.zns", *failure),
        "walk.zns:3: click btnNone\n  there is no component \"btnNone\" in the active form DlgTest \"新建\"");
}

TEST_F(ScriptTest, AStepThatDoesNotFinishInTimeEndsTheRunWithItsLine) {
    // This style runs the test binary anew for the process that is to die, instead of forking
    // alone, which matters once threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler blocks the thread that runs the script, so the run cannot return a failure. The
    // process itself must end with status 1 and print the line; 300 ms is reported as 0.3 s.
    EXPECT_EXIT(Run("expect-form TestForm\nclick btnSlow", std::chrono::milliseconds(300)),
                testing::ExitedWithCode(1),
                "test.zns:2: click btnSlow\n  the step did not finish within 0.3 s");
}
