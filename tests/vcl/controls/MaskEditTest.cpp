// The masked edit: positions typed over, literals skipped, blanks, case, saved literals and
// validation.
#include <gtest/gtest.h>

#include "vcl/Mask.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

struct MaskEditTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TMaskEdit* edit = nullptr;
    void SetUp() override {
        form->SetBounds(0, 0, 300, 200);
        edit = new TMaskEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 150, 21);
        form->Show();
        edit->SetFocus();
    }
};

TEST_F(MaskEditTest, TypingFillsThePositionsAndStepsOverLiterals) {
    edit->SetEditMask("!99/99/0000;1;_");
    EXPECT_EQ(edit->EditText(), "__/__/____");
    EXPECT_EQ(edit->Text(), "  /  /    ");
    Type("12x25"); // a letter is not a digit
    EXPECT_EQ(edit->EditText(), "12/25/____");
    EXPECT_EQ(edit->SelStart(), 6);
    Type("2024");
    EXPECT_EQ(edit->Text(), "12/25/2024");
    EXPECT_TRUE(edit->IsValid());
    // Backspace empties the position before the caret, skipping the literal.
    edit->SetSelStart(3);
    PressKey(VK_BACK);
    EXPECT_EQ(edit->EditText(), "1_/25/2024");
    EXPECT_EQ(edit->SelStart(), 1);
    EXPECT_TRUE(edit->IsValid()); // "9" positions are optional
    Type("3");                    // the caret moves on past the literal
    EXPECT_EQ(edit->EditText(), "13/25/2024");
    EXPECT_EQ(edit->SelStart(), 3);
    edit->SetSelStart(5);
    Type("/"); // typing the literal at the caret steps over it
    EXPECT_EQ(edit->SelStart(), 6);
    EXPECT_EQ(edit->EditText(), "13/25/2024");
}

TEST_F(MaskEditTest, LiteralsCaseAndBlanksFollowTheMask) {
    edit->SetEditMask(">LL-<ll;0;*");
    EXPECT_EQ(edit->EditText(), "**-**");
    Type("abCD");
    EXPECT_EQ(edit->EditText(), "AB-cd");
    EXPECT_EQ(edit->Text(), "ABcd"); // literals not saved
    edit->SetText("XYzz");
    EXPECT_EQ(edit->EditText(), "XY-zz");
    edit->SetEditMask("CCC;1;_");
    edit->SetText("");
    Type("\xE8\xB4\xA6"
         "a"); // any character, a Chinese one too
    EXPECT_EQ(edit->EditText(), "\xE8\xB4\xA6"
                                "a_");
}

TEST_F(MaskEditTest, RequiredPositionsMustBeFilled) {
    edit->SetEditMask("000-9;1;_");
    Type("12");
    EXPECT_FALSE(edit->IsValid());
    EXPECT_THROW(edit->ValidateEdit(), EMaskError);
    Type("3");
    EXPECT_TRUE(edit->IsValid()); // the last position is optional
    edit->SelectAll();
    PressKey(VK_DELETE);
    EXPECT_EQ(edit->EditText(), "___-_");
    EXPECT_EQ(edit->SelStart(), 0);
}

TEST_F(MaskEditTest, WithoutAMaskItIsAPlainEdit) {
    Type("free text");
    EXPECT_EQ(edit->Text(), "free text");
    edit->SetEditMask("LLLL;1;_");
    EXPECT_EQ(edit->EditText(), "free"); // what fits the new positions stays
    edit->SetEditMask("");
    EXPECT_EQ(edit->Text(), "free");
    EXPECT_TRUE(IsPublishedProp(edit, "ReadOnly"));
}

} // namespace
