// Actions, action lists, shortcuts, idle updates and menus.
#include <gtest/gtest.h>

#include "vcl/ActnList.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// The order of the members matters: the form's initializer uses Application, which exists once app
// has been constructed. The form is owned by Application, so tests do not free it.
struct ActionsTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    void SetUp() override { form->SetBounds(0, 0, 400, 300); }
};

// A shortcut packs the key code and modifier bits into one number. Modifier and key names are
// matched without regard to case, and text that is not understood gives 0, the same as empty text.
TEST(ShortCutText, EncodesLikeTheFramework) {
    struct Case {
        const char* text;
        TShortCut sc;
    } cases[] = {
        {"F5", VK_F5},
        {"Ins", VK_INSERT},
        {"Del", VK_DELETE},
        {"Enter", VK_RETURN},
        {"Ctrl+F", static_cast<TShortCut>('F' | scCtrl)},
        {"ctrl+f", static_cast<TShortCut>('F' | scCtrl)},
        {"Shift+Ctrl+A", static_cast<TShortCut>('A' | scShift | scCtrl)},
        {"Alt+F4", static_cast<TShortCut>(static_cast<TShortCut>(VK_F4) | scAlt)},
        {"Bogus", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc);
    }
    // 'F' is 0x46 and the Ctrl bit is 0x4000, which together make 0x4046.
    EXPECT_EQ(ShortCut('F', ssCtrl), 0x4046);
    EXPECT_EQ(ShortCutToText(ShortCut('C', ssShift | ssCtrl)), "Shift+Ctrl+C");
}

// Execute calls OnUpdate before it decides whether to run, so the handler has the last word on
// whether the action is enabled.
TEST_F(ActionsTest, ExecuteRunsTheUpdateFirstAndNothingWhenThenDisabled) {
    auto* list = new TActionList(form);
    auto* act = new TAction(form);
    act->SetActionList(list);
    bool allow = false;
    int runs = 0, updates = 0;
    act->OnUpdate = TNotifyEvent::FromCallable([&](TObject* s) {
        ++updates;
        static_cast<TAction*>(s)->SetEnabled(allow);
    });
    act->OnExecute = TNotifyEvent::FromCallable([&](TObject*) { ++runs; });
    EXPECT_FALSE(act->Execute());
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(runs, 0);
    // The action is still disabled from the first attempt. It runs now because the update is
    // called even on a disabled action and enables it again.
    allow = true;
    EXPECT_TRUE(act->Execute());
    EXPECT_EQ(runs, 1);
}

// Having an OnExecute handler decides the state when there is no OnUpdate: without one Update
// disables the action, and once one is assigned the next Update enables it again.
TEST_F(ActionsTest, AnActionWithoutHandlersIsDisabledByTheUpdate) {
    auto* act = new TAction(form);
    act->Update();
    EXPECT_FALSE(act->Enabled());
    // The plus sign turns the captureless lambda into a plain function pointer, which TNotifyEvent
    // takes directly; capturing lambdas in these tests go through FromCallable.
    act->OnExecute = TNotifyEvent(+[](TObject*) {});
    act->Update();
    EXPECT_TRUE(act->Enabled());
}

// The counters add up over the idle cycles, so the expected numbers show which cycles reached
// which action: none while the form is hidden, both once it is shown, and just the form's action
// after the frame is hidden.
TEST_F(ActionsTest, IdleCycleUpdatesActionsOfVisibleFormsAndFrames) {
    auto* formList = new TActionList(form);
    auto* formAct = new TAction(form);
    formAct->SetActionList(formList);
    auto* frame = new TFrame(form);
    auto* frameList = new TActionList(frame);
    auto* frameAct = new TAction(frame);
    frameAct->SetActionList(frameList);
    frame->SetParent(form);
    int formUpdates = 0, frameUpdates = 0;
    formAct->OnUpdate = TNotifyEvent::FromCallable([&](TObject*) { ++formUpdates; });
    frameAct->OnUpdate = TNotifyEvent::FromCallable([&](TObject*) { ++frameUpdates; });
    RunIdle();
    EXPECT_EQ(formUpdates, 0); // the form is not shown
    form->Show();
    RunIdle();
    EXPECT_EQ(formUpdates, 1);
    EXPECT_EQ(frameUpdates, 1);
    frame->Hide();
    RunIdle();
    EXPECT_EQ(formUpdates, 2);
    EXPECT_EQ(frameUpdates, 1);
    // An action linked to a visible control but in no list is updated too.
    auto* loose = new TAction(form);
    int looseUpdates = 0;
    loose->OnUpdate = TNotifyEvent::FromCallable([&](TObject*) { ++looseUpdates; });
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetAction(loose);
    // The visible button is the link through which the idle cycle finds this action, as it belongs
    // to no list.
    RunIdle();
    EXPECT_EQ(looseUpdates, 1);
}

// A frame whose raising puts its action lists first, as a list frame does.
class TFrontFrame : public TFrame {
public:
    explicit TFrontFrame(TComponent* owner) : TFrame(owner) {}
    TActionList* list = new TActionList(this);
    TAction* act = new TAction(this);

protected:
    // Raising the frame moves its lists to the front of the form's lists, which changes whose
    // shortcut is tried first. Lowering it, or raising it before it is on a form, leaves the order
    // alone.
    void SetZOrder(bool topMost) override {
        TFrame::SetZOrder(topMost);
        TCustomForm* f = GetParentForm(this);
        if (!topMost || !f) return;
        auto& lists = f->ActionLists();
        // Starts at 1 because a list at index 0 is already in front.
        for (size_t i = 1; i < lists.size(); ++i)
            if (lists[i]->Owner() == this) {
                // The pointer is saved before erase shifts the entries. With lists [A, B] and B
                // owned by this frame, erasing index 1 and inserting at the start gives [B, A].
                // The size is unchanged and later entries keep their places, so the loop can
                // simply go on.
                TCustomActionList* l = lists[i];
                lists.erase(lists.begin() + static_cast<long>(i));
                lists.insert(lists.begin(), l);
            }
    }
};

// Both frames bind F5, so the order of the form's action lists decides which action runs. The
// vector collects the names of those that did.
TEST_F(ActionsTest, ShortcutsFollowTheOrderOfTheFormsActionLists) {
    std::vector<std::string> ran;
    auto make = [&](const char* name) {
        auto* f = new TFrontFrame(form);
        f->act->SetActionList(f->list);
        f->act->SetShortCut(VK_F5);
        // The name is captured by value because the parameter of make is gone by the time the
        // handler runs; ran outlives the handlers' use and is captured by reference.
        f->act->OnExecute = TNotifyEvent::FromCallable([&ran, name](TObject*) { ran.push_back(name); });
        f->SetParent(form);
        f->SetAlign(alClient);
        return f;
    };
    TFrontFrame* first = make("first");
    TFrontFrame* second = make("second");
    // ASSERT stops the test here, since the key presses below mean nothing unless both lists are
    // registered.
    ASSERT_EQ(form->ActionLists().size(), 2u);
    form->Show();
    PressKey(VK_F5);
    second->BringToFront();
    PressKey(VK_F5);
    // A disabled action lets the next one with that shortcut run.
    second->act->OnUpdate = TNotifyEvent(+[](TObject* s) { static_cast<TAction*>(s)->SetEnabled(false); });
    PressKey(VK_F5);
    // In order: the first frame's list leads at the start, the second leads after being raised,
    // and the third press passes the disabled second action and falls back to the first.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first"}));
    // Freeing a frame takes its lists out of the form's list.
    delete first;
    EXPECT_EQ(form->ActionLists().size(), 1u);
    ran.clear();
    // Nothing is left to run: the first action went with its frame, and the second is disabled
    // again by its own update.
    PressKey(VK_F5);
    EXPECT_TRUE(ran.empty());
}

// The menu is never opened here; being attached to a control on the form is enough for its
// shortcuts to be found. A disabled item ignores its shortcut.
TEST_F(ActionsTest, ShortcutOfAPopupMenuItemRunsAfterTheActionLists) {
    auto* b = new TButton(form);
    b->SetParent(form);
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    item->SetShortCut(VK_F2);
    menu->Items()->Add(item);
    b->SetPopupMenu(menu);
    int clicks = 0;
    item->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    form->Show();
    PressKey(VK_F2);
    EXPECT_EQ(clicks, 1);
    item->SetEnabled(false);
    PressKey(VK_F2);
    EXPECT_EQ(clicks, 1);
}

// Single ampersands are dropped from both the caption and the searched text, so "fi&le" matches
// "&File". A doubled one stands for a real ampersand. The whole caption has to match, which is why
// "Fil" finds nothing.
TEST(MenuFind, IgnoresLetterCaseAndHotkeyMarkers) {
    TPopupMenu menu(nullptr);
    auto* show = new TMenuItem(&menu);
    show->SetCaption("显示");
    auto* file = new TMenuItem(&menu);
    file->SetCaption("&File");
    auto* amp = new TMenuItem(&menu);
    amp->SetCaption("Save && Close");
    menu.Items()->Add(show);
    menu.Items()->Add(file);
    menu.Items()->Add(amp);
    EXPECT_EQ(menu.Items()->Find("显示"), show);
    EXPECT_EQ(menu.Items()->Find("FILE"), file);
    EXPECT_EQ(menu.Items()->Find("fi&le"), file);
    EXPECT_EQ(menu.Items()->Find("save && close"), amp);
    EXPECT_EQ(menu.Items()->Find("Fil"), nullptr);
    EXPECT_EQ(show->Parent(), menu.Items());
    EXPECT_EQ(show->GetParentMenu(), &menu);
}

// Items are owned by one component but placed in the menu's tree, so ownership and parentage are
// checked separately.
TEST(MenuStructure, InsertDeleteAndFreeingKeepTheTreeConsistent) {
    TComponent owner(nullptr);
    TPopupMenu* menu = new TPopupMenu(&owner);
    auto* a = new TMenuItem(&owner);
    auto* sep = new TMenuItem(&owner);
    sep->SetCaption("-");
    auto* sub = new TMenuItem(&owner);
    menu->Items()->Add(a);
    menu->Items()->Insert(0, sep);
    a->Add(sub);
    EXPECT_TRUE(sep->IsLine());
    EXPECT_EQ(menu->Items()->IndexOf(a), 1);
    // sub already lies inside a, so adding a to sub would close a loop in the tree.
    EXPECT_THROW(sub->Add(a), EMenuError);
    delete sub; // an item owned elsewhere leaves its parent when freed
    EXPECT_EQ(a->Count(), 0);
    // Delete takes the item out of the menu without freeing it, so sep can still be used below.
    menu->Items()->Delete(0);
    EXPECT_EQ(sep->Parent(), nullptr);
    delete menu;                          // frees the items still in it; the owner's list forgets them
    // Four components were created under owner. sub was freed directly, and a went with the menu,
    // which leaves sep.
    EXPECT_EQ(owner.ComponentCount(), 1); // only the separator taken out before
}

// Linking copies the action's properties to the item and the button, and later changes are passed
// on to both.
TEST_F(ActionsTest, MenuItemsAndControlsFollowTheirAction) {
    auto* act = new TAction(form);
    act->SetCaption("删除");
    act->SetHint("删除记录");
    act->SetShortCut(VK_DELETE);
    int runs = 0;
    act->OnExecute = TNotifyEvent::FromCallable([&](TObject*) { ++runs; });
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    menu->Items()->Add(item);
    item->SetAction(act);
    auto* button = new TSpeedButton(form);
    button->SetParent(form);
    button->SetAction(act);
    EXPECT_EQ(item->Caption(), "删除");
    EXPECT_EQ(item->ShortCut(), VK_DELETE);
    EXPECT_EQ(button->Caption(), "删除");
    EXPECT_EQ(button->Hint(), "删除记录");
    EXPECT_EQ(item->Hint(), "删除记录");
    act->SetEnabled(false);
    act->SetVisible(false);
    act->SetChecked(true);
    act->SetCaption("作废");
    act->SetImageIndex(4);
    EXPECT_EQ(item->ImageIndex(), 4);
    EXPECT_FALSE(item->Enabled());
    EXPECT_FALSE(item->Visible());
    EXPECT_TRUE(item->Checked());
    EXPECT_EQ(item->Caption(), "作废");
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(button->Visible());
    act->SetEnabled(true);
    act->SetVisible(true);
    form->Show();
    // The button is clicked through simulated input, which needs a shown form; the item is clicked
    // directly. Each runs the action once, giving 2.
    Click(button);
    item->Click();
    EXPECT_EQ(runs, 2);
    // Freeing the action must clear the pointers held by its clients, or the click below would
    // reach a dead object.
    delete act;
    EXPECT_EQ(item->Action(), nullptr);
    EXPECT_EQ(button->Action(), nullptr);
    item->Click(); // nothing left to run
    EXPECT_EQ(runs, 2);
}

// A property set on the item itself stops following the action, one property at a time: Visible
// and Caption are detached here while Enabled still follows.
TEST_F(ActionsTest, AMenuItemHiddenApartFromItsActionStaysHidden) {
    auto* act = new TAction(form);
    act->SetCaption("编辑");
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    menu->Items()->Add(item);
    item->SetAction(act);
    item->SetVisible(false);
    item->SetCaption("修改");
    act->SetEnabled(false); // any change of the action reaches its items
    EXPECT_FALSE(item->Visible());
    EXPECT_FALSE(item->Enabled());
    EXPECT_EQ(item->Caption(), "修改");
    // Going off and on again would make the item visible if Visible were still linked, so this
    // also catches a link that was merely out of step.
    act->SetVisible(false);
    act->SetVisible(true);
    EXPECT_FALSE(item->Visible());
    // Linked anew, the item follows the action in everything.
    item->SetAction(nullptr);
    // Assigning the action afresh copies its properties again and discards the item's own caption
    // and hidden state.
    item->SetAction(act);
    EXPECT_TRUE(item->Visible());
    EXPECT_EQ(item->Caption(), "编辑");
}

// The list and the action are both owned by the form, so freeing the list leaves the action alive.
// The form must drop the list, and the action must drop its pointer to it.
TEST_F(ActionsTest, FreeingAnActionListLeavesTheFormListAndTheActionsConsistent) {
    auto* list = new TActionList(form);
    auto* act = new TAction(form);
    act->SetActionList(list);
    EXPECT_EQ(act->Index(), 0);
    EXPECT_EQ(form->ActionLists().size(), 1u);
    delete list;
    EXPECT_TRUE(form->ActionLists().empty());
    EXPECT_EQ(act->ActionList(), nullptr);
}

} // namespace
