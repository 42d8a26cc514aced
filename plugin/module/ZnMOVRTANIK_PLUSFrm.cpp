// The main window: its components, the navigation tree and the frames of its leaves.
#include "module/ZnMOVRTANIK_PLUSFrm.h"

#include <string>
#include <utility>

#include "host/znPubUtils.h"
#include "module/ZnMOVRTANIK_PLUSFrm_Rules.h"
#include "rtl/Scope.h"
#include "rtl/SysUtils.h"
#include "vcl/BasicCtrls.h"
#include "vcl/FormFile.h"
#include "vcl/Resources.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/RepExport.h"
#include "zn/Utils.h"
#include "zn/XMLOperator.h"

// The pictures of the two image lists, laid out from the icon theme at build time.
#include "MOVRTANIK_TOOLBAR_IMAGES_resource.inc"
#include "MOVRTANIK_TREE_IMAGES_resource.inc"
// The form file, built into the same object as the window.
#include "ZnMOVRTANIK_PLUSFrm.zfm_resource.inc"

namespace {

// The form's name, or "FrmMOVRTANIK_PLUS_n" when its owner holds one of that name already, as the
// framework names a second instance of a form: every call of the export makes a new window.
std::string UniqueFormName(const TComponent* owner) {
    const std::string base = "FrmMOVRTANIK_PLUS";
    if (!owner || !owner->FindComponent(base)) return base;
    // The suffix starts at 1 and rises until the owner holds no component of that name: with the
    // plain name and "_1" taken, the result ends in "_2".
    for (int i = 1;; ++i) {
        std::string name = base + "_" + std::to_string(i);
        if (!owner->FindComponent(name)) return name;
    }
}

constexpr const char* kToolBarImages = "MOVRTANIK_TOOLBAR_IMAGES";
constexpr const char* kTreeImages = "MOVRTANIK_TREE_IMAGES";

} // namespace

TFrmMOVRTANIK_PLUS::TFrmMOVRTANIK_PLUS(TComponent* AOwner) : TForm(AOwner) {
    SetName(UniqueFormName(AOwner));
    // The address of a function in this module tells which module to search, so the form is read
    // from the plugin's own resources and not from those of the host program.
    ReadFormResource(*this, ModuleHandleOf(reinterpret_cast<const void*>(&SHOW_MOVRTANIK_PLUS)),
                     "ZnMOVRTANIK_PLUSFrm.zfm");
    // This has to follow the reading of the form: it uses ImageList and ilTreeView, which are
    // filled from the form file.
    LoadImages();
}

// Ties the names used in the form file to the members that receive the components and handle the
// events. The strings are matched at run time, so renaming a component or handler means changing
// both places.
void TFrmMOVRTANIK_PLUS::Publish(TClassMeta& meta) {
    using F = TFrmMOVRTANIK_PLUS;
    meta.AddField("ImageList", &F::ImageList);
    meta.AddField("ilTreeView", &F::ilTreeView);
    meta.AddField("ToolBar1", &F::ToolBar1);
    // The type of the list is deduced from the element that spells out std::pair; the braced ones
    // take that type. A field that is not a tool button needs its own AddField call.
    for (auto [name, field] : {std::pair{"BtnOpen", &F::BtnOpen},
                               {"btn1", &F::btn1},
                               {"btnAdd", &F::btnAdd},
                               {"btnDel", &F::btnDel},
                               {"btn2", &F::btn2},
                               {"btnRefresh", &F::btnRefresh},
                               {"btn3", &F::btn3},
                               {"btnExcel", &F::btnExcel},
                               {"btnPrint", &F::btnPrint},
                               {"btn4", &F::btn4},
                               {"btnClose", &F::btnClose}})
        meta.AddField(name, field);
    meta.AddField("Panel2", &F::Panel2);
    meta.AddField("lblZTBH", &F::lblZTBH);
    meta.AddField("cbztbh", &F::cbztbh);
    meta.AddField("lbl1", &F::lbl1);
    meta.AddField("dtBeginDate", &F::dtBeginDate);
    meta.AddField("Label4", &F::Label4);
    meta.AddField("dtEndDate", &F::dtEndDate);
    meta.AddField("Panel1", &F::Panel1);
    meta.AddField("Panel3", &F::Panel3);
    meta.AddField("Label1", &F::Label1);
    meta.AddField("tvYwlb", &F::tvYwlb);
    meta.AddMethod("FormCreate", &F::FormCreate);
    meta.AddMethod("FormShow", &F::FormShow);
    meta.AddMethod("tvYwlbChanging", &F::tvYwlbChanging);
    meta.AddMethod("tvYwlbCollapsing", &F::tvYwlbCollapsing);
    meta.AddMethod("tvYwlbChange", &F::tvYwlbChange);
    meta.AddMethod("tvYwlbCreateNodeClass", &F::tvYwlbCreateNodeClass);
    meta.AddMethod("cbztbhChange", &F::cbztbhChange);
    meta.AddMethod("ParamEdtChange", &F::ParamEdtChange);
}

TFrmMOVRTANIK_PLUS::~TFrmMOVRTANIK_PLUS() {
    // The frames and the tree go while the window's own state is still whole.
    Destroying();
    // Done here and not left to the base destructor, where Notification would no longer reach this
    // class. With the destroying state already set, Notification and tvYwlbChange return early and
    // leave the tree's nodes alone.
    DestroyComponents();
}

void TFrmMOVRTANIK_PLUS::LoadImages() {
    const HINSTANCE module = ModuleHandleOf(reinterpret_cast<const void*>(&SHOW_MOVRTANIK_PLUS));
    const std::pair<TImageList*, const char*> lists[] = {{ImageList, kToolBarImages},
                                                         {ilTreeView, kTreeImages}};
    for (const auto& [list, resource] : lists) {
        TBitmap strip;
        strip.LoadFromResourceName(module, resource);
        list->Add(strip);
    }
}

int32_t TFrmMOVRTANIK_PLUS::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return E_NOINTERFACE;
    // Both IDs yield the same IModuleWindow pointer. The cast matters because that base may lie at
    // another address than the window object itself. No reference is counted here.
    if (iid == IID_IModuleWindow || iid == IID_IInterface) {
        *object = static_cast<IModuleWindow*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// ---- creation and showing ----

void TFrmMOVRTANIK_PLUS::FormCreate(TObject* /*Sender*/) {
    Panel3->SetHeight(ToolBar1->Height() - 2);
    dtBeginDate->SetDateValue(Variant::FromDate(WorkingDate()));
    // The end date is taken from what the begin picker now holds, so the period starts out as a
    // single day.
    dtEndDate->SetDateValue(Variant::FromDate(dtBeginDate->GetDate()));

    // The window owns both report actions, so they go with its other components and need no
    // delete.
    actReportPrint = new TRepPrintAction(this);
    actReportPrint->Bind(btnPrint, "actReportPrint", "打印", "打印|打印预览", 19);
    actReportPrint->SetOptions(roTitle);
    actExportExcel = new TRepExportExcel(this);
    actExportExcel->Bind(btnExcel, "actExportExcel", "导出", "导出|导出到Excel文件", 9);
    actExportExcel->SetOptions(roTitle | roColumnTitles);
}

void TFrmMOVRTANIK_PLUS::FormShow(TObject* /*Sender*/) {
    // The navigation panel is not shown; the tree drives the list all the same.
    Panel1->Hide();
    // The tree must stand before the posted message is handled, since that message selects the
    // leaf recorded during the build.
    BuildNavigationTree();
    // The first list appears only once the window is on screen.
    PostMessage(this, WM_SELECT_FIRST_LEAF, 0, 0);
}

void TFrmMOVRTANIK_PLUS::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_SELECT_FIRST_LEAF:
        // Selecting the leaf leads to tvYwlbChange, which makes its frame. With an empty tree
        // there is no leaf and the message has no effect.
        if (m_firstLeaf) tvYwlb->SetSelected(m_firstLeaf);
        return;
    case WM_SELECT_BOOK:
        // A message without the expected word is swallowed unhandled. The code travels as a 32-bit
        // signed number and becomes plain decimal text, 42 giving "42", so a code with leading
        // zeros cannot be sent this way.
        if (message.WParam == kSelectBookWord)
            cbztbh->SetSelectedCode(std::to_string(static_cast<int32_t>(message.LParam)));
        return;
    default:
        TForm::WndProc(message);
    }
}

// ---- navigation ----

void TFrmMOVRTANIK_PLUS::tvYwlbCreateNodeClass(TCustomTreeView* /*Sender*/, TTreeNodeClass& NodeClass) {
    // The static casts in AddLeaf and FindOrAddFolder rely on this: nodes the tree creates must be
    // TYwlbNode.
    NodeClass = &NewTreeNode<TYwlbNode>;
}

// Null when nothing is selected.
TYwlbNode* TFrmMOVRTANIK_PLUS::SelectedNode() const {
    return dynamic_cast<TYwlbNode*>(tvYwlb->Selected());
}

void TFrmMOVRTANIK_PLUS::BuildNavigationTree() {
    TTreeNodes& nodes = tvYwlb->Items();
    TUpdateScope update(nodes);
    // The nodes go, and with them the first leaf of the previous build.
    nodes.Clear();
    // Cleared at once, so that a selection message arriving later cannot reach a node that has
    // been freed.
    m_firstLeaf = nullptr;
    m_buildLeaf = nullptr;
    AddLeaf("", "短期理财运作期", 1, &SHOW_MOVRTANIK_PLUS_LIST);
    tvYwlb->FullExpand();
    if (nodes.Count() > 0) tvYwlb->SetTopItem(nodes.GetFirstNode());
    // Handed over at the end, so m_firstLeaf never names a leaf of a half-built tree.
    if (m_buildLeaf) m_firstLeaf = m_buildLeaf;
}

// Adds a leaf under the folders named in the path, creating those that are not there yet. The path
// "A|B" puts the leaf in B, which lies in A; an empty path puts it at the top level.
void TFrmMOVRTANIK_PLUS::AddLeaf(const std::string& path, const std::string& caption, int32_t leafID,
                                 TListFactory factory) {
    // Checked before the path is walked, so an entry without a factory leaves no empty folders
    // behind.
    if (!factory) return;
    TYwlbNode* parent = nullptr;
    const std::string trimmed = Trim(path);
    if (!trimmed.empty())
        for (const std::string& piece : StrToArray(trimmed, "|"))
            parent = FindOrAddFolder(piece, parent);
    auto* leaf = static_cast<TYwlbNode*>(tvYwlb->Items().AddChild(parent, caption));
    leaf->SetImageIndex(2);
    leaf->SetSelectedIndex(3);
    leaf->LeafID = leafID;
    leaf->ListFactory = factory;
    // The leaf to open at the start is the one added earliest, whatever its depth in the tree.
    if (!m_buildLeaf) m_buildLeaf = leaf;
}

TYwlbNode* TFrmMOVRTANIK_PLUS::FindOrAddFolder(const std::string& name, TYwlbNode* parent) {
    if (parent) {
        // Children are compared by their exact text, from the last to the first, so among equal
        // names the latest one is taken.
        for (int i = parent->Count() - 1; i >= 0; --i)
            if (parent->Item(i)->Text() == name) return static_cast<TYwlbNode*>(parent->Item(i));
    } else {
        const TTreeNodes& nodes = tvYwlb->Items();
        for (int i = nodes.Count() - 1; i >= 0; --i)
            if (nodes.Item(i)->Text() == name) return static_cast<TYwlbNode*>(nodes.Item(i));
    }
    auto* folder = static_cast<TYwlbNode*>(tvYwlb->Items().AddChild(parent, name));
    folder->SetImageIndex(1);
    folder->SetSelectedIndex(1);
    return folder;
}

void TFrmMOVRTANIK_PLUS::tvYwlbCollapsing(TObject* /*Sender*/, TTreeNode* /*Node*/, bool& AllowCollapse) {
    // Together with FullExpand in the build, this keeps the whole tree open.
    AllowCollapse = false;
}

void TFrmMOVRTANIK_PLUS::tvYwlbChanging(TObject* /*Sender*/, TTreeNode* Node, bool& AllowChange) {
    const auto* node = dynamic_cast<const TYwlbNode*>(Node);
    // Folders have neither a factory nor a frame, so they cannot be selected; a leaf can be,
    // before and after its frame is made.
    AllowChange = node && (node->ListFactory || node->ListFrame);
}

// Brings up the frame of the selected leaf, making it on the first visit and reusing it
// afterwards. The toolbar is then bound to that frame's actions, and its data is loaded last.
void TFrmMOVRTANIK_PLUS::tvYwlbChange(TObject* /*Sender*/, TTreeNode* Node) {
    if (IsDestroying()) return;
    auto* node = dynamic_cast<TYwlbNode*>(Node);
    if (!node) return;
    if (!node->ListFrame && node->ListFactory) {
        // The window travels as a plain integer beside the callback and comes back as the first
        // argument of GetListParams.
        TFrame* made = node->ListFactory(this, node->LeafID, &TFrmMOVRTANIK_PLUS::GetListParams,
                                         reinterpret_cast<intptr_t>(this));
        node->ListFrame = dynamic_cast<TBaseListFrame*>(made);
        if (node->ListFrame) WireFrame(node->ListFrame);
    }
    Application->ProcessMessages();
    // The messages may have freed the node's frame, or the window.
    if (IsDestroying() || tvYwlb->Selected() != node) return;
    // Read from the node again after the messages have run, because Notification sets it to null
    // when the frame is freed.
    TBaseListFrame* frame = node->ListFrame;
    if (!frame) return;
    frame->BringToFront();
    for (TRepExportAction* report :
         {static_cast<TRepExportAction*>(actReportPrint), static_cast<TRepExportAction*>(actExportExcel)}) {
        // The two report actions belong to the window and are shared by the leaves, so source and
        // title are set anew with each selection.
        report->SetExportSource(frame);
        report->SetReportTitle(node->Text());
    }
    BtnOpen->SetAction(frame->acOpen);
    btnAdd->SetAction(frame->acAdd);
    btnDel->SetAction(frame->acDel);
    btnRefresh->SetAction(frame->acRefresh);
    btnClose->SetAction(frame->acClose);
    const std::pair<const char*, TToolButton*> published[] = {{"acExcel", btnExcel}, {"acPrint", btnPrint}};
    // An export or print action published by the frame itself takes the button over from the
    // action it had. A frame without such a property leaves the button as it is.
    for (const auto& [property, target] : published)
        if (IsPublishedProp(frame, property))
            if (auto* action = dynamic_cast<TBasicAction*>(GetObjectProp(frame, property)))
                target->SetAction(action);
    // Runs on later visits too, so returning to a leaf reloads its list. While the form is still
    // loading, no data is fetched.
    if (!IsLoading()) frame->RefreshData();
}

// Runs once for a frame, right after it is made, so the handlers are in place before its actions
// reach the toolbar.
void TFrmMOVRTANIK_PLUS::WireFrame(TBaseListFrame* frame) {
    using F = TFrmMOVRTANIK_PLUS;
    frame->acOpen->OnUpdate = TNotifyEvent(this, &F::OpenActionUpdate);
    frame->acAdd->OnUpdate = TNotifyEvent(this, &F::AddActionUpdate);
    frame->acDel->OnUpdate = TNotifyEvent(this, &F::DelActionUpdate);
    frame->SetSortEnabled(true);
    frame->SetMultiSelectAction(TMultiSelectAction(this, &F::SelectForAction));
    const std::pair<const char*, TToolButton*> published[] = {{"acExcel", btnExcel}, {"acPrint", btnPrint}};
    for (const auto& [property, button] : published) {
        if (!IsPublishedProp(frame, property)) continue;
        if (auto* action = dynamic_cast<TCustomAction*>(GetObjectProp(frame, property))) {
            action->OnUpdate = TNotifyEvent(this, &F::ExportActionUpdate);
            // A tool button takes over the image of its action, so the action gets the button's
            // picture before tvYwlbChange binds the two; otherwise the icon would change.
            action->SetImageIndex(button->ImageIndex());
        }
    }
}

void TFrmMOVRTANIK_PLUS::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // A leaf forgets its frame when the frame goes before the window does.
    if (operation != TOperation::opRemove || IsDestroying() || !tvYwlb || component == tvYwlb) return;
    // Reached only while the tree exists and is not itself the component being removed, since its
    // nodes are walked here. Clearing the pointer lets tvYwlbChange make a new frame at the next
    // visit.
    TTreeNodes& nodes = tvYwlb->Items();
    for (int i = 0; i < nodes.Count(); ++i)
        if (auto* node = dynamic_cast<TYwlbNode*>(nodes.Item(i)); node && node->ListFrame == component)
            node->ListFrame = nullptr;
}

// ---- parameters and refreshing ----

bool TFrmMOVRTANIK_PLUS::GetListParams(intptr_t window, std::string& paramXml) {
    // The value is the window pointer that tvYwlbChange gave to the factory, so the cast is valid
    // only while that window lives.
    auto* self = reinterpret_cast<TFrmMOVRTANIK_PLUS*>(window);
    const std::string fundID = self->cbztbh->SelectedCode();
    // Without a chosen fund there are no parameters: the caller gets false and its text stays
    // untouched.
    if (fundID.empty()) return false;
    // Parameters the caller already has are kept and added to; an empty text starts from a bare
    // root element.
    TXMLOperator xml(paramXml.empty() ? std::string("<param/>") : paramXml);
    xml.SetElement("", {"FundID"}, {Variant(fundID)}, "", 0);
    xml.SetElement("", {"BeginDate"}, {self->dtBeginDate->DateValue()}, "", 0);
    xml.SetElement("", {"EndDate"}, {self->dtEndDate->DateValue()}, "", 0);
    // Assigned once all three elements are set, so an exception on the way leaves the caller's
    // text as it was.
    paramXml = xml.XMLDoc.xml();
    return true;
}

void TFrmMOVRTANIK_PLUS::RefreshSelectedFrame() {
    // Does nothing while no leaf is selected or its frame is not made yet. No values are passed
    // along: GetListParams reads the controls whenever it is called.
    if (TYwlbNode* node = SelectedNode(); node && node->ListFrame) node->ListFrame->RefreshData();
}

void TFrmMOVRTANIK_PLUS::cbztbhChange(TObject* /*Sender*/) {
    RefreshSelectedFrame();
}

void TFrmMOVRTANIK_PLUS::ParamEdtChange(TObject* /*Sender*/) {
    RefreshSelectedFrame();
}
