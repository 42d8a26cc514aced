// The toolkit's wait window (shown, changed, closed, freed by its owner, or left to the host) and
// message box (buttons, icon, answers, one box over another).
#include <gtest/gtest.h>

#include "render/Snapshot.h"
#include "TestOutput.h"
#include "vcl/TestDriver.h"
#include "zn/FakeHost.h"
#include "zn/MsgBoxForm.h"
#include "zn/WaitForm.h"

using namespace vcltest;

TEST(ZnWaitForm, WithoutHostServicesTheToolkitWindowShowsChangesAndCloses) {
    TTestApplication app;
    // The toolkit's own window is used when no host is registered, so a host left over from
    // another test would make the rest meaningless.
    ASSERT_EQ(HostServices(), nullptr);
    ShowWaitForm("正在努力为您筛选数据，请稍候...");
    TznWaitForm* form = ToolkitWaitForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->MessageText(), "正在努力为您筛选数据，请稍候...");
    std::string error;
    // The picture is written into this folder, which may not exist yet when this test runs first
    // or alone.
    std::filesystem::create_directories(ZnTestRoot());
    EXPECT_TRUE(SnapshotToPng(*form, (ZnTestRoot() / "wait-form.png").string(), &error)) << error;
    ShowWaitForm("筛选数据成功");
    EXPECT_EQ(ToolkitWaitForm(), form); // the same window, its text changed
    EXPECT_EQ(form->MessageText(), "筛选数据成功");
    // Closing makes the toolkit forget the window at once, but the window itself is freed later,
    // when messages are processed. The form pointer must not be used from here on.
    CloseWaitForm();
    EXPECT_EQ(ToolkitWaitForm(), nullptr);
    ProcessMessages(); // the released window is freed
    CloseWaitForm();   // closing again is harmless
}

// Covers the time between closing a window and freeing it, when the old and the new one exist
// together.
TEST(ZnWaitForm, ShowsAgainRightAfterClosingInTheSameHandler) {
    TTestApplication app;
    ShowWaitForm("正在导出...");
    TznWaitForm* first = ToolkitWaitForm();
    CloseWaitForm();
    ShowWaitForm("正在导出第二个文件...");
    TznWaitForm* second = ToolkitWaitForm();
    ASSERT_NE(second, nullptr);
    // The comparison means something because the first window is not freed yet, so its address
    // cannot have been given to the second.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->Visible());
    EXPECT_EQ(second->Name(), "znWaitForm");
    EXPECT_EQ(second->MessageText(), "正在导出第二个文件...");
    ProcessMessages(); // the first is freed; the second stays
    EXPECT_EQ(ToolkitWaitForm(), second);
    CloseWaitForm();
}

TEST(ZnWaitForm, WithHostServicesTheHostShowsIt) {
    TTestApplication app;
    TFakeHostServices host;
    ShowWaitForm("a");
    ShowWaitForm("b");
    CloseWaitForm();
    EXPECT_EQ(ToolkitWaitForm(), nullptr);
    // The host is told of each call in turn: show a, show b, close. That makes three entries, with
    // the close last.
    ASSERT_EQ(host.WaitLog.size(), 3u);
    EXPECT_EQ(host.WaitLog[1].Text, "b");
    EXPECT_FALSE(host.WaitLog[2].Show);
    EXPECT_FALSE(host.WaitVisible);
}

TEST(ZnWaitForm, AWindowFreedByItsOwnerIsForgotten) {
    {
        TTestApplication app;
        // Calls the toolkit's window directly, without asking whether a host is registered.
        ShowToolkitWaitForm("x");
        ASSERT_NE(ToolkitWaitForm(), nullptr);
    } // the application frees its forms
    // The application was destroyed without CloseWaitForm, so the remembered pointer must have
    // been cleared by the window's own end; otherwise it would point to freed memory.
    EXPECT_EQ(ToolkitWaitForm(), nullptr);
}

// Flags 289 give two buttons, the question icon and 取消 as the default. The handler runs inside
// ShowToolkitMessageBox, so the captured values are filled in by the time the call returns.
TEST(ZnMsgBoxForm, ShowsTheButtonsOfTheFlagsAndAnswersTheOneChosen) {
    TTestApplication app;
    int seenButtons = 0;
    std::string defaultCaption;
    QueueModalHandler([&](TCustomForm& f) {
        auto& box = dynamic_cast<TznMsgBoxForm&>(f);
        seenButtons = static_cast<int>(box.Buttons.size());
        for (TButton* b : box.Buttons)
            if (b->Default()) defaultCaption = b->Caption();
        EXPECT_EQ(box.Caption(), "确认删除");
        EXPECT_EQ(box.lblText->Caption(), "请确认是否删除当前所选的记录？");
        EXPECT_EQ(box.imgIcon->Kind(), TMsgBoxIcon::Question);
        // ButtonFor looks a button up by its answer: the one for 1 is clicked, and 1 is what the
        // call returns.
        Click(box.ButtonFor(1));
    });
    EXPECT_EQ(ShowToolkitMessageBox("请确认是否删除当前所选的记录？", "确认删除", 289), 1);
    EXPECT_EQ(seenButtons, 2);
    EXPECT_EQ(defaultCaption, "取消");

    // Escape and Enter both give 2 here, but by different ways: Escape cancels, while Enter
    // presses the default button.
    QueueModalHandler([](TCustomForm&) { PressKey(VK_ESCAPE); });
    EXPECT_EQ(ShowToolkitMessageBox("q", "c", 289), 2);
    QueueModalHandler([](TCustomForm&) { PressKey(VK_RETURN); }); // the default button, Cancel
    EXPECT_EQ(ShowToolkitMessageBox("q", "c", 289), 2);
    QueueModalHandler([](TCustomForm&) {
        // Once the focus has moved to OK, Enter presses the focused button and not the default
        // one, so the answer changes from 2 to 1.
        PressKey(VK_TAB, ssShift); // from the default on to OK
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(ShowToolkitMessageBox("q", "c", 289), 1);
}

TEST(ZnMsgBoxForm, TheIconIsADiscOfItsKindsColour) {
    TTestApplication app;
    for (int flags : {16, 48, 64, 289}) {
        SCOPED_TRACE(flags);
        // The box is a local object shown without a modal loop, so no handler is needed and it is
        // destroyed at the end of each round.
        TznMsgBoxForm box(Application, "请确认是否删除当前所选的记录？", "确认删除", flags);
        box.Show();
        const TBitmap picture = SnapshotToBitmap(box);
        std::string error;
        std::filesystem::create_directories(ZnTestRoot());
        const std::string path = (ZnTestRoot() / ("msgbox-" + std::to_string(flags) + ".png")).string();
        EXPECT_TRUE(SaveBitmapToPng(picture, path, &error)) << error;
        const TRect icon = box.imgIcon->BoundsRect();
        // Taken two pixels left of the icon, outside its bounds, as the colour to compare with.
        const uint32_t ground = picture.Pixel(icon.Left - 2, icon.Top + 1);
        const int midX = (icon.Left + icon.Right) / 2, midY = (icon.Top + icon.Bottom) / 2;
        // The edges' middles are the disc's, its corners the box's ground.
        EXPECT_NE(picture.Pixel(icon.Left + 1, midY), ground);
        EXPECT_NE(picture.Pixel(midX, icon.Top + 1), ground);
        EXPECT_EQ(picture.Pixel(icon.Left, icon.Top), ground);
        // Right and Bottom lie just outside the rectangle, so the last pixel inside is one less on
        // both axes.
        EXPECT_EQ(picture.Pixel(icon.Right - 1, icon.Bottom - 1), ground);
    }
}

// With OK as the sole button there is no answer for Cancel, so Escape gives 1 as well. So does a
// box closed with no handler queued.
TEST(ZnMsgBoxForm, AnOkBoxAnswersOkHoweverItCloses) {
    TTestApplication app;
    QueueModalHandler([](TCustomForm& f) {
        auto& box = dynamic_cast<TznMsgBoxForm&>(f);
        EXPECT_EQ(box.Buttons.size(), 1u);
        EXPECT_EQ(box.Buttons[0]->Caption(), "确定");
        EXPECT_EQ(box.imgIcon->Kind(), TMsgBoxIcon::Warning);
        PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(ShowToolkitMessageBox("开始日期不能大于结束日期", "提示", 48), 1);
    EXPECT_EQ(ShowToolkitMessageBox("no handler: closed at once", "提示", 16), 1);
}

// The inner handler is queued while the outer one runs, so the next modal loop takes it. The outer
// Enter is pressed after the inner box has returned, and so reaches the first box.
TEST(ZnMsgBoxForm, ABoxShownWhileAnotherIsOpenIsShownToo) {
    TTestApplication app;
    int inner = 0;
    QueueModalHandler([&](TCustomForm&) {
        // A handler that runs inside the first box's loop shows a box of its own.
        QueueModalHandler([](TCustomForm&) { PressKey(VK_RETURN); });
        inner = ShowToolkitMessageBox("获取数据失败", "获取记录", 48);
        PressKey(VK_RETURN);
    });
    EXPECT_EQ(ShowToolkitMessageBox("请确认", "确认", 1), 1);
    EXPECT_EQ(inner, 1);
}
