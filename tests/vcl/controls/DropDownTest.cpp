// Drop-downs on pop-up windows of their own (a backend that shows them): where they open on the
// screen, and that the field keeps the activation, the focus and the keys while the mouse works
// the pop-up.
#include <gtest/gtest.h>

#include "vcl/Backend.h"
#include "vcl/ComCtrls.h"
#include "vcl/DropDown.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

TEST(PlaceDropDown, OpensBelowElseAboveElseOnTheRoomierSide) {
    const TSize screen{800, 600};
    struct Case {
        const char* name;
        TRect field;
        TSize size;
        bool mayShrink;
        TRect expected;
    };
    const Case cases[] = {
        {"room below", Rect(100, 100, 245, 121), {145, 200}, true, Rect(100, 121, 245, 321)},
        {"just fits below", Rect(100, 400, 245, 421), {145, 179}, true, Rect(100, 421, 245, 600)},
        {"above when below is short", Rect(100, 500, 245, 521), {145, 200}, true, Rect(100, 300, 245, 500)},
        {"a list cut to the roomier side",
         Rect(100, 250, 245, 271),
         {145, 400},
         true,
         Rect(100, 271, 245, 600)},
        {"a list cut above", Rect(100, 350, 245, 371), {145, 400}, true, Rect(100, 0, 245, 350)},
        // A calendar is never cut: flush with the screen's edge on the roomier side.
        {"a calendar that fits nowhere", Rect(100, 350, 245, 371), {180, 400}, false, Rect(100, 0, 280, 400)},
        {"moved left at the screen's edge",
         Rect(700, 100, 780, 121),
         {180, 150},
         false,
         Rect(620, 121, 800, 271)},
        {"never left of the screen", Rect(-20, 100, 60, 121), {180, 150}, false, Rect(0, 121, 180, 271)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRect r = PlaceDropDown(c.field, c.size, screen, c.mayShrink);
        EXPECT_EQ(r.Left, c.expected.Left);
        EXPECT_EQ(r.Top, c.expected.Top);
        EXPECT_EQ(r.Right, c.expected.Right);
        EXPECT_EQ(r.Bottom, c.expected.Bottom);
    }
}

namespace {

// A backend that shows pop-up windows and remembers which forms it shows.
class TPopupBackend : public IWindowBackend {
public:
    void ShowForm(TCustomForm* form) override { shown.push_back(form); }
    void HideForm(TCustomForm* form) override { std::erase(shown, form); }
    void DestroyForm(TCustomForm* form) override { std::erase(shown, form); }
    void InvalidateForm(TCustomForm*, const TRect&) override {}
    bool PumpEvents(bool) override { return true; }
    void WakeUp() override {}
    bool ShowsPopupWindows() const override { return true; }
    TSize ScreenSize() const override { return {800, 600}; }
    std::vector<TCustomForm*> shown;
};

struct DropDownTest : ::testing::Test {
    TTestApplication app;
    TPopupBackend backend;
    TForm* form = nullptr;

    void SetUp() override {
        SetWindowBackend(&backend);
        form = new TForm(Application);
        form->SetBounds(100, 100, 300, 60); // too low for the list inside it
    }
    void TearDown() override {
        delete form;
        SetWindowBackend(nullptr);
    }
};

} // namespace

TEST_F(DropDownTest, AComboBoxListOpensOnAPopUpWindowAndTheFieldKeepsTheKeys) {
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(10, 10, 145, 21);
    combo->SetStyle(csDropDownList);
    for (const char* s : {"alpha", "beta", "gamma"})
        combo->Items().Add(s);
    form->Show();
    combo->SetFocus();
    PressKey(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    auto* popup = dynamic_cast<TDropDownForm*>(combo->ListWindow()->Parent());
    ASSERT_TRUE(popup);
    EXPECT_EQ(backend.shown.back(), popup);
    // Below the field on the screen, past the form's foot.
    EXPECT_EQ(popup->Left(), 110);
    EXPECT_EQ(popup->Top(), 131);
    EXPECT_GT(popup->Top() + popup->Height(), form->Top() + form->Height());
    EXPECT_EQ(Screen->ActiveForm(), form);
    EXPECT_TRUE(combo->Focused());

    // The keys still work the list through the field; a click on the pop-up chooses.
    PressKey(VK_DOWN);
    EXPECT_EQ(combo->ListWindow()->ItemIndex(), 0);
    const int rowHeight = combo->ListWindow()->ItemRect(1).Height();
    Click(combo->ListWindow(), 20, 2 + rowHeight + rowHeight / 2);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(std::count(backend.shown.begin(), backend.shown.end(), popup), 0);
    EXPECT_TRUE(combo->Focused());

    // A press on the form outside the field closes the list, as the desktop's do; one on the
    // field's own button closes it too (it toggles) and opens it again.
    PressKey(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    Click(form, 250, 40);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 1);
    Click(combo, 135, 10);
    EXPECT_TRUE(combo->DroppedDown());
    Click(combo, 135, 10);
    EXPECT_FALSE(combo->DroppedDown());

    // Freed while open: the pop-up goes with it.
    PressKey(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    delete combo;
    EXPECT_EQ(backend.shown, std::vector<TCustomForm*>{form});
}

TEST_F(DropDownTest, APickersCalendarOpensBelowItAndAClickOnItChoosesTheDay) {
    auto* picker = new TDateTimePicker(form);
    picker->SetParent(form);
    picker->SetBounds(10, 10, 100, 21);
    picker->SetDate(EncodeDate(2026, 3, 16));
    form->Show();
    picker->SetFocus();
    PressKey(VK_F4);
    ASSERT_TRUE(picker->DroppedDown());
    auto* popup = dynamic_cast<TDropDownForm*>(picker->Calendar()->Parent());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Top(), 131);
    EXPECT_EQ(popup->Height(), picker->Calendar()->Height()); // a calendar is never cut
    const TRect cell = picker->Calendar()->CellRect(4, 3);
    const TDateTime day = picker->Calendar()->CellDate(4, 3);
    Click(picker->Calendar(), (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), day);
    EXPECT_TRUE(picker->Focused());
}
