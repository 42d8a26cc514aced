// The tool bar: buttons that follow and execute their actions (after an idle cycle), layout of
// buttons and separators with captions and images, check buttons, painting.
#include <gtest/gtest.h>

#include "vcl/ActnList.h"
#include "vcl/ComCtrls.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// Members are initialised in declaration order, so app exists before the form takes Application as
// its owner. SetUp leaves the bar empty; the tests add their own buttons.
struct ToolBarTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TToolBar* bar = nullptr;
    TImageList* images = nullptr;

    void SetUp() override {
        form->SetBounds(0, 0, 600, 300);
        images = new TImageList(form);
        images->SetWidth(36);
        images->SetHeight(34);
        for (int i = 0; i < 3; ++i)
            images->Add(TBitmap(36, 34, 0xFF00FF00u));
        bar = new TToolBar(form);
        bar->SetParent(form);
        bar->SetAutoSize(true);
        bar->SetButtonWidth(43);
        bar->SetButtonHeight(54);
        bar->SetFlat(true);
        bar->SetShowCaptions(true);
        bar->SetEdgeBorders(ebBottom);
        bar->SetImages(images);
        form->Show();
    }
    // The form owns the button and the bar is its parent, so the caller need not free it. Buttons
    // take their places in the order of these calls. An image of -1 means none.
    TToolButton* AddButton(const std::string& caption, int image, TToolButtonStyle style = tbsButton) {
        auto* b = new TToolButton(form);
        b->SetParent(bar);
        b->SetStyle(style);
        b->SetCaption(caption);
        b->SetImageIndex(image);
        return b;
    }
};

TEST_F(ToolBarTest, AButtonExecutesItsActionAndFollowsItsStateAfterAnIdleCycle) {
    auto* list = new TActionList(form);
    auto* action = new TAction(form);
    action->SetActionList(list);
    action->SetCaption("查看");
    action->SetHint("查看|查看记录");
    action->SetImageIndex(2);
    bool allowed = true;
    int executed = 0;
    // The lambdas hold references to the locals allowed and executed, so the action must not fire
    // once the test body has ended.
    action->OnExecute = TNotifyEvent::FromCallable([&](TObject*) { ++executed; });
    action->OnUpdate = TNotifyEvent::FromCallable([&](TObject*) { action->SetEnabled(allowed); });
    // Starts without caption or image, so the values checked below can only come from the action.
    TToolButton* open = AddButton("", -1);
    open->SetAction(action);
    EXPECT_EQ(open->Caption(), "查看");
    EXPECT_EQ(open->Hint(), "查看|查看记录");
    EXPECT_EQ(open->ImageIndex(), 2);
    Click(open);
    EXPECT_EQ(executed, 1);
    allowed = false;
    EXPECT_TRUE(open->Enabled()); // nothing has asked the action yet
    // The idle cycle runs OnUpdate, which copies allowed into the action, and the linked button
    // takes its new state from there.
    RunIdle();
    EXPECT_FALSE(open->Enabled());
    Click(open);
    EXPECT_EQ(executed, 1);
    allowed = true;
    RunIdle();
    EXPECT_TRUE(open->Enabled());
    Click(open);
    EXPECT_EQ(executed, 2);
    // A handler of the button's own comes first.
    int own = 0;
    // With OnClick set, the click runs that handler instead of the action: own becomes 1 while
    // executed stays at 2.
    open->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++own; });
    Click(open);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(executed, 2);
}

TEST_F(ToolBarTest, ButtonsAndSeparatorsAreLaidOutInOrderAndTheBarSizesToThem) {
    TToolButton* view = AddButton("查看", 0);
    TToolButton* sep = AddButton("", -1, tbsSeparator);
    TToolButton* add = AddButton("新建", 1);
    TToolButton* wide = AddButton("Export all rows", 2); // 15 characters need 98 pixels
    EXPECT_EQ(sep->Width(), 8);
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(bar->Buttons(2), add);
    EXPECT_EQ(add->Index(), 2);
    // Each left edge is the sum of the widths before it: 0, then 43, then 43 + 8 = 51, then 51 +
    // 43 = 94.
    EXPECT_EQ(view->BoundsRect(), Bounds(0, 0, 43, 54));
    EXPECT_EQ(sep->BoundsRect(), Bounds(43, 0, 8, 54));
    EXPECT_EQ(add->Left(), 51);
    EXPECT_EQ(wide->BoundsRect(), Bounds(94, 0, 98, 54));
    EXPECT_EQ(bar->Height(), 54 + 2); // the bottom edge
    EXPECT_EQ(bar->Width(), 600);     // aligned to the top of the form
    // Hiding a button closes the gap; a separator keeps a width given to it.
    sep->SetWidth(20);
    // A hidden button takes no room, so the separator moves to 0 and the next button to 20.
    view->Hide();
    EXPECT_EQ(sep->BoundsRect(), Bounds(0, 0, 20, 54));
    EXPECT_EQ(add->Left(), 20);
    delete sep;
    EXPECT_EQ(add->Left(), 0);
    // The hidden button still counts: view, add and wide remain.
    EXPECT_EQ(bar->ButtonCount(), 3);
}

TEST_F(ToolBarTest, NarrowBarsWrapButtonsOntoMoreRows) {
    // While aligned to the top the bar takes the form's width, so the 100 pixels set next would
    // not hold.
    bar->SetAlign(alNone);
    bar->SetBounds(0, 0, 100, 30);
    TToolButton* a = AddButton("a", 0);
    TToolButton* b = AddButton("b", 0);
    TToolButton* c = AddButton("c", 0);
    EXPECT_EQ(a->Top(), 0);
    EXPECT_EQ(b->Top(), 0);
    // Two buttons take 86 of the 100 pixels; a third would end at 129, so it starts a second row
    // at 54.
    EXPECT_EQ(c->BoundsRect(), Bounds(0, 54, 43, 54));
    EXPECT_EQ(bar->Height(), 2 * 54 + 2);
}

TEST_F(ToolBarTest, CheckButtonsToggleAndGroupsKeepOneDown) {
    TToolButton* one = AddButton("1", 0, tbsCheck);
    TToolButton* two = AddButton("2", 0, tbsCheck);
    one->SetGrouped(true);
    two->SetGrouped(true);
    Click(one);
    EXPECT_TRUE(one->Down());
    Click(two);
    EXPECT_TRUE(two->Down());
    EXPECT_FALSE(one->Down());
    Click(two); // a group keeps one down unless all may be up
    EXPECT_TRUE(two->Down());
    two->SetAllowAllUp(true);
    Click(two);
    EXPECT_FALSE(two->Down());
}

TEST_F(ToolBarTest, FlatButtonsPaintTheirImageAboveTheCaptionAndAFrameOnlyWhenPressed) {
    TToolButton* view = AddButton("查看", 0);
    TRecordingCanvas canvas;
    view->PaintTo(canvas);
    const auto draws = canvas.Of(TCanvasOp::Draw);
    ASSERT_EQ(draws.size(), 1u);
    // Centred by integer division: 7 spare pixels give a left margin of 3.
    EXPECT_EQ(draws[0].rect.Left, (43 - 36) / 2);
    EXPECT_EQ(draws[0].rect.Top, 3);
    const TCanvasRecord* caption = canvas.FindText("查看");
    ASSERT_NE(caption, nullptr);
    EXPECT_GE(caption->rect.Top, 3 + 34);
    EXPECT_TRUE(canvas.Of(TCanvasOp::Line).empty()); // flat: no frame
    // The button is held down while it is painted; a full click would have released it first.
    MouseDown(view, 10, 10);
    canvas.Clear();
    view->PaintTo(canvas);
    EXPECT_FALSE(canvas.Of(TCanvasOp::Line).empty()); // pressed in
    MouseUp(view, 10, 10);
    view->SetEnabled(false);
    canvas.Clear();
    view->PaintTo(canvas);
    ASSERT_NE(canvas.FindText("查看"), nullptr);
    EXPECT_EQ(canvas.Texts().size(), 2u); // the embossed disabled caption
}

TEST_F(ToolBarTest, AFlatButtonUnderTheMouseShowsARaisedEdge) {
    TToolButton* view = AddButton("查看", 0);
    TToolButton* add = AddButton("新建", 1);
    // Paints the control into a fresh canvas and returns the pen colours of its lines in drawing
    // order; an empty result means no edge was drawn.
    auto edgeColours = [](TControl* c) {
        TRecordingCanvas canvas;
        c->PaintTo(canvas);
        std::vector<TColor> colours;
        for (const auto& r : canvas.Of(TCanvasOp::Line))
            colours.push_back(r.penColor);
        return colours;
    };
    MouseMove(view, 10, 10);
    const auto hot = edgeColours(view);
    ASSERT_FALSE(hot.empty());
    EXPECT_EQ(hot.front(), clBtnHighlight); // light on the top and left: raised, not pressed
    EXPECT_TRUE(edgeColours(add).empty());
    MouseMove(add, 10, 10);
    EXPECT_TRUE(edgeColours(view).empty());
    EXPECT_FALSE(edgeColours(add).empty());
    add->SetEnabled(false); // a disabled button stays flat
    EXPECT_TRUE(edgeColours(add).empty());
    // The mouse leaves before the button is enabled again, so the flat result shows that the hover
    // is gone and not merely masked by the disabled state.
    Application->MouseLeftWindow(form);
    add->SetEnabled(true);
    EXPECT_TRUE(edgeColours(add).empty());
}

} // namespace
