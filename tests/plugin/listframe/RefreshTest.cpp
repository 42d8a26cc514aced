// The refresh: binding, keeping or restoring the current record, the sort text, the cursor and
// repainting, and errors passing on.
#include "ListFrameFixture.h"

#include <stdexcept>

#include "vcl/RecordingCanvas.h"

using namespace lftest;

namespace {

TEST_F(ListFrameTest, RefreshWithoutAHandlerChangesNothing) {
    frame->SetOnRefresh(TRefreshEvent());
    Screen->SetCursor(crHandPoint);
    frame->RefreshData();
    EXPECT_EQ(frame->dsData->DataSet(), nullptr);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
}

TEST_F(ListFrameTest, FirstRefreshBindsTheDataSetAndShowsTheRows) {
    SetUpPeriodColumns();
    Screen->SetCursor(crHandPoint);
    TCursor during = crDefault;
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        during = Screen->Cursor();
        EXPECT_EQ(ds, nullptr);
        ado->SetRecordset(ReadRowsetXml(PeriodXml(rows)));
        ds = ado;
    }));
    frame->RefreshData();
    EXPECT_EQ(during, crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    EXPECT_EQ(frame->dsData->DataSet(), ado);
    EXPECT_EQ(grid->DataSet(), ado);
    EXPECT_EQ(ado->RecordCount(), 5);
    EXPECT_EQ(ado->RecNo(), 1);
    EXPECT_FALSE(ado->ControlsDisabled());
}

TEST_F(ListFrameTest, RefreshKeepsTheCurrentRecordWhereverTheServerPutsIt) {
    SetUpPeriodColumns();
    frame->RefreshData();
    ado->SetRecNo(4);
    const Variant current = frame->GetCurrentNodeID();
    // The server now answers in reverse order with one more row in front.
    std::reverse(rows.begin(), rows.end());
    rows.insert(rows.begin(), Period{9, Day(99), Day(120), "新", 0});
    TDataSet* handed = nullptr;
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        handed = ds;
        // Repainting of the shown data set is off while the owner works.
        EXPECT_TRUE(ado->ControlsDisabled());
        ado->SetRecordset(ReadRowsetXml(PeriodXml(rows)));
        ds = ado;
    }));
    frame->RefreshData();
    EXPECT_EQ(handed, ado);
    EXPECT_EQ(frame->GetCurrentNodeID(), current);
    EXPECT_EQ(CurrentName(), "期4");
    EXPECT_EQ(ado->RecNo(), 3);
    EXPECT_FALSE(ado->ControlsDisabled());
}

TEST_F(ListFrameTest, RefreshToANodeIDThatIsGoneFallsBackToTheRowPosition) {
    SetUpPeriodColumns();
    frame->RefreshData();
    struct Case {
        int current;          // record number before
        int deleted;          // 1-based row removed by the server
        const char* expected; // name of the current record afterwards
    } cases[] = {{3, 3, "期4"}, {5, 5, "期4"}, {1, 1, "期2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        rows = Periods(5);
        frame->RefreshData();
        ado->SetRecNo(c.current);
        const Variant gone = KeyOf(rows[static_cast<size_t>(c.deleted - 1)]);
        rows.erase(rows.begin() + (c.deleted - 1));
        frame->RefreshData(gone);
        EXPECT_EQ(CurrentName(), c.expected);
    }
    // Moving to a node ID that exists wins over the position.
    rows = Periods(5);
    frame->RefreshData();
    ado->SetRecNo(1);
    frame->RefreshData(Key(rows[3].ztbh, rows[3].start));
    EXPECT_EQ(CurrentName(), "期4");
    // Strings compare without regard to letter case when the record is looked up.
    rows[2].name = "abc";
    frame->SetLookField("VC_NAME");
    frame->RefreshData();
    ado->SetRecNo(1);
    frame->RefreshData(Variant("ABC"));
    EXPECT_EQ(CurrentName(), "abc");
}

TEST_F(ListFrameTest, RefreshWithoutANodeIDDoesNotFallBackToAPosition) {
    SetUpPeriodColumns();
    frame->RefreshData();
    ado->SetRecNo(3);
    rows.erase(rows.begin() + 2);
    frame->RefreshData();
    // The record is gone and no position was remembered: the data set stays where it opened.
    EXPECT_EQ(ado->RecNo(), 1);
}

TEST_F(ListFrameTest, RefreshKeepsTheSortTextWhenSortingIsOn) {
    SetUpPeriodColumns();
    frame->SetSortEnabled(true);
    frame->RefreshData();
    ado->SetSort("VC_NAME DESC");
    frame->RefreshData();
    EXPECT_EQ(ado->Sort(), "VC_NAME DESC");
    ado->First();
    EXPECT_EQ(CurrentName(), "期5");
    // Without sorting, the new rows come in the server's order.
    frame->SetSortEnabled(false);
    frame->RefreshData();
    EXPECT_EQ(ado->Sort(), "");
}

TEST_F(ListFrameTest, AHandlerMayReplaceTheDataSet) {
    SetUpPeriodColumns();
    frame->RefreshData();
    auto* other = new TADODataSet(form);
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        other->SetRecordset(PeriodRecordset(Periods(2)));
        // The data set shown until now goes, while its controls are switched off.
        delete ado;
        ado = other;
        ds = other;
    }));
    frame->RefreshData();
    EXPECT_EQ(frame->dsData->DataSet(), other);
    EXPECT_EQ(other->RecordCount(), 2);
    EXPECT_FALSE(other->ControlsDisabled());
}

TEST_F(ListFrameTest, ErrorsPassOnAfterTheCursorAndRepaintingAreRestored) {
    SetUpPeriodColumns();
    frame->RefreshData();
    Screen->SetCursor(crHandPoint);
    frame->SetOnRefresh(
        TRefreshEvent::FromCallable([&](TDataSet*&) { throw std::runtime_error("server gone"); }));
    EXPECT_THROW(frame->RefreshData(), std::runtime_error);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    EXPECT_FALSE(ado->ControlsDisabled());

    // A key field that the data set lacks: the data set's own error.
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*& ds) {
        ado->SetRecordset(ReadRowsetXml(PeriodXml(rows)));
        ds = ado;
    }));
    frame->SetLookField("L_ZTBH;NO_SUCH");
    EXPECT_THROW(frame->RefreshData(), EDatabaseError);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    EXPECT_FALSE(ado->ControlsDisabled());
}

TEST_F(ListFrameTest, AMissingKeyFieldFailsEvenTheFirstRefresh) {
    // No node ID is read yet, but deciding where keys are read from names every key field.
    SetUpPeriodColumns();
    frame->SetLookField("L_ZTBH;NO_SUCH");
    Screen->SetCursor(crHandPoint);
    EXPECT_THROW(frame->RefreshData(), EDatabaseError);
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
}

TEST_F(ListFrameTest, FreeingTheDataSetOrTheFrameLeavesNoDanglingLinks) {
    SetUpPeriodColumns();
    frame->RefreshData();
    frame->SetMultiSelect(true);
    delete ado;
    ado = nullptr;
    EXPECT_EQ(frame->dsData->DataSet(), nullptr);
    TRecordingCanvas canvas({grid->Width(), grid->Height()});
    grid->PaintTo(canvas);
    vcltest::Click(grid, 100, 60);
    vcltest::RunIdle();
    EXPECT_FALSE(frame->acDel->Enabled());
    EXPECT_TRUE(frame->GetCurrentNodeID().IsNull());
    // A refresh whose owner has nothing to show: the selection empties.
    frame->SetOnRefresh(TRefreshEvent::FromCallable([&](TDataSet*&) {}));
    frame->RefreshData();
    EXPECT_TRUE(Selected().empty());

    // The frame goes before the data set it shows.
    auto* shown = new TADODataSet(form);
    shown->SetRecordset(PeriodRecordset(rows));
    frame->dsData->SetDataSet(shown);
    delete frame;
    frame = nullptr;
    shown->Last();
    shown->Close();
    vcltest::RunIdle();
}

TEST_F(ListFrameTest, RefreshActionAndF5RefreshTheList) {
    SetUpPeriodColumns();
    frame->RefreshData();
    grid->SetFocus();
    const int before = refreshes;
    vcltest::KeyDown(VK_F5);
    EXPECT_EQ(refreshes, before + 1);
    frame->acRefresh->Execute();
    EXPECT_EQ(refreshes, before + 2);
}

} // namespace
