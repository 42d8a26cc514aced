// Forms: modal loop worked by handlers, modal results, Default and Cancel buttons, closing,
// positions, creation and destruction events, the screen, clipboard and resources.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "vcl/Backend.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/Clipbrd.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Resources.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// A dialog like the system's: OK with a modal result, Cancel answering Escape, an edit-like
// button to hold the focus.
class TDialog : public TForm {
public:
    explicit TDialog(TComponent* owner) : TForm(owner) {
        // The size 429 x 322 enters the centring arithmetic of
        // PositionCentresOnTheMainFormOrTheScreen.
        SetBounds(0, 0, 429, 322);
        SetBorderStyle(bsDialog);
        SetPosition(poMainFormCenter);
        ok = new TBitBtn(this);
        ok->SetParent(this);
        ok->SetCaption("确定");
        ok->SetBounds(222, 280, 85, 25);
        ok->SetModalResult(mrOk);
        cancel = new TBitBtn(this);
        cancel->SetParent(this);
        cancel->SetCaption("取消");
        cancel->SetBounds(326, 280, 85, 25);
        cancel->SetModalResult(mrCancel);
        cancel->SetCancel(true);
        field = new TCheckBox(this);
        field->SetParent(this);
        field->SetBounds(10, 10, 100, 17);
        // The check box is created last but moved to the front of the tab order, so it has the
        // focus when the dialog opens; the Escape and Enter test relies on that.
        field->SetTabOrder(0);
        // Set in the constructor so that it is in place when NewForm fires the event after
        // construction; created is expected to be true once NewForm returns.
        OnCreate = TNotifyEvent(this, &TDialog::FormCreate);
    }
    void FormCreate(TObject*) { created = true; }
    // These controls are created with the dialog as owner, which frees them; tests must not delete
    // them.
    TBitBtn* ok;
    TBitBtn* cancel;
    TCheckBox* field;
    bool created = false;
};

struct FormsTest : ::testing::Test {
    TTestApplication app;
};

TEST_F(FormsTest, ModalResultButtonClosesTheModalForm) {
    auto* dlg = NewForm<TDialog>(Application);
    EXPECT_TRUE(dlg->created);
    bool sawModal = false;
    // Queued before ShowModal because that call does not return until the form has closed; the
    // handler runs inside it.
    QueueModalHandler([&](TCustomForm& f) {
        sawModal = f.Modal() && f.Visible() && Application->ModalForm() == &f;
        Click(static_cast<TDialog&>(f).field);
        Click(static_cast<TDialog&>(f).ok);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(dlg->field->Checked());
    EXPECT_FALSE(dlg->Visible());
    EXPECT_FALSE(dlg->Modal());
    delete dlg;
}

TEST_F(FormsTest, EscapeRunsTheCancelButtonAndEnterTheDefaultOne) {
    auto* dlg = NewForm<TDialog>(Application);
    QueueModalHandler([](TCustomForm&) { PressKey(VK_ESCAPE); });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    // Made the default button only now, between two showings of the same dialog; the constructor
    // sets none.
    dlg->ok->SetDefault(true);
    QueueModalHandler([](TCustomForm& f) {
        // The focus is on a check box here, so Enter falls through to the default button.
        EXPECT_TRUE(static_cast<TDialog&>(f).field->Focused());
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    // With the focus on a button, Enter presses that button, not the default one.
    QueueModalHandler([](TCustomForm& f) {
        static_cast<TDialog&>(f).cancel->SetFocus();
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    delete dlg;
}

TEST_F(FormsTest, WithoutHandlerOrBackendShowModalClosesWithCancel) {
    auto* dlg = NewForm<TDialog>(Application);
    int shows = 0;
    dlg->OnShow = TNotifyEvent::FromCallable([&](TObject*) { ++shows; });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(dlg->Visible());
    delete dlg;
}

TEST_F(FormsTest, CloseQueryCanKeepAModalFormOpen) {
    auto* dlg = NewForm<TDialog>(Application);
    bool allow = false;
    // The event reads allow by reference, so setting the variable later changes the answer without
    // a new handler.
    dlg->OnCloseQuery = TCloseQueryEvent::FromCallable([&](TObject*, bool& can) { can = allow; });
    std::vector<TModalResult> seen;
    QueueModalHandler([&](TCustomForm& f) {
        Click(static_cast<TDialog&>(f).ok);
        seen.push_back(f.ModalResult());
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel); // refused, then nobody left to work it
    allow = true;
    QueueModalHandler([](TCustomForm& f) { Click(static_cast<TDialog&>(f).ok); });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    delete dlg;
}

TEST_F(FormsTest, NestedModalFormsTakeTheQueuedHandlersInTurn) {
    auto* outer = NewForm<TDialog>(Application);
    auto* inner = NewForm<TDialog>(Application);
    TModalResult innerResult = mrNone;
    // The inner form is shown from within the click on the outer one, so the second queued handler
    // runs to its end before the first continues.
    outer->field->OnClick = TNotifyEvent::FromCallable([&](TObject*) { innerResult = inner->ShowModal(); });
    QueueModalHandler([&](TCustomForm&) {
        Click(outer->field);
        // Input to the outer form while the inner one is modal goes nowhere.
    });
    QueueModalHandler([&](TCustomForm& f) {
        EXPECT_EQ(&f, inner);
        // A working click would set mrCancel on the outer form, so the mrNone that follows shows
        // that it was ignored.
        Click(outer->cancel);
        EXPECT_EQ(outer->ModalResult(), mrNone);
        Click(inner->ok);
    });
    // The outer handler ends without choosing a result, and with no handler left the form closes
    // with mrCancel. It does not come from the ignored click.
    EXPECT_EQ(outer->ShowModal(), mrCancel);
    EXPECT_EQ(innerResult, mrOk);
    EXPECT_EQ(Application->PendingModalHandlers(), 0u);
}

TEST_F(FormsTest, ShowModalOfAVisibleFormIsRefused) {
    auto* dlg = NewForm<TDialog>(Application);
    dlg->Show();
    EXPECT_THROW(dlg->ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, PositionCentresOnTheMainFormOrTheScreen) {
    TForm* main = nullptr;
    // The first form made through CreateForm becomes the main form, which the dialog's position
    // refers to.
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    main->SetBounds(100, 100, 1044, 529);
    main->Show();
    auto* dlg = NewForm<TDialog>(Application);
    dlg->Show();
    // The halves are rounded down: 615 / 2 is 307, so the left edge is 407; 207 / 2 is 103, so the
    // top is 203.
    EXPECT_EQ(dlg->Left(), 100 + (1044 - 429) / 2);
    EXPECT_EQ(dlg->Top(), 100 + (529 - 322) / 2);
    auto* centred = new TForm(Application);
    centred->SetBounds(0, 0, 200, 100);
    centred->SetPosition(poScreenCenter);
    centred->Show();
    EXPECT_EQ(centred->Left(), (Screen->Width() - 200) / 2);
}

TEST_F(FormsTest, CloseHidesOrFreesAndTheMainFormEndsTheApplication) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    auto* other = new TForm(Application);
    other->Show();
    other->Close();
    EXPECT_FALSE(other->Visible());
    bool destroyed = false;
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer for
    // the event's constructor.
    other->OnClose = TCloseEvent(+[](TObject*, TCloseAction& a) { a = caFree; });
    other->OnDestroy = TNotifyEvent::FromCallable([&](TObject*) { destroyed = true; });
    // The first Close only hid the form, so it is shown again for a second Close, now with caFree.
    other->Show();
    other->Close();
    EXPECT_FALSE(destroyed); // released: freed once the waiting messages are handled
    ProcessMessages();
    EXPECT_TRUE(destroyed);
    main->Show();
    main->Close();
    EXPECT_TRUE(Application->Terminated());
}

// A form whose destruction handler uses its own members.
class TTrackingForm : public TForm {
public:
    // The log is not owned and must outlive the form, whose destruction still writes to it.
    TTrackingForm(TComponent* owner, std::vector<std::string>* log) : TForm(owner), m_log(log) {
        // The handler reads m_title, a member of this class, so the event has to fire before this
        // class's part of the object is destroyed.
        OnDestroy = TNotifyEvent(this, &TTrackingForm::FormDestroy);
    }
    void FormDestroy(TObject*) { m_log->push_back("destroy " + m_title); }
    std::string m_title{"whole"};

private:
    std::vector<std::string>* m_log;
};

// Uses no fixture, because the application has to end inside the test for the checks after the
// block.
TEST(FormsLifetime, OwnersFreeFormsWhileTheyAreWhole) {
    std::vector<std::string> log;
    {
        TTestApplication app;
        new TTrackingForm(Application, &log);
        auto* owner = new TForm(Application);
        new TTrackingForm(owner, &log);
        // Deleting the owner frees the form it owns and gives the first log entry; the second
        // comes when the application goes at the end of the block.
        delete owner;
        EXPECT_EQ(log.size(), 1u);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"destroy whole", "destroy whole"}));
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(Screen, nullptr);
}

TEST_F(FormsTest, FramesFindTheirFormAndScreenTracksForms) {
    auto* form = new TForm(Application);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* frame = new TFrame(form);
    frame->SetParent(panel);
    // The search passes from the frame through the panel to the form; a frame is not taken for a
    // form itself, nor counted by the screen below.
    EXPECT_EQ(GetParentForm(frame), form);
    EXPECT_EQ(GetParentForm(form), form);
    EXPECT_EQ(Screen->FormCount(), 1);
    form->Show();
    EXPECT_EQ(Screen->ActiveForm(), form);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    Screen->SetCursor(crDefault);
}

TEST(Clipboard, HoldsText) {
    Clipboard()->SetAsText("2024-01-31");
    EXPECT_TRUE(Clipboard()->HasText());
    EXPECT_EQ(Clipboard()->AsText(), "2024-01-31");
    Clipboard()->Clear();
    EXPECT_FALSE(Clipboard()->HasText());
}

// A 2 x 2 24-bit bottom-up BMP: blue, green / red, white (top row first in the image).
std::vector<uint8_t> SmallBmp() {
    std::vector<uint8_t> b = {'B', 'M'};
    // Appends the n lowest bytes of v, the least significant first, as BMP fields are stored;
    // le(54, 4) gives 54, 0, 0, 0.
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Two pixels of 3 bytes make 6, and BMP rows are padded to a multiple of 4, hence 8. With 54
    // bytes of headers (14 + 40) the file is 70 bytes long.
    const uint32_t stride = 8, dataSize = stride * 2;
    le(54 + dataSize, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(2, 4);
    le(2, 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    le(dataSize, 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    // Bottom row first: red, white.
    for (uint8_t v : {0, 0, 255, 255, 255, 255, 0, 0})
        b.push_back(v);
    // Top row: blue, green.
    for (uint8_t v : {255, 0, 0, 0, 255, 0, 0, 0})
        b.push_back(v);
    return b;
}

TEST(Resources, BitmapsLoadByModuleAndName) {
    const std::vector<uint8_t> bmp = SmallBmp();
    // The address of a function in this program identifies the module that the resource is
    // registered under.
    const HINSTANCE module = ModuleHandleOf(reinterpret_cast<const void*>(&SmallBmp));
    ASSERT_NE(module, 0u);
    {
        // The registration lasts until the end of this block, which is why the same name is not
        // found afterwards.
        TResourceRegistration reg(reinterpret_cast<const void*>(&SmallBmp), "MAP_TOOLS", bmp.data(),
                                  bmp.size());
        TImage image(nullptr);
        // Registered in capitals and asked for in small letters: the lookup ignores case.
        image.Picture().Bitmap().LoadFromResourceName(module, "map_tools");
        ASSERT_NE(image.Picture().Graphic(), nullptr);
        const TBitmap& b = *image.Picture().Graphic();
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(b.BitsPerPixel(), 24);
        // Pixel returns alpha, red, green and blue from the highest byte down. A 24-bit image has
        // no alpha, so each pixel reads as opaque FF.
        EXPECT_EQ(b.Pixel(0, 0), 0xFF0000FFu);
        EXPECT_EQ(b.Pixel(1, 0), 0xFF00FF00u);
        EXPECT_EQ(b.Pixel(0, 1), 0xFFFF0000u);
    }
    TBitmap again;
    EXPECT_THROW(again.LoadFromResourceName(module, "MAP_TOOLS"), EResNotFound);
    std::vector<uint8_t> truncated = SmallBmp();
    // 60 of the 70 bytes: the headers are whole but the pixel rows are cut short, which must be
    // refused and leave the bitmap empty.
    truncated.resize(60);
    EXPECT_FALSE(again.LoadFromBmp(truncated));
    EXPECT_TRUE(again.Empty());
}

// A 1 x 2 top-down 32-bit BMP with a version 4 header: a half-transparent red over a clear pixel;
// `alphaMask` is the header's alpha mask.
std::vector<uint8_t> AlphaBmp(uint32_t alphaMask) {
    std::vector<uint8_t> b = {'B', 'M'};
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(14 + 108 + 8, 4);
    le(0, 4);
    le(14 + 108, 4);
    le(108, 4);
    le(1, 4);
    // A negative height marks the rows as stored top first; the cast keeps the two's complement
    // bits of -2.
    le(static_cast<uint32_t>(-2), 4);
    le(1, 2);
    le(32, 2);
    le(3, 4);
    le(8, 4);
    for (int i = 0; i < 4; ++i)
        le(0, 4);
    // In the order red, green, blue, alpha. An alpha mask of 0 says that the fourth byte of a
    // pixel means nothing.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, alphaMask})
        le(mask, 4);
    // The fields written so far take 70 bytes; the rest of the header is filled with zeros up to
    // 122, where the pixels begin.
    b.resize(14 + 108, 0);
    // Each pixel is blue, green, red, alpha: 0, 0, 255, 128 reads as 80FF0000 when the alpha mask
    // is declared.
    for (uint8_t v : {0, 0, 255, 128, 9, 9, 9, 0})
        b.push_back(v);
    return b;
}

TEST(Resources, ThirtyTwoBitBitmapsKeepTheirAlphaOnlyWhenTheHeaderDeclaresIt) {
    TBitmap b;
    ASSERT_TRUE(b.LoadFromBmp(AlphaBmp(0xFF000000)));
    EXPECT_EQ(b.Pixel(0, 0), 0x80FF0000u);
    EXPECT_EQ(b.Pixel(0, 1), 0x00090909u);
    // The pixel bytes are the same as before, but without a mask their alpha of 128 and 0 is
    // ignored and both pixels become opaque.
    ASSERT_TRUE(b.LoadFromBmp(AlphaBmp(0)));
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(0, 1), 0xFF090909u);
}

TEST(Resources, FilesEmbeddedAtBuildTimeBelongToTheirTarget) {
    std::ifstream in(ZN_EMBEDDED_FILE, std::ios::binary);
    // The parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    // A file that could not be opened gives an empty vector, so the test stops here instead of
    // comparing against nothing.
    ASSERT_FALSE(expected.empty());
    const HINSTANCE program = ModuleHandleOf(reinterpret_cast<const void*>(&SmallBmp));
    const std::vector<uint8_t>* data = FindResource(program, "zn_embedded");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(*data, expected);
    // Module 0 finds it without naming the module, and the equal pointers show that both lookups
    // return the same stored data.
    EXPECT_EQ(FindResource(0, "ZN_EMBEDDED"), data);
    // Another module's lookup does not see it.
    EXPECT_EQ(FindResource(ModuleHandleOf(reinterpret_cast<const void*>(&FindResource)), "ZN_EMBEDDED"),
              nullptr);
}

} // namespace

namespace {

// A window backend that plays a script of input events, one per pump.
class TScriptedBackend : public IWindowBackend {
public:
    std::vector<std::function<void()>> script;
    size_t next = 0;
    int shown = 0, hidden = 0, invalidated = 0, changed = 0, pumps = 0;
    void ShowForm(TCustomForm*) override { ++shown; }
    void FormChanged(TCustomForm*) override { ++changed; }
    void HideForm(TCustomForm*) override { ++hidden; }
    void DestroyForm(TCustomForm*) override {}
    void InvalidateForm(TCustomForm*, const TRect&) override { ++invalidated; }
    bool PumpEvents(bool) override {
        // Give up after the script (a hang would show as a failed test, not a stuck run).
        if (++pumps > 100) return false;
        // The index moves on before the step runs, so a step that pumps events itself gets the
        // next one and does not repeat its own. Once the script is used up, pumps still return
        // true until the limit.
        if (next < script.size()) script[next++]();
        return true;
    }
    void WakeUp() override {}
};

TEST_F(FormsTest, TheBackendDrivesTheModalLoopThroughTheSameInputPath) {
    TScriptedBackend backend;
    SetWindowBackend(&backend);
    auto* dlg = NewForm<TDialog>(Application);
    backend.script.push_back([] {}); // nothing at first: the loop goes idle
    backend.script.push_back([&] {
        // The point (5, 5) of the button in form coordinates, as MouseInput expects. Messages are
        // left to the modal loop, unlike with the Click helper.
        const TPoint p = dlg->ok->ClientToParent({5, 5}, dlg);
        Application->MouseInput(dlg, TMouseAction::Down, mbLeft, 0, p);
        Application->MouseInput(dlg, TMouseAction::Up, mbLeft, 0, p);
    });
    int idles = 0;
    Application->OnIdle = TIdleEvent::FromCallable([&](TObject*, bool&) { ++idles; });
    const TModalResult r = dlg->ShowModal();
    // Taken out before the dialog is deleted and before the local backend goes out of scope, so
    // nothing calls it afterwards.
    SetWindowBackend(nullptr);
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(backend.shown, 1);
    EXPECT_EQ(backend.hidden, 1);
    EXPECT_GT(backend.invalidated, 0); // the pressed button repainted
    // Fewer pumps than the limit means that the click ended the loop, not the backend giving up.
    EXPECT_LT(backend.pumps, 100);
    EXPECT_GT(idles, 0);
    delete dlg;
}

// Records which parts of which form were asked to repaint.
class TRepaintLog : public TScriptedBackend {
public:
    std::vector<std::pair<TCustomForm*, TRect>> rects;
    void InvalidateForm(TCustomForm* form, const TRect& r) override { rects.emplace_back(form, r); }
    // Only a request for exactly the control's rectangle counts; repainting the whole form or a
    // larger area does not. For the button at (10, 10) sized 80 x 24 that is Bounds(10, 10, 80,
    // 24).
    bool Asked(TCustomForm* form, const TControl* control) const {
        const TRect want =
            Bounds(control->ClientToParent({0, 0}, form).x, control->ClientToParent({0, 0}, form).y,
                   control->Width(), control->Height());
        for (const auto& [f, r] : rects)
            if (f == form && r == want) return true;
        return false;
    }
};

TEST_F(FormsTest, AnotherFormBecomingActiveRepaintsTheFocusedControlsOfBoth) {
    TRepaintLog backend;
    SetWindowBackend(&backend);
    auto* main = new TForm(Application);
    auto* edit = new TButton(main);
    edit->SetParent(main);
    edit->SetBounds(10, 10, 80, 24);
    main->Show();
    ASSERT_TRUE(edit->Focused());
    auto* dialog = new TForm(Application);
    auto* ok = new TButton(dialog);
    ok->SetParent(dialog);
    ok->SetBounds(20, 30, 80, 24);
    // Drops the repaints recorded while the forms were set up, so a match can only come from the
    // change of active form.
    backend.rects.clear();
    dialog->Show();
    EXPECT_FALSE(edit->Focused());
    EXPECT_TRUE(backend.Asked(main, edit)); // its focus mark goes
    backend.rects.clear();
    // Hiding the dialog makes the main form active again, and its button regains the focus without
    // being asked.
    dialog->Hide();
    EXPECT_TRUE(edit->Focused());
    EXPECT_TRUE(backend.Asked(main, edit)); // and comes back
    SetWindowBackend(nullptr);
    delete dialog;
    delete main;
}

TEST_F(FormsTest, SetWindowPosRedrawsTheFrameInPlaceOrMovesSizesAndReordersAsItsFlagsAllow) {
    TScriptedBackend backend;
    SetWindowBackend(&backend);
    auto* form = new TForm(Application);
    form->SetBounds(10, 20, 300, 200);
    auto* a = new TPanel(form);
    a->SetParent(form);
    a->SetBounds(0, 0, 50, 40);
    auto* b = new TPanel(form);
    b->SetParent(form);
    form->Show();
    // Showing the form has already raised these counters, so the checks compare with their values
    // from here.
    const int changed = backend.changed, invalidated = backend.invalidated;
    // The flags switch off moving, sizing and reordering, so the zeros passed are ignored and the
    // form keeps its bounds.
    EXPECT_TRUE(SetWindowPos(form->Handle(), 0, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED));
    EXPECT_EQ(form->BoundsRect(), Bounds(10, 20, 300, 200));
    EXPECT_EQ(backend.changed, changed + 1);
    EXPECT_GT(backend.invalidated, invalidated);
    EXPECT_EQ(form->Controls(0), a);
    // The position is taken but the 0 x 0 size is ignored. The topmost control is last in the
    // list, so panel a moves from index 0 to 1.
    EXPECT_TRUE(SetWindowPos(a->Handle(), HWND_TOP, 5, 6, 0, 0, SWP_NOSIZE));
    EXPECT_EQ(a->BoundsRect(), Bounds(5, 6, 50, 40));
    EXPECT_EQ(form->Controls(1), a);
    // The reverse case: the size is taken, the position (0, 0) is ignored, and the bottom place is
    // index 0.
    EXPECT_TRUE(SetWindowPos(a->Handle(), HWND_BOTTOM, 0, 0, 70, 80, SWP_NOMOVE));
    EXPECT_EQ(a->BoundsRect(), Bounds(5, 6, 70, 80));
    EXPECT_EQ(form->Controls(0), a);
    SetWindowBackend(nullptr);
    // The handle is fetched while the panel exists; after the delete it names no window, and the
    // call must return false.
    const HWND gone = b->Handle();
    delete b;
    EXPECT_FALSE(SetWindowPos(gone, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
}

} // namespace
