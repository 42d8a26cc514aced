// Combo boxes of every style chosen by mouse and keys, with their notifications in order; the
// edit field and the list as real windows whose procedures a descendant overrides; list boxes.
#include <gtest/gtest.h>

#include "vcl/BasicCtrls.h"
#include "vcl/Clipbrd.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// Each constant is one character written as its three UTF-8 bytes, so the text does not depend on
// how the compiler reads the source encoding. Three bytes per character lets the completion test
// show that selections fall on whole characters.
const std::string kZhang = "\xE8\xB4\xA6"; // 账
const std::string kTao = "\xE5\xA5\x97";   // 套
const std::string kYi = "\xE4\xB8\x80";    // 一

// Rows are 17 pixels high on the recording metrics (15 for the text and a pixel above and below);
// the list's border is 2 pixels.
int RowCentre(int row, int rowHeight = 17) {
    // The row counts from the top visible row, not from the first item, and the result is relative
    // to the list window. Row 1 at the default height gives 2 + 17 + 8 = 27; at a row height of 20
    // it gives 2 + 20 + 10 = 32.
    return 2 + row * rowHeight + rowHeight / 2;
}

// Shared setup: one application, one form and one log into which the handlers write, so a test
// compares the whole sequence of events with a single expected list.
struct ComboTest : ::testing::Test {
    TTestApplication app;
    // Members are initialised in declaration order, so the application object above has to stay
    // first: this initialiser passes Application as the owner. The fixture does not delete the
    // form itself.
    TForm* form = new TForm(Application);
    std::vector<std::string> log;

    void SetUp() override { form->SetBounds(0, 0, 400, 400); }

    // Builds a combo box of class C at a fixed place, 145 wide, so the tests can use fixed click
    // positions. The simple style gets 120 pixels of height because its list lies inside the
    // control; the others are 21 high and end at 31 on the form.
    template <class C = TComboBox>
    C* Make(TComboBoxStyle style, std::initializer_list<std::string> items = {"alpha", "beta", "gamma"}) {
        auto* c = new C(form);
        c->SetParent(form);
        c->SetBounds(10, 10, 145, style == csSimple ? 120 : 21);
        c->SetStyle(style);
        for (const auto& s : items)
            c->Items().Add(s);
        // The handlers are attached after the style and items are set, so nothing raised by that
        // setup can reach the log.
        c->OnChange = Note("change");
        c->OnClick = Note("click");
        c->OnDropDown = Note("dropdown");
        c->OnCloseUp = Note("closeup");
        // A test may call Make several times; the form is shown only on the first call.
        if (!form->Visible()) form->Show();
        return c;
    }
    // The name is captured by value because the handler outlives this call. The fixture is
    // captured by pointer, so a control must not raise events after the fixture is gone.
    TNotifyEvent Note(std::string what) {
        return TNotifyEvent::FromCallable([this, what](TObject*) { log.push_back(what); });
    }
    using Log = std::vector<std::string>;
};

TEST_F(ComboTest, EveryDropDownStyleChoosesByClickWithTheNotificationsInOrder) {
    const TComboBoxStyle styles[] = {csDropDown, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable};
    for (TComboBoxStyle style : styles) {
        // Adds the style's number to any failure message, since the same checks run for each style
        // in the loop.
        SCOPED_TRACE(static_cast<int>(style));
        TComboBox* c = Make(style);
        std::vector<int> drawn;
        c->OnDrawItem = TDrawItemEvent::FromCallable(
            [&](TWinControl*, int index, TRect, TOwnerDrawState) { drawn.push_back(index); });
        // The measuring handler below is attached for every style, yet only the variable style is
        // expected to obey it; the others keep 17 pixel rows.
        const int rowH = style == csOwnerDrawVariable ? 20 : 17;
        c->OnMeasureItem = TMeasureItemEvent(+[](TWinControl*, int, int& h) { h = 20; });
        log.clear();
        Click(c, 135, 10); // the drop-down button
        EXPECT_EQ(log, Log{"dropdown"});
        ASSERT_TRUE(c->DroppedDown());
        TComboBoxList* list = c->ListWindow();
        ASSERT_TRUE(list->Visible());
        EXPECT_EQ(list->Parent(), form);
        // The open list is a child of the form, so its bounds are in form coordinates: top 10 + 21
        // = 31, and height 3 * 17 + 4 = 55, or 3 * 20 + 4 = 64 with measured rows.
        EXPECT_EQ(list->BoundsRect(), Bounds(10, 31, 145, 3 * rowH + 4));
        // Painting the form makes the owner-drawn styles call OnDrawItem, once for each row and
        // from the top down.
        TRecordingCanvas canvas;
        form->PaintTo(canvas);
        if (style == csOwnerDrawFixed || style == csOwnerDrawVariable) {
            EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
        }
        Click(list, 20, RowCentre(1, rowH));
        // The list closes before the choice is reported, so an OnClick handler already finds it
        // shut.
        EXPECT_EQ(log, (Log{"dropdown", "closeup", "click", "change"}));
        EXPECT_FALSE(c->DroppedDown());
        EXPECT_FALSE(list->Visible());
        EXPECT_EQ(c->ItemIndex(), 1);
        EXPECT_EQ(c->Text(), "beta");
        // Freed on each pass, because the next combo box takes the same place on the form and the
        // draw handler refers to a vector local to this pass.
        delete c;
    }
}

TEST_F(ComboTest, SimpleStyleChoosesFromItsAlwaysShownList) {
    TComboBox* c = Make(csSimple);
    TComboBoxList* list = c->ListWindow();
    ASSERT_TRUE(list->Visible());
    // Unlike the drop-down styles, the list here belongs to the combo box itself. It never opens
    // or closes, so a choice logs only click and change.
    EXPECT_EQ(list->Parent(), c);
    Click(c, 135, 10); // no button: a click in the edit field opens nothing
    EXPECT_TRUE(log.empty());
    Click(list, 20, RowCentre(2));
    EXPECT_EQ(log, (Log{"click", "change"}));
    EXPECT_EQ(c->Text(), "gamma");
    // A click in the list leaves the focus with the combo box, not with the list window.
    EXPECT_TRUE(c->Focused());
}

TEST_F(ComboTest, KeysChooseAndOpenAndCloseTheList) {
    TComboBox* c = Make(csDropDownList);
    c->SetFocus();
    // With no item chosen the index is -1, so the first Down chooses item 0 and the second item 1,
    // each raising click and then change.
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(log, (Log{"click", "change", "click", "change"}));
    EXPECT_EQ(c->ItemIndex(), 1);
    log.clear();
    PressKey(VK_F4);
    EXPECT_TRUE(c->DroppedDown());
    PressKey(VK_DOWN); // in the open list: chooses and stays open
    EXPECT_TRUE(c->DroppedDown());
    // Down has already made and reported the choice, so Enter adds only the closeup.
    PressKey(VK_RETURN);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(log, (Log{"dropdown", "click", "change", "closeup"}));
    EXPECT_EQ(c->Text(), "gamma");
    log.clear();
    // Alt+Down opens the list and Escape closes it with the choice still on item 2. Home then
    // moves to item 0 on the closed control, which is why click and change follow the closeup.
    PressKey(VK_DOWN, ssAlt);
    PressKey(VK_ESCAPE);
    PressKey(VK_HOME);
    EXPECT_EQ(log, (Log{"dropdown", "closeup", "click", "change"}));
    EXPECT_EQ(c->ItemIndex(), 0);
    PressKey(VK_HOME); // already there: nothing
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(ComboTest, EveryStyleChoosesByArrowKeysWithTheNotificationsInOrder) {
    const TComboBoxStyle styles[] = {csDropDown, csSimple, csDropDownList, csOwnerDrawFixed,
                                     csOwnerDrawVariable};
    for (TComboBoxStyle style : styles) {
        SCOPED_TRACE(static_cast<int>(style));
        TComboBox* c = Make(style);
        c->SetFocus();
        // Cleared after the focus is set, so that only the key presses are compared.
        log.clear();
        PressKey(VK_DOWN);
        PressKey(VK_DOWN);
        PressKey(VK_UP);
        // The index goes from -1 to 0, to 1 and back to 0: three moves, three pairs of
        // notifications, the same for a list that is closed or always shown.
        EXPECT_EQ(log, (Log{"click", "change", "click", "change", "click", "change"}));
        EXPECT_EQ(c->ItemIndex(), 0);
        EXPECT_EQ(c->Text(), "alpha");
        delete c;
    }
}

TEST_F(ComboTest, KeyEventsComeBeforeTheStandardHandlingAndMaySwallowTheKey) {
    TComboBox* c = Make(csDropDown);
    // With completion on, the typed "a" would be filled up to "alpha" and the text check below
    // would not hold.
    c->SetAutoComplete(false);
    // The key is passed by reference, and setting it to 0 stops the standard handling. The release
    // of a swallowed key is still reported, as the log shows for Up.
    c->OnKeyDown = TKeyEvent::FromCallable([this](TObject*, Word& key, TShiftState) {
        log.push_back("down " + std::to_string(key));
        if (key == VK_UP) key = 0;
    });
    c->OnKeyPress = TKeyPressEvent::FromCallable([this](TObject*, char& key) {
        log.push_back(std::string("press ") + key);
        if (key == 'q') key = 0;
    });
    c->OnKeyUp = TKeyEvent::FromCallable(
        [this](TObject*, Word& key, TShiftState) { log.push_back("up " + std::to_string(key)); });
    c->SetFocus();
    PressKey(VK_DOWN);
    PressKey(VK_UP); // swallowed: the choice stays
    EXPECT_EQ(c->ItemIndex(), 0);
    // The character q is dropped before it reaches the field. The a then replaces "alpha", which
    // the Down key left selected, so the text is just "a". Type sends characters only, hence no
    // down or up entries.
    Type("qa");
    EXPECT_EQ(c->Text(), "a");
    // The first string carries its prefix while the second is the bare key number, because Up
    // needs both a down and an up entry.
    const std::string down = "down " + std::to_string(VK_DOWN), up = std::to_string(VK_UP);
    EXPECT_EQ(log, (Log{down, "click", "change", "up " + std::to_string(VK_DOWN), "down " + up, "up " + up,
                        "press q", "press a", "change"}));
}

TEST_F(ComboTest, EnterAndEscapeGoToTheListOnlyWhileItIsOpen) {
    TComboBox* c = Make(csDropDownList);
    int okClicks = 0;
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetBounds(10, 300, 75, 25);
    // The default button answers Enter whenever the focused control does not take the key, so its
    // click count shows where each Enter went.
    ok->SetDefault(true);
    ok->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++okClicks; });
    c->SetFocus();
    PressKey(VK_F4);
    // The first Enter is used up in closing the list; the second finds it closed and reaches the
    // button.
    PressKey(VK_RETURN);
    EXPECT_EQ(okClicks, 0);
    PressKey(VK_RETURN);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(ComboTest, LeavingTheControlClosesTheList) {
    TComboBox* c = Make(csDropDown);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(200, 10, 100, 21);
    c->SetFocus();
    PressKey(VK_F4);
    // Tab moves the focus to the edit created after the combo box. Losing the focus closes the
    // list without choosing, so no click or change is logged.
    PressKey(VK_TAB);
    EXPECT_TRUE(other->Focused());
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_FALSE(c->ListWindow()->Visible());
    EXPECT_EQ(log, (Log{"dropdown", "closeup"}));
    // A click into the edit field closes the open list as well.
    c->SetFocus();
    PressKey(VK_F4);
    Click(c->EditWindow(), 5);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_TRUE(c->Focused());
}

TEST_F(ComboTest, TypingIntoTheEditFieldCompletesFromTheItems) {
    TComboBox* c = Make(csDropDown, {"apple", kZhang + kTao + kYi, "banana"});
    c->SetFocus();
    Type("b");
    EXPECT_EQ(c->Text(), "banana");
    // The completed part is left selected, from position 1 on, so the next character replaces it:
    // x typed over "anana" gives "bx".
    EXPECT_EQ(c->SelStart(), 1);
    EXPECT_EQ(c->SelText(), "anana");
    EXPECT_EQ(c->ItemIndex(), 2);
    Type("x");
    EXPECT_EQ(c->Text(), "bx");
    EXPECT_EQ(c->ItemIndex(), -1); // typed text chooses nothing
    // One change per typed character, although completion alters the text a second time for b, and
    // no click even though an item became chosen.
    EXPECT_EQ(log, (Log{"change", "change"}));
    // Deleting must not complete again. If the first Backspace turned "b" back into "banana" with
    // "anana" selected, the second would remove only that tail and the text would not be empty.
    PressKey(VK_BACK);
    PressKey(VK_BACK);
    EXPECT_EQ(c->Text(), "");
    // Completion works after each character: the first already brings in the whole item, and the
    // second replaces the selected rest and leaves only the last character selected.
    Type(kZhang + kTao);
    EXPECT_EQ(c->Text(), kZhang + kTao + kYi);
    EXPECT_EQ(c->SelText(), kYi);
    c->SetAutoComplete(false);
    c->SetText("");
    Type("ap");
    EXPECT_EQ(c->Text(), "ap");
}

TEST_F(ComboTest, TypingIntoADropDownListSearchesByPrefix) {
    TComboBox* c = Make(csDropDownList, {"bb", "ab", "ac", "ba"});
    c->SetFocus();
    // A search with nothing chosen begins at the first item, so "a" finds "ab" at 1 rather than
    // "ac" at 2.
    Type("a");
    EXPECT_EQ(c->ItemIndex(), 1);
    Type("c"); // "ac" within the same burst
    EXPECT_EQ(c->ItemIndex(), 2);
    // With completion off, characters no longer add up to a prefix. From "ac" at 2 the first b
    // finds "ba" at 3, and the second wraps past the end to "bb" at 0.
    c->SetAutoComplete(false);
    Type("b");
    EXPECT_EQ(c->ItemIndex(), 3); // the next item after the chosen one that starts with it
    Type("b");
    EXPECT_EQ(c->ItemIndex(), 0);
}

TEST_F(ComboTest, AutoDropDownOpensTheListOnTyping) {
    TComboBox* c = Make(csDropDown);
    c->SetAutoDropDown(true);
    c->SetAutoComplete(false);
    c->SetFocus();
    Type("g");
    EXPECT_TRUE(c->DroppedDown());
    EXPECT_EQ(c->ItemIndex(), 2); // typing with the list open chooses the matching item
    // The list opens before the change is reported, and the item matched by typing raises no
    // click.
    EXPECT_EQ(log, (Log{"dropdown", "change"}));
}

TEST_F(ComboTest, ChoosingByProgramRaisesNothing) {
    TComboBox* c = Make(csDropDown);
    c->SetItemIndex(2);
    EXPECT_EQ(c->Text(), "gamma");
    // In a style with an edit field the text and the index are separate: setting the text leaves
    // the index alone, while setting the index replaces the text, with -1 emptying it.
    c->SetText("other");
    EXPECT_EQ(c->ItemIndex(), 2);
    c->SetItemIndex(-1);
    EXPECT_EQ(c->Text(), "");
    TComboBox* list = Make(csDropDownList);
    // Without an edit field, setting the text means looking up an item. Case is ignored, the text
    // then reads as the item is spelled, and an unknown text leaves nothing chosen.
    list->SetText("BETA");
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->Text(), "beta");
    list->SetText("none");
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_TRUE(log.empty());
}

TEST_F(ComboTest, TheChoiceFollowsItsItemThroughListChanges) {
    TComboBox* c = Make(csDropDown);
    // "beta" is chosen and its index is followed through every change: 1, then 2 after the insert,
    // 1 after the delete, 2 after sorting and 3 once "b0" sorts in ahead of it.
    c->SetItemIndex(1);
    c->Items().Insert(0, "first");
    EXPECT_EQ(c->ItemIndex(), 2);
    c->Items().Delete(0);
    EXPECT_EQ(c->ItemIndex(), 1);
    c->Items().Add("aardvark");
    c->SetSorted(true);
    EXPECT_EQ(c->Items().ToVector(), (std::vector<std::string>{"aardvark", "alpha", "beta", "gamma"}));
    EXPECT_EQ(c->ItemIndex(), 2);
    c->Items().Add("b0"); // a sorted list puts new items in order
    EXPECT_EQ(c->Items()[2], "b0");
    EXPECT_EQ(c->ItemIndex(), 3);
    // This removes the chosen item itself, so there is nothing left to follow and the index falls
    // to -1.
    c->Items().Delete(3);
    EXPECT_EQ(c->ItemIndex(), -1);
    EXPECT_EQ(c->Text(), "beta"); // deleting an item leaves the edit text
    c->Items().Clear();
    EXPECT_EQ(c->Text(), "beta"); // emptying the list leaves the edit field's text
    EXPECT_EQ(c->ItemIndex(), -1);
    c->Items().Add("x");
    c->SetItemIndex(0);
    // Clearing the control empties the edit text together with the items, whereas clearing only
    // the items keeps the text.
    c->Clear();
    EXPECT_EQ(c->Items().Count(), 0);
    EXPECT_EQ(c->Text(), "");
}

TEST_F(ComboTest, DropDownCountAndDroppedWidthSizeTheOpenList) {
    TComboBox* c = Make(csDropDownList, {});
    for (int i = 0; i < 20; ++i)
        c->Items().Add("item " + std::to_string(i));
    EXPECT_EQ(c->DropDownCount(), 8);
    c->SetDroppedDown(true);
    EXPECT_EQ(c->ListWindow()->Height(), 8 * 17 + 4);
    c->SetDroppedDown(false);
    c->SetDropDownCount(16);
    // The message returns the width in effect, which may differ from the one asked for: 300 is
    // taken as it is, but 50 is raised to the control's 145.
    EXPECT_EQ(SendMessage(c, CB_SETDROPPEDWIDTH, 300), 300);
    c->SetDroppedDown(true);
    EXPECT_EQ(c->ListWindow()->Height(), 16 * 17 + 4);
    EXPECT_EQ(c->ListWindow()->Width(), 300);
    // Never narrower than the control.
    EXPECT_EQ(SendMessage(c, CB_SETDROPPEDWIDTH, 50), 145);
    // The list is still open here, so the new width takes effect at once and not only at the next
    // opening.
    EXPECT_EQ(c->ListWindow()->Width(), 145);
    // The list scrolls to the chosen item.
    c->SetDroppedDown(false);
    c->SetItemIndex(19);
    c->SetDroppedDown(true);
    // With 16 rows showing, item 19 is the bottom one when the top is 19 - 16 + 1 = 4.
    EXPECT_EQ(c->ListWindow()->TopIndex(), 4);
}

TEST_F(ComboTest, AnOpenListStaysOnTheFormAndShowsItsFirstItems) {
    // Seven rows (123 pixels with the border) fit neither below nor above a control at 60 on a
    // form 160 high: the list takes the roomier side, cut to the form, and scrolls.
    form->SetClientHeight(160);
    TComboBox* c = Make(csDropDownList, {"a", "b", "c", "d", "e", "f", "g"});
    c->SetTop(60);
    c->SetItemIndex(1); // chosen by program while the list is closed
    c->SetDroppedDown(true);
    TComboBoxList* list = c->ListWindow();
    // The control ends at 60 + 21 = 81, leaving 79 pixels below against 60 above, so the list
    // opens downwards and is cut to 79.
    EXPECT_EQ(list->Top(), 81);
    EXPECT_EQ(list->Top() + list->Height(), 160);
    // Item 1 is already in view from the top, so opening must not scroll to it.
    EXPECT_EQ(list->TopIndex(), 0);
    // This click also closes the list, so the control can be moved and the list opened afresh.
    Click(list, 20, RowCentre(0));
    EXPECT_EQ(c->ItemIndex(), 0);
    // Near the bottom it fits above.
    c->SetTop(140);
    c->SetDroppedDown(true);
    // At 140 no room is left below, while the 140 pixels above hold the full 123, so the list ends
    // exactly at the control's top.
    EXPECT_EQ(list->Top(), 140 - 123);
    EXPECT_EQ(list->Height(), 123);
    c->SetDroppedDown(false);
}

TEST_F(ComboTest, TheEditFieldsSelectionAndReadOnlyStateAreItsOwn) {
    TComboBox* c = Make(csDropDown);
    c->SetFocus();
    // Completion is on, but no item begins with h, so the text stays as typed.
    Type("hello");
    c->SetSelStart(1);
    c->SetSelLength(3);
    EXPECT_EQ(c->SelText(), "ell");
    int s = 0, e = 0;
    // The message writes both positions through the pointers. The end is exclusive: start 1 and
    // length 3 give 1 and 4.
    SendMessage(c->EditHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 4);
    // Read-only stops typing and Backspace in the edit window only; the combo box can still
    // replace the text when an item is chosen.
    EXPECT_EQ(SendMessage(c->EditHandle(), EM_SETREADONLY, 1), 1);
    EXPECT_TRUE(c->EditWindow()->ReadOnly());
    Type("x");
    PressKey(VK_BACK);
    EXPECT_EQ(c->Text(), "hello");
    PressKey(VK_DOWN); // choosing from the list still works
    EXPECT_EQ(c->Text(), "alpha");
}

// The shape of a read-only value combo box: everything that would change the choice is dropped
// in the three window procedures, while Ctrl+C still copies.
struct TGuardedCombo : public TComboBox {
    explicit TGuardedCombo(TComponent* owner) : TComboBox(owner) {}
    std::vector<uint32_t> editSeen;
    // Returning without calling the inherited procedure is what drops a message. This one sees the
    // control's own keys and button clicks; the edit field and the list have procedures of their
    // own, so each needs its own filter.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_KEYDOWN || m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) return;
        TComboBox::WndProc(m);
    }
    void EditWndProc(TMessage& m) override {
        editSeen.push_back(m.Msg);
        // Character 3 is what Ctrl+C produces, so copying passes while every other character is
        // dropped.
        if (m.Msg == WM_CHAR && m.WParam != 3) return;
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) return;
        TComboBox::EditWndProc(m);
    }
    void ListWndProc(TMessage& m) override {
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) return;
        TComboBox::ListWndProc(m);
    }
};

TEST_F(ComboTest, ADescendantDropsMessagesInItsWindowProcedures) {
    auto* c = Make<TGuardedCombo>(csDropDown);
    c->SetItemIndex(1);
    c->SetFocus();
    // Emptied first, so that "beta" found there later can only come from the copy.
    Clipboard()->Clear();
    Type("zz");
    PressKey(VK_DOWN);
    PressKey(VK_F4);
    Click(c, 135, 10);          // the button
    Click(c->EditWindow(), 10); // the edit field
    EXPECT_EQ(c->Text(), "beta");
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_TRUE(log.empty());
    PressKey('C', ssCtrl); // its key-down is dropped, its character 3 passes
    EXPECT_EQ(Clipboard()->AsText(), "beta");
    // The list's own window procedure drops a click in the open list.
    c->SetDroppedDown(true);
    // Opening by program comes before this, so whatever it logs is left out of the check on the
    // click.
    log.clear();
    Click(c->ListWindow(), 20, RowCentre(2));
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_TRUE(log.empty());
}

// Overrides every notification, as a value combo box does, and reports them instead of the events.
struct TNotifyingCombo : public TComboBox {
    explicit TNotifyingCombo(TComponent* owner) : TComboBox(owner) {}
    std::vector<std::string> seen;
    void Click() override { seen.push_back("Click " + std::to_string(ItemIndex())); }
    void SetStyle(TComboBoxStyle style) override {
        seen.push_back("SetStyle");
        TComboBox::SetStyle(style);
    }

protected:
    void Change() override { seen.push_back("Change " + Text()); }
    void DropDown() override {
        seen.push_back("DropDown");
        TComboBox::DropDown();
    }
    void CloseUp() override { seen.push_back("CloseUp"); }
};

TEST_F(ComboTest, ADescendantsNotificationsRunInTheFrameworksOrder) {
    auto* c = Make<TNotifyingCombo>(csDropDown);
    // Make calls the overridden SetStyle, which leaves an entry of its own.
    c->seen.clear();
    Click(c, 135, 10);
    Click(c->ListWindow(), 20, RowCentre(2));
    c->SetFocus();
    PressKey(VK_UP);
    Type("x"); // replaces the chosen text, which a key choice selects
    EXPECT_EQ(c->seen, (std::vector<std::string>{"DropDown", "CloseUp", "Click 2", "Change gamma", "Click 1",
                                                 "Change beta", "Change x"}));
    EXPECT_EQ(log, Log{"dropdown"}); // only the inherited DropDown raised its event
}

// Drops system keys in its edit window except F4, as a read-only value combo box does.
struct TSysKeyGuard : public TComboBox {
    explicit TSysKeyGuard(TComponent* owner) : TComboBox(owner) {}
    // Down with Alt held arrives as a system key and is dropped here, while F4 goes on to the
    // inherited handling.
    void EditWndProc(TMessage& m) override {
        if (m.Msg == WM_SYSKEYDOWN && m.WParam != VK_F4) return;
        TComboBox::EditWndProc(m);
    }
};

TEST_F(ComboTest, AltF4PassesADescendantsSystemKeyFilterAndClosesTheForm) {
    auto* c = Make<TSysKeyGuard>(csDropDown);
    c->SetFocus();
    PressKey(VK_DOWN, ssAlt); // dropped: the list stays closed
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_TRUE(form->Visible());
    // Plain F4 would open the list. With Alt it must close the form instead, so no dropdown is
    // logged.
    PressKey(VK_F4, ssAlt);
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(log.empty());
}

struct TPasteWatcher : public TComboBox {
    explicit TPasteWatcher(TComponent* owner) : TComboBox(owner) {}
    std::vector<std::string> seen;
    void EditWndProc(TMessage& m) override {
        // The inherited procedure runs first, since Text holds the pasted or cut result only after
        // it returns.
        TComboBox::EditWndProc(m);
        // After the standard handling, as a searching descendant reads the new text.
        if (m.Msg == WM_PASTE) seen.push_back("paste:" + Text());
        if (m.Msg == WM_CUT) seen.push_back("cut:" + Text());
    }
};

TEST_F(ComboTest, CutAndPasteReachTheInnerWindowProcedureAsMessages) {
    auto* c = Make<TPasteWatcher>(csDropDown);
    c->SetAutoComplete(false);
    c->SetFocus();
    Type("abc");
    Clipboard()->SetAsText("XY");
    PressKey('V', ssCtrl);
    // Selects "ab" in "abcXY". Cutting leaves "cXY" with the caret at 0, so pasting there restores
    // "abcXY".
    c->SetSelStart(0);
    c->SetSelLength(2);
    PressKey('X', ssCtrl);
    PressKey(VK_INSERT, ssShift); // pastes the "ab" just cut back at the caret
    EXPECT_EQ(c->seen, (std::vector<std::string>{"paste:abcXY", "cut:cXY", "paste:abcXY"}));
    // Three typed characters, two pastes and one cut each raise one change, six in all.
    EXPECT_EQ(log, (Log{"change", "change", "change", "change", "change", "change"}));
}

TEST_F(ComboTest, TheClosedDropDownListPaintsItsChoiceHighlightedWhenFocused) {
    TComboBox* c = Make(csDropDownList);
    c->SetItemIndex(1);
    c->SetFocus();
    TRecordingCanvas canvas;
    c->PaintTo(canvas);
    const TCanvasRecord* text = canvas.FindText("beta");
    // Stops the test here if the text was not painted, because the next line reads through the
    // pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font.Color, clHighlightText);
    bool highlighted = false;
    for (const auto& r : canvas.Of(TCanvasOp::FillRect))
        if (r.brushColor == clHighlight) highlighted = true;
    EXPECT_TRUE(highlighted);
    // The drop-down button's face.
    bool face = false;
    // A left edge of 126 or more lies in the rightmost 19 pixels of the 145 pixel wide control,
    // where the button is.
    for (const auto& r : canvas.Of(TCanvasOp::FillRect))
        if (r.brushColor == clBtnFace && r.rect.Left >= 126) face = true;
    EXPECT_TRUE(face);
}

TEST_F(ComboTest, FreeingTheComboBoxWhileItsListIsOpenLeavesNothingBehind) {
    TComboBox* c = Make(csDropDownList);
    c->SetDroppedDown(true);
    const int before = form->ControlCount();
    delete c;
    // Two controls go, the combo box and its list, because the list is a child of the form and
    // would otherwise stay there after its owner.
    EXPECT_EQ(form->ControlCount(), before - 2);
    TRecordingCanvas canvas;
    form->PaintTo(canvas); // nothing dangling to paint
}

// A descendant of the custom combo box that publishes the standard properties for itself.
struct TPublishingCombo : public TCustomComboBox {
    ZN_CLASS(TPublishingCombo, TCustomComboBox)
public:
    explicit TPublishingCombo(TComponent* owner) : TCustomComboBox(owner) {}

protected:
    // The custom base class does not publish these properties by itself; a descendant makes them
    // available by name by calling the inherited helper on its own class data.
    static void Publish(TClassMeta& meta) { PublishStandardProperties(meta); }
};

TEST_F(ComboTest, ADescendantPublishesTheStandardPropertiesOnItsOwnClass) {
    EXPECT_FALSE(IsPublishedProp(new TCustomComboBox(form), "ItemIndex"));
    auto* c = Make<TPublishingCombo>(csDropDown);
    for (const char* name : {"Color", "Text", "ItemIndex", "Style", "DropDownCount", "Sorted", "AutoComplete",
                             "AutoDropDown", "MaxLength", "ItemHeight"})
        EXPECT_TRUE(IsPublishedProp(c, name)) << name;
    // Setting by name goes through the same property as setting in code, so choosing item 2 also
    // updates the text.
    SetPropValue(c, "ItemIndex", Variant(2));
    EXPECT_EQ(GetPropValue(c, "Text").ToString(), "gamma");
    // An enumerated value is passed as its integer.
    SetPropValue(c, "Style", Variant(static_cast<int>(csDropDownList)));
    EXPECT_EQ(c->Style(), csDropDownList);
}

// ---- list box ----

TEST_F(ComboTest, ListBoxChoosesByClickAndKeys) {
    auto* lb = new TListBox(form);
    lb->SetParent(form);
    // The height holds the border and exactly three of the five rows, so moving to the last item
    // has to scroll.
    lb->SetBounds(10, 100, 120, 4 + 3 * 17);
    for (const char* s : {"one", "two", "three", "four", "five"})
        lb->Items().Add(s);
    lb->OnClick = Note("click");
    form->Show();
    Click(lb, 20, RowCentre(1));
    EXPECT_EQ(lb->ItemIndex(), 1);
    EXPECT_TRUE(lb->Focused());
    PressKey(VK_END);
    EXPECT_EQ(lb->ItemIndex(), 4);
    // Item 4 sits in the last of three visible rows, so the top is 4 - 3 + 1 = 2.
    EXPECT_EQ(lb->TopIndex(), 2);
    PressKey(VK_END);
    EXPECT_EQ(log, (Log{"click", "click"}));
    // Choosing by program scrolls the item into view but raises no click, so the log keeps its two
    // entries.
    lb->SetItemIndex(0);
    EXPECT_EQ(lb->TopIndex(), 0);
    EXPECT_EQ(log.size(), 2u);
}

} // namespace
