// Controls: ownership, free notification, names, published properties, alignment, anchors,
// focus and tab order, painting of the tree.
#include <gtest/gtest.h>

#include "vcl/BasicCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// Members are initialised in declaration order, so app must stay above form: the form's
// initialiser already needs the global Application. No test deletes the form, since Application
// owns it. It starts out hidden, and tests about focus have to call Show themselves.
struct ControlsTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    void SetUp() override { form->SetBounds(0, 0, 400, 300); }
};

TEST_F(ControlsTest, OwnerFreesComponentsAndParentsDropFreedChildren) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* button = new TButton(form);
    button->SetParent(panel);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    EXPECT_EQ(panel->ControlCount(), 2);
    // The form owns the button and the panel merely shows it, so deleting it directly has to
    // unhook it from both lists. The label then moves down to index 0.
    delete button;
    ASSERT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(panel->Controls(0), label);
    // A panel frees the children still on it, even those owned by someone else.
    delete panel;
    EXPECT_EQ(form->ControlCount(), 0);
    // The form owned the panel, the button and the label. A count of 0 shows that the label went
    // with the panel and also left its owner's list; a stale entry there would be freed a second
    // time with the form.
    EXPECT_EQ(form->ComponentCount(), 0);
}

// The popup menu and the focus control are plain references between siblings, not ownership.
// Whichever side is freed first, the control that points to it must reset its pointer to null.
TEST_F(ControlsTest, FreedMenuAndFocusControlLeaveNoDanglingReference) {
    auto* menu = new TPopupMenu(form);
    auto* edit = new TButton(form);
    edit->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetFocusControl(edit);
    edit->SetPopupMenu(menu);
    delete menu;
    EXPECT_EQ(edit->PopupMenu(), nullptr);
    delete edit;
    EXPECT_EQ(label->FocusControl(), nullptr);
}

// A form built by its constructors counts as loading until it is created; while it is freed, what
// it owns can tell that it is being destroyed.
struct TProbeForm : TForm {
    // Both flags start at the opposite of the expected value, so the test also fails if the
    // constructor body or the OnCreate handler never ran.
    bool loadingInConstructor{false};
    bool loadingInOnCreate{true};
    explicit TProbeForm(TComponent* owner) : TForm(owner) {
        loadingInConstructor = IsLoading();
        OnCreate = TNotifyEvent::FromCallable([this](TObject*) { loadingInOnCreate = IsLoading(); });
    }
};

// Reports from its own destructor whether its owner is already marked as being destroyed. This
// works because an owner frees its components while its own state can still be read. The bool it
// writes to must outlive the owner.
struct TOwnerWatch : TComponent {
    TComponent* watched;
    bool* sawDestroying;
    TOwnerWatch(TComponent* owner, bool* out) : TComponent(owner), watched(owner), sawDestroying(out) {}
    ~TOwnerWatch() override { *sawDestroying = watched->IsDestroying(); }
};

TEST_F(ControlsTest, ComponentStateTellsCreationAndDestruction) {
    // NewForm also runs the creation step after the constructor, so OnCreate has fired and the
    // loading state has ended by the time it returns.
    auto* probe = NewForm<TProbeForm>(Application);
    EXPECT_TRUE(probe->loadingInConstructor);
    EXPECT_FALSE(probe->loadingInOnCreate);
    EXPECT_FALSE(probe->IsLoading());
    auto* shown = new TProbeForm(Application); // nobody ran AfterConstruction: Show does
    EXPECT_TRUE(shown->IsLoading());
    shown->Show();
    EXPECT_FALSE(shown->IsLoading());
    EXPECT_FALSE(shown->loadingInOnCreate);

    // The lambdas capture nothing and so convert to plain function pointers, which lets one loop
    // check three ways of freeing a form.
    const struct {
        const char* how;
        void (*free)(TForm*);
    } ways[] = {
        {"Free", [](TForm* f) { f->Free(); }},
        {"delete", [](TForm* f) { delete f; }},
        {"Release",
         [](TForm* f) {
             // Release merely schedules the freeing. Without handling the messages here, the form
             // would still be alive when the flag is checked.
             f->Release();
             ProcessMessages();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        auto* f = new TForm(Application);
        bool destroying = false;
        // The form owns the watch, so no pointer to it is kept. After way.free the form pointer
        // dangles, and the flag is the one thing left to look at.
        new TOwnerWatch(f, &destroying);
        EXPECT_FALSE(f->IsDestroying());
        way.free(f);
        EXPECT_TRUE(destroying);
    }
}

TEST_F(ControlsTest, NamesAreUniqueAmongSiblingsAndEmptyIsAlwaysAllowed) {
    auto* a = new TButton(form);
    auto* b = new TButton(form);
    a->SetName("btnOK");
    // Names are compared without regard to case, so BTNOK clashes with the sibling's btnOK.
    EXPECT_THROW(b->SetName("BTNOK"), EComponentError);
    b->SetName("");
    auto* c = new TButton(form);
    // Now b and c both have an empty name under the same owner, and neither call throws: the
    // uniqueness check has to leave out empty names.
    c->SetName("");
    EXPECT_EQ(form->FindComponent("btnok"), a);
}

TEST_F(ControlsTest, PublishedPropertiesByName) {
    auto* panel = new TPanel(form);
    auto* button = new TButton(form);
    auto* label = new TLabel(form);
    // The value reads the same with its red and blue bytes swapped, so this check does not depend
    // on the channel order of a colour.
    SetPropValue(panel, "Color", Variant(static_cast<int>(0xF0F0F0)));
    EXPECT_EQ(panel->Color(), 0xF0F0F0);
    EXPECT_TRUE(IsPublishedProp(label, "Color"));
    // Push buttons do not publish a colour, as in the framework.
    EXPECT_FALSE(IsPublishedProp(button, "Color"));
    EXPECT_FALSE(IsPublishedProp(button, "ReadOnly"));
    SetPropValue(button, "Enabled", Variant(false));
    EXPECT_FALSE(button->Enabled());
    SetPropValue(button, "Caption", Variant("确定"));
    EXPECT_EQ(GetPropValue(button, "Caption").ToString(), "确定");
    SetPropValue(label, "Visible", Variant(false));
    EXPECT_FALSE(label->Visible());
    button->SetName("BBtnOK");
    // Property names are matched without regard to case, and Name is reachable like the other
    // properties.
    EXPECT_EQ(GetPropValue(button, "name").ToString(), "BBtnOK");
    SetPropValue(button, "Tag", Variant(7));
    EXPECT_EQ(button->Tag(), 7);
    // An unknown name raises an error instead of yielding an empty value, so a misspelt property
    // shows up at once. Code that is unsure asks IsPublishedProp first.
    EXPECT_THROW(GetPropValue(button, "NoSuchProperty"), EPropertyError);
}

// A form with two handlers, to compare installed events with.
class THandlers : public TForm {
public:
    using TForm::TForm;
    // The two bodies are empty because the handlers are not called here; what counts is which
    // method an event points to.
    void A(TObject*) {}
    void B(TObject*) {}
};

TEST_F(ControlsTest, InstalledHandlersCompareByObjectAndMethod) {
    auto* h1 = new THandlers(Application);
    auto* h2 = new THandlers(Application);
    auto* b = new TButton(form);
    EXPECT_FALSE(b->OnClick.IsAssigned());
    b->OnClick = TNotifyEvent(h1, &THandlers::A);
    EXPECT_TRUE(b->OnClick == TNotifyEvent(h1, &THandlers::A));
    // Same method on another object, then another method on the same object: each half of the pair
    // must be enough to make two events differ.
    EXPECT_FALSE(b->OnClick == TNotifyEvent(h2, &THandlers::A));
    EXPECT_FALSE(b->OnClick == TNotifyEvent(h1, &THandlers::B));
    b->OnClick.Clear();
    EXPECT_TRUE(b->OnClick == TNotifyEvent());
}

// The top and bottom panels take the full width, the left one takes what is left between them, and
// the client panel fills the rest. On the 400 x 300 form the bottom panel starts at 300 - 41 =
// 259, so the left one spans 40 to 259 and the client starts at x = 169.
TEST_F(ControlsTest, AlignmentStacksEdgesAndFollowsResizeAndVisibility) {
    auto* top = new TPanel(form);
    top->SetHeight(40);
    top->SetAlign(alTop);
    top->SetParent(form);
    auto* bottom = new TPanel(form);
    bottom->SetHeight(41);
    bottom->SetAlign(alBottom);
    bottom->SetParent(form);
    auto* left = new TPanel(form);
    left->SetWidth(169);
    left->SetAlign(alLeft);
    left->SetParent(form);
    auto* client = new TPanel(form);
    client->SetAlign(alClient);
    client->SetParent(form);
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 40));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 259, 400, 300));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 40, 169, 259));
    EXPECT_EQ(client->BoundsRect(), Rect(169, 40, 400, 259));
    // A hidden panel gives up its space at once, so the client panel grows left by 169.
    left->Hide();
    EXPECT_EQ(client->BoundsRect(), Rect(0, 40, 400, 259));
    // The bottom panel keeps its height of 41 and moves to 400 - 41 = 359. The left panel is still
    // hidden, so the client panel still starts at 0.
    form->SetBounds(0, 0, 500, 400);
    EXPECT_EQ(client->BoundsRect(), Rect(0, 40, 500, 359));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 359, 500, 400));
}

TEST_F(ControlsTest, AnchorsKeepDistancesToTheRightAndBottomEdges) {
    auto* foot = new TPanel(form);
    // The parent gets its size before the children are placed, because their distances to its
    // right and bottom edges are measured against it.
    foot->SetBounds(0, 0, 429, 41);
    foot->SetParent(form);
    auto* ok = new TButton(form);
    ok->SetParent(foot);
    ok->SetBounds(222, 8, 85, 25);
    ok->SetAnchors(akTop | akRight);
    auto* stretch = new TButton(form);
    stretch->SetParent(foot);
    stretch->SetBounds(10, 5, 100, 30);
    stretch->SetAnchors(akLeft | akRight | akTop | akBottom);
    // The parent grows by 100 x 20. The OK button is tied to the right but not to the left, so it
    // moves from 222 to 322 and stays 429 - 222 - 85 = 122 from the edge. The other button is tied
    // to all four sides and stretches instead: 100 + 100 = 200 wide, 30 + 20 = 50 high.
    foot->SetBounds(0, 0, 529, 61);
    EXPECT_EQ(ok->BoundsRect(), Bounds(322, 8, 85, 25));
    EXPECT_EQ(stretch->BoundsRect(), Bounds(10, 5, 200, 50));
}

TEST_F(ControlsTest, CanFocusNeedsEveryParentVisibleAndEnabledAndTheFormShown) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* inner = new TPanel(form);
    inner->SetParent(panel);
    auto* button = new TButton(form);
    button->SetParent(inner);
    EXPECT_FALSE(button->CanFocus()); // the form is not shown yet
    form->Show();
    EXPECT_TRUE(button->CanFocus());
    // The button's own Enabled is untouched. CanFocus has to walk up the whole parent chain, here
    // past inner to a disabled grandparent.
    panel->SetEnabled(false);
    EXPECT_FALSE(button->CanFocus());
    EXPECT_THROW(button->SetFocus(), EInvalidOperation);
    panel->SetEnabled(true);
    inner->Hide();
    EXPECT_FALSE(button->CanFocus());
    inner->Show();
    button->SetFocus();
    EXPECT_TRUE(button->Focused());
    // Hiding a parent takes the focus away.
    inner->Hide();
    EXPECT_FALSE(button->Focused());
    // No other control could take the focus, so the form's active control becomes null instead of
    // pointing at a button that cannot be seen.
    EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_F(ControlsTest, TabAndShiftTabFollowTabOrderSkippingUnfocusableControls) {
    auto* a = new TButton(form);
    a->SetParent(form);
    auto* box = new TPanel(form);
    box->SetParent(form);
    auto* b = new TButton(form);
    b->SetParent(box);
    auto* c = new TButton(form);
    c->SetParent(form);
    auto* d = new TButton(form);
    d->SetParent(form);
    d->SetEnabled(false);
    // Order on the form: c, a, box(b), d.
    c->SetTabOrder(0);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(a->TabOrder(), 1);
    form->Show();
    EXPECT_TRUE(c->Focused()); // the first tab stop takes the focus when the form shows
    PressKey(VK_TAB);
    EXPECT_TRUE(a->Focused());
    PressKey(VK_TAB);
    EXPECT_TRUE(b->Focused()); // the panel is no tab stop, its button is
    PressKey(VK_TAB);
    EXPECT_TRUE(c->Focused()); // the disabled one is skipped and the order wraps round
    PressKey(VK_TAB, ssShift);
    EXPECT_TRUE(b->Focused());
    // The focus is on b when its panel goes away, so the next Shift+Tab starts with nothing
    // focused. The stops left are c and a, and going backwards lands on the last of them.
    box->Hide();
    PressKey(VK_TAB, ssShift);
    EXPECT_TRUE(a->Focused());
}

TEST_F(ControlsTest, EnterAndExitEventsFollowTheFocus) {
    std::vector<std::string> log;
    auto* a = new TButton(form);
    a->SetParent(form);
    a->SetName("a");
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetName("b");
    auto logger = [&](const char* what) {
        // The log is captured by reference, but the prefix pointer by value: the parameter is gone
        // once logger returns, while the string literal it points to lives on.
        return TNotifyEvent::FromCallable([&log, what](TObject* s) {
            log.push_back(std::string(what) + static_cast<TComponent*>(s)->Name());
        });
    };
    a->OnEnter = logger("enter ");
    a->OnExit = logger("exit ");
    b->OnEnter = logger("enter ");
    // Showing the form focuses a, its first tab stop, which gives the first log entry. Moving on
    // to b must then report the exit before the enter.
    form->Show();
    b->SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b"}));
}

TEST_F(ControlsTest, FormPaintsItsTreeClippedAndOffset) {
    form->SetColor(clBtnFace);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 20, 100, 50);
    panel->SetCaption("导航栏");
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetLeft(5);
    label->SetTop(6);
    label->SetCaption("AB");
    auto* hidden = new TLabel(form);
    hidden->SetParent(panel);
    hidden->SetCaption("hidden");
    hidden->Hide();
    TRecordingCanvas canvas({400, 300});
    form->PaintTo(canvas);
    const TCanvasRecord* caption = canvas.FindText("导航栏");
    ASSERT_NE(caption, nullptr);
    // The panel covers 10 to 110 by 20 to 70 on the form. The bevel takes one pixel on each side,
    // which leaves 11, 21, 109, 69.
    EXPECT_EQ(caption->clip, Rect(11, 21, 109, 69)); // inside the raised bevel
    const TCanvasRecord* ab = canvas.FindText("AB");
    ASSERT_NE(ab, nullptr);
    // Font height 12: an ASCII character is 6 wide and a line 15 high.
    EXPECT_EQ(ab->rect, Bounds(10 + 5, 20 + 6, 12, 15));
    EXPECT_EQ(label->Width(), 12); // auto-sized to its text
    EXPECT_EQ(canvas.FindText("hidden"), nullptr);
    // Painting a child saves the canvas state before it changes clip and offset. An unmatched push
    // would shift and clip whatever is painted next.
    EXPECT_EQ(canvas.Of(TCanvasOp::PushState).size(), canvas.Of(TCanvasOp::PopState).size());
}

TEST_F(ControlsTest, GroupBoxKeepsChildrenInsideAndRadioGroupPicksByMouseAndKeys) {
    auto* box = new TGroupBox(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 200, 100);
    box->SetCaption("分组");
    auto* inner = new TPanel(form);
    inner->SetParent(box);
    inner->SetAlign(alClient);
    // The checks are inequalities because the exact height of caption and frame is the group box's
    // own affair. The client-aligned panel just has to stay inside them.
    EXPECT_GT(inner->Top(), 0); // below the caption
    EXPECT_GT(inner->Left(), 0);
    EXPECT_LT(inner->Top() + inner->Height(), box->Height());

    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    group->SetBounds(0, 120, 200, 100);
    group->SetTabStop(true);
    // Items hands out the list itself, so the group cannot notice the assignment; ItemsChanged has
    // to follow an edit of the list.
    group->Items() = {"1: 按月", "2: 按周", "3"};
    group->ItemsChanged();
    std::vector<int> clicks;
    // The handler reads ItemIndex at the moment of the click, which also checks that the index is
    // updated before the event fires.
    group->OnClick = TNotifyEvent::FromCallable([&](TObject*) { clicks.push_back(group->ItemIndex()); });
    form->Show();
    const TRect second = group->ItemRect(1);
    Click(group, second.Left + 4, second.Top + second.Height() / 2);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_TRUE(group->Focused());
    PressKey(VK_DOWN);
    EXPECT_EQ(group->ItemIndex(), 2);
    PressKey(VK_UP);
    PressKey(VK_UP);
    EXPECT_EQ(group->ItemIndex(), 0);
    group->SetItemIndex(0); // no change, no click
    group->SetItemIndex(9); // out of range chooses none
    EXPECT_EQ(group->ItemIndex(), -1);
    // The mouse gives 1, Down gives 2, the two Ups give 1 and 0, and the out-of-range index gives
    // -1. Setting 0 again adds nothing.
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1, 0, -1}));
    group->Items().pop_back();
    group->Items().pop_back();
    group->SetItemIndex(1);
    group->Items().pop_back();
    group->ItemsChanged(); // the chosen item went away
    EXPECT_EQ(group->ItemIndex(), -1);
}

TEST_F(ControlsTest, ParentFontAndColorReachChildrenUntilSetOwn) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    TFont f;
    f.Name = "宋体";
    f.Height = -13;
    panel->SetFont(f);
    EXPECT_EQ(label->Font().Height, -13);
    // Changing one part of the font makes the label keep a font of its own: it starts from the
    // inherited height of -13 and no longer follows the panel to -20. The colour is inherited
    // separately and still follows.
    label->SetFontStyle(fsBold);
    EXPECT_FALSE(label->ParentFont());
    f.Height = -20;
    panel->SetFont(f);
    EXPECT_EQ(label->Font().Height, -13);
    panel->SetColor(clWhite);
    EXPECT_EQ(label->Color(), clWhite); // labels follow the parent's colour
}

TEST_F(ControlsTest, ScreenAndClientCoordinates) {
    form->SetBounds(100, 50, 400, 300);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 20, 100, 50);
    auto* b = new TButton(form);
    b->SetParent(panel);
    b->SetBounds(3, 4, 20, 20);
    // The origins add up along the parent chain: 100 + 10 + 3 + 1 = 114 and 50 + 20 + 4 + 1 = 75.
    // ScreenToClient has to undo exactly this.
    EXPECT_EQ(b->ClientToScreen({1, 1}), (TPoint{114, 75}));
    EXPECT_EQ(b->ScreenToClient({114, 75}), (TPoint{1, 1}));
}

} // namespace
