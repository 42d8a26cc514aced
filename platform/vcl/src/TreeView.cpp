// Tree nodes and their collection, the tree view's expand, collapse and selection events, in-place
// editing of a node's text, keyboard and mouse, and painting with lines and buttons.
#include <algorithm>
#include <functional>

#include "rtl/Scope.h"
#include "rtl/SysUtils.h"
#include "StdInternal.h"
#include "vcl/ComCtrls.h"

// Shows a hierarchy of nodes as rows, where nodes own their children, a collection owns the roots,
// and the view paints, scrolls and edits. Nodes enter through InsertNode and leave through
// TTreeNodes::Delete; both end in StructureChanged, which drops the cached flat order and keeps
// m_topRow in range. Expanding, collapsing and selecting share one pattern: ask a Can method,
// which a handler may refuse, change the state, then announce it. Row numbers are not stored but
// worked out from VisibleNodes, and m_topRow is the row drawn first. Since handlers may destroy
// the view, SetSelected, EditNodeText and EndEditNode check an alive token after calling them.
void TTreeView::Publish(TClassMeta& meta) {
    using C = TTreeView;
    vclstd::PublishColor<C>(meta);
    meta.AddProp("ReadOnly", &C::ReadOnly, &C::SetReadOnly);
    meta.AddProp("ShowRoot", &C::ShowRoot, &C::SetShowRoot);
    meta.AddProp("ShowLines", &C::ShowLines, &C::SetShowLines);
    meta.AddProp("Indent", &C::Indent, &C::SetIndent);
    meta.AddProp("HideSelection", &C::HideSelection, &C::SetHideSelection);
    meta.AddObjectProp("Images", &C::Images, &C::SetImages);
    meta.AddEventProp("OnChanging", &C::OnChanging);
    meta.AddEventProp("OnChange", &C::OnChange);
    meta.AddEventProp("OnCollapsing", &C::OnCollapsing);
    meta.AddEventProp("OnCollapsed", &C::OnCollapsed);
    meta.AddEventProp("OnExpanding", &C::OnExpanding);
    meta.AddEventProp("OnExpanded", &C::OnExpanded);
    meta.AddEventProp("OnCreateNodeClass", &C::OnCreateNodeClass);
}

// ---- in-place editing ----

TTreeLabelEdit::TTreeLabelEdit(TCustomTreeView* tree) : TCustomEdit(tree), m_tree(tree) {
    // Stays hidden until EditNodeText places and shows it; the same editor then serves later
    // edits.
    m_visible = false;
    m_borderStyle = bsSingle;
    m_autoSelect = false;
    // As a child of the tree, the editor takes its bounds in the tree's client coordinates, the
    // ones DisplayRect returns.
    SetParent(tree);
}

void TTreeLabelEdit::WndProc(TMessage& message) {
    // Leaving the field takes what was typed.
    if (message.Msg == WM_KILLFOCUS && m_tree->IsEditing()) {
        // Ending the edit can run OnEdited, which may destroy the tree and this editor with it;
        // the inherited WndProc must not run then.
        TAliveToken alive = m_alive;
        m_tree->EndEditNode(true);
        if (alive.expired()) return;
    }
    TCustomEdit::WndProc(message);
}

void TTreeLabelEdit::KeyDown(Word& key, TShiftState shift) {
    TCustomEdit::KeyDown(key, shift);
    // Tested after the inherited call, so a handler that sets the key to 0 keeps the edit open.
    // Return accepts the text, Escape drops it.
    if (key == VK_RETURN || key == VK_ESCAPE) {
        const bool accept = key == VK_RETURN;
        // Cleared before EndEditNode, after which this object may be gone. For the same reason
        // nothing follows that call.
        key = 0;
        m_tree->EndEditNode(accept);
    }
}

// ---- TTreeNode ----

TTreeNode::~TTreeNode() {
    std::vector<TTreeNode*> children;
    // The list is moved out and each child's m_parent cleared first, so no child refers to a
    // half-destroyed parent. The destructor neither unlinks the node from its own parent nor
    // raises events; TTreeNodes::Delete does both beforehand.
    children.swap(m_children);
    for (TTreeNode* c : children) {
        c->m_parent = nullptr;
        delete c;
    }
}

// Null for a node without a collection, so the setters test it before asking for a repaint.
TCustomTreeView* TTreeNode::TreeView() const {
    return m_owner ? m_owner->Owner() : nullptr;
}

void TTreeNode::SetText(const std::string& text) {
    m_text = text;
    // Text does not affect the order of nodes, so a repaint is enough and the flat cache stays
    // valid.
    if (TCustomTreeView* tv = TreeView()) tv->Invalidate();
}

void TTreeNode::SetImageIndex(int i) {
    m_imageIndex = i;
    if (TCustomTreeView* tv = TreeView()) tv->Invalidate();
}

void TTreeNode::SetSelectedIndex(int i) {
    m_selectedIndex = i;
    if (TCustomTreeView* tv = TreeView()) tv->Invalidate();
}

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_children[static_cast<size_t>(index)];
}

void TTreeNode::SetHasChildren(bool on) {
    m_hasChildren = on;
    if (TCustomTreeView* tv = TreeView()) tv->Invalidate();
}

// Counts the ancestors: 0 for a root, 1 for its children.
int TTreeNode::Level() const {
    int n = 0;
    for (const TTreeNode* p = m_parent; p; p = p->m_parent)
        ++n;
    return n;
}

// The place among the siblings, found by a linear search; roots are looked up in the collection's
// root list.
int TTreeNode::Index() const {
    const auto& sib = m_owner->SiblingsOf(m_parent);
    auto it = std::find(sib.begin(), sib.end(), this);
    return it == sib.end() ? -1 : static_cast<int>(it - sib.begin());
}

// The place in the depth-first order of the whole tree, including nodes hidden under collapsed
// ones.
int TTreeNode::AbsoluteIndex() const {
    const auto& flat = m_owner->Flat();
    auto it = std::find(flat.begin(), flat.end(), this);
    return it == flat.end() ? -1 : static_cast<int>(it - flat.begin());
}

void TTreeNode::SetExpanded(bool on) {
    if (on)
        Expand(false);
    else
        Collapse(false);
}

void TTreeNode::Expand(bool recurse) {
    TCustomTreeView* tv = TreeView();
    // Nothing is asked or announced for a node that is already expanded, has no children or
    // belongs to no view.
    if (HasChildren() && !m_expanded && tv) {
        if (tv->CanExpand(this)) {
            // Set before the view announces it, so an OnExpanded handler finds the node already
            // open.
            m_expanded = true;
            tv->Invalidate();
            tv->Expand(this);
        }
    }
    // The recursion goes on even if this node was already open or was refused. It loops over a
    // copy because handlers run on the way down and may change the child list.
    if (recurse)
        for (TTreeNode* c : std::vector<TTreeNode*>(m_children))
            c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    TCustomTreeView* tv = TreeView();
    // Collapsing a node that is already closed raises no events; a refusal leaves it open.
    if (m_expanded && tv && tv->CanCollapse(this)) {
        m_expanded = false;
        // A selection hidden inside moves to the collapsed node.
        bool inside = false;
        // The walk starts at the selection's parent, so a selected node that is itself being
        // collapsed does not count as inside.
        for (const TTreeNode* p = tv->Selected() ? tv->Selected()->m_parent : nullptr; p; p = p->m_parent)
            if (p == this) inside = true;
        // The rows beneath are gone now, so the scroll position may lie past the end. If 20 rows
        // shrink to 6 with m_topRow at 15, it becomes 5.
        tv->m_topRow =
            std::clamp(tv->m_topRow, 0, std::max(0, static_cast<int>(tv->VisibleNodes().size()) - 1));
        tv->Invalidate();
        // Done after the flag has changed, and through SetSelected, so OnChanging may still refuse
        // the move.
        if (inside) tv->SetSelected(this);
        tv->Collapse(this);
    }
    // Closing the descendants too means that opening this node again shows one level only.
    if (recurse)
        for (TTreeNode* c : std::vector<TTreeNode*>(m_children))
            c->Collapse(true);
}

// Tells whether all ancestors are expanded; the row may still be scrolled out of view.
bool TTreeNode::IsVisible() const {
    for (const TTreeNode* p = m_parent; p; p = p->m_parent)
        if (!p->m_expanded) return false;
    return true;
}

void TTreeNode::MakeVisible() {
    std::vector<TTreeNode*> chain;
    for (TTreeNode* p = m_parent; p; p = p->m_parent)
        chain.push_back(p);
    // The chain was gathered from the bottom up and is opened from the root down. Each step asks
    // CanExpand, so a refusal can leave the node hidden; ScrollIntoView then finds no row and does
    // nothing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->Expand(false);
    if (TCustomTreeView* tv = TreeView()) tv->ScrollIntoView(this);
}

bool TTreeNode::Selected() const {
    TCustomTreeView* tv = TreeView();
    return tv && tv->Selected() == this;
}

void TTreeNode::SetSelected(bool on) {
    TCustomTreeView* tv = TreeView();
    if (!tv) return;
    if (on)
        tv->SetSelected(this);
    else if (tv->Selected() == this)
        tv->SetSelected(nullptr);
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& sib = m_owner->SiblingsOf(m_parent);
    const int i = Index();
    return i >= 0 && i + 1 < static_cast<int>(sib.size()) ? sib[static_cast<size_t>(i + 1)] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& sib = m_owner->SiblingsOf(m_parent);
    const int i = Index();
    // The test covers both the first sibling, at 0, and a node that was not found, at -1.
    return i > 0 ? sib[static_cast<size_t>(i - 1)] : nullptr;
}

// Depth-first order: the first child, otherwise the next sibling of the nearest node upwards that
// has one. With A containing B, B containing C, and D after A, C leads through B and A to D.
TTreeNode* TTreeNode::GetNext() const {
    if (!m_children.empty()) return m_children.front();
    for (const TTreeNode* n = this; n; n = n->m_parent)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

// The reverse of GetNext: the last and deepest descendant of the previous sibling, or the parent
// when there is no such sibling.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* s = GetPrevSibling();
    if (!s) return m_parent;
    while (!s->m_children.empty())
        s = s->m_children.back();
    return s;
}

// Like GetNext, but does not enter a collapsed node. It assumes this node is itself visible, since
// the climb does not check the ancestors.
TTreeNode* TTreeNode::GetNextVisible() const {
    if (m_expanded && !m_children.empty()) return m_children.front();
    for (const TTreeNode* n = this; n; n = n->m_parent)
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
    TTreeNode* s = GetPrevSibling();
    if (!s) return m_parent;
    // Descends only through expanded nodes, so it stops at the last row shown under that sibling.
    while (s->m_expanded && !s->m_children.empty())
        s = s->m_children.back();
    return s;
}

// The node is destroyed by this call and must not be used afterwards.
void TTreeNode::Delete() {
    m_owner->Delete(this);
}

// Each Delete takes the node out of m_children, which is what ends the loop, and raises the
// deletion events for its subtree.
void TTreeNode::DeleteChildren() {
    while (!m_children.empty())
        m_owner->Delete(m_children.back());
}

TRect TTreeNode::DisplayRect(bool textOnly) const {
    TCustomTreeView* tv = TreeView();
    if (!tv) return {};
    const int row = tv->RowOf(this) - tv->m_topRow;
    // A hidden node has RowOf -1 and so a negative row here. The + 1 admits a last row that is
    // only partly in view. Everything else gets an empty rectangle.
    if (row < 0 || row >= tv->VisibleRowCount() + 1 || !IsVisible()) return {};
    const TRect inner = tv->InnerRect();
    const int h = tv->ItemHeight();
    const int top = inner.Top + row * h;
    if (!textOnly) return Rect(inner.Left, top, inner.Right, top + h);
    int x = tv->NodeX(this);
    // The same 2 pixel gap and 4 pixel text margin as in Paint. Mouse hits and the editor's
    // position depend on this rectangle, so the two must agree.
    if (tv->Images()) x += tv->Images()->Width() + 2;
    TCanvas& c = MeasuringCanvas();
    c.Font = tv->Font();
    return Rect(x, top, x + c.TextWidth(m_text) + 4, top + h);
}

// ---- TTreeNodes ----

TTreeNodes::~TTreeNodes() {
    // Frees the whole tree without deletion events or repaints; each root's destructor takes its
    // own children along.
    std::vector<TTreeNode*> roots;
    roots.swap(m_roots);
    for (TTreeNode* n : roots)
        delete n;
}

// A null parent stands for the top level, so inserting, deleting and index lookups need no special
// case for roots.
std::vector<TTreeNode*>& TTreeNodes::SiblingsOf(TTreeNode* parent) {
    return parent ? parent->m_children : m_roots;
}

const std::vector<TTreeNode*>& TTreeNodes::Flat() const {
    // The list is rebuilt only after StructureChanged has marked it stale. The reference returned
    // shows the new contents once that happens, so do not hold on to it across insertions or
    // deletions.
    if (m_flatValid) return m_flat;
    m_flat.clear();
    std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& nodes) {
        for (TTreeNode* n : nodes) {
            m_flat.push_back(n);
            walk(n->m_children);
        }
    };
    walk(m_roots);
    m_flatValid = true;
    return m_flat;
}

int TTreeNodes::Count() const {
    return static_cast<int>(Flat().size());
}

// Indexes the depth-first order, so collapsed nodes count too.
TTreeNode* TTreeNodes::Item(int index) const {
    const auto& flat = Flat();
    if (index < 0 || index >= static_cast<int>(flat.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return flat[static_cast<size_t>(index)];
}

void TTreeNodes::StructureChanged() {
    m_flatValid = false;
    if (m_owner) {
        const int rows = static_cast<int>(m_owner->VisibleNodes().size());
        // The scroll position is corrected even inside BeginUpdate; only the repaint waits. With
        // no rows, the inner max turns -1 into 0, which keeps the clamp's bounds in order.
        m_owner->m_topRow = std::clamp(m_owner->m_topRow, 0, std::max(0, rows - 1));
        if (m_updateCount == 0) m_owner->Invalidate();
    }
}

// The single way into the tree for the Add and Insert methods. The parent must be null or a node
// of this collection.
TTreeNode* TTreeNodes::InsertNode(TTreeNode* parent, int index, const std::string& text, void* data) {
    // The view creates the node, so OnCreateNodeClass can choose its class.
    TTreeNode* node = m_owner->CreateNode();
    node->m_owner = this;
    node->m_parent = parent;
    node->m_text = text;
    node->m_data = data;
    auto& sib = SiblingsOf(parent);
    // An index out of range is pulled in: -1 inserts first, anything past the end appends.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, node);
    StructureChanged();
    return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
    return AddObject(sibling, text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& text, void* data) {
    // The sibling only selects the level; the new node goes to the end of that level, not next to
    // the sibling.
    TTreeNode* parent = sibling ? sibling->m_parent : nullptr;
    return InsertNode(parent, static_cast<int>(SiblingsOf(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const std::string& text) {
    return InsertNode(sibling ? sibling->m_parent : nullptr, 0, text, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
    return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& text, void* data) {
    // With a null parent this appends a root.
    return InsertNode(parent, static_cast<int>(SiblingsOf(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const std::string& text) {
    return InsertNode(parent, 0, text, nullptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const std::string& text) {
    // Without a sibling the node is appended as the last root; otherwise it lands just before the
    // sibling, taking its index.
    if (!sibling) return Add(nullptr, text);
    return InsertNode(sibling->m_parent, sibling->Index(), text, nullptr);
}

void TTreeNodes::Delete(TTreeNode* node) {
    // Null and nodes of another collection are ignored.
    if (!node || node->m_owner != this) return;
    // Comes first, so that the edit and the selection have let go of the subtree before any
    // deletion event runs.
    m_owner->NodeRemoving(node);
    // OnDeletion for the node's descendants, then for the node, while they are all still whole.
    std::function<void(TTreeNode*)> tell = [&](TTreeNode* n) {
        for (TTreeNode* c : std::vector<TTreeNode*>(n->m_children))
            tell(c);
        m_owner->Delete(n);
    };
    tell(node);
    // The node leaves its sibling list before it is freed. StructureChanged comes last because it
    // walks the visible nodes and must not meet a deleted one.
    auto& sib = SiblingsOf(node->m_parent);
    sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
    node->m_parent = nullptr;
    delete node;
    StructureChanged();
}

void TTreeNodes::Clear() {
    // Holds back the repaint that each Delete would otherwise ask for.
    TUpdateScope update(*this);
    while (!m_roots.empty())
        Delete(m_roots.back());
    m_owner->m_topRow = 0;
}

void TTreeNodes::BeginUpdate() {
    ++m_updateCount;
}

void TTreeNodes::EndUpdate() {
    // Calls nest, and only the one that brings the count to 0 repaints. An extra call without a
    // matching BeginUpdate does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0) m_owner->Invalidate();
}

// ---- TCustomTreeView ----

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), m_items(std::make_unique<TTreeNodes>(this)) {
    SetTabStop(true);
    m_color = clWindow;
    m_width = 121;
    m_height = 97;
}

TCustomTreeView::~TCustomTreeView() {
    Destroying();
    // The pointers into the tree are cleared before the nodes they refer to are freed.
    m_editNode = nullptr;
    m_selected = nullptr;
    m_items.reset();
}

TTreeNode* TCustomTreeView::CreateNode() {
    TTreeNodeClass nodeClass = &NewTreeNode<TTreeNode>;
    if (OnCreateNodeClass) OnCreateNodeClass(this, nodeClass);
    // The handler may replace the class; if it leaves null, the plain TTreeNode is used.
    if (!nodeClass) nodeClass = &NewTreeNode<TTreeNode>;
    return nodeClass(m_items.get());
}

bool TCustomTreeView::CanChange(TTreeNode* node) {
    // Without a handler the answer is yes; a handler refuses by clearing the flag. The other Can
    // methods work the same way.
    bool allow = true;
    if (CanFireEvents() && OnChanging) OnChanging(this, node, allow);
    return allow;
}

void TCustomTreeView::Change(TTreeNode* node) {
    if (CanFireEvents() && OnChange) OnChange(this, node);
}

bool TCustomTreeView::CanCollapse(TTreeNode* node) {
    bool allow = true;
    if (CanFireEvents() && OnCollapsing) OnCollapsing(this, node, allow);
    return allow;
}

// Only announces the change. The flag itself is changed by TTreeNode::Collapse, which calls this.
void TCustomTreeView::Collapse(TTreeNode* node) {
    if (CanFireEvents() && OnCollapsed) OnCollapsed(this, node);
}

bool TCustomTreeView::CanExpand(TTreeNode* node) {
    bool allow = true;
    if (CanFireEvents() && OnExpanding) OnExpanding(this, node, allow);
    return allow;
}

// Only announces, like Collapse above; TTreeNode::Expand does the work.
void TCustomTreeView::Expand(TTreeNode* node) {
    if (CanFireEvents() && OnExpanded) OnExpanded(this, node);
}

// Raises OnDeletion and frees nothing; TTreeNodes::Delete calls it for each node of the subtree
// while they still exist.
void TCustomTreeView::Delete(TTreeNode* node) {
    if (CanFireEvents() && OnDeletion) OnDeletion(this, node);
}

void TCustomTreeView::SetReadOnly(bool on) {
    m_readOnly = on;
    // An edit in progress is dropped, not stored.
    if (on && IsEditing()) EndEditNode(false);
}

bool TCustomTreeView::EditNodeText(TTreeNode* node) {
    if (m_readOnly || !node || node->Owner() != m_items.get() || !CanFocus()) return false;
    // Starting a new edit accepts the one still open.
    if (IsEditing()) EndEditNode(true);
    bool allow = true;
    TAliveToken alive = m_alive;
    if (CanFireEvents() && OnEditing) OnEditing(this, node, allow);
    // The handler may refuse the edit or destroy the view.
    if (alive.expired() || !allow) return false;
    // Must precede DisplayRect, which is empty for a node that is hidden or scrolled away.
    node->MakeVisible();
    // Created on first use with the tree as owner.
    if (!m_editor) m_editor = new TTreeLabelEdit(this);
    const TRect r = node->DisplayRect(true);
    const TRect inner = InnerRect();
    m_editor->SetFont(m_font);
    // Leaves 20 pixels for typing but stops at the inner right edge, with a minimum of 60. A text
    // rectangle 50 wide gives 70 when there is room, and 60 when only 40 pixels remain. One extra
    // pixel above and below lets the field enclose the row.
    m_editor->SetBounds(r.Left, r.Top - 1, std::max(60, std::min(r.Width() + 20, inner.Right - r.Left)),
                        r.Height() + 2);
    m_editor->SetText(node->Text());
    m_editNode = node;
    m_editor->Show();
    m_editor->SelectAll();
    m_editor->SetFocus();
    return true;
}

void TCustomTreeView::EndEditNode(bool accept) {
    if (!m_editNode) return;
    TTreeNode* node = m_editNode;
    m_editNode = nullptr; // the editor's loss of focus below must not end it twice
    // Falls back to the node's own text if the editor is gone.
    std::string text = m_editor ? m_editor->Text() : node->Text();
    TAliveToken alive = m_alive;
    // The focus returns to the tree only if the editor still has it, so moving on to another
    // control is not undone.
    if (m_editor && m_editor->Focused() && CanFocus()) SetFocus();
    if (alive.expired()) return;
    if (m_editor) m_editor->Hide();
    if (!accept) return;
    // OnEdited runs before the text is stored, with the local string; what that holds afterwards
    // goes into the node.
    if (CanFireEvents() && OnEdited) OnEdited(this, node, text);
    if (alive.expired()) return;
    node->SetText(text);
}

void TCustomTreeView::NodeRemoving(TTreeNode* node) {
    // Walking up from the edited node catches the removal of the node itself and of any ancestor.
    for (const TTreeNode* p = m_editNode; p; p = p->m_parent)
        if (p == node) {
            EndEditNode(false);
            break;
        }
    for (const TTreeNode* p = m_selected; p; p = p->m_parent)
        if (p == node) {
            // Cleared directly, so a deletion raises neither OnChanging nor OnChange and cannot be
            // refused through them.
            m_selected = nullptr;
            break;
        }
}

void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == m_selected) return;
    // A node of another tree is ignored; null is allowed and clears the selection.
    if (node && node->Owner() != m_items.get()) return;
    TAliveToken alive = m_alive;
    // The refusal is checked first, then whether the handler destroyed the view. Nothing has been
    // changed up to here.
    if (!CanChange(node) || alive.expired()) return;
    m_selected = node;
    // Opening the ancestors can raise expand events, so the token is tested once more before the
    // view is touched.
    if (node) node->MakeVisible();
    if (alive.expired()) return;
    Invalidate();
    // Comes last, so the handler sees the finished selection; node is null when it was cleared.
    Change(node);
}

// The nodes in row order, so a node's index here is its row number. Children count only under an
// expanded node. The list is built on each call, so keep a copy when several lookups are needed.
std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const {
    std::vector<TTreeNode*> rows;
    std::function<void(const std::vector<TTreeNode*>&)> walk = [&](const std::vector<TTreeNode*>& nodes) {
        for (TTreeNode* n : nodes) {
            rows.push_back(n);
            if (n->m_expanded) walk(n->m_children);
        }
    };
    if (m_items) walk(m_items->m_roots);
    return rows;
}

// Gives -1 for a node under a collapsed ancestor or from another tree.
int TCustomTreeView::RowOf(const TTreeNode* node) const {
    const auto rows = VisibleNodes();
    auto it = std::find(rows.begin(), rows.end(), node);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

TRect TCustomTreeView::InnerRect() const {
    const int b = m_borderStyle == bsSingle ? 2 : 0;
    return ClientRect().Inflated(-b, -b);
}

int TCustomTreeView::ItemHeight() const {
    TCanvas& c = MeasuringCanvas();
    c.Font = m_font;
    // The taller of text and image sets one height for all rows: 13 pixel text needs 14, a 16
    // pixel image 18, so rows are 18 high.
    int h = c.TextHeight("Wg") + 1;
    if (m_images) h = std::max(h, m_images->Height() + 2);
    return h;
}

int TCustomTreeView::VisibleRowCount() const {
    // Counts whole rows: an inner height of 93 with 18 pixel rows gives 5. The minimum of 1 keeps
    // the scrolling arithmetic working in a very low window.
    return std::max(1, InnerRect().Height() / ItemHeight());
}

TTreeNode* TCustomTreeView::TopItem() const {
    const auto rows = VisibleNodes();
    return m_topRow >= 0 && m_topRow < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(m_topRow)]
                                                                     : nullptr;
}

void TCustomTreeView::SetTopItem(TTreeNode* node) {
    const auto rows = VisibleNodes();
    auto it = std::find(rows.begin(), rows.end(), node);
    if (it == rows.end()) return;
    // The top row is limited so that the last page stays full. With 20 rows and 5 in view the
    // limit is 15, and asking for row 18 scrolls to 15.
    const int maxTop = std::max(0, static_cast<int>(rows.size()) - VisibleRowCount());
    m_topRow = std::min(static_cast<int>(it - rows.begin()), maxTop);
    Invalidate();
}

void TCustomTreeView::ScrollIntoView(const TTreeNode* node) {
    const int row = RowOf(node);
    if (row < 0) return;
    const int visible = VisibleRowCount();
    // Scrolls no further than needed: a row above becomes the top one, a row below the last full
    // one. With 5 rows in view, row 9 gives a top row of 5.
    if (row < m_topRow)
        m_topRow = row;
    else if (row >= m_topRow + visible)
        m_topRow = row - visible + 1;
    Invalidate();
}

void TCustomTreeView::FullExpand() {
    // Loops over a copy of the roots, because the expand handlers may add or delete nodes.
    for (TTreeNode* n : std::vector<TTreeNode*>(m_items->m_roots))
        n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* n : std::vector<TTreeNode*>(m_items->m_roots))
        n->Collapse(true);
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
    const TRect inner = InnerRect();
    if (!inner.Contains({x, y})) return nullptr;
    // The whole width of a row counts as a hit. With m_topRow 3 and 18 pixel rows, a point 40
    // pixels below the inner top is in row 3 + 2 = 5.
    const int row = m_topRow + (y - inner.Top) / ItemHeight();
    const auto rows = VisibleNodes();
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : nullptr;
}

int TCustomTreeView::NodeX(const TTreeNode* node) const {
    // Where the node's image or text begins. ShowRoot adds one indent to make room for the roots'
    // lines and buttons: at an indent of 19, a level 1 node starts 2 + 2 * 19 = 40 pixels in.
    return InnerRect().Left + 2 + (node->Level() + (m_showRoot ? 1 : 0)) * m_indent;
}

TRect TCustomTreeView::ButtonRectOf(const TTreeNode* node) const {
    // An empty rectangle means no button. Roots have no room for one unless ShowRoot is on.
    if (!m_showButtons || !node->HasChildren() || (node->Level() == 0 && !m_showRoot)) return {};
    const int row = RowOf(node) - m_topRow;
    const int h = ItemHeight();
    // Centred in the indent left of the node, in the same column as the lines in Paint. With NodeX
    // 40 and indent 19 the centre is 30 and the button spans 26 to 35, 9 pixels wide, so it has a
    // middle pixel.
    const int cx = NodeX(node) - m_indent / 2 - 1, cy = InnerRect().Top + row * h + h / 2;
    return Rect(cx - 4, cy - 4, cx + 5, cy + 5);
}

void TCustomTreeView::SetShowRoot(bool on) {
    m_showRoot = on;
    Invalidate();
}

void TCustomTreeView::SetShowLines(bool on) {
    m_showLines = on;
    Invalidate();
}

void TCustomTreeView::SetShowButtons(bool on) {
    m_showButtons = on;
    Invalidate();
}

void TCustomTreeView::SetIndent(int pixels) {
    m_indent = std::max(0, pixels);
    Invalidate();
}

void TCustomTreeView::SetImages(TCustomImageList* images) {
    if (images == m_images) return;
    if (m_images) RemoveFreeNotification(m_images);
    m_images = images;
    if (images) FreeNotification(images);
    Invalidate();
}

void TCustomTreeView::SetHideSelection(bool on) {
    m_hideSelection = on;
    Invalidate();
}

void TCustomTreeView::SetBorderStyle(TBorderStyle s) {
    m_borderStyle = s;
    Invalidate();
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == m_images) m_images = nullptr;
    // The editor is going away, so the edit ends with it and the typed text is not stored.
    if (component == m_editor) {
        m_editor = nullptr;
        m_editNode = nullptr;
    }
}

// Uses the same calls as program code, so OnExpanding and OnCollapsing can refuse the user as
// well.
void TCustomTreeView::ToggleByUser(TTreeNode* node) {
    if (node->Expanded())
        node->Collapse(false);
    else
        node->Expand(false);
}

void TCustomTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        TAliveToken alive = m_alive;
        // Kept for DblClick, which receives no coordinates.
        m_pressPoint = {x, y};
        if (TTreeNode* node = GetNodeAt(x, y)) {
            // The button is tested first and with one pixel to spare on each side. It also reacts
            // to the second press of a double click, so fast clicking toggles each time, while a
            // double press on the text or image is left to DblClick.
            if (ButtonRectOf(node).Inflated(1, 1).Contains({x, y}))
                ToggleByUser(node);
            else if (!(shift & ssDouble) && node->DisplayRect(true).Contains({x, y}))
                SetSelected(node);
            else if (!(shift & ssDouble) && m_images && x >= NodeX(node) &&
                     x < NodeX(node) + m_images->Width() + 2)
                SetSelected(node);
        }
        // The toggle or selection may have run a handler that destroyed the view.
        if (alive.expired()) return;
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomTreeView::DblClick() {
    // A double click on a node's text or image expands or collapses it.
    TAliveToken alive = m_alive;
    if (TTreeNode* node = GetNodeAt(m_pressPoint.x, m_pressPoint.y)) {
        const int x = m_pressPoint.x;
        // The range runs from the image or text start to the text's end. At an indent of 19 the
        // button lies left of it, so a double press there is not toggled a second time.
        if (x >= NodeX(node) && x < node->DisplayRect(true).Right && node->HasChildren()) ToggleByUser(node);
    }
    if (alive.expired()) return;
    TWinControl::DblClick();
}

void TCustomTreeView::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    // The inherited call may have consumed the key, and combinations with Alt are not handled
    // here.
    if (key == 0 || (shift & ssAlt)) return;
    const auto rows = VisibleNodes();
    if (rows.empty()) return;
    TTreeNode* cur = m_selected;
    const int row = cur ? RowOf(cur) : -1;
    // Clamps the row, so Up on the first row and Down on the last stay where they are; SetSelected
    // then sees no change.
    auto pick = [&](int r) {
        SetSelected(rows[static_cast<size_t>(std::clamp(r, 0, static_cast<int>(rows.size()) - 1))]);
    };
    switch (key) {
    case VK_UP:
        pick(row < 0 ? 0 : row - 1);
        break;
    case VK_DOWN:
        pick(row < 0 ? 0 : row + 1);
        break;
    case VK_HOME:
        pick(0);
        break;
    case VK_END:
        pick(static_cast<int>(rows.size()) - 1);
        break;
    case VK_PRIOR:
        // Moves one row less than a page, so one row of the old page remains in view. With 5 rows
        // in view, Page Down goes from row 2 to 6, and with nothing selected from -1 to 3.
        pick(row - (VisibleRowCount() - 1));
        break;
    case VK_NEXT:
        pick(row + (VisibleRowCount() - 1));
        break;
    case VK_LEFT:
        // Left first closes an open node; pressed again it goes to the parent. Right mirrors this:
        // it opens a closed node, then enters its first child.
        if (!cur)
            pick(0);
        else if (cur->Expanded())
            cur->Collapse(false);
        else if (cur->Parent())
            SetSelected(cur->Parent());
        break;
    case VK_RIGHT:
        if (!cur)
            pick(0);
        else if (cur->HasChildren() && !cur->Expanded())
            cur->Expand(false);
        else if (cur->GetFirstChild())
            SetSelected(cur->GetFirstChild());
        break;
    case VK_ADD:
        if (cur) cur->Expand(false);
        break;
    case VK_SUBTRACT:
        if (cur) cur->Collapse(false);
        break;
    case VK_MULTIPLY:
        // Opens the whole subtree, unlike VK_ADD, which opens one level.
        if (cur) cur->Expand(true);
        break;
    case VK_F2:
        if (cur) EditNodeText(cur);
        break;
    default:
        break;
    }
}

void TCustomTreeView::WndProc(TMessage& message) {
    if (message.Msg == WM_MOUSEWHEEL) {
        // The wheel distance is the signed high word; without the cast, turning the wheel down
        // would give a large positive number.
        const int delta = static_cast<int16_t>(HiWord(message.WParam));
        const int rows = static_cast<int>(VisibleNodes().size());
        // One notch is 120 and moves three rows: -120 raises m_topRow by 3. The limits keep the
        // last page full.
        m_topRow = std::clamp(m_topRow - delta / 120 * 3, 0, std::max(0, rows - VisibleRowCount()));
        Invalidate();
        message.Result = 1;
        // The message is finished here and does not reach the inherited WndProc.
        return;
    }
    TWinControl::WndProc(message);
}

void TCustomTreeView::Paint(TCanvas& canvas) {
    vclstd::SunkenField(canvas, ClientRect(), m_borderStyle == bsSingle, m_color);
    const TRect inner = InnerRect();
    const auto rows = VisibleNodes();
    const int h = ItemHeight();
    const bool focused = Focused();
    // Paired with PopState at the end; the loop is left only by running out or by break, so that
    // call is reached.
    canvas.PushState(inner, {0, 0});
    auto dotted = [&](int x1, int y1, int x2, int y2) {
        canvas.Pen.Color = clGray;
        canvas.Pen.Style = TPenStyle::psDot;
        canvas.Pen.Width = 1;
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
        // Back to solid, since the plus and minus signs below are drawn with the same pen.
        canvas.Pen.Style = TPenStyle::psSolid;
    };
    for (int i = m_topRow; i < static_cast<int>(rows.size()); ++i) {
        const int top = inner.Top + (i - m_topRow) * h;
        // Stops at the first row wholly below the area; a row partly in view is still drawn.
        if (top >= inner.Bottom) break;
        TTreeNode* node = rows[static_cast<size_t>(i)];
        const int x = NodeX(node);
        const int cy = top + h / 2;
        // Same rule as for buttons: roots get lines only with ShowRoot.
        const bool lined = m_showLines && (node->Level() > 0 || m_showRoot);
        if (lined) {
            const int cx = x - m_indent / 2 - 1;
            dotted(cx, cy, x - 1, cy);
            // Up to the node above at this level, and on down when a sibling follows.
            if (node->m_parent || node->GetPrevSibling()) dotted(cx, top, cx, cy);
            if (node->GetNextSibling()) dotted(cx, cy, cx, top + h);
            // The lines of the ancestors that have siblings still to come.
            for (const TTreeNode* a = node->m_parent; a; a = a->m_parent) {
                if (a->Level() == 0 && !m_showRoot) break;
                if (a->GetNextSibling()) {
                    // An ancestor's line passes through this row in that ancestor's own column and
                    // at full height, so that it joins up with the rows above and below.
                    const int ax = NodeX(a) - m_indent / 2 - 1;
                    dotted(ax, top, ax, top + h);
                }
            }
        }
        // Drawn after the lines, so that the button's filled square covers them.
        const TRect btn = ButtonRectOf(node);
        if (!btn.IsEmpty()) {
            canvas.Brush.Style = TBrushStyle::bsSolid;
            canvas.Brush.Color = clWindow;
            canvas.FillRect(btn);
            canvas.Brush.Color = clGray;
            canvas.FrameRect(btn);
            canvas.Pen.Color = clWindowText;
            const int bx = btn.Left + btn.Width() / 2, by = btn.Top + btn.Height() / 2;
            canvas.MoveTo(btn.Left + 2, by);
            canvas.LineTo(btn.Right - 2, by);
            // The horizontal stroke alone reads as a minus; a closed node gets the vertical one as
            // well, making a plus.
            if (!node->Expanded()) {
                canvas.MoveTo(bx, btn.Top + 2);
                canvas.LineTo(bx, btn.Bottom - 2);
            }
        }
        int tx = x;
        const bool selected = node == m_selected;
        if (m_images) {
            const int index =
                selected && node->SelectedIndex() >= 0 ? node->SelectedIndex() : node->ImageIndex();
            m_images->Draw(canvas, x, top + (h - m_images->Height()) / 2, index, m_enabled);
            tx += m_images->Width() + 2;
        }
        canvas.Font = m_font;
        const int textW = canvas.TextWidth(node->Text());
        // Must match DisplayRect(true), or clicks would miss the text that is drawn.
        const TRect textRect = Rect(tx, top, tx + textW + 4, top + h);
        // Without the focus, the selection is either hidden or shown in clBtnFace with the normal
        // text colour, depending on m_hideSelection.
        if (selected && (focused || !m_hideSelection)) {
            canvas.Brush.Style = TBrushStyle::bsSolid;
            canvas.Brush.Color = focused ? clHighlight : clBtnFace;
            canvas.FillRect(textRect);
            if (focused) canvas.Font.Color = clHighlightText;
        }
        // Set after the highlight colour, so that a disabled tree shows grey text even on the
        // selected row.
        if (!m_enabled) canvas.Font.Color = clGrayText;
        // A clear brush keeps the text output from painting over the selection behind it.
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.TextOut(tx + 2, top + (h - canvas.TextHeight("Wg")) / 2, node->Text());
        canvas.Brush.Style = TBrushStyle::bsSolid;
    }
    canvas.PopState();
}
