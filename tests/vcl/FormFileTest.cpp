// Form files: reading a tree into a form (components, containers, fields, values, handlers), the
// `inherited` changes of a derived form, and the refusals with their line, at load and check time.
#include <gtest/gtest.h>

#include "vcl/BasicCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormFile.h"
#include "vcl/Forms.h"
#include "vcl/TestDriver.h"

namespace {

// Reads a small form description into a form whose fields and handlers are published by name, then
// compares the resulting components with the text. The sample text serves the whole suite: it is
// read as it stands, changed by a second text on top, and spoiled one line at a time to provoke
// refusals. Class, sample and refusal table depend on each other, because the sample names the
// published members and the table addresses the sample by line number.
class TSampleFileForm : public TForm {
    ZN_CLASS(TSampleFileForm, TForm)
public:
    explicit TSampleFileForm(TComponent* owner) : TForm(owner) {}
    TPanel* pnlTop{nullptr};
    TButton* btnOK{nullptr};
    TLabel* lblNote{nullptr};
    int clicks{0};
    void OkClick(TObject*) { ++clicks; }
    // The extra char& parameter gives this handler a type that OnClick cannot take; it is
    // published only so that a refusal can name it.
    void NotePressed(TObject*, char&) {}

protected:
    // The strings registered here are what object names and event values in the text are matched
    // against, so renaming a member means changing its string and the sample together.
    static void Publish(TClassMeta& meta) {
        meta.AddField("pnlTop", &TSampleFileForm::pnlTop);
        meta.AddField("btnOK", &TSampleFileForm::btnOK);
        meta.AddField("lblNote", &TSampleFileForm::lblNote);
        meta.AddMethod("OkClick", &TSampleFileForm::OkClick);
        meta.AddMethod("NotePressed", &TSampleFileForm::NotePressed);
    }
};

constexpr const char* kSample = R"(object SampleForm: TSampleFileForm
  Caption = '样例 ''一'''
  ClientWidth = 300
  ClientHeight = 120
  Font.Name = '宋体'
  Font.Style = [fsBold]
  object pnlTop: TPanel
    Align = alTop
    Height = 40
    Caption = ''
    BevelOuter = bvNone
    Color = clBtnFace
    object lblNote: TLabel
      Left = 8
      Top = $0A
      Caption = '第一行' + '，续'
      Transparent = True
    end
  end
  object btnOK: TButton
    Left = 210
    Top = 80
    Anchors = [akRight, akBottom]
    ModalResult = mrOk
    OnClick = OkClick
  end
end
)";

// The member order matters: app is built first, so Application is set when the form's initializer
// uses it. The form belongs to Application, which frees it when app is destroyed.
struct FormFileTest : ::testing::Test {
    vcltest::TTestApplication app;
    TSampleFileForm* form = new TSampleFileForm(Application);
};

TEST_F(FormFileTest, ReadsTheTreeIntoTheFormAndEveryValueReadsBack) {
    ReadFormFile(*form, kSample, "sample.zfm");
    EXPECT_EQ(form->Name(), "SampleForm");
    EXPECT_EQ(form->Caption(), "样例 '一'");
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->Font().Style, fsBold);
    ASSERT_NE(form->pnlTop, nullptr);
    ASSERT_NE(form->lblNote, nullptr);
    ASSERT_NE(form->btnOK, nullptr);
    EXPECT_EQ(form->pnlTop->Parent(), form);
    EXPECT_EQ(form->lblNote->Parent(), form->pnlTop);
    // Parent follows the nesting in the file, but the owner is the form even for a label inside
    // the panel.
    EXPECT_EQ(form->lblNote->Owner(), form);
    // Every property as the file gives it, read back by name.
    const struct {
        TObject* object;
        const char* name;
        Variant value;
    } values[] = {
        {form->pnlTop, "Align", Variant(static_cast<int>(alTop))},
        {form->pnlTop, "Height", Variant(40)},
        {form->pnlTop, "BevelOuter", Variant(static_cast<int>(bvNone))},
        {form->pnlTop, "Color", Variant(static_cast<int>(clBtnFace))},
        {form->lblNote, "Top", Variant(10)},
        {form->lblNote, "Caption", Variant("第一行，续")},
        {form->lblNote, "Transparent", Variant(true)},
        {form->btnOK, "Anchors", Variant(akRight | akBottom)},
        {form->btnOK, "ModalResult", Variant(static_cast<int>(mrOk))},
    };
    // Both sides are compared as text, so a property may return another variant type as long as it
    // prints the same.
    for (const auto& v : values)
        EXPECT_EQ(GetPropValue(v.object, v.name).ToString(), v.value.ToString()) << v.name;
    // The font reaches the children that follow the form's.
    EXPECT_EQ(form->lblNote->Font().Style, fsBold);
    form->btnOK->Click();
    EXPECT_EQ(form->clicks, 1);
}

TEST_F(FormFileTest, InheritedObjectsChangeTheComponentsAlreadyThere) {
    ReadFormFile(*form, kSample, "sample.zfm");
    // Read into the same form on top of the first text. The button is not mentioned and must
    // survive untouched.
    ReadFormFile(*form, R"(inherited SampleForm: TSampleFileForm
  Caption = 'derived'
  inherited pnlTop: TPanel
    Height = 60
    inherited lblNote: TLabel
      Caption = 'changed'
    end
  end
end
)",
                 "derived.zfm");
    EXPECT_EQ(form->Caption(), "derived");
    EXPECT_EQ(form->pnlTop->Height(), 60);
    EXPECT_EQ(form->lblNote->Caption(), "changed");
    // Panel, label and button: an inherited entry that created a new component would raise this
    // count.
    EXPECT_EQ(form->ComponentCount(), 3);
}

// The sample with one line replaced: what must be refused, on which line, with which words.
struct TRefusal {
    const char* what;
    int line;
    std::string replacement;
    std::string message;
    // False in the two rows tried only by reading: a form class that differs from the object being
    // filled, and a name used twice.
    bool atCheckToo;
};

// Lines count from 1. The newline stays outside the replaced range, so an empty text leaves a
// blank line and later numbers hold. The line must lie within the sample: once no newline is left,
// npos + 1 wraps to 0 and the search restarts at the top.
std::string WithLine(int line, const std::string& text) {
    std::string s = kSample;
    size_t begin = 0;
    for (int i = 1; i < line; ++i)
        begin = s.find('\n', begin) + 1;
    const size_t end = s.find('\n', begin);
    return s.replace(begin, end - begin, text);
}

TEST_F(FormFileTest, RefusesWhatItDoesNotKnowWithTheFileTheLineAndTheName) {
    const TRefusal refusals[] = {
        {"unknown class", 7, "  object pnlTop: TPanelX", "sample.zfm:7: unknown class TPanelX", true},
        {"unknown property", 8, "    Alignn = alTop", "sample.zfm:8: unknown property Alignn of TPanel",
         true},
        {"unknown handler", 25, "    OnClick = OkClicked", "sample.zfm:25: unknown handler OkClicked", true},
        {"a handler of another type", 25, "    OnClick = NotePressed",
         "sample.zfm:25: the handler NotePressed does not fit OnClick", true},
        {"unknown value", 8, "    Align = alMiddle", "sample.zfm:8: unknown value alMiddle of Align", true},
        {"a set member unknown", 23, "    Anchors = [akRight, akFar]",
         "sample.zfm:23: unknown value akFar of Anchors", true},
        {"a set for a plain value", 9, "    Height = [akTop]", "sample.zfm:9: property Height is not a set",
         true},
        {"a field of another class", 20, "  object btnOK: TLabel",
         "sample.zfm:20: the field btnOK is a TButton, not a TLabel", true},
        {"a form of another class", 1, "object SampleForm: TFrame",
         "sample.zfm:1: the form is a TSampleFileForm", false},
        {"a name twice", 20, "  object pnlTop: TPanel",
         "sample.zfm:20: A component named pnlTop already exists", false},
        {"a number with a fraction", 2, "  Caption = 1.5", "sample.zfm:2: a property expected", true},
        {"no value", 3, "  ClientWidth =", "sample.zfm:4: a property expected", true},
        {"an unterminated string", 2, "  Caption = 'open", "sample.zfm:2: unterminated string", true},
        {"a missing end", 19, "", "sample.zfm:28: 'end' expected", true},
        {"a text that is not UTF-8", 2, "  Caption = '\xC3('", "sample.zfm:2: the file is not UTF-8", true},
    };
    for (const TRefusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const std::string text = WithLine(r.line, r.replacement);
        // A new form for each row, since a refused read may already have created some components.
        auto* fresh = new TSampleFileForm(Application);
        try {
            ReadFormFile(*fresh, text, "sample.zfm");
            ADD_FAILURE() << "read";
        } catch (const EFormFileError& e) {
            // Only the beginning is compared, so the real message may go on after the expected
            // words.
            EXPECT_EQ(std::string(e.what()).substr(0, r.message.size()), r.message);
            EXPECT_EQ(e.File(), "sample.zfm");
        }
        if (r.atCheckToo) {
            try {
                CheckFormFile(text, "sample.zfm");
                ADD_FAILURE() << "checked";
            } catch (const EFormFileError& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, r.message.size()), r.message);
            }
        }
        fresh->Free();
    }
    // The unchanged sample passes, so the refusals above come from the replaced line alone.
    EXPECT_NO_THROW(CheckFormFile(kSample, "sample.zfm"));
}

TEST_F(FormFileTest, AMissingResourceIsNamed) {
    EXPECT_THROW(ReadFormResource(*form, 0, "NoSuchForm.zfm"), EResNotFound);
}

} // namespace
