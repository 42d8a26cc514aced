// The numeric edit: its display format kept while typing, its value, sign, decimals, length limit,
// and the plain editing form when the format is not applied while editing.
#include <gtest/gtest.h>

#include "vcl/BasicCtrls.h"
#include "vcl/CurrEdit.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

struct CurrencyEditTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TCurrencyEdit* edit = nullptr;
    TEdit* other = nullptr;
    int changes = 0;

    void SetUp() override {
        form->SetBounds(0, 0, 300, 200);
        edit = new TCurrencyEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 150, 21);
        edit->SetDisplayFormat(",0.00;-,0.00");
        edit->OnChange = TNotifyEvent::FromCallable([this](TObject*) { ++changes; });
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(10, 50, 100, 21);
        form->Show();
        other->SetFocus();
    }
    // Enters the edit (which selects its number) with the format applied while typing or not.
    void Editing(bool formatOnEditing, int maxLength = 21) {
        other->SetFocus();
        edit->SetFormatOnEditing(formatOnEditing);
        edit->SetMaxLength(maxLength);
        edit->SetFocus();
        changes = 0;
    }
};

TEST_F(CurrencyEditTest, TheFormatStaysAppliedWhileTyping) {
    Editing(true);
    EXPECT_EQ(edit->Text(), "0.00");
    EXPECT_EQ(edit->SelLength(), 4); // entering selects the whole number
    Type("1234");
    EXPECT_EQ(edit->Text(), "1,234.00");
    EXPECT_EQ(edit->SelStart(), 5); // after the "4"
    EXPECT_DOUBLE_EQ(edit->Value(), 1234);
    Type(".5");
    EXPECT_EQ(edit->Text(), "1,234.50");
    Type("6");
    EXPECT_EQ(edit->Text(), "1,234.56");
    Type("7"); // the decimals are full
    EXPECT_EQ(edit->Text(), "1,234.56");
    EXPECT_DOUBLE_EQ(edit->Value(), 1234.56);
    PressKey(VK_BACK); // the last decimal goes, a zero comes in
    EXPECT_EQ(edit->Text(), "1,234.50");
    PressKey(VK_HOME);
    Type("-");
    EXPECT_EQ(edit->Text(), "-1,234.50");
    EXPECT_DOUBLE_EQ(edit->Value(), -1234.5);
    Type("-");
    EXPECT_EQ(edit->Text(), "1,234.50");
    EXPECT_EQ(changes, 9); // one per accepted key; "." only moves the caret
    PressKey(VK_TAB);
    EXPECT_EQ(edit->Text(), "1,234.50");
}

TEST_F(CurrencyEditTest, DigitsTypedInsideTheNumberRegroupIt) {
    edit->SetValue(1234);
    Editing(true);
    const struct {
        int caret;
        const char* keys;
        const char* text;
        int caretAfter;
    } cases[] = {
        {1, "9", "19,234.00", 2},       // into the integer part
        {3, "\b", "1,234.00", 1},       // Backspace after a separator takes the digit before it
        {1, "\x7f", "134.00", 1},       // Delete steps over the separator and takes the digit after
        {0, "\x7f\x7f\x7f", "0.00", 1}, // the emptied integer part shows 0, the caret after it
        {1, "5", "5.00", 1},            // a digit after the lone zero replaces it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        edit->SetSelStart(c.caret);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '\b')
                PressKey(VK_BACK);
            else if (*k == '\x7f')
                PressKey(VK_DELETE);
            else
                Type(std::string(1, *k));
        }
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_EQ(edit->SelStart(), c.caretAfter);
    }
}

TEST_F(CurrencyEditTest, MaxLengthAndPrecisionLimitWhatCanBeTyped) {
    Editing(true, 8);
    Type("1234");
    EXPECT_EQ(edit->Text(), "1,234.00"); // eight characters
    Type("5");
    EXPECT_EQ(edit->Text(), "1,234.00");
    Editing(true, 21);
    edit->SelectAll();
    Type("9999999999999"); // thirteen digits and two decimals: fifteen in all
    EXPECT_EQ(edit->Text(), "9,999,999,999,999.00");
    Type("9");
    EXPECT_EQ(edit->Text(), "9,999,999,999,999.00");
}

TEST_F(CurrencyEditTest, ASelectionIsReplacedButThePointStays) {
    edit->SetValue(1234.56);
    Editing(true);
    edit->SetSelStart(3);
    edit->SetSelLength(5); // "34.56": the digits go, the point stays
    Type("7");
    EXPECT_EQ(edit->Text(), "127.00");
    EXPECT_DOUBLE_EQ(edit->Value(), 127);
    edit->SelectAll();
    PressKey(VK_DELETE);
    EXPECT_EQ(edit->Text(), "0.00");
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
}

TEST_F(CurrencyEditTest, WithoutFormatOnEditingThePlainNumberIsEdited) {
    edit->SetValue(1234.5);
    EXPECT_EQ(edit->Text(), "1,234.50");
    changes = 0;
    edit->SetFocus();
    EXPECT_EQ(edit->Text(), "1234.50");
    EXPECT_EQ(changes, 0); // the same value shown another way
    Type("99.5x.1");       // a letter and a second point are refused
    EXPECT_EQ(edit->Text(), "99.51");
    Type("2"); // two decimals at most
    EXPECT_EQ(edit->Text(), "99.51");
    EXPECT_DOUBLE_EQ(edit->Value(), 99.51);
    PressKey(VK_TAB);
    EXPECT_EQ(edit->Text(), "99.51");
    edit->SetValue(-1234567.891);
    EXPECT_EQ(edit->Text(), "-1,234,567.89");
}

TEST_F(CurrencyEditTest, ValueAndTextByProgramAndByName) {
    edit->SetValue(0.5);
    EXPECT_EQ(edit->Text(), "0.50");
    EXPECT_EQ(changes, 1);
    edit->SetText("12,345.678");
    EXPECT_DOUBLE_EQ(edit->Value(), 12345.678);
    EXPECT_EQ(edit->Text(), "12,345.68");
    edit->SetText("no number");
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
    SetPropValue(edit, "Value", Variant(42.0));
    EXPECT_EQ(GetPropValue(edit, "Text").ToString(), "42.00");
    SetPropValue(edit, "ReadOnly", Variant(true));
    EXPECT_TRUE(IsPublishedProp(edit, "Color"));
    edit->SetFocus();
    Type("9");
    EXPECT_EQ(edit->Text(), "42.00");
    edit->SetMinValue(0);
    edit->SetMaxValue(100);
    edit->SetValue(250);
    EXPECT_DOUBLE_EQ(edit->Value(), 100);
}

TEST_F(CurrencyEditTest, ATypedValueOutsideTheRangeIsBroughtIntoItOnLeaving) {
    edit->SetMinValue(0);
    edit->SetMaxValue(100);
    Editing(false);
    Type("250");
    EXPECT_DOUBLE_EQ(edit->Value(), 250);
    changes = 0;
    PressKey(VK_TAB);
    EXPECT_DOUBLE_EQ(edit->Value(), 100);
    EXPECT_EQ(edit->Text(), "100.00");
    EXPECT_EQ(changes, 1);
    edit->SetFocus();
    Type("-"); // the range has no negatives: the sign is refused
    EXPECT_EQ(edit->Text(), "100.00");
}

} // namespace
