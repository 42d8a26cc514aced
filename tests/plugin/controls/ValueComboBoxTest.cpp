// The value combo box: choosing by value, reading the value per style, following a new Values
// list, the read-only box under keys and clicks, and the widened drop-down list.
#include "ComboFixture.h"

#include "rtl/Exceptions.h"
#include "vcl/Clipbrd.h"

using namespace combotest;
using namespace vcltest;

namespace {

// Each test puts one box on the form, fills its Items and Values as parallel lists where entry i
// of Values belongs to item i, and drives it through setters or through simulated keys and clicks.
// It then compares index, value, text and the shared log. The log gathers notifications from setup
// steps too, so a test clears it just before the action whose notifications it checks. Keys go to
// the focused control, so a box takes the focus, by SetFocus or by a click, before keys are sent.
struct ValueComboTest : ComboTest {
    TznComboBoxValueW* Periods(TComboBoxStyle style) {
        auto* c = Make<TznComboBoxValueW>(style);
        c->Items().AddStrings(std::vector<std::string>{"1: 按月", "2: 按周"});
        c->Values().AddStrings(std::vector<std::string>{"1", "2"});
        return c;
    }
};

// The steps run on one box in order, and each starts from the choice the step before left. That is
// why the second "2" logs nothing: index 1 is already chosen. "3" then moves the choice from 1 to
// -1, which counts as a change.
TEST_F(ValueComboTest, SettingAValueChoosesItsItemAndRaisesOnChangeOnceWhenTheChoiceMoves) {
    for (TComboBoxStyle style : {csDropDownList, csDropDown}) {
        SCOPED_TRACE(static_cast<int>(style));
        TznComboBoxValueW* c = Periods(style);
        EXPECT_EQ(c->DropDownCount(), 16);
        const struct {
            const char* value;
            int index;
            Log log;
        } steps[] = {
            {"2", 1, {"change"}},
            {"2", 1, {}},
            {"3", -1, {"change"}}, // an unknown value clears the choice
            {"1", 0, {"change"}},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.value);
            log.clear();
            c->SetValue(s.value);
            EXPECT_EQ(c->ItemIndex(), s.index);
            EXPECT_EQ(log, s.log);
        }
        EXPECT_EQ(c->Value(), "1");
        EXPECT_EQ(c->Text(), "1: 按月");
        // Removes the box from the form, so the second style does not share the same bounds with
        // the first.
        delete c;
    }
}

TEST_F(ValueComboTest, DuplicateValuesKeepTheChosenItemElseTakeTheFirst) {
    auto* c = Make<TznComboBoxValueW>(csDropDownList);
    c->Items().AddStrings(std::vector<std::string>{"a", "b", "c"});
    c->Values().AddStrings(std::vector<std::string>{"x", "x", "y"});
    c->SetValue("x");
    EXPECT_EQ(c->ItemIndex(), 0);
    // Index 1 also holds "x", so assigning "x" again has nothing to move. Only after "y" has taken
    // the choice to index 2 does "x" go to its first entry, index 0.
    c->SetItemIndex(1);
    log.clear();
    c->SetValue("x");
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_TRUE(log.empty());
    c->SetValue("y");
    c->SetValue("x");
    EXPECT_EQ(c->ItemIndex(), 0);
}

// ItemValue falls back to the item's text when its entry is empty, and SetValue finds the item by
// that same text. Value returns the raw entry, so the value read back here is "" and not the one
// assigned.
TEST_F(ValueComboTest, AnItemWithoutAValueIsFoundByItsTextButReadsItsEmptyEntry) {
    auto* c = Make<TznComboBoxValueW>(csDropDownList);
    c->Items().AddStrings(std::vector<std::string>{"有值", "无值"});
    c->Values().AddStrings(std::vector<std::string>{"1", ""});
    EXPECT_EQ(c->ItemValue(1), "无值");
    EXPECT_EQ(c->ItemValue(2), "");
    c->SetValue("无值");
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->Value(), "");
}

TEST_F(ValueComboTest, AnEditStyleBoxReadsTheValueOfTheItemItsTextNames) {
    TznComboBoxValueW* c = Periods(csDropDown);
    // With completion on, typing "1: 按" could be filled out to "1: 按月" and name an item; the last
    // case needs the partial text to stay partial.
    c->SetAutoComplete(false);
    c->SetFocus();
    const struct {
        const char* typed;
        const char* value;
    } cases[] = {{"", ""}, {"zz", ""}, {"2: 按周", "2"}, {"1: 按", ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        c->SetText("");
        Type(k.typed);
        EXPECT_EQ(c->Text(), k.typed);
        EXPECT_EQ(c->Value(), k.value);
    }
    // A chosen item whose text was edited away no longer gives the value.
    c->SetValue("1");
    // End drops any selection and puts the caret last, so the "x" is appended to give "1: 按月x"
    // instead of replacing the text.
    PressKey(VK_END);
    Type("x");
    EXPECT_EQ(c->Value(), "");
}

// Items has two rows and Values one, so index 1 is a valid choice with no entry behind it. Value
// raises here, while an entry that exists but is empty reads as "".
TEST_F(ValueComboTest, ReadingTheValueOfAnItemWithoutAnEntryRaisesTheListsIndexError) {
    auto* c = Make<TznComboBoxValueW>(csDropDownList);
    c->Items().AddStrings(std::vector<std::string>{"a", "b"});
    c->Values().Add("1");
    c->SetItemIndex(1);
    EXPECT_THROW(c->Value(), EListError);
}

TEST_F(ValueComboTest, ANewValuesListReselectsByTheValueTheTextHas) {
    auto* c = Make<TznComboBoxValueW>(csDropDown);
    c->SetAutoComplete(false);
    c->Items().AddStrings(std::vector<std::string>{"甲", "乙"});
    c->Values().AddStrings(std::vector<std::string>{"1", "2"});
    c->SetFocus();
    Type("乙");
    // Typing alone leaves the index at -1 even though the text equals item 1. Assigning the new
    // list pairs that text with entry 1, "8", and chooses it; the old value "2" is not in the new
    // list.
    EXPECT_EQ(c->ItemIndex(), -1);
    log.clear();
    TStringList fresh{"7", "8"};
    c->SetValues(fresh);
    fresh.Clear(); // a copy: the box keeps its own
    EXPECT_EQ(c->Values().Count(), 2);
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->Value(), "8");
    EXPECT_EQ(log, Log{"change"});
    // A single change outside an update re-selects too: the chosen item's entry now names no item.
    c->Values().Put(1, "");
    EXPECT_EQ(c->ItemIndex(), -1);
}

TEST_F(ValueComboTest, UserChoicesRaiseClickAndChangeOnceEach) {
    TznComboBoxValueW* c = Periods(csDropDownList);
    Click(c);
    ASSERT_TRUE(c->DroppedDown());
    // The point at y 27 lies on the second row, index 1, whose value is "2".
    Click(c->ListWindow(), 20, 2 + 17 + 8);
    EXPECT_EQ(log, (Log{"dropdown", "click", "change"}));
    EXPECT_EQ(c->Value(), "2");
    log.clear();
    PressKey(VK_UP);
    EXPECT_EQ(log, (Log{"click", "change"}));
    EXPECT_EQ(c->Value(), "1");
}

// Keys and clicks that a read-only box with an edit field drops: none changes text, choice or
// list, and none raises a notification.
TEST_F(ValueComboTest, AReadOnlyBoxIgnoresTypingKeysAndClicks) {
    TznComboBoxValueW* c = Periods(csDropDown);
    // A third item leaves the chosen one in the middle, so Up, Down and both page keys each have a
    // row to move to if they get through.
    c->Items().Add("3: 按日");
    c->Values().Add("3");
    c->SetValue("2");
    c->SetReadOnly(true);
    EXPECT_TRUE(c->EditWindow()->ReadOnly());
    c->SetFocus();
    // The text differs from the box's own, so a paste would show in the box and a cut would show
    // on the clipboard.
    Clipboard()->SetAsText("粘贴");
    log.clear();
    const struct {
        const char* what;
        std::function<void()> act;
    } inputs[] = {
        {"typing", [] { Type("x按"); }},
        {"Backspace", [] { PressKey(VK_BACK); }},
        {"Delete", [] { PressKey(VK_DELETE); }},
        {"Page Up", [] { PressKey(VK_PRIOR); }},
        {"Page Down", [] { PressKey(VK_NEXT); }},
        {"Up", [] { PressKey(VK_UP); }},
        {"Down", [] { PressKey(VK_DOWN); }},
        {"F4", [] { PressKey(VK_F4); }},
        {"Alt+Down", [] { PressKey(VK_DOWN, ssAlt); }},
        {"Ctrl+V", [] { PressKey('V', ssCtrl); }},
        {"Ctrl+X", [] { PressKey('X', ssCtrl); }},
        {"button click", [c] { Click(c, 135, 10); }},
        {"button double click", [c] { DblClick(c, 135, 10); }},
        {"edit field click", [c] { Click(c->EditWindow(), 10); }},
    };
    // All inputs act on the same box without a reset, so one that gets through can fail the later
    // ones too; the first trace reported is the one to look at.
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.what);
        in.act();
        EXPECT_EQ(c->Text(), "2: 按周");
        EXPECT_EQ(c->ItemIndex(), 1);
        EXPECT_FALSE(c->DroppedDown());
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Clipboard()->AsText(), "粘贴");
    // Copying changes nothing in the box and still works when it is read-only. Alt+F4 must also
    // pass through to close the form, although plain F4 is dropped.
    c->SelectAll();
    PressKey('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "2: 按周");
    ASSERT_TRUE(form->Visible());
    PressKey(VK_F4, ssAlt);
    EXPECT_FALSE(form->Visible());
}

TEST_F(ValueComboTest, AReadOnlyBoxWithoutAnEditFieldIgnoresTypingAndSystemKeysToo) {
    TznComboBoxValueW* c = Periods(csDropDownList);
    c->SetValue("1");
    c->SetReadOnly(true);
    c->SetFocus();
    log.clear();
    // On an editable box of this style, "2" would choose the item beginning with it, as the end of
    // the test shows.
    Type("2");
    PressKey(VK_DOWN, ssAlt);
    PressKey(VK_END);
    Click(c);
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_TRUE(log.empty());
    // Switched back, the same keys work.
    c->SetReadOnly(false);
    Type("2");
    EXPECT_EQ(c->Value(), "2");
}

TEST_F(ValueComboTest, AReadOnlySimpleBoxIgnoresClicksInItsShownList) {
    TznComboBoxValueW* c = Periods(csSimple);
    c->SetBounds(10, 10, 145, 120);
    c->SetValue("1");
    c->SetReadOnly(true);
    log.clear();
    TComboBoxList* list = c->ListWindow();
    ASSERT_TRUE(list->Visible());
    Click(list, 20, 2 + 17 + 8);
    DblClick(list, 20, 2 + 17 + 8);
    EXPECT_EQ(c->Value(), "1");
    EXPECT_TRUE(log.empty());
    c->SetReadOnly(false);
    // The same click now chooses the row, which proves that the ignored clicks were aimed at a
    // real item.
    Click(list, 20, 2 + 17 + 8);
    EXPECT_EQ(c->Value(), "2");
}

TEST_F(ValueComboTest, TheAutoWidthListIsAsWideAsItsLongestItemAndNeverNarrowerThanTheBox) {
    auto* c = Make<TznComboBoxValueW>(csDropDownList);
    c->SetDropDownAutoWidth(true);
    const std::string longItem = "一个很长很长很长很长很长很长的名称";
    const struct {
        std::vector<std::string> items;
        int width;
    } cases[] = {
        {{}, 145},
        {{"短"}, 145},
        {{"短", longItem, "中等长度"}, c->Canvas().TextWidth(longItem) + 10},
    };
    // If the long item fitted into 145, its case could not be told from the minimum width.
    ASSERT_GT(cases[2].width, 145);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.items.size());
        c->Items().Clear();
        c->Items().AddStrings(k.items);
        c->SetDroppedDown(true);
        EXPECT_EQ(c->ListWindow()->Width(), k.width);
        c->SetDroppedDown(false);
    }
    c->SetDropDownAutoWidth(false);
    // A width of 0 drops the minimum left by the long item, so the list falls back to the width of
    // the box.
    c->Perform(CB_SETDROPPEDWIDTH, 0);
    c->SetDroppedDown(true);
    EXPECT_EQ(c->ListWindow()->Width(), 145);
}

TEST_F(ValueComboTest, TheDialogsPublishedPropertiesAreThere) {
    auto* c = Make<TznComboBoxValueEn>(csDropDown);
    for (const char* name : {"ReadOnly", "Color", "Text", "Style", "ItemIndex", "DropDownAutoWidth", "Values",
                             "ConnecttDBQuery", "ViewRecordCount"})
        EXPECT_TRUE(IsPublishedProp(c, name)) << name;
    SetPropValue(c, "ReadOnly", Variant(true));
    EXPECT_TRUE(c->ReadOnly());
    TStringList values{"a", "b"};
    SetObjectProp(c, "Values", &values);
    EXPECT_EQ(c->Values().ToVector(), (std::vector<std::string>{"a", "b"}));
    // Nothing has set these two properties, so 100 and true are their defaults.
    EXPECT_EQ(GetPropValue(c, "ViewRecordCount").ToInt(), 100);
    EXPECT_TRUE(GetPropValue(c, "ConnecttDBQuery").ToBool());
}

} // namespace
