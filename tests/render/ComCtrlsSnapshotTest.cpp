// A module-like window: tool bar with images and captions, navigation tree, date pickers, drawn
// through the renderer and checked at the pixels that matter.
#include <gtest/gtest.h>

#include "PixelTools.h"
#include "render/Renderer.h"
#include "render/Snapshot.h"
#include "SampleForm.h"
#include "vcl/ComCtrls.h"
#include "vcl/TestDriver.h"

using namespace rt;

namespace {

// Builds a form like a working module screen, renders it once to a PNG and reads that image back
// to check it. The form keeps pointers to its controls so that the test can turn each one into a
// rectangle in form coordinates and count pixels inside it. The renderer is activated before the
// form is created, and the form is shown before the snapshot is taken. Most checks are thresholds
// on pixel counts, with a few exact colours at fixed offsets.
class TModuleLikeForm : public TForm {
public:
    explicit TModuleLikeForm(TComponent* owner) : TForm(owner) {
        SetCaption("短期理财运作期");
        SetBounds(50, 50, 640, 360);
        SetFontName("宋体");
        SetFontHeight(-12);
        images = new TImageList(this);
        images->SetWidth(16);
        images->SetHeight(16);
        // The order here fixes the image indexes used below: 0 to 3 are the tool buttons'
        // pictures, 4 is the folder of the root node and 5 the document of its children.
        for (TStockGlyph g : {TStockGlyph::New, TStockGlyph::Delete, TStockGlyph::Excel, TStockGlyph::Print,
                              TStockGlyph::Folder, TStockGlyph::Document})
            images->Add(StockGlyph(g, 16, 16));

        toolBar = new TToolBar(this);
        toolBar->SetParent(this);
        toolBar->SetAlign(alTop);
        toolBar->SetShowCaptions(true);
        toolBar->SetImages(images);
        toolBar->SetButtonWidth(56);
        toolBar->SetButtonHeight(38);
        toolBar->SetFlat(true);
        toolBar->SetAutoSize(true);
        const char* captions[] = {"新建", "删除", "导出", "打印"};
        // One index picks the caption, the picture and the slot in buttons, so captions must stay
        // in the order of the first four glyphs.
        for (int i = 0; i < 4; ++i) {
            auto* b = new TToolButton(this);
            b->SetParent(toolBar);
            b->SetCaption(captions[i]);
            b->SetImageIndex(i);
            buttons[i] = b;
        }
        // The test relies on button 1 being the only disabled one: it expects almost no colour
        // there and skips its caption check.
        buttons[1]->SetEnabled(false);

        tree = new TTreeView(this);
        tree->SetParent(this);
        tree->SetAlign(alLeft);
        tree->SetWidth(170);
        tree->SetImages(images);
        TTreeNode* root = tree->Items().AddChild(nullptr, "业务类别");
        root->SetImageIndex(4);
        leaf = tree->Items().AddChild(root, "短期理财运作期");
        leaf->SetImageIndex(5);
        TTreeNode* other = tree->Items().AddChild(root, "收益分配");
        other->SetImageIndex(5);
        // Opens the root so that its two children are in view; they have no children of their own,
        // so there is nothing deeper to expand.
        root->Expand(false);
        tree->SetSelected(leaf);

        // Takes the area left by the tool bar and the tree. The positions passed to Place below
        // are relative to this panel, not to the form.
        panel = new TPanel(this);
        panel->SetParent(this);
        panel->SetAlign(alClient);
        panel->SetCaption("");
        dtpBegin = Place<TDateTimePicker>(this, panel, 80, 12, 110, 21, "dtpBegin");
        dtpBegin->SetDate(EncodeDate(2024, 1, 1));
        dtpEnd = Place<TDateTimePicker>(this, panel, 280, 12, 110, 21, "dtpEnd");
        dtpEnd->SetDate(EncodeDate(2024, 1, 31));
        calendar = Place<TMonthCalendar>(this, panel, 12, 50, 230, 170, "calendar");
        // The test looks for the 17th as the highlighted day and the 18th as an ordinary one, so
        // this date and those checks must change together.
        calendar->SetDate(EncodeDate(2024, 1, 17));
        auto* l1 = Place<TLabel>(this, panel, 12, 16, 60, 12);
        l1->SetCaption("开始日期");
        auto* l2 = Place<TLabel>(this, panel, 210, 16, 60, 12);
        l2->SetCaption("结束日期");
    }
    TImageList* images;
    TToolBar* toolBar;
    TToolButton* buttons[4]{};
    TTreeView* tree;
    TTreeNode* leaf;
    TPanel* panel;
    TDateTimePicker *dtpBegin, *dtpEnd;
    TMonthCalendar* calendar;
};

// Tells colour from grey by the spread between the strongest and weakest channel; alpha is
// ignored. A grey such as 0x808080 has spread 0, while 0x217346 gives 115 - 33 = 82 and counts as
// coloured.
bool Coloured(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
}

} // namespace

TEST(ComCtrlsSnapshot, ToolBarTreeAndPickersLookTheirPart) {
    vcltest::TTestApplication app;
    ActivateRenderer();
    TModuleLikeForm* form = NewForm<TModuleLikeForm>(app.App());
    form->Show();
    const std::string path = (OutputDir() / "module-like.png").string();
    std::string error;
    ASSERT_TRUE(SnapshotToPng(*form, path, &error)) << error;
    const TBitmap b = LoadBitmapFromPng(path);
    // One image pixel per form pixel: the rectangles from FormRect index the bitmap directly,
    // without scaling.
    ASSERT_EQ(b.Width(), 640);

    // Tool buttons in order, each with a picture above its caption; the disabled one is greyed.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TRect r = FormRect(form->buttons[i]);
        if (i > 0) {
            EXPECT_GT(r.Left, FormRect(form->buttons[i - 1]).Left);
        }
        // The upper half is taken as the picture and the rest as the caption; a button 38 high
        // splits at 19.
        const TRect picture = Rect(r.Left, r.Top, r.Right, r.Top + r.Height() / 2);
        // Anything that differs from the button face counts, so the greyed picture of the disabled
        // button passes too.
        EXPECT_GT(CountPixels(b, picture, [](uint32_t p) { return p != Argb(clBtnFace); }), 20);
        if (i != 1) {
            EXPECT_GT(InkCount(b, Rect(r.Left, r.Top + r.Height() / 2, r.Right, r.Bottom)), 20);
        }
    }
    EXPECT_GT(CountPixels(b, FormRect(form->buttons[2]), Coloured), 20); // the green sheet
    EXPECT_LT(CountPixels(b, FormRect(form->buttons[1]), Coloured), 5);  // a grey cross

    // The tree: white, with the selected node highlighted and the others' text in ink.
    const TRect tree = FormRect(form->tree);
    EXPECT_GT(CountPixels(b, tree, [](uint32_t p) { return p == Argb(clWindow); }),
              tree.Width() * tree.Height() / 2);
    EXPECT_GT(CountPixels(b, tree, [](uint32_t p) { return p == Argb(clHighlight); }), 100);
    EXPECT_GT(InkCount(b, tree), 100);

    // Date pickers: white fields with the date inside and a grey drop-down button.
    const TRect picker = FormRect(form->dtpEnd);
    // Only the left half is searched, 2 pixels in from the edges, so that neither the frame nor
    // the drop-down button adds to the count.
    EXPECT_GT(MarkCount(b, Rect(picker.Left + 2, picker.Top + 2, picker.Left + picker.Width() / 2,
                                picker.Bottom - 2)),
              30);
    // For a picker 110 wide this samples x = 63, past the date text, and the next line samples x =
    // 104, on the button.
    EXPECT_EQ(b.Pixel(picker.Left + picker.Width() / 2 + 8, picker.Top + 4), Argb(clWindow));
    EXPECT_EQ(b.Pixel(picker.Right - 6, picker.Top + 4), Argb(clBtnFace));

    // The month calendar: a white sheet with its title, weekday row and day numbers, the chosen
    // day highlighted and no ink in the margin between the cells.
    const TRect cal = FormRect(form->calendar);
    // TitleRect and CellRect are relative to the calendar, so both are shifted by this origin
    // before the bitmap is read.
    const TPoint origin{cal.Left, cal.Top};
    EXPECT_GT(CountPixels(b, cal, [](uint32_t p) { return p == Argb(clWindow); }),
              cal.Width() * cal.Height() / 3);
    EXPECT_GT(InkCount(b, form->calendar->TitleRect().Offset(origin.x, origin.y)), 30);
    // Stays 0 if no cell carries the 17th, which makes the check after the loops fail.
    int highlighted = 0;
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 7; ++col) {
            const TRect c = form->calendar->CellRect(row, col).Offset(origin.x, origin.y);
            // Cells are found by their date, not their position, so the test does not depend on
            // which weekday starts the row.
            if (form->calendar->CellDate(row, col) == EncodeDate(2024, 1, 17)) {
                highlighted = CountPixels(b, c, [](uint32_t p) { return p == Argb(clHighlight); });
            } else if (form->calendar->CellDate(row, col) == EncodeDate(2024, 1, 18)) {
                EXPECT_GT(MarkCount(b, c), 8);
            }
        }
    EXPECT_GT(highlighted, 20);
    DeactivateRenderer();
}
