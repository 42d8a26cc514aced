// The value combo box, the account-set chooser (sets, codes, the all item's rights, multiple
// choice, reloading) and the read-only input controls.
#include <gtest/gtest.h>

#include <functional>

#include "vcl/TestDriver.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/ComboBoxValue.h"
#include "zn/FakeHost.h"

using namespace vcltest;

namespace {
struct ChangeCounter {
    int count{0};
    void OnChange(TObject*) { ++count; }
};

// A shown form holding the control, so that simulated input reaches it.
template <class C> struct OnForm {
    TForm* form;
    C* control;
    OnForm() {
        form = NewForm<TForm>(Application);
        form->SetBounds(100, 100, 400, 300);
        control = new C(form);
        control->SetParent(form);
        control->SetBounds(10, 10, 200, 22);
    }
    void Show() {
        form->Show();
        form->SetActiveControl(control);
        ProcessMessages();
    }
};

// The user picks item `index` from the open list with the mouse.
void PickWithMouse(TCustomComboBox* combo, int index) {
    combo->SetDroppedDown(true);
    ProcessMessages();
    // The list is a window of its own, fetched once the box is open. The click goes to that
    // window, at the middle of the item's rectangle.
    TComboBoxList* list = combo->ListWindow();
    const TRect r = list->ItemRect(index);
    Click(list, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}
} // namespace

TEST(ZnComboBoxValue, ValueChoosesTheFirstItemHoldingItAndAValueNotHeldChoosesNone) {
    TTestApplication app;
    OnForm<TznComboBoxValue> f;
    TznComboBoxValue& cb = *f.control;
    ChangeCounter changes;
    cb.OnChange = TNotifyEvent(&changes, &ChangeCounter::OnChange);
    // Neither property has been set by the test, so these are the control's own defaults.
    EXPECT_EQ(cb.Style(), csDropDownList);
    EXPECT_EQ(cb.DropDownCount(), 16);
    cb.AddItemValue("1: 按月", "1");
    cb.AddItemValue("2: 按周", "2");
    cb.AddItemValue("2: again", "2");
    EXPECT_EQ(cb.Value(), "");
    cb.SetValue("2");
    EXPECT_EQ(cb.ItemIndex(), 1);
    EXPECT_EQ(cb.Value(), "2");
    // The second holder of "2" is chosen by index first, so that SetValue has to move the choice
    // from 2 back to 1.
    cb.SetItemIndex(2);
    cb.SetValue("2"); // the first item holding it, though the chosen one holds it too
    EXPECT_EQ(cb.ItemIndex(), 1);
    cb.SetValue("3");
    EXPECT_EQ(cb.ItemIndex(), -1);
    EXPECT_EQ(cb.Value(), "");
    EXPECT_EQ(changes.count, 0); // choosing by program raises nothing
    // Texts and values are two lists that must be emptied together. A value left behind would let
    // SetValue("1") find an item that is gone.
    cb.Clear();
    EXPECT_EQ(cb.Items().Count(), 0);
    EXPECT_EQ(cb.Values().Count(), 0);
    cb.SetValue("1");
    EXPECT_EQ(cb.ItemIndex(), -1);
}

TEST(ZnComboBoxValue, TheUsersChoiceRaisesOnChangeAndItsValueIsRead) {
    TTestApplication app;
    OnForm<TznComboBoxValue> f;
    TznComboBoxValue& cb = *f.control;
    cb.AddItemValue("等于", "0");
    cb.AddItemValue("不等于", "1");
    ChangeCounter changes;
    cb.OnChange = TNotifyEvent(&changes, &ChangeCounter::OnChange);
    f.Show();
    PickWithMouse(&cb, 1);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(cb.Value(), "1");
    EXPECT_EQ(GetPropValue(&cb, "Value").ToString(), "1");
    SetPropValue(&cb, "Value", Variant("0"));
    EXPECT_EQ(cb.ItemIndex(), 0);
}

namespace {
// Each row gives a set's code, name, type and the user's rights as bits. The rights 7, 1 and 2 are
// each nonzero but share no bit across all three, which the tests of combined rights build on.
void ScriptBooks(TFakeHostServices& host) {
    host.Books = {
        {1, "货币A", "货币基金", 7},
        {2, "货币B", "货币基金", 1},
        {3, "股票C", "股票基金", 7},
        {15, "货币D", "货币基金", 2},
    };
}
} // namespace

TEST(ZnComboBook, ListsTheHostsAccountSetsOfItsTypeWithCodesAsNumbers) {
    TTestApplication app;
    TFakeHostServices host;
    ScriptBooks(host);
    OnForm<TznComboBook> f;
    TznComboBook& cb = *f.control;
    // Without a type, the sets of every type are listed.
    EXPECT_EQ(cb.ListedBooks(), (std::vector<int>{1, 2, 3, 15}));
    cb.SetBookType("货币基金");
    EXPECT_EQ(cb.ListedBooks(), (std::vector<int>{1, 2, 15}));
    EXPECT_EQ(cb.Items().Get(2), "15_货币D");
    cb.SetEntryID(1); // creating: only sets the user may edit
    // Set 15 drops out: its rights are 2, without the bit that 7 and 1 have in common.
    EXPECT_EQ(cb.ListedBooks(), (std::vector<int>{1, 2}));
    cb.SetEntryID(0);

    ChangeCounter changes;
    cb.OnChange = TNotifyEvent(&changes, &ChangeCounter::OnChange);
    EXPECT_EQ(cb.SelectedCode(), "");
    EXPECT_EQ(cb.SelectedGrant(), 0);
    // Unlike the value combo box, this control raises OnChange when the program changes the
    // choice. From none to 15 is one event, 15 again is none, and from 15 back to none is the
    // second.
    cb.SetSelectedCode("15");
    EXPECT_EQ(cb.SelectedCode(), "15");
    EXPECT_EQ(cb.SelectedGrant(), 2);
    EXPECT_EQ(changes.count, 1);
    cb.SetSelectedCode("15");
    EXPECT_EQ(changes.count, 1); // no change, no event
    cb.SetSelectedCode("3");     // another type: not listed
    EXPECT_EQ(cb.SelectedCode(), "");
    EXPECT_EQ(changes.count, 2);

    // Rights come from the host's list, whatever the chooser lists; unknown sets have none.
    EXPECT_EQ(cb.GetBookGrant(3), 7);
    // Rights are looked up by code and do not depend on the choice, which is empty at this point.
    EXPECT_EQ(cb.GetBookGrant(2), 1);
    EXPECT_EQ(cb.GetBookGrant(99), 0);
}

TEST(ZnComboBook, TheAllItemStandsForEveryListedSetAndGrantsOnlyWhatAllShare) {
    TTestApplication app;
    TFakeHostServices host;
    ScriptBooks(host);
    OnForm<TznComboBook> f;
    TznComboBook& cb = *f.control;
    cb.SetBookType("货币基金");
    cb.SetShowAllSelect(true);
    EXPECT_EQ(cb.Items().Get(0), "全部账套");
    cb.SetItemIndex(0);
    EXPECT_EQ(cb.SelectedCode(), "1,2,15");
    // The all item has the rights common to its sets: 7 & 1 & 2 is 0, so it grants nothing here
    // although each set alone grants something.
    EXPECT_EQ(cb.SelectedGrant(), 7 & 1 & 2);
    cb.SetSelectedCode("2");
    // Set 2 is the second set listed, but the all item takes index 0 and moves it from 1 to 2.
    EXPECT_EQ(cb.ItemIndex(), 2);
    // The codes count as a set, whatever their order. These three name all the listed sets, so the
    // all item is chosen and the codes read back in list order.
    cb.SetSelectedCode("15,1,2");
    EXPECT_EQ(cb.ItemIndex(), 0);
    EXPECT_EQ(cb.SelectedCode(), "1,2,15");
}

TEST(ZnComboBook, MultipleChoiceJoinsTheCodesAndThePickedItemsToggle) {
    TTestApplication app;
    TFakeHostServices host;
    ScriptBooks(host);
    OnForm<TznComboBook> f;
    TznComboBook& cb = *f.control;
    cb.SetBookType("货币基金");
    cb.SetMultiSelect(true);
    ChangeCounter changes;
    cb.OnChange = TNotifyEvent(&changes, &ChangeCounter::OnChange);
    // Spaces around a code are accepted, and one call raises one event however many codes it
    // brings. The rights are again the common ones: 7 & 2 is 2.
    cb.SetSelectedCode("15, 1, 99");
    EXPECT_EQ(cb.SelectedCode(), "1,15"); // list order; codes not listed dropped
    EXPECT_EQ(cb.Text(), "1_货币A,15_货币D");
    EXPECT_EQ(cb.SelectedGrant(), 7 & 2);
    EXPECT_EQ(changes.count, 1);
    f.Show();
    // Without an all item, index 1 is set 2 itself. Each pick toggles one set and raises one
    // event, so the count goes from 1 to 3 over the two picks.
    PickWithMouse(&cb, 1); // 2_货币B joins
    EXPECT_EQ(cb.SelectedCode(), "1,2,15");
    PickWithMouse(&cb, 0); // 1_货币A leaves
    EXPECT_EQ(cb.SelectedCode(), "2,15");
    EXPECT_EQ(cb.Text(), "2_货币B,15_货币D");
    EXPECT_EQ(changes.count, 3);
    Type("x"); // the text cannot be typed over
    EXPECT_EQ(cb.Text(), "2_货币B,15_货币D");
}

TEST(ZnComboBook, ReloadingKeepsTheChoiceWhileTheSetIsStillThere) {
    TTestApplication app;
    TFakeHostServices host;
    ScriptBooks(host);
    OnForm<TznComboBook> f;
    TznComboBook& cb = *f.control;
    cb.SetShowEditButton(true);
    ASSERT_NE(cb.EditButton(), nullptr);
    // The button is a control on the chooser's parent, not inside the chooser, and stands one
    // pixel to the right of its edge.
    EXPECT_EQ(cb.EditButton()->Parent(), f.form);
    EXPECT_EQ(cb.EditButton()->Left(), cb.Left() + cb.Width() + 1);
    cb.SetSelectedCode("2");
    // The new set is added to the host's list alone. The chooser lists it after the click on its
    // button has reloaded the sets.
    host.Books.push_back({20, "新账套", "货币基金", 7});
    f.Show();
    Click(cb.EditButton());
    EXPECT_EQ(cb.ListedBooks().back(), 20);
    EXPECT_EQ(cb.SelectedCode(), "2");
    host.Books.erase(host.Books.begin() + 1); // set 2 is gone
    cb.ReloadBooks();
    // The chosen set is no longer listed, so the choice becomes empty and does not pass to a
    // neighbour.
    EXPECT_EQ(cb.SelectedCode(), "");
    EXPECT_EQ(cb.GetBookGrant(2), 0);
}

TEST(ZnReadOnlyControls, TheUserCannotChangeThemButTheProgramCanAndAClickStillFocuses) {
    TTestApplication app;
    TFakeHostServices host;
    ScriptBooks(host);
    // One control under test. The value function gives its state as text, so that one loop can
    // compare three kinds of control.
    struct Case {
        const char* what;
        TWinControl* control;
        std::function<std::string()> value;
    };
    TForm* form = NewForm<TForm>(Application);
    form->SetBounds(100, 100, 400, 300);
    auto* values = new TznComboBoxValue(form);
    values->AddItemValue("1: 按月", "1");
    values->AddItemValue("2: 按周", "2");
    values->SetValue("1");
    auto* book = new TznComboBook(form);
    book->SetSelectedCode("1");
    auto* picker = new TznpDateTimePicker(form);
    picker->SetDateTime(EncodeDate(2011, 12, 9));
    auto* other = new TEdit(form);
    const Case cases[] = {
        {"value combo box", values, [&] { return values->Value(); }},
        {"account-set chooser", book, [&] { return book->SelectedCode(); }},
        {"date picker", picker, [&] { return DateToStr(picker->DateValue().ToDate()); }},
    };
    int top = 10;
    // All four are tab stops and the plain edit comes last, so Tab has somewhere to go from each
    // control under test.
    for (TWinControl* c : std::vector<TWinControl*>{values, book, picker, other}) {
        c->SetParent(form);
        c->SetBounds(10, top, 150, 22);
        c->SetTabStop(true);
        top += 40;
    }
    form->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(IsPublishedProp(c.control, "ReadOnly"));
        ASSERT_TRUE(IsPublishedProp(c.control, "Color"));
        SetPropValue(c.control, "ReadOnly", Variant(true));
        const std::string before = c.value();
        // The focus is moved away first, so that Focused() after the click shows that the click
        // brought it.
        other->SetFocus();
        Click(c.control);
        EXPECT_TRUE(c.control->Focused());
        // The click must leave no message waiting, which would otherwise run later among the keys
        // below.
        EXPECT_EQ(PendingMessageCount(), 0u);
        // These keys would otherwise step through items or date parts, or open the list. Alt+Down
        // and a typed "2", the start of another item's text, are tried as well.
        for (Word key : {VK_DOWN, VK_UP, VK_END, VK_F4})
            PressKey(key);
        PressKey(VK_DOWN, ssAlt);
        Type("2");
        EXPECT_EQ(c.value(), before);
        // Tab still leaves it.
        PressKey(VK_TAB);
        EXPECT_FALSE(c.control->Focused());
        // The counter-check: once ReadOnly is off, the same Down key changes the value. So the
        // keys did reach the control above, and ReadOnly was what held them.
        SetPropValue(c.control, "ReadOnly", Variant(false));
        c.control->SetFocus();
        PressKey(VK_DOWN);
        EXPECT_NE(c.value(), before);
    }
    // The program still sets a read-only control.
    values->SetReadOnly(true);
    // The loop left this box on something other than "1", so this is a real change.
    values->SetValue("1");
    EXPECT_EQ(values->Value(), "1");
}
