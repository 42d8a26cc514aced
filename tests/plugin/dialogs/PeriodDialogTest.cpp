#include <gtest/gtest.h>

#include "module/ZnMOVRTANIK_PLUS_Edit.h"
#include "vcl/TestDriver.h"
#include "zn/ComboBook.h"
#include "zn/FakeHost.h"

namespace {

class PeriodDialogTest : public ::testing::Test {
protected:
    vcltest::TTestApplication app;
    TFakeHostServices host;
    void SetUp() override { host.Books = {{1, "稳盈货币市场基金", "货币基金", 7}, {2, "安享货币", "货币基金", 7}}; }
};

TEST_F(PeriodDialogTest, CancelledNewPeriodLeavesTheNodeIdAlone) {
    bool shown = false;
    vcltest::QueueModalHandler([&](TCustomForm& form) {
        auto& dialog = static_cast<TFrmMOVRTANIK_PLUS_Edit&>(form);
        shown = true;
        EXPECT_EQ(dialog.Caption(), "短期理财运作期－新建");
        EXPECT_EQ(dialog.cbbZtbh->SelectedCode(), "2");
        vcltest::Click(dialog.BBtnCancel);
    });
    Variant node("untouched");
    EXPECT_FALSE(NewPeriod("2", node));
    EXPECT_TRUE(shown);
    EXPECT_EQ(node.ToString(), "untouched");
}

} // namespace
