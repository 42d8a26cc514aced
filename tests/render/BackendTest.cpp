// The SDL window backend, run headless under SDL's offscreen video driver (or the display that
// SDL_VIDEODRIVER names): windows for shown forms, their pictures, and SDL's input reaching the
// controls through the application's input path.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "PixelTools.h"
#include "render/SdlBackend.h"
#include "render/SdlKeys.h"
#include "render/Snapshot.h"
#include "SampleForm.h"
#include "vcl/TestDriver.h"

using namespace rt;

namespace {

// Queues one press or release; SDL copies the event, so the local can go, and nothing handles it
// until the next pump. The event type and the state both come from down and so cannot disagree.
// clicks is SDL's count of presses in a row: 1 for a plain click, 2 for the second press of a
// double click. The point is in the window's own coordinates.
void PushButton(uint32_t window, bool down, TPoint p, int clicks = 1, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = p.x;
    e.button.y = p.y;
    SDL_PushEvent(&e);
}

void PushMotion(uint32_t window, TPoint p) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = p.x;
    e.motion.y = p.y;
    SDL_PushEvent(&e);
}

void PushClick(uint32_t window, TPoint p) {
    PushButton(window, true, p);
    PushButton(window, false, p);
}

// Fills in the key code and the modifiers but no scancode. Pushing an event does not change SDL's
// own keyboard state, so a held Shift or Alt has to travel in mod; asking SDL for the current
// modifiers would not show it.
void PushKey(uint32_t window, SDL_Keycode key, bool down, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void PushText(uint32_t window, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // The event holds its text in a fixed array. SDL_strlcpy cuts a longer string to fit and still
    // terminates it, so a test must keep its text short to have it arrive whole.
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    SDL_PushEvent(&e);
}

void PushWindowEvent(uint32_t window, Uint8 event, int data1 = 0, int data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    SDL_PushEvent(&e);
}

// The middle of a control, rounded down: a control 75 wide with its left at 10 gives x = 10 + 37 =
// 47. The tests push this point as a window position, so FormRect has to measure from the same
// corner as the window does.
TPoint Centre(const TControl* c) {
    const TRect r = FormRect(c);
    return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
}

} // namespace

class BackendTest : public testing::Test {
protected:
    // The order matters: the driver variable is set before the backend starts SDL, the backend is
    // registered before the form is shown so that Show can make a window in it, and the window's
    // id is asked for last.
    void SetUp() override {
        // Headless unless the caller chose a driver (SDL_VIDEODRIVER=x11 under xvfb-run).
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        backend = std::make_unique<TSdlBackend>();
        // GTEST_SKIP returns from this function at once, leaving form null, window 0 and the
        // backend unregistered. A derived SetUp goes on running after this one returns, so it has
        // to check IsSkipped() itself.
        if (!backend->Ok()) GTEST_SKIP() << "no SDL video: " << backend->Error();
        SetWindowBackend(backend.get());
        form = NewForm<TSampleForm>(app.App());
        form->Show();
        window = backend->WindowId(form);
    }
    // Runs before the members are destroyed. The backend goes before app, being declared after it,
    // so without this reset the registered pointer would dangle while the application is torn
    // down.
    void TearDown() override { SetWindowBackend(nullptr); }
    // Moves SDL's events into the application and handles what they caused.
    void Pump() {
        // With false the call comes back even when nothing is queued, which the tests that pump
        // without pushing an event rely on.
        backend->PumpEvents(false);
        app.App()->ProcessMessages();
    }

    vcltest::TTestApplication app;
    std::unique_ptr<TSdlBackend> backend;
    TSampleForm* form{nullptr};
    uint32_t window{0};
};

TEST_F(BackendTest, AShownFormGetsAWindowThatShowsItsPicture) {
    ASSERT_NE(window, 0u);
    Pump();
    // Draws what is still invalid, so that the comparison below reads a finished frame; the count
    // of at least 1 confirms that there was one.
    backend->PaintPending();
    ASSERT_GE(backend->PaintCount(form), 1);
    const TBitmap shown = backend->WindowPixels(form);
    const TBitmap expected = SnapshotToBitmap(*form);
    ASSERT_EQ(shown.Width(), expected.Width());
    ASSERT_EQ(shown.Height(), expected.Height());
    // Counts every mismatch instead of stopping at the first, so a failure tells how far apart the
    // pictures are. The mask drops the top byte, which leaves alpha out of the comparison.
    int differing = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            if ((shown.Pixel(x, y) & 0xFFFFFF) != (expected.Pixel(x, y) & 0xFFFFFF)) ++differing;
    EXPECT_EQ(differing, 0);
    // Two pictures could agree and both be wrong, so one pixel is held to a known colour. (300,
    // 260) is a bare spot of the form; other tests use it as a place with no control.
    EXPECT_EQ(shown.Pixel(300, 260), Argb(clBtnFace));
}

TEST_F(BackendTest, InvalidatedControlsAreRepainted) {
    // Gets the first paint out of the way, so that a later rise in the count can come only from
    // the edit's new text.
    Pump();
    backend->PaintPending();
    const int before = backend->PaintCount(form);
    const TRect edit = FormRect(form->edFund);
    const int inkBefore = InkCount(backend->WindowPixels(form), edit);
    form->edFund->SetText("");
    // Only PumpEvents runs here, with no PaintPending: pumping has to paint the invalid parts by
    // itself.
    backend->PumpEvents(false);
    EXPECT_GT(backend->PaintCount(form), before);
    EXPECT_LT(InkCount(backend->WindowPixels(form), edit.Inflated(-3, -3)), inkBefore);
    // Nothing invalid: no new frame.
    const int after = backend->PaintCount(form);
    backend->PumpEvents(false);
    EXPECT_EQ(backend->PaintCount(form), after);
}

TEST_F(BackendTest, MouseClicksAndDoubleClicksReachControls) {
    int clicks = 0, dbl = 0;
    form->btnNew->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    form->OnDblClick = TNotifyEvent::FromCallable([&](TObject*) { ++dbl; });
    PushClick(window, Centre(form->btnNew));
    Pump();
    EXPECT_EQ(clicks, 1);
    // A press outside the button and a release on it make no click.
    PushButton(window, true, {300, 260});
    PushButton(window, false, Centre(form->btnNew));
    Pump();
    EXPECT_EQ(clicks, 1);
    // The second press in a row is a double click.
    PushButton(window, true, {300, 260}, 1);
    PushButton(window, false, {300, 260}, 1);
    // The count of 2 is set by hand, because pushed events pass by the counting SDL does for real
    // presses. The handler is the form's own, since no control lies under this point.
    PushButton(window, true, {300, 260}, 2);
    PushButton(window, false, {300, 260}, 2);
    Pump();
    EXPECT_EQ(dbl, 1);
}

TEST_F(BackendTest, KeysAndTypedTextReachTheFocusedEdit) {
    form->edFund->SetText("");
    form->edFund->SetFocus();
    // A letter key: SDL reports the key and then its text; the character arrives once.
    PushKey(window, SDLK_a, true);
    PushText(window, "a");
    PushKey(window, SDLK_a, false);
    // Text without a key of its own (an input method) arrives as it is.
    PushText(window, "中文");
    Pump();
    // Were the key press turned into a character as well as the text event, this would read
    // "aa中文".
    EXPECT_EQ(form->edFund->Text(), "a中文");
    // Backspace takes a whole character.
    PushKey(window, SDLK_BACKSPACE, true);
    PushKey(window, SDLK_BACKSPACE, false);
    Pump();
    // "文" takes three bytes in UTF-8, so a Backspace that removed a single byte would leave a
    // broken sequence behind "a中".
    EXPECT_EQ(form->edFund->Text(), "a中");
    // With Shift, the key's own character is the capital.
    PushKey(window, SDLK_b, true, KMOD_LSHIFT);
    PushText(window, "B");
    Pump();
    EXPECT_EQ(form->edFund->Text(), "a中B");
}

TEST_F(BackendTest, TheCursorFollowsTheControlUnderTheMouse) {
    auto move = [&](TPoint p) {
        PushMotion(window, p);
        Pump();
    };
    move(Centre(form->edFund));
    EXPECT_EQ(backend->ShownCursor(), crIBeam);
    move({300, 260});
    EXPECT_EQ(backend->ShownCursor(), crDefault);
    // A cursor the application sets wins over the controls'.
    Screen->SetCursor(crHourGlass);
    move(Centre(form->edFund));
    EXPECT_EQ(backend->ShownCursor(), crHourGlass);
    // Screen is a global and not a member of the fixture, so the override is taken back here to
    // keep it from reaching past this test.
    Screen->SetCursor(crDefault);
}

TEST_F(BackendTest, HintsShowWhenTheMouseRests) {
    form->btnNew->SetHint("新建运作期|按规则生成新的运作期");
    form->btnNew->SetShowHint(true);
    backend->SetHintDelay(1);
    auto move = [&](TPoint p) {
        PushMotion(window, p);
        Pump();
    };
    // Polls until a hint appears, at most 200 rounds of 5 ms, or about a second of sleep. Running
    // out of rounds is not a failure in itself; the check after the call reports the empty hint.
    auto waitForHint = [&] {
        for (int i = 0; i < 200 && backend->ShownHint().empty(); ++i) {
            SDL_Delay(5);
            Pump();
        }
    };
    move(Centre(form->btnNew));
    waitForHint();
    // The hint text has two parts split by "|", and the window shows only the part before it.
    EXPECT_EQ(backend->ShownHint(), "新建运作期");
    // A press puts it away; a control without a hint shows none.
    PushButton(window, true, Centre(form->btnNew));
    PushButton(window, false, Centre(form->btnNew));
    Pump();
    EXPECT_EQ(backend->ShownHint(), "");
    move({300, 260});
    // Gives a hint time to appear if one were coming; checking straight after the move could pass
    // merely for being too early.
    SDL_Delay(20);
    Pump();
    EXPECT_EQ(backend->ShownHint(), "");
}

TEST_F(BackendTest, ClosingTheWindowClosesTheForm) {
    bool asked = false;
    // The handler refuses the close, so the form has to stay visible, while asked proves that the
    // request got as far as the query and was not simply lost.
    form->OnCloseQuery = TCloseQueryEvent::FromCallable([&](TObject*, bool& can) {
        asked = true;
        can = false;
    });
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    Pump();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(form->Visible());
    // Removes the refusal, so the same window event now goes through. It also drops a handler that
    // refers to a local of this test.
    form->OnCloseQuery.Clear();
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    Pump();
    EXPECT_FALSE(form->Visible());
}

TEST_F(BackendTest, TheMouseEntersControlsAndLeavesWithTheWindow) {
    PushMotion(window, Centre(form->btnNew));
    Pump();
    EXPECT_TRUE(form->btnNew->MouseInControl());
    // The leave event carries no position and no motion follows it, so the control under the mouse
    // has to be let go on this event alone.
    PushWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
    Pump();
    EXPECT_FALSE(form->btnNew->MouseInControl());
    EXPECT_EQ(Application->MouseControl(), nullptr);
}

TEST_F(BackendTest, AltF4ClosesTheForm) {
    form->edFund->SetFocus();
    PushKey(window, SDLK_F4, true, KMOD_LALT);
    // Both key events are queued before the pump, so the release is still waiting when the press
    // closes the form; handling it must cope with a form that is already hidden.
    PushKey(window, SDLK_F4, false, KMOD_LALT);
    Pump();
    EXPECT_FALSE(form->Visible());
}

TEST_F(BackendTest, ResizingTheWindowResizesTheForm) {
    // As a window manager would: the window changes, SDL reports it.
    SDL_SetWindowSize(SDL_GetWindowFromID(window), 640, 480);
    Pump();
    // The form takes the window's size as it is: 640 by 480 in SDL gives 640 by 480 here, with
    // nothing added for a frame.
    EXPECT_EQ(form->Width(), 640);
    EXPECT_EQ(form->Height(), 480);
    backend->PaintPending();
    EXPECT_EQ(backend->WindowPixels(form).Width(), 640);
}

TEST_F(BackendTest, TheModalLoopPumpsWindowEvents) {
    TSampleForm* dialog = NewForm<TSampleForm>(app.App());
    dialog->SetCaption("确认");
    int mainClicks = 0;
    form->btnNew->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++mainClicks; });
    // Once the dialog runs: a click on the main window (held back), then on the dialog's cancel button.
    bool pushed = false;
    // ShowModal does not return until the dialog ends, so the clicks have to be pushed from inside
    // its loop. The idle handler can run many times: the ModalForm check waits for the dialog to
    // be up, and pushed keeps the clicks to one round.
    app.App()->OnIdle = TIdleEvent::FromCallable([&](TObject*, bool&) {
        if (pushed || app.App()->ModalForm() != dialog) return;
        pushed = true;
        PushClick(window, Centre(form->btnNew));
        // Queued after the click on the main window, so that click is dealt with while the dialog
        // is still modal. In the other order the dialog could be gone first and the main button
        // would rightly react.
        PushClick(backend->WindowId(dialog), Centre(dialog->btnCancel));
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(pushed);
    EXPECT_EQ(mainClicks, 0);
    // The handler refers to locals of this test, while the application lives on into the fixture's
    // teardown, so it must not stay attached.
    app.App()->OnIdle.Clear();
}

TEST(SdlKeys, KeyCodesMapToVirtualKeys) {
    struct Case {
        SDL_Keycode sdl;
        Word vk;
    };
    // Letters map to their capital's code, so 'a' (97) becomes 'A' (65). Left and right modifiers
    // share one code, the keypad's Enter counts as Enter, and a key without a counterpart, here
    // F13, gives 0.
    for (Case k : {Case{SDLK_a, 'A'}, Case{SDLK_z, 'Z'}, Case{SDLK_0, '0'}, Case{SDLK_RETURN, VK_RETURN},
                   Case{SDLK_KP_ENTER, VK_RETURN}, Case{SDLK_ESCAPE, VK_ESCAPE}, Case{SDLK_F5, VK_F5},
                   Case{SDLK_DELETE, VK_DELETE}, Case{SDLK_PAGEDOWN, VK_NEXT}, Case{SDLK_KP_7, VK_NUMPAD7},
                   Case{SDLK_KP_0, VK_NUMPAD0}, Case{SDLK_LCTRL, VK_CONTROL}, Case{SDLK_RALT, VK_MENU},
                   Case{SDLK_COMMA, VK_OEM_COMMA}, Case{SDLK_F13, 0}}) {
        SCOPED_TRACE(k.sdl);
        EXPECT_EQ(SdlKeyToVirtualKey(k.sdl), k.vk);
    }
    // The second argument acts as NumLock: with false the keypad's 7 is Home and its period is
    // Delete, while a letter is unaffected.
    EXPECT_EQ(SdlKeyToVirtualKey(SDLK_KP_7, false), VK_HOME);
    EXPECT_EQ(SdlKeyToVirtualKey(SDLK_KP_PERIOD, false), VK_DELETE);
    EXPECT_EQ(SdlKeyToVirtualKey(SDLK_a, false), 'A');
    EXPECT_EQ(SdlModToShift(KMOD_LSHIFT | KMOD_RCTRL), ssShift | ssCtrl);
    EXPECT_EQ(SdlModToShift(KMOD_LALT), ssAlt);
    // Shift leaves a letter a typed character, while Ctrl turns it into a command; Enter does not
    // count as text either.
    EXPECT_TRUE(KeyTranslatesToText('A', ssShift));
    EXPECT_FALSE(KeyTranslatesToText('A', ssCtrl));
    EXPECT_FALSE(KeyTranslatesToText(VK_RETURN, 0));
    EXPECT_FALSE(KeyTranslatesToText(0xDB, 0)); // "[" comes only as text
}

// Gives the sample form's list a popup menu with a plain item, a separator, a disabled item and an
// item with a submenu, and counts the clicks on the two items that have handlers.
class PopupMenuTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip in the base SetUp ends only that function. Without this check the lines below
        // would go on with a null form.
        if (IsSkipped()) return;
        menu = new TPopupMenu(form);
        // Each call appends, so the order here is the order in the menu: view has index 0 and the
        // separator index 1, which the separator test looks up by number.
        view = Item("查看(&V)");
        Item("-");
        Item("删除")->SetEnabled(false);
        more = Item("更多");
        exportItem = new TMenuItem(form);
        exportItem->SetCaption("导出");
        more->Add(exportItem);
        form->lbItems->SetPopupMenu(menu);
        view->OnClick = TNotifyEvent::FromCallable([this](TObject*) { ++viewClicks; });
        exportItem->OnClick = TNotifyEvent::FromCallable([this](TObject*) { ++exportClicks; });
    }
    // Needs menu to be set already. Items that a test adds later land after "更多".
    TMenuItem* Item(const char* caption) {
        TMenuItem* item = new TMenuItem(form);
        item->SetCaption(caption);
        menu->Items()->Add(item);
        return item;
    }
    // Opening the menu does not block: Pump returns with the menu still up, which lets the tests
    // push further events at it.
    void OpenMenu() {
        const TPoint p = Centre(form->lbItems);
        PushButton(window, true, p, 1, SDL_BUTTON_RIGHT);
        PushButton(window, false, p, 1, SDL_BUTTON_RIGHT);
        Pump();
    }
    // The point is relative to the popup window that holds the item, so it has to be pushed with
    // that window's id. An item that is not shown has an empty rectangle and gives no usable
    // point.
    TPoint ItemCentre(const TMenuItem* item) const {
        const TRect r = backend->PopupItemRect(item);
        return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
    }
    void Motion(uint32_t win, TPoint p) {
        PushMotion(win, p);
        Pump();
    }

    TPopupMenu* menu{nullptr};
    TMenuItem *view{nullptr}, *more{nullptr}, *exportItem{nullptr};
    int viewClicks{0}, exportClicks{0};
};

TEST_F(PopupMenuTest, ARightClickOpensAMenuWindowWhoseItemsClick) {
    OpenMenu();
    ASSERT_TRUE(menu->IsOpen());
    const std::vector<uint32_t> ids = backend->PopupWindowIds();
    ASSERT_EQ(ids.size(), 1u);
    // Hovering highlights the item.
    Motion(ids[0], ItemCentre(view));
    // Motion pumps first and processes messages after, so a highlight that it caused may still be
    // unpainted; this further pump paints it before the surface is read.
    backend->PumpEvents(false);
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(ids[0]));
    ASSERT_NE(surface, nullptr);
    const TRect r = backend->PopupItemRect(view);
    Uint32 pixel = 0;
    SDL_LockSurface(surface);
    // Rows are stepped by pitch, the length of a row in bytes, which can be more than the width
    // times the bytes per pixel.
    const auto* row =
        reinterpret_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(r.Top + 1) * surface->pitch;
    // The spot is near the item's right edge, away from the caption's letters. The copy takes four
    // bytes, which suits a surface of four bytes per pixel, and SDL_GetRGB then decodes them by
    // the surface's own format.
    SDL_memcpy(&pixel, row + static_cast<size_t>(r.Right - 3) * surface->format->BytesPerPixel,
               sizeof(pixel));
    SDL_UnlockSurface(surface);
    Uint8 red = 0, green = 0, blue = 0;
    SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
    EXPECT_EQ(RGB(red, green, blue), ColorToRGB(clHighlight));
    // Kept for a look: the menu as it stands on screen.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(argb, nullptr);
    TBitmap shot(argb->w, argb->h);
    for (int y = 0; y < argb->h; ++y)
        for (int x = 0; x < argb->w; ++x)
            shot.SetPixel(x, y,
                          reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                          static_cast<size_t>(y) * argb->pitch)[x] |
                              0xFF000000u);
    SDL_FreeSurface(argb);
    EXPECT_TRUE(SaveBitmapToPng(shot, (OutputDir() / "popup-menu.png").string()));
    EXPECT_EQ(shot.Pixel(shot.Width() / 2, 1), Argb(clBtnHighlight));

    // The click goes to the popup's window id, not the form's, because the menu is a window of its
    // own.
    PushButton(ids[0], true, ItemCentre(view));
    PushButton(ids[0], false, ItemCentre(view));
    Pump();
    EXPECT_EQ(viewClicks, 1);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_TRUE(backend->PopupWindowIds().empty());
}

TEST_F(PopupMenuTest, SubmenusOpenOnHover) {
    OpenMenu();
    const uint32_t outer = backend->PopupWindowIds().at(0);
    // Hovering is enough: no press is pushed, and the submenu's window must be there after this
    // one pump. It comes second in the list, behind the outer menu.
    Motion(outer, ItemCentre(more));
    const std::vector<uint32_t> ids = backend->PopupWindowIds();
    ASSERT_EQ(ids.size(), 2u);
    Motion(ids[1], ItemCentre(exportItem));
    PushButton(ids[1], true, ItemCentre(exportItem));
    PushButton(ids[1], false, ItemCentre(exportItem));
    Pump();
    EXPECT_EQ(exportClicks, 1);
    EXPECT_EQ(viewClicks, 0);
    EXPECT_TRUE(backend->PopupWindowIds().empty());
}

TEST_F(PopupMenuTest, SeparatorsLeftWithNothingBetweenThemShowOnce) {
    // A list's menu whose middle items are hidden: a separator right after another, or one that
    // would stand first or last, is not shown.
    view->SetVisible(false);
    TMenuItem* leading = menu->Items()->Items(1); // now first: not shown
    TMenuItem* between = Item("-");
    Item("撤回")->SetVisible(false);
    TMenuItem* doubled = Item("-");
    Item("刷新");
    TMenuItem* trailing = Item("-");
    // The list now reads: view (hidden), leading, "删除", "更多", between, "撤回" (hidden), doubled,
    // "刷新", trailing. Shown are "删除", "更多", between and "刷新". Doubled goes because only a hidden
    // item parts it from between, and "刷新" keeps between from standing last.
    OpenMenu();
    ASSERT_TRUE(menu->IsOpen());
    EXPECT_TRUE(backend->PopupItemRect(leading).IsEmpty());
    EXPECT_FALSE(backend->PopupItemRect(between).IsEmpty());
    EXPECT_TRUE(backend->PopupItemRect(doubled).IsEmpty());
    EXPECT_TRUE(backend->PopupItemRect(trailing).IsEmpty());
    EXPECT_FALSE(backend->PopupItemRect(more).IsEmpty());
    // The items themselves keep their visibility.
    EXPECT_TRUE(doubled->Visible());
    menu->CloseMenu();
    Pump();
}

TEST_F(PopupMenuTest, EscapeOrAPressElsewhereClosesWithoutAClick) {
    int buttonClicks = 0;
    form->btnNew->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++buttonClicks; });
    OpenMenu();
    // Keys are pushed to the form's window, not the popup's, and still work the open menu; so do
    // Down and Enter below.
    PushKey(window, SDLK_ESCAPE, true);
    Pump();
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_TRUE(backend->PopupWindowIds().empty());

    OpenMenu();
    ASSERT_TRUE(menu->IsOpen());
    PushClick(window, Centre(form->btnNew)); // closes the menu and goes no further
    Pump();
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(buttonClicks, 0);
    EXPECT_EQ(viewClicks, 0);
    // Keys work the menu: down to the first item, Enter runs it.
    OpenMenu();
    // A freshly opened menu has nothing highlighted, so the first Down lands on view. Both keys
    // wait in the queue and are handled in this order by the one pump.
    PushKey(window, SDLK_DOWN, true);
    PushKey(window, SDLK_RETURN, true);
    Pump();
    EXPECT_EQ(viewClicks, 1);
}

TEST_F(PopupMenuTest, AMenuClosedOrFreedElsewhereTakesItsWindowAlong) {
    OpenMenu();
    ASSERT_EQ(backend->PopupWindowIds().size(), 1u);
    menu->CloseMenu();
    Pump();
    EXPECT_TRUE(backend->PopupWindowIds().empty());
    OpenMenu();
    ASSERT_EQ(backend->PopupWindowIds().size(), 1u);
    delete menu;
    // Checked before pumping, so the window has to go as part of the deletion and not in a later
    // round of messages. The last Pump then runs the loop once with the menu gone.
    EXPECT_TRUE(backend->PopupWindowIds().empty());
    Pump();
}
