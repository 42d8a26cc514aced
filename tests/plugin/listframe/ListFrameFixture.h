#pragma once
// A list frame on a shown headless form, fed by an owner whose refresh handler reads a rowset of
// operating periods (as the server would send it), with recording fake host services and the
// host's shared block holding known grid colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/ADODB.h"
#include "data/RowsetXml.h"
#include "fixtures/PeriodRecordset.h"
#include "host/znPubUtils.h"
#include "listframe/Base_ListFrame.h"
#include "rtl/SharedMemory.h"
#include "vcl/Forms.h"
#include "vcl/TestDriver.h"
#include "zn/FakeHost.h"
#include "zn/VariantList.h"

// Node IDs in failure messages: plain values as text, arrays as [a, b].
inline void PrintTo(const Variant& v, std::ostream* os) {
    if (!v.IsArray()) {
        *os << (v.IsNull() ? "Null" : v.IsEmpty() ? "Empty" : "'" + v.ToString() + "'");
        return;
    }
    *os << "[";
    for (int i = v.ArrayLowBound(); i <= v.ArrayHighBound(); ++i) {
        if (i > v.ArrayLowBound()) *os << ", ";
        PrintTo(v[i], os);
    }
    *os << "]";
}

namespace lftest {

// The colours the tests put into the shared block.
inline constexpr TColor kRowColor = 0x00F0FAFA;            // RGB(250, 250, 240)
inline constexpr TColor kEvenRowColor = 0x00FFEBDC;        // RGB(220, 235, 255)
inline constexpr TColor kSelectedRowColor = 0x0078C8FF;    // RGB(255, 200, 120)
inline constexpr TColor kUnreviewedFontColor = 0x000000C8; // RGB(200, 0, 0)

using zntest::Period;
using zntest::PeriodRecordset;

inline TDateTime Day(int n) {
    return EncodeDate(2011, 12, 1) + n;
}

// n periods: account sets 1, 2, 3 in turn, starting a day apart, named "期1", "期2", ...; review
// state (i - 1) % 6.
inline std::vector<Period> Periods(int n) {
    std::vector<Period> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({1 + (i - 1) % 3, Day(i), Day(i + 30), "期" + std::to_string(i), (i - 1) % 6});
    return rows;
}

// The rowset text the server would send for these periods.
inline std::string PeriodXml(const std::vector<Period>& rows) {
    return WriteRowsetXml(*PeriodRecordset(rows));
}

inline Variant Key(int ztbh, TDateTime start) {
    return Variant::ArrayOf({Variant(ztbh), Variant::FromDate(start)});
}
inline Variant KeyOf(const Period& p) {
    return Key(p.ztbh, p.start);
}

// A handle no other process uses, so that blocks of parallel test runs never meet.
inline HWND TestBlockHandle() {
    return static_cast<HWND>(0x30000000 + (getpid() % 0x100000) * 8);
}

// The host's shared block with the test colours, open for one test.
class TTestColourBlock {
public:
    TTestColourBlock() {
        OpenSharedBlock(TestBlockHandle());
        m_view.OpenOrCreate(SharedBlockName(TestBlockHandle()), kSharedBlockSize);
        Set(kRowColorOffset, kRowColor);
        Set(kEvenRowColorOffset, kEvenRowColor);
        Set(kSelectedRowColorOffset, kSelectedRowColor);
        Set(kUnreviewedFontColorOffset, kUnreviewedFontColor);
    }
    ~TTestColourBlock() {
        m_view.Close();
        CloseSharedBlock();
    }
    // Writes a colour as the host does: a 32-bit little-endian value at its offset.
    void Set(size_t offset, TColor colour) {
        const int32_t v = colour;
        std::memcpy(static_cast<char*>(m_view.Data()) + offset, &v, sizeof v);
    }

private:
    TSharedBlock m_view;
};

struct ListFrameTest : ::testing::Test {
    vcltest::TTestApplication app;
    TFakeHostServices host;
    TTestColourBlock colours;
    TForm* form = new TForm(Application);
    TBaseListFrame* frame = new TBaseListFrame(form);
    TADODataSet* ado = new TADODataSet(form);
    TDBGridEh* grid = frame->DBGridEh1;
    std::vector<Period> rows = Periods(5);
    int refreshes = 0;

    void SetUp() override {
        form->SetBounds(0, 0, 700, 400);
        frame->SetParent(form);
        frame->SetBounds(0, 0, 600, 300);
        frame->SetOnRefresh(TRefreshEvent::FromCallable([this](TDataSet*& ds) {
            ++refreshes;
            ado->SetRecordset(ReadRowsetXml(PeriodXml(rows)));
            ds = ado;
        }));
        form->Show();
    }

    // The operating-period list's columns and key fields, before the first refresh.
    void SetUpPeriodColumns() {
        TBaseListFrame::ApplyColumnSpec(frame->FindColumn("L_ZTBH", true), "width=60;title=账套;align=left");
        TBaseListFrame::ApplyColumnSpec(frame->FindColumn("D_KSRQ", true),
                                        "width=80;title=开始日期;align=center");
        TBaseListFrame::ApplyColumnSpec(frame->FindColumn("D_JSRQ", true),
                                        "width=80;title=结束日期;align=center");
        TBaseListFrame::ApplyColumnSpec(frame->FindColumn("VC_NAME", true), "width=80;title=名称");
        frame->SetLookField("l_ztbh;d_ksrq");
    }

    int Indicator() const { return (grid->Options() & dgIndicator) ? 1 : 0; }
    // The cell of the column with this field name in the screen row (1 = first data row).
    TRect Cell(const std::string& field, int screenRow) const {
        TColumnEh* column = frame->FindColumn(field, false);
        EXPECT_TRUE(column) << field;
        return column ? grid->CellRect(column->Index() + Indicator(), screenRow) : TRect{};
    }
    TPoint Centre(const TRect& r) const { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    void ClickCell(const std::string& field, int screenRow, TShiftState shift = 0,
                   TMouseButton button = mbLeft) {
        const TPoint p = Centre(Cell(field, screenRow));
        vcltest::Click(grid, p.x, p.y, button, shift);
    }
    void ClickRow(int screenRow, TShiftState shift = 0, TMouseButton button = mbLeft) {
        ClickCell("VC_NAME", screenRow, shift, button);
    }

    // The selection in order.
    std::vector<Variant> Selected() const {
        std::vector<Variant> out;
        if (TVariantList* s = frame->Selections())
            for (int i = 0; i < s->Count(); ++i)
                out.push_back(s->Get(i));
        return out;
    }
    std::vector<Variant> KeysOfRows(std::initializer_list<int> oneBased) const {
        std::vector<Variant> out;
        for (int i : oneBased)
            out.push_back(KeyOf(rows[static_cast<size_t>(i - 1)]));
        return out;
    }
    std::string CurrentName() const { return ado->FieldByName("VC_NAME")->AsString(); }
};

// Records the node events the frame raises, each as "what:id" with an array ID joined by "/".
struct NodeLog {
    std::vector<std::string> calls; // "open:<id>" ...
    static std::string Text(const Variant& id) {
        if (!id.IsArray()) return id.ToString();
        std::string s;
        for (int i = id.ArrayLowBound(); i <= id.ArrayHighBound(); ++i)
            s += (s.empty() ? "" : "/") + id[i].ToString();
        return s;
    }
    TEditNodeEvent Handler(const std::string& what, bool result) {
        return TEditNodeEvent::FromCallable([this, what, result](const Variant& id) {
            calls.push_back(what + ":" + Text(id));
            return result;
        });
    }
};

} // namespace lftest
