// The tree view: nodes of the owner's class, refusable selection changes and collapses with their
// events in order (by click, keys and program), expanding, updates, top item, deletion, painting.
#include <gtest/gtest.h>

#include "vcl/ComCtrls.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// A node with three fields of its own, as a navigation tree's leaves carry.
struct TLeafNode : public TTreeNode {
    explicit TLeafNode(TTreeNodes* owner) : TTreeNode(owner) {}
    int LeafID{0};
    void* ListFactory{nullptr};
    void* ListFrame{nullptr};
};

struct TreeTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TTreeView* tree = nullptr;
    std::vector<std::string> log;
    TLeafNode* folder = nullptr;
    TLeafNode* leaf1 = nullptr;
    TLeafNode* leaf2 = nullptr;
    TLeafNode* other = nullptr;
    int factory = 0;

    void SetUp() override {
        form->SetBounds(0, 0, 400, 400);
        tree = new TTreeView(form);
        tree->SetParent(form);
        tree->SetBounds(10, 10, 200, 200);
        tree->OnCreateNodeClass = TTVCreateNodeClassEvent(
            +[](TCustomTreeView*, TTreeNodeClass& nodeClass) { nodeClass = &NewTreeNode<TLeafNode>; });
        auto& items = tree->Items();
        items.BeginUpdate();
        folder = static_cast<TLeafNode*>(items.AddChild(nullptr, "folder"));
        leaf1 = static_cast<TLeafNode*>(items.AddChild(folder, "leaf one"));
        leaf2 = static_cast<TLeafNode*>(items.AddChildObject(folder, "leaf two", &factory));
        other = static_cast<TLeafNode*>(items.Add(folder, "other"));
        items.EndUpdate();
        leaf1->ListFactory = leaf2->ListFactory = other->ListFactory = &factory;
        leaf1->LeafID = 1;
        leaf2->LeafID = 2;
        other->LeafID = 3;
        // Folders cannot be selected; collapsing is refused.
        tree->OnChanging = TTVChangingEvent::FromCallable([this](TObject*, TTreeNode* n, bool& allow) {
            log.push_back("changing " + (n ? n->Text() : std::string("none")));
            allow = n && static_cast<TLeafNode*>(n)->ListFactory;
        });
        tree->OnChange = TTVChangedEvent::FromCallable([this](TObject*, TTreeNode* n) {
            log.push_back("change " + (n ? n->Text() : std::string("none")));
        });
        tree->OnCollapsing = TTVCollapsingEvent::FromCallable([this](TObject*, TTreeNode* n, bool& allow) {
            log.push_back("collapsing " + n->Text());
            allow = false;
        });
        tree->OnExpanding = TTVExpandingEvent::FromCallable(
            [this](TObject*, TTreeNode* n, bool&) { log.push_back("expanding " + n->Text()); });
        form->Show();
    }
    // The middle of a node's text.
    TPoint TextPoint(TTreeNode* n) {
        const TRect r = n->DisplayRect(true);
        return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
    }
    using Log = std::vector<std::string>;
};

TEST_F(TreeTest, NodesAreOfTheOwnersClassAndKnowTheirPlace) {
    EXPECT_NE(dynamic_cast<TLeafNode*>(tree->Items().GetFirstNode()), nullptr);
    EXPECT_EQ(tree->Items().Count(), 4);
    EXPECT_EQ(tree->Items()[2], leaf2);
    EXPECT_EQ(leaf2->Data(), &factory);
    EXPECT_EQ(leaf2->AbsoluteIndex(), 2);
    EXPECT_EQ(other->AbsoluteIndex(), 3);
    EXPECT_EQ(leaf2->Level(), 1);
    EXPECT_EQ(leaf2->Parent(), folder);
    EXPECT_EQ(folder->Count(), 2);
    EXPECT_EQ(folder->Item(1), leaf2);
    EXPECT_TRUE(folder->HasChildren());
    EXPECT_FALSE(leaf1->HasChildren());
    EXPECT_THROW(folder->Item(2), EListError);
    EXPECT_EQ(leaf1->GetNext(), leaf2);
    EXPECT_EQ(other->GetPrev(), leaf2);
}

TEST_F(TreeTest, ExpandingRunsItsEventAndFullExpandShowsEverything) {
    EXPECT_FALSE(folder->Expanded());
    EXPECT_TRUE(leaf1->DisplayRect(false).IsEmpty()); // hidden in the closed folder
    tree->FullExpand();
    EXPECT_EQ(log, Log{"expanding folder"});
    EXPECT_TRUE(folder->Expanded());
    EXPECT_TRUE(leaf1->IsVisible());
    EXPECT_EQ(tree->TopItem(), folder);
    // Clicking the button of a closed folder expands it through the event, which may refuse.
    tree->OnExpanding = TTVExpandingEvent(+[](TObject*, TTreeNode*, bool& allow) { allow = false; });
    TTreeNode* sub = tree->Items().AddChild(other, "sub");
    ASSERT_TRUE(other->HasChildren());
    const TPoint row = TextPoint(other);
    Click(tree, 13, row.y); // the plus button of a top-level node
    EXPECT_FALSE(other->Expanded());
    EXPECT_FALSE(sub->IsVisible());
}

TEST_F(TreeTest, AClickOnAFolderIsRefusedAndOnALeafSelectsIt) {
    tree->FullExpand();
    log.clear();
    Click(tree, TextPoint(folder).x, TextPoint(folder).y);
    EXPECT_EQ(tree->Selected(), nullptr);
    Click(tree, TextPoint(leaf2).x, TextPoint(leaf2).y);
    EXPECT_EQ(tree->Selected(), leaf2);
    EXPECT_TRUE(leaf2->Selected());
    EXPECT_EQ(log, (Log{"changing folder", "changing leaf two", "change leaf two"}));
    log.clear();
    // Selecting by program runs the same events as a click.
    tree->SetSelected(folder);
    tree->SetSelected(leaf1);
    leaf1->SetSelected(true); // already selected: nothing
    EXPECT_EQ(tree->Selected(), leaf1);
    EXPECT_EQ(log, (Log{"changing folder", "changing leaf one", "change leaf one"}));
    // So do the keys: Up meets the folder (refused), Down moves on.
    log.clear();
    PressKey(VK_UP);
    PressKey(VK_DOWN);
    EXPECT_EQ(tree->Selected(), leaf2);
    EXPECT_EQ(log, (Log{"changing folder", "changing leaf two", "change leaf two"}));
}

TEST_F(TreeTest, RefusedCollapseKeepsTheNodeOpenByButtonKeysAndDoubleClick) {
    tree->FullExpand();
    tree->SetSelected(leaf1);
    log.clear();
    const TPoint row = TextPoint(folder);
    Click(tree, 13, row.y);       // the minus button
    PressKey(VK_LEFT);            // from a leaf: to its parent, refused as a selection
    DblClick(tree, row.x, row.y); // on the folder's text
    folder->Collapse(false);
    EXPECT_TRUE(folder->Expanded());
    EXPECT_EQ(tree->Selected(), leaf1);
    EXPECT_EQ(log, (Log{"collapsing folder", "changing folder", "changing folder", "collapsing folder",
                        "collapsing folder"}));
    // Allowed, a collapse that hides the selection moves it to the collapsed node.
    tree->OnCollapsing.Clear();
    tree->OnChanging.Clear();
    log.clear();
    folder->Collapse(false);
    EXPECT_FALSE(folder->Expanded());
    EXPECT_EQ(tree->Selected(), folder);
    EXPECT_EQ(log, Log{"change folder"});
}

TEST_F(TreeTest, UpdatesClearAndDeletionLetGoOfTheSelection) {
    tree->FullExpand();
    tree->SetSelected(leaf2);
    std::vector<std::string> deleted;
    tree->OnDeletion =
        TTVExpandedEvent::FromCallable([&](TObject*, TTreeNode* n) { deleted.push_back(n->Text()); });
    log.clear();
    folder->Delete();
    EXPECT_EQ(deleted, (std::vector<std::string>{"leaf one", "leaf two", "folder"}));
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_TRUE(log.empty()); // deleting the selection raises no change
    EXPECT_EQ(tree->Items().Count(), 1);
    auto& items = tree->Items();
    items.BeginUpdate();
    items.Clear();
    for (int i = 0; i < 30; ++i)
        items.AddChild(nullptr, "n" + std::to_string(i));
    items.EndUpdate();
    EXPECT_EQ(items.Count(), 30);
    EXPECT_EQ(tree->VisibleRowCount(), 12); // 196 pixels of 16-pixel rows
    tree->SetTopItem(items[5]);
    EXPECT_EQ(tree->TopItem(), items[5]);
    tree->SetTopItem(items[29]); // no further than the last page
    EXPECT_EQ(tree->TopItem(), items[18]);
    tree->OnChanging.Clear();
    tree->SetSelected(items[0]);
    EXPECT_EQ(tree->TopItem(), items[0]); // selecting scrolls the node into view
    tree->SetSelected(items[29]);
    EXPECT_EQ(tree->TopItem(), items[18]);
}

TEST_F(TreeTest, NodeTextsAreEditedInPlaceUnlessReadOnly) {
    tree->FullExpand();
    tree->SetSelected(leaf1);
    tree->SetFocus();
    tree->OnEdited = TTVEditedEvent(+[](TObject*, TTreeNode*, std::string& s) { s += "!"; });
    PressKey(VK_F2);
    ASSERT_TRUE(tree->IsEditing());
    TTreeLabelEdit* editor = tree->LabelEditor();
    EXPECT_TRUE(editor->Visible());
    EXPECT_TRUE(editor->Focused());
    EXPECT_EQ(editor->SelText(), "leaf one");
    Type("first");
    PressKey(VK_RETURN);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_FALSE(editor->Visible());
    EXPECT_TRUE(tree->Focused());
    EXPECT_EQ(leaf1->Text(), "first!");
    PressKey(VK_F2);
    Type("gone");
    PressKey(VK_ESCAPE);
    EXPECT_EQ(leaf1->Text(), "first!");
    // Clicking elsewhere takes the text.
    tree->EditNodeText(leaf2);
    Type("second");
    Click(tree, TextPoint(other).x, TextPoint(other).y);
    EXPECT_EQ(leaf2->Text(), "second!");
    tree->SetReadOnly(true);
    PressKey(VK_F2);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_FALSE(tree->EditNodeText(leaf1));
}

TEST_F(TreeTest, PaintsLinesButtonsImagesAndTheHighlightedSelection) {
    auto* images = new TImageList(form);
    images->SetWidth(16);
    images->SetHeight(16);
    for (int i = 0; i < 4; ++i)
        images->Add(TBitmap(16, 16, 0xFF000000u | static_cast<uint32_t>(i)));
    tree->SetImages(images);
    folder->SetImageIndex(0);
    leaf1->SetImageIndex(1);
    leaf1->SetSelectedIndex(2);
    leaf2->SetImageIndex(1);
    other->SetImageIndex(3);
    tree->FullExpand();
    tree->SetSelected(leaf1);
    tree->SetFocus();
    TRecordingCanvas canvas;
    tree->PaintTo(canvas);
    const TCanvasRecord* text = canvas.FindText("leaf one");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font.Color, clHighlightText);
    EXPECT_EQ(canvas.Of(TCanvasOp::Draw).size(), 4u); // one image per row
    bool dotted = false;
    for (const auto& r : canvas.Of(TCanvasOp::Line))
        if (r.penColor == clGray) dotted = true;
    EXPECT_TRUE(dotted);
    // Freeing the image list leaves the tree without one.
    delete images;
    EXPECT_EQ(tree->Images(), nullptr);
    canvas.Clear();
    tree->SetShowRoot(false);
    tree->PaintTo(canvas);
    EXPECT_TRUE(canvas.Of(TCanvasOp::Draw).empty());
    EXPECT_TRUE(IsPublishedProp(tree, "ReadOnly"));
}

} // namespace
