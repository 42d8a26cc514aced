// Input through the one path of tests and the window: mouse order and hit testing, keys with
// preview, characters per byte, the message queue, exceptions from handlers.
#include <gtest/gtest.h>
#include <unistd.h>

#include "vcl/BasicCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// The handlers write short lines into one log, and the tests compare that log as a whole, so a
// missing, extra or misplaced event shows up.
struct InputTest : ::testing::Test {
    // Declared before form because members are initialised in this order and the form is created
    // with Application as its owner.
    TTestApplication app;
    TForm* form = new TForm(Application);
    std::vector<std::string> log;
    void SetUp() override { form->SetBounds(0, 0, 400, 300); }

    // The text is captured by value, since the handler outlives this call. The handler also keeps
    // a pointer to the fixture, whose log it fills.
    TNotifyEvent Note(std::string what) {
        return TNotifyEvent::FromCallable([this, what](TObject*) { log.push_back(what); });
    }
    // Press and release lines carry the button number, and a press adds its position in the
    // control's own coordinates. Tests that read log.at(1) rely on the press being entry 0 and the
    // click entry 1.
    void Wire(TControl* c, const std::string& name) {
        c->OnClick = Note(name + " click");
        c->OnDblClick = Note(name + " dblclick");
        // A press that belongs to a double click is marked through ssDouble, which tells the
        // second press from the first.
        c->OnMouseDown =
            TMouseEvent::FromCallable([this, name](TObject*, TMouseButton b, TShiftState s, int x, int y) {
                log.push_back(name + " down " + std::to_string(b) + ((s & ssDouble) ? " double" : "") + " " +
                              std::to_string(x) + "," + std::to_string(y));
            });
        c->OnMouseUp =
            TMouseEvent::FromCallable([this, name](TObject*, TMouseButton b, TShiftState, int, int) {
                log.push_back(name + " up " + std::to_string(b));
            });
    }
};

// The click event comes before the release event, although the release is what causes it. In a
// double click the first click runs in full, then the double-click event precedes the second
// press, and the second release brings no further click.
TEST_F(InputTest, ClickRunsDownClickUpInTheFrameworksOrder) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(50, 50, 100, 100);
    Wire(panel, "panel");
    form->Show();
    Click(panel, 10, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"panel down 0 10,20", "panel click", "panel up 0"}));
    log.clear();
    DblClick(panel, 5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"panel down 0 5,5", "panel click", "panel up 0",
                                             "panel dblclick", "panel down 0 double 5,5", "panel up 0"}));
}

TEST_F(InputTest, ReleaseOutsideTheControlIsNoClick) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBounds(10, 10, 75, 25);
    Wire(b, "b");
    form->Show();
    MouseDown(b, 5, 5);
    MouseUp(b, 200, 200); // the button holds the mouse: the release comes to it, outside it
    EXPECT_EQ(log, (std::vector<std::string>{"b down 0 5,5", "b up 0"}));
}

// Clicks go to the form at 10,10, a point inside all three controls, so the log shows which one
// the hit test picked. Among windowed siblings the later one lies on top until the order is
// changed.
TEST_F(InputTest, HitTestingFindsTheTopmostVisibleEnabledControl) {
    auto* back = new TPanel(form);
    back->SetParent(form);
    back->SetBounds(0, 0, 200, 200);
    auto* front = new TPanel(form);
    front->SetParent(form);
    front->SetBounds(0, 0, 200, 200);
    auto* label = new TLabel(form); // graphic controls lie under windowed siblings
    label->SetParent(form);
    label->SetBounds(0, 0, 50, 50);
    Wire(back, "back");
    Wire(front, "front");
    Wire(label, "label");
    form->Show();
    Click(form, 10, 10);
    EXPECT_EQ(log.at(1), "front click");
    log.clear();
    // Only the stacking changes here; the bounds stay equal, so a different receiver can come from
    // nothing else.
    back->BringToFront();
    Click(form, 10, 10);
    EXPECT_EQ(log.at(1), "back click");
    log.clear();
    back->SendToBack();
    Click(form, 10, 10);
    EXPECT_EQ(log.at(1), "front click");
    log.clear();
    // With both panels hidden, the label beneath them becomes reachable.
    back->Hide();
    front->Hide();
    Click(form, 10, 10);
    EXPECT_EQ(log.at(1), "label click");
    log.clear();
    // Nothing is logged now: the click isn't handed to the hidden panels, and the form itself has
    // no handlers wired.
    label->SetEnabled(false);
    Click(form, 10, 10);
    EXPECT_TRUE(log.empty()); // a disabled control takes no input
}

TEST_F(InputTest, MovesGoToTheControlUnderTheMouseOrToTheOneHoldingIt) {
    auto* a = new TPanel(form);
    a->SetParent(form);
    a->SetBounds(10, 10, 100, 100);
    auto* b = new TPanel(form);
    b->SetParent(form);
    b->SetBounds(200, 10, 100, 100);
    // The first pair spells out its type so that the braces of the second can be deduced. Each
    // handler copies its name, because the list is gone once the loop ends.
    for (const auto& entry : {std::pair<TControl*, std::string>{a, "a"}, {b, "b"}})
        entry.first->OnMouseMove =
            TMouseMoveEvent::FromCallable([this, name = entry.second](TObject*, TShiftState s, int x, int y) {
                log.push_back(name + " move " + std::to_string(x) + "," + std::to_string(y) +
                              ((s & ssShift) ? " shift" : "") + ((s & ssLeft) ? " left" : ""));
            });
    form->Show();
    MouseMove(a, 5, 6, ssShift);
    MouseMove(b, 1, 2);
    MouseDown(a, 5, 5);
    // The point is 200 + 1 = 201 on the form, and a starts at 10, so a sees x = 191; y stays 2
    // because both panels start at the same height.
    MouseMove(b, 1, 2, ssLeft); // a holds the mouse: the move is a's, in a's coordinates
    // The release ends a's hold on the mouse, so the next move goes to b again although nothing
    // else has changed.
    MouseUp(b, 1, 2);
    MouseMove(b, 3, 4);
    EXPECT_EQ(
        log, (std::vector<std::string>{"a move 5,6 shift", "b move 1,2", "a move 191,2 left", "b move 3,4"}));
}

// One control at a time counts as under the mouse. Moving from the form onto its panel makes the
// form log a leave, even though the panel lies inside it, and the same holds between the panel and
// its label.
TEST_F(InputTest, TheControlUnderTheMouseIsToldWhenTheMouseEntersAndLeaves) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 100);
    auto* label = new TLabel(form); // a graphic control inside the panel
    label->SetParent(panel);
    label->SetBounds(10, 10, 40, 20);
    for (auto [c, name] :
         {std::pair<TControl*, std::string>{form, "form"}, {panel, "panel"}, {label, "label"}}) {
        c->OnMouseEnter = Note(name + " enter");
        c->OnMouseLeave = Note(name + " leave");
    }
    form->Show();
    MouseMove(form, 300, 200);
    MouseMove(panel, 80, 80);
    MouseMove(panel, 81, 80); // still inside: nothing
    // Entering the label takes the mouse away from the panel: the panel's leave is logged before
    // the label's enter.
    MouseMove(label, 5, 5);
    EXPECT_TRUE(label->MouseInControl());
    EXPECT_FALSE(panel->MouseInControl());
    EXPECT_EQ(Application->MouseControl(), label);
    // Leaving the window has no new control to enter, so the label gets its leave and MouseControl
    // becomes null.
    Application->MouseLeftWindow(form);
    EXPECT_EQ(log, (std::vector<std::string>{"form enter", "form leave", "panel enter", "panel leave",
                                             "label enter", "label leave"}));
    EXPECT_EQ(Application->MouseControl(), nullptr);
    // A control freed under the mouse is simply forgotten.
    MouseMove(label, 5, 5);
    // The application must drop its pointer to the label here. The next move then logs the panel's
    // enter with no leave for the freed control.
    delete label;
    log.clear();
    MouseMove(panel, 80, 80);
    EXPECT_EQ(log, (std::vector<std::string>{"panel enter"}));
}

TEST_F(InputTest, AltF4ClosesTheActiveFormUnlessTheFocusedControlTakesTheKey) {
    auto* target = new TPanel(form);
    target->SetParent(form);
    target->SetTabStop(true);
    int closes = 0;
    // The close action is left as it comes, and the form is hidden by it, not freed, so Visible
    // can still be read at the end.
    form->OnClose = TCloseEvent::FromCallable([&](TObject*, TCloseAction&) { ++closes; });
    form->Show();
    target->SetFocus();
    // Setting key to 0 marks it as used. The form's closing comes after the focused control's
    // handler, which is why the handler can prevent it.
    target->OnKeyDown = TKeyEvent::FromCallable([&](TObject*, Word& key, TShiftState) {
        if (key == VK_F4) key = 0;
    });
    PressKey(VK_F4, ssAlt);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(form->Visible());
    PressKey(VK_F4); // plain F4 is no system key
    PressKey(VK_F4, ssAlt | ssCtrl);
    EXPECT_EQ(closes, 0);
    // With the handler removed nothing uses up the key, and the same keystroke now closes the
    // form.
    target->OnKeyDown = {};
    PressKey(VK_F4, ssAlt);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form->Visible());
}

TEST_F(InputTest, HandlesStartFromABaseOfTheProcesssOwn) {
    // Names built from the application's handle (a shared block's) must differ between processes.
    const HWND first = 0x10000 + (static_cast<uint32_t>(getpid()) & 0x3FFFFFu) * 0x40;
    // A lower bound rather than an exact value, so the test doesn't depend on how many handles
    // were given out earlier.
    EXPECT_GE(Application->Handle(), first);
    EXPECT_LT(form->Handle(), 0x7FFFFFFFu);
    // Handles grow in order of creation, and the form was made after the application.
    EXPECT_GT(form->Handle(), Application->Handle());
}

// Showing the form focuses the first control that accepts the tab key, so the click on the second
// one has a visible change to make.
TEST_F(InputTest, ClickFocusesATabStopControl) {
    auto* a = new TButton(form);
    a->SetParent(form);
    a->SetBounds(0, 0, 50, 20);
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBounds(0, 30, 50, 20);
    form->Show();
    EXPECT_TRUE(a->Focused());
    Click(b);
    EXPECT_TRUE(b->Focused());
}

// The form's handler runs before the focused button's and both share the same variable, so what
// the form writes there is what the button gets.
TEST_F(InputTest, KeyPreviewFormSeesKeysFirstAndMaySwallowThem) {
    auto* b = new TButton(form);
    b->SetParent(form);
    form->Show();
    form->SetKeyPreview(true);
    form->OnKeyDown = TKeyEvent::FromCallable([&](TObject*, Word& key, TShiftState) {
        log.push_back("form " + std::to_string(key));
        // A zero ends the handling: the log has "form 114" but no button line for F3.
        if (key == VK_F3) key = 0;
    });
    form->OnKeyPress = TKeyPressEvent::FromCallable([&](TObject*, char& c) {
        log.push_back(std::string("form char ") + c);
        // A changed character travels on in place of the typed one, so the button logs y for a
        // typed x.
        if (c == 'x') c = 'y';
    });
    b->OnKeyDown = TKeyEvent::FromCallable(
        [&](TObject*, Word& key, TShiftState) { log.push_back("button " + std::to_string(key)); });
    b->OnKeyPress = TKeyPressEvent::FromCallable(
        [&](TObject*, char& c) { log.push_back(std::string("button char ") + c); });
    KeyDown(VK_F3);
    // One key-down of a letter brings both the key event, with code 88, and the character event,
    // with the lower-case x.
    KeyDown('X');
    EXPECT_EQ(log,
              (std::vector<std::string>{"form 114", "form 88", "button 88", "form char x", "button char y"}));
}

// A control that drops pasting in its window procedure and collects multi-byte characters.
class TCollector : public TCustomControl {
public:
    explicit TCollector(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
    std::vector<std::string> chars;
    int pastes = 0;
    // Characters of several bytes are gathered and end here; single-byte ones are noted and still
    // go to the inherited handling.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_PASTE) return; // read-only: dropped before the default handling
        // In UTF-8 a value from 0x80 up is part of a longer character. The waiting bytes are
        // consumed together with the first, so this branch starts at a lead byte.
        if (m.Msg == WM_CHAR && m.WParam >= 0x80) {
            // Take the continuation bytes already waiting, so the character arrives whole.
            std::string ch(1, static_cast<char>(m.WParam));
            TMessage next;
            // Looks before it takes: the test for the bit pattern 10xxxxxx must see the byte while
            // it is still queued. For 账套 the loop starts at E8, takes B4 and A6 and stops at E5,
            // which stays in the queue for its own turn.
            while (PeekMessage(next, Handle(), WM_CHAR, WM_CHAR, PM_NOREMOVE) &&
                   (next.WParam & 0xC0) == 0x80) {
                // Uses the same filter as the look above, so it removes exactly the message that
                // was just tested.
                PeekMessage(next, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE);
                ch += static_cast<char>(next.WParam);
            }
            chars.push_back(ch);
            // Returning here keeps the first byte from the default handling, which would see a
            // fragment.
            return;
        }
        if (m.Msg == WM_CHAR) chars.emplace_back(1, static_cast<char>(m.WParam));
        TCustomControl::WndProc(m);
    }
};

TEST_F(InputTest, TypedTextArrivesOneMessagePerByteAndCanBeCollected) {
    auto* c = new TCollector(form);
    c->SetParent(form);
    form->Show();
    c->SetFocus();
    // Eight bytes are typed, 1 + 3 + 3 + 1, and four strings come out.
    Type("a账套b");
    EXPECT_EQ(c->chars, (std::vector<std::string>{"a", "账", "套", "b"}));
    SendMessage(c, WM_PASTE);
    // The posted message waits in the queue and reaches the same window procedure as the sent one,
    // so it is dropped there too and leaves the queue empty.
    PostMessage(c, WM_PASTE);
    ProcessMessages();
    EXPECT_EQ(PendingMessageCount(), 0u);
}

// Sending calls the window procedure at once and overtakes what was posted earlier, so 1594 comes
// first although it is the third call.
TEST_F(InputTest, PostedMessagesAreHandledInOrderAfterProcessMessages) {
    struct TRecorder : TCustomControl {
        using TCustomControl::TCustomControl;
        std::vector<std::pair<uint32_t, LPARAM>> seen;
        void WndProc(TMessage& m) override {
            // WM_USER is 1024, so 1123 and 1594 are recorded, while the framework's own messages
            // pass on to the inherited procedure.
            if (m.Msg >= WM_USER) {
                seen.emplace_back(m.Msg, m.LParam);
                // Goes to the end of the queue and is still handled by the running ProcessMessages
                // call, which works until nothing is left.
                if (m.Msg == WM_USER + 1) PostMessage(this, WM_USER + 3, 0, 30); // posted while handling
                return;
            }
            TCustomControl::WndProc(m);
        }
    };
    auto* r = new TRecorder(form);
    EXPECT_TRUE(PostMessage(r, 1123, 0, 0));
    EXPECT_TRUE(PostMessage(r->Handle(), WM_USER + 1, 9999, 15));
    // Posting must not run the window procedure; nothing is seen until the queue is worked off.
    EXPECT_TRUE(r->seen.empty());
    // The recorder returns without setting a result, so the sender reads 0.
    EXPECT_EQ(SendMessage(r, 1594, 9999, 15), 0);
    ASSERT_EQ(r->seen.size(), 1u);
    ProcessMessages();
    EXPECT_EQ(r->seen, (std::vector<std::pair<uint32_t, LPARAM>>{
                           {1594, 15}, {1123, 0}, {WM_USER + 1, 15}, {WM_USER + 3, 30}}));
    // A message for a freed window is dropped; its handle finds nothing.
    const HWND h = r->Handle();
    // This message is queued while the window exists and must have no effect once it is gone. The
    // handle is copied beforehand because r can't be read after the delete.
    PostMessage(r, WM_USER + 5);
    delete r;
    EXPECT_EQ(FindControl(h), nullptr);
    // Posting to a handle with no window reports false instead of queueing.
    EXPECT_FALSE(PostMessage(h, WM_USER));
    ProcessMessages();
}

TEST_F(InputTest, ExceptionInAClickHandlerReachesTheApplicationHandler) {
    auto* b = new TButton(form);
    b->SetParent(form);
    // The plus sign turns the lambda into a plain function pointer, the form this event
    // constructor is given; the tests that capture variables use FromCallable.
    b->OnClick = TNotifyEvent(+[](TObject*) { throw EConvertError("'abc' is not a valid integer value"); });
    form->Show();
    // The exception ends inside the message handling and doesn't reach the code that caused the
    // click. The application shows its text instead, with a full stop added.
    EXPECT_NO_THROW(Click(b));
    ASSERT_EQ(app.Messages().size(), 1u);
    EXPECT_EQ(app.Messages()[0], "'abc' is not a valid integer value.");
    // With OnException assigned, it gets the exception instead.
    std::string seen;
    // The sender passed here is the control whose handler threw, not the application.
    Application->OnException = TExceptionEvent::FromCallable([&](TObject* sender, const std::exception& e) {
        seen = std::string(e.what()) + (sender == b ? " from button" : "");
    });
    // The earlier click focused the button, so the space key clicks it again. The message count
    // stays at 1 because the assigned handler replaces the standard message.
    PressKey(VK_SPACE);
    EXPECT_EQ(seen, "'abc' is not a valid integer value from button");
    EXPECT_EQ(app.Messages().size(), 1u);
}

// The label under the mouse has no menu of its own, so the search goes up to its parent.
// PopupComponent names the panel that supplied the menu, not the label that was clicked.
TEST_F(InputTest, RightClickOpensThePopupMenuOfTheNearestControl) {
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    item->SetCaption("刷新");
    menu->Items()->Add(item);
    int popups = 0, clicks = 0;
    menu->OnPopup = TNotifyEvent::FromCallable([&](TObject*) { ++popups; });
    item->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 100, 100);
    panel->SetPopupMenu(menu);
    auto* inner = new TLabel(form);
    inner->SetParent(panel);
    inner->SetBounds(0, 0, 50, 50);
    // Moves the form away from 0,0, so that screen and form coordinates differ in the check of the
    // popup point.
    form->SetBounds(100, 100, 400, 300);
    form->Show();
    RightClick(inner, 5, 6);
    EXPECT_EQ(popups, 1);
    ASSERT_EQ(OpenPopupMenu(), menu);
    EXPECT_EQ(menu->PopupComponent(), panel);
    // The point is in screen coordinates: 100 for the form, 20 for the panel, 0 for the label and
    // 5 for the click make 125; with 6 the height is 126.
    EXPECT_EQ(menu->PopupPoint(), (TPoint{125, 126}));
    // Choosing an item runs its click handler and closes the menu, so no menu is open afterwards.
    ClickMenuItem(item);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(OpenPopupMenu(), nullptr);
    EXPECT_THROW(ClickMenuItem(item), std::logic_error); // closed again
    // The menu outlives the panel and must let go of it, or PopupComponent would point at freed
    // memory.
    delete panel;
    EXPECT_EQ(menu->PopupComponent(), nullptr);
}

// Release puts off the destruction until the running message is done. The button's release event
// is therefore still logged after the handler, and the form is gone by the time Click returns.
TEST_F(InputTest, AHandlerMayReleaseItsOwnForm) {
    auto* other = new TForm(Application);
    auto* b = new TButton(other);
    b->SetParent(other);
    b->SetBounds(0, 0, 50, 20);
    Wire(b, "b");
    b->OnClick = TNotifyEvent::FromCallable([&](TObject*) {
        log.push_back("click");
        other->Release();
    });
    bool destroyed = false;
    other->OnDestroy = TNotifyEvent::FromCallable([&](TObject*) { destroyed = true; });
    other->Show();
    // Taken while the form is alive; afterwards the handle is the one thing left to look it up by.
    const HWND h = other->Handle();
    Click(b);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(FindControl(h), nullptr);
    // Click without a position uses the middle of the control, 25,10 for a button of 50 x 20.
    EXPECT_EQ(log, (std::vector<std::string>{"b down 0 25,10", "click", "b up 0"}));
}

} // namespace
