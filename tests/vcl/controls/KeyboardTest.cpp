// Keyboard rules across controls: the focus order with Tab and Ctrl+Tab, keys that stay with the
// focused field instead of running a shortcut, the context-menu keys and the tool bar's keys.
#include <gtest/gtest.h>

#include <string>

#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// A focusable control that keeps Tab, as the grid does with cells to move between.
class TTabKeeper : public TCustomControl {
public:
    // Being a tab stop is what lets a plain Tab from the field above land on this control.
    explicit TTabKeeper(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    int tabs = 0;

protected:
    // Asking for Tab makes Tab and Shift+Tab arrive in KeyDown instead of moving the focus.
    // Ctrl+Tab must still move it, which is the difference the focus-order test checks.
    uint32_t DlgCode() const override { return DLGC_WANTTAB | DLGC_WANTARROWS; }
    // The key goes to the inherited handler by reference and may come back changed, so Tab is
    // counted before that call.
    void KeyDown(Word& key, TShiftState shift) override {
        if (key == VK_TAB) ++tabs;
        TCustomControl::KeyDown(key, shift);
    }
};

// Shared fixture: members are initialised in declaration order, so the application object is
// constructed before the form that names Application as its owner.
struct KeyboardTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    // The position 100,50 enters the screen coordinates expected by the context-menu test; moving
    // the form means changing that sum too.
    void SetUp() override { form->SetBounds(100, 50, 600, 400); }

    // Creates a control owned and parented by the form, so callers never delete it. Left and width
    // are fixed, so callers choose tops that keep the controls apart: one at 40 with height 100
    // ends at 140, and the next starts at 150. The order of the calls is also the tab order the
    // tests expect.
    template <class C> C* Add(int top, int height = 21) {
        auto* c = new C(form);
        c->SetParent(form);
        c->SetBounds(10, top, 150, height);
        return c;
    }
};

TEST_F(KeyboardTest, CtrlTabLeavesAControlThatKeepsTabAndTabStaysInIt) {
    auto* first = Add<TEdit>(10);
    auto* keeper = Add<TTabKeeper>(40, 100);
    auto* last = Add<TEdit>(150);
    // These two come last in the order, so both Ctrl+Tab from the last field and Shift+Tab from
    // the first have to step over them.
    Add<TEdit>(180)->SetEnabled(false);
    Add<TEdit>(210)->SetVisible(false);
    form->Show();
    struct Case {
        TWinControl* from;
        TShiftState shift;
        TWinControl* to;
    };
    const Case cases[] = {
        {first, 0, keeper},
        {keeper, 0, keeper}, // kept: the control moves between its own parts
        {keeper, ssShift, keeper},
        {keeper, ssCtrl, last},
        {keeper, ssCtrl | ssShift, first},
        {last, ssCtrl, first}, // round past the disabled and hidden ones
        {first, ssShift, last},
        {first, ssCtrl | ssShift, last},
        {first, ssAlt, first}, // the window manager's key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from->ClassName() + std::string(" shift ") + std::to_string(c.shift));
        c.from->SetFocus();
        const int tabs = keeper->tabs;
        PressKey(VK_TAB, c.shift);
        EXPECT_EQ(form->ActiveControl(), c.to);
        // The count rises by one only when the keeper both had the focus and kept it. The Tab that
        // brings the focus in from the first field must not be counted as well, nor the Ctrl+Tab
        // that leaves.
        EXPECT_EQ(keeper->tabs, tabs + (c.from == keeper && c.to == keeper ? 1 : 0));
    }
}

TEST_F(KeyboardTest, EditingKeysOfAFieldStayWithItAndShortcutsActOnTheRest) {
    auto* list = new TActionList(form);
    std::string ran;
    // Registers a shortcut that records its own caption. The caption is captured as a bare
    // pointer, so callers must pass text that outlives the action, such as a literal.
    auto action = [&](const char* name, Word key, TShiftState shift) {
        auto* a = new TAction(form);
        a->SetActionList(list);
        a->SetCaption(name);
        a->SetShortCut(ShortCut(key, shift));
        a->OnExecute = TNotifyEvent::FromCallable([&ran, name](TObject*) { ran = name; });
    };
    action("删除", VK_DELETE, 0);
    action("新建", VK_INSERT, 0);
    action("查看", VK_RETURN, 0);
    action("刷新", VK_F5, 0);
    action("查找", 'F', ssCtrl);
    action("空格", VK_SPACE, 0);
    auto* edit = Add<TEdit>(10);
    auto* combo = Add<TComboBox>(40);
    combo->SetStyle(csDropDownList);
    combo->Items().Add("一");
    combo->Items().Add("二");
    auto* picker = Add<TDateTimePicker>(70);
    auto* panel = Add<TPanel>(100, 40);
    panel->SetTabStop(true);
    form->Show();
    struct Case {
        TWinControl* control;
        Word key;
        TShiftState shift;
        const char* runs; // "" when the control keeps the key
    };
    // Every key in the table has an action registered above, so an empty result means the control
    // held the key back, not that nothing was bound to it.
    const Case cases[] = {
        {edit, VK_DELETE, 0, ""},      {edit, VK_INSERT, 0, ""},      {edit, VK_RETURN, 0, ""},
        {edit, VK_SPACE, 0, ""},       {edit, VK_F5, 0, "刷新"},      {edit, 'F', ssCtrl, "查找"},
        {combo, VK_DELETE, 0, ""},     {combo, VK_RETURN, 0, ""},     {combo, VK_F5, 0, "刷新"},
        {picker, VK_DELETE, 0, ""},    {picker, VK_INSERT, 0, ""},    {picker, VK_RETURN, 0, ""},
        {picker, VK_F5, 0, "刷新"},    {panel, VK_DELETE, 0, "删除"}, {panel, VK_INSERT, 0, "新建"},
        {panel, VK_RETURN, 0, "查看"}, {panel, 'F', ssCtrl, "查找"},  {panel, VK_SPACE, 0, "空格"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->ClassName() + std::string(" key ") + std::to_string(c.key));
        c.control->SetFocus();
        // Without this reset, a name left by the previous case, such as the F5 one before the
        // picker's Delete, would fail a row that expects nothing to run.
        ran.clear();
        PressKey(c.key, c.shift);
        EXPECT_EQ(ran, c.runs);
    }
    // The key kept reached the edit and did its work there.
    edit->SetFocus();
    edit->SetText("abc");
    PressKey(VK_HOME);
    PressKey(VK_DELETE);
    EXPECT_EQ(edit->Text(), "bc");
}

TEST_F(KeyboardTest, ShiftF10AndTheMenuKeyOpenTheContextMenuAtTheFocusedControlsCentre) {
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    item->SetCaption("刷新");
    menu->Items()->Add(item);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(20, 30, 200, 100);
    // Only the panel has a menu. The edit inside it has none, so the keys must find the menu on
    // the parent, while the opening point still comes from the focused edit.
    panel->SetPopupMenu(menu);
    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    edit->SetBounds(10, 10, 80, 20);
    form->Show();
    edit->SetFocus();
    struct Case {
        Word key;
        TShiftState shift;
        bool opens;
    };
    const Case cases[] = {{VK_F10, ssShift, true}, {VK_APPS, 0, true}, {VK_F10, ssCtrl, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PressKey(c.key, c.shift);
        ASSERT_EQ(OpenPopupMenu() != nullptr, c.opens);
        if (!c.opens) continue;
        // The edit's centre on the screen: form 100,50 + panel 20,30 + edit 10,10 + half of 80x20.
        EXPECT_EQ(menu->PopupPoint(), (TPoint{100 + 20 + 10 + 40, 50 + 30 + 10 + 10}));
        EXPECT_EQ(menu->PopupComponent(), panel);
        // Choosing the item closes the menu. Left open, it would make the final Ctrl+F10 case,
        // which expects no menu, fail.
        ClickMenuItem(item);
    }
}

// Adds a bar and an edit outside it to hold the focus beforehand. Each click appends to one
// string, so a single comparison checks which buttons were pressed, how often and in what order.
struct ToolBarKeysTest : KeyboardTest {
    TToolBar* bar = nullptr;
    TEdit* edit = nullptr;
    std::string pressed;
    TToolButton* Button(const char* caption, TToolButtonStyle style = tbsButton) {
        auto* b = new TToolButton(form);
        b->SetParent(bar);
        b->SetStyle(style);
        b->SetCaption(caption);
        b->OnClick = TNotifyEvent::FromCallable([this, caption](TObject*) { pressed += caption; });
        return b;
    }
    void SetUp() override {
        // The base set-up has to be called explicitly, since this override replaces it and the
        // form would otherwise get no bounds.
        KeyboardTest::SetUp();
        bar = new TToolBar(form);
        bar->SetParent(form);
        bar->SetShowCaptions(true);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 100, 100, 21);
    }
};

TEST_F(ToolBarKeysTest, F10EntersTheBarArrowsMoveOverEnabledButtonsEnterPressesEscGivesBack) {
    TToolButton* open = Button("查看");
    Button("", tbsSeparator);
    Button("删除")->SetEnabled(false);
    TToolButton* print = Button("打印");
    TToolButton* close = Button("关闭");
    // An Enter shortcut of the form loses to the button in focus.
    auto* list = new TActionList(form);
    auto* view = new TAction(form);
    view->SetActionList(list);
    view->SetShortCut(ShortCut(VK_RETURN, 0));
    view->OnExecute = TNotifyEvent::FromCallable([this](TObject*) { pressed += "shortcut"; });
    form->Show();
    edit->SetFocus();
    EXPECT_EQ(bar->FocusedButton(), nullptr);

    PressKey(VK_F10);
    EXPECT_TRUE(bar->Focused());
    EXPECT_EQ(bar->FocusedButton(), open);
    struct Step {
        Word key;
        TToolButton* focus;
    };
    // Each step starts where the one before ended, so the order matters. Right from the first
    // button skips the separator and the disabled button, Right from the last wraps to the first,
    // and Left wraps back. Up acts as Left and Down as Right. The walk ends on the last button,
    // which the Enter below presses.
    const Step steps[] = {{VK_RIGHT, print}, {VK_RIGHT, close}, {VK_RIGHT, open}, {VK_LEFT, close},
                          {VK_HOME, open},   {VK_END, close},   {VK_UP, print},   {VK_DOWN, close}};
    for (const Step& s : steps) {
        PressKey(s.key);
        EXPECT_EQ(bar->FocusedButton(), s.focus) << s.key;
    }
    PressKey(VK_RETURN);
    PressKey(VK_LEFT);
    PressKey(VK_SPACE);
    // Enter pressed the last button, then Space the one to its left. The shortcut's own text would
    // show up here if Enter had reached the action.
    EXPECT_EQ(pressed, "关闭打印");
    EXPECT_TRUE(bar->Focused());

    // The focused button is drawn with a focus frame inside its edge; the others are not.
    TRecordingCanvas canvas;
    form->PaintTo(canvas);
    // The button's bounds are relative to the bar but the whole form is painted, so they are
    // shifted by the bar's position, then shrunk by two pixels on each side.
    const TRect framed = print->BoundsRect().Offset(bar->Left(), bar->Top()).Inflated(-2, -2);
    int frames = 0;
    for (const TCanvasRecord& r : canvas.Of(TCanvasOp::Rectangle))
        if (r.rect == framed) ++frames;
    EXPECT_EQ(frames, 1);

    // The focused button disabled meanwhile is not pressed; the arrows go on from its place.
    print->SetEnabled(false);
    // The focus is still on the disabled button. The unchanged string shows that Enter neither
    // pressed it nor fell through to the form's shortcut.
    PressKey(VK_RETURN);
    EXPECT_EQ(pressed, "关闭打印");
    PressKey(VK_RIGHT);
    EXPECT_EQ(bar->FocusedButton(), close);
    print->SetEnabled(true);

    // Escape returns the focus to the edit that had it before F10, and the bar forgets its focused
    // button.
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(bar->FocusedButton(), nullptr);
    // F10 twice comes back too.
    PressKey(VK_F10);
    EXPECT_TRUE(bar->Focused());
    PressKey(VK_F10);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(pressed, "关闭打印");
}

// A disabled button and a separator give the bar nothing to focus, so F10 must leave the edit as
// it was.
TEST_F(ToolBarKeysTest, ABarWithoutAnEnabledButtonTakesNoFocus) {
    Button("查看")->SetEnabled(false);
    Button("", tbsSeparator);
    form->Show();
    edit->SetFocus();
    PressKey(VK_F10);
    EXPECT_TRUE(edit->Focused());
}

} // namespace
